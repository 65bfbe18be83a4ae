#!/usr/bin/env bash
# Renders brambleton's icon set from the one SVG source shell/icons/icon.svg.
#
#   tools/make-icons.sh           render everything, then verify it
#   tools/make-icons.sh --check   only verify the files already in shell/icons/
#
# Needs Debian's librsvg2-bin (rsvg-convert), imagemagick (convert), icnsutils (png2icns) and python3.
# Output is deterministic: metadata and timestamps are stripped, so a rerun gives identical bytes.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
icons="$root/shell/icons"
svg="$icons/icon.svg"
win_sizes=(16 24 32 48 64 256)
icns_sizes=(16 32 48 128 256 512)

verify() {
  python3 - "$icons" "${win_sizes[@]}" <<'PY'
import struct, sys, zlib
from pathlib import Path

icons = Path(sys.argv[1])
win_sizes = [int(s) for s in sys.argv[2:]]
pngs = {icons / "32x32.png": 32, icons / "128x128.png": 128, icons / "128x128@2x.png": 256}
pngs.update({icons / "windows" / f"{s}x{s}.png": s for s in win_sizes})
SIG = b"\x89PNG\r\n\x1a\n"
errors = []

def chunks(data):
    pos = 8
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        crc, = struct.unpack(">I", data[pos + 8 + length:pos + 12 + length])
        if zlib.crc32(kind + body) != crc:
            raise ValueError(f"bad CRC in {kind!r}")
        yield kind, body
        pos += 12 + length

def check_png(name, data, size):
    if not data.startswith(SIG):
        errors.append(f"{name}: not a PNG")
        return
    found = list(chunks(data))
    kind, ihdr = found[0]
    if kind != b"IHDR":
        errors.append(f"{name}: first chunk is {kind!r}, not IHDR")
        return
    w, h, depth, ctype, _comp, _filt, interlace = struct.unpack(">IIBBBBB", ihdr)
    want = (size, size, 8, 6, 0)
    got = (w, h, depth, ctype, interlace)
    if got != want:
        errors.append(f"{name}: width,height,bit depth,colour type,interlace = {got}, want {want}")
    stamped = [k.decode() for k, _ in found if k in (b"tIME", b"tEXt", b"zTXt", b"iTXt")]
    if stamped:
        errors.append(f"{name}: carries metadata chunks {stamped}")
    if found[-1][0] != b"IEND":
        errors.append(f"{name}: does not end with IEND")

for path, size in pngs.items():
    if not path.is_file():
        errors.append(f"{path.name}: missing")
        continue
    check_png(str(path.relative_to(icons)), path.read_bytes(), size)

# icon.ico: a directory of entries; 0 in a width or height byte means 256.
ico_path = icons / "icon.ico"
if not ico_path.is_file():
    errors.append("icon.ico: missing")
else:
    ico = ico_path.read_bytes()
    reserved, kind, count = struct.unpack("<HHH", ico[:6])
    if (reserved, kind) != (0, 1):
        errors.append("icon.ico: not an icon file")
    sizes = set()
    for i in range(count):
        w, h, _colours, _res, _planes, bpp, length, offset = struct.unpack("<BBBBHHII", ico[6 + 16 * i:22 + 16 * i])
        w, h = w or 256, h or 256
        if w != h:
            errors.append(f"icon.ico: entry {i} is {w}x{h}")
        body = ico[offset:offset + length]
        if body.startswith(SIG):
            check_png(f"icon.ico[{w}]", body, w)
        elif bpp != 32:
            errors.append(f"icon.ico: entry {w}x{h} has {bpp} bits per pixel, want 32")
        sizes.add(w)
    if not set(win_sizes) <= sizes:
        errors.append(f"icon.ico: has sizes {sorted(sizes)}, needs {win_sizes}")

# icon.icns: 'icns' magic, total length, then typed elements.
icns_path = icons / "icon.icns"
if not icns_path.is_file():
    errors.append("icon.icns: missing")
else:
    icns = icns_path.read_bytes()
    if icns[:4] != b"icns" or struct.unpack(">I", icns[4:8])[0] != len(icns):
        errors.append("icon.icns: bad header")
    else:
        types, pos = [], 8
        while pos < len(icns):
            kind, length = struct.unpack(">4sI", icns[pos:pos + 8])
            if length < 8:
                errors.append("icon.icns: bad element length")
                break
            types.append(kind.decode("latin-1"))
            pos += length
        # 16, 32, 48 (with masks), 128, 256, 512
        for want in ("is32", "il32", "ih32", "it32", "ic08", "ic09"):
            if want not in types:
                errors.append(f"icon.icns: no {want} element (has {types})")

if errors:
    print("make-icons: verification failed:", *errors, sep="\n  ", file=sys.stderr)
    sys.exit(1)
print(f"make-icons: {len(pngs)} PNGs, icon.ico and icon.icns verified")
PY
}

if [[ "${1:-}" == "--check" ]]; then
  verify
  exit 0
fi

# The real ImageMagick, also where a wrapper named convert comes first in PATH.
if [[ -x /usr/bin/convert ]]; then im=/usr/bin/convert; else im=convert; fi
for tool in rsvg-convert "$im" png2icns python3; do
  command -v "$tool" >/dev/null || { echo "make-icons: $tool not found (run scripts/setup.sh)" >&2; exit 1; }
done

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# render SIZE OUT: SVG -> exact SIZExSIZE, 8-bit RGBA, non-interlaced PNG without metadata.
render() {
  local size=$1 out=$2
  rsvg-convert --width="$size" --height="$size" --keep-aspect-ratio --format=png "$svg" -o "$tmp/raw.png"
  "$im" "$tmp/raw.png" -background none -gravity center -extent "${size}x${size}" \
    -strip -interlace none -depth 8 \
    -define png:exclude-chunk=date,time,bKGD,cHRM,gAMA,iCCP,sRGB,pHYs,tEXt,zTXt,iTXt,tIME \
    -define png:compression-level=9 \
    "PNG32:$out"
}

mkdir -p "$icons/windows"
for s in "${win_sizes[@]}"; do
  render "$s" "$icons/windows/${s}x${s}.png"
done
render 32 "$icons/32x32.png"
render 128 "$icons/128x128.png"
render 256 "$icons/128x128@2x.png"

# icon.ico: every Windows size; ImageMagick stores the 256 entry as PNG, the others as 32-bit BMP.
ico_inputs=()
for s in "${win_sizes[@]}"; do ico_inputs+=("$icons/windows/${s}x${s}.png"); done
"$im" "${ico_inputs[@]}" -strip \
  -define png:exclude-chunk=date,time,bKGD,cHRM,gAMA,iCCP,sRGB,pHYs,tEXt,zTXt,iTXt,tIME \
  "ICO:$tmp/icon.ico"
mv "$tmp/icon.ico" "$icons/icon.ico"

# icon.icns: png2icns picks the element type from each PNG's size.
icns_inputs=()
for s in "${icns_sizes[@]}"; do
  render "$s" "$tmp/icns-$s.png"
  icns_inputs+=("$tmp/icns-$s.png")
done
png2icns "$tmp/icon.icns" "${icns_inputs[@]}" >/dev/null
mv "$tmp/icon.icns" "$icons/icon.icns"

verify
