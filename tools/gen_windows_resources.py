#!/usr/bin/env python3
"""Writes the Windows executable's resource script and its icon file, from the same settings the
app context is built from (shell/config/app.json) and the icon artwork (shell/icons/windows).

Usage: gen_windows_resources.py <app.json> <icons/windows> <manifest> <out.rc> <out.ico>

The icon file holds the PNG files as they are, in the order the icon group lists them; the resource
compiler keeps that order and numbers the icons 1 to 6.
"""
import json
import re
import struct
import sys

ICON_SIZES = [32, 16, 24, 48, 64, 256]
ICON_GROUP_ID = 32512


def png_size(data, path):
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise SystemExit(f"{path}: not a PNG file")
    width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", data[16:29])
    if (depth, colour, interlace) != (8, 6, 0):
        raise SystemExit(f"{path}: must be 8-bit RGBA and not interlaced")
    return width, height


def icon_file(icons_dir):
    images = []
    for size in ICON_SIZES:
        path = f"{icons_dir}/{size}x{size}.png"
        data = open(path, "rb").read()
        if png_size(data, path) != (size, size):
            raise SystemExit(f"{path}: not {size} x {size}")
        images.append((size, data))
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = len(header) + 16 * len(images)
    entries, bodies = b"", b""
    for size, data in images:
        side = 0 if size == 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        bodies += data
    return header + entries + bodies


def rc_string(text):
    if re.search(r'["\\\x00-\x1f]', text) or not text.isascii():
        raise SystemExit(f"app.json: {text!r} cannot stand in the version block as it is")
    return f'"{text}"'


def resource_script(settings, icon_path, manifest_path):
    name = settings["productName"]
    version = settings["version"]
    match = re.fullmatch(r"(\d+)\.(\d+)\.(\d+)(?:[-+].*)?", version)
    if not match:
        raise SystemExit(f"app.json: version {version!r} is not major.minor.patch")
    numbers = ",".join(match.groups() + ("0",))
    strings = [("CompanyName", name), ("FileDescription", name), ("FileVersion", version),
               ("ProductName", name), ("ProductVersion", version)]
    values = "\n".join(f"            VALUE {rc_string(key)}, {rc_string(value)}" for key, value in strings)
    return f"""// Generated from shell/config/app.json and shell/icons/windows by tools/gen_windows_resources.py.
LANGUAGE 0x09, 0x01

{ICON_GROUP_ID} ICON "{icon_path}"

1 VERSIONINFO
FILEVERSION {numbers}
PRODUCTVERSION {numbers}
FILEFLAGSMASK 0x3F
FILEFLAGS 0x0
FILEOS 0x40004
FILETYPE 0x1
FILESUBTYPE 0x0
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "000004b0"
        BEGIN
{values}
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x0, 0x4B0
    END
END

1 24 "{manifest_path}"
"""


def main():
    if len(sys.argv) != 6:
        raise SystemExit(__doc__)
    settings_path, icons_dir, manifest, out_rc, out_ico = sys.argv[1:]
    settings = json.load(open(settings_path, encoding="utf-8"))
    with open(out_ico, "wb") as out:
        out.write(icon_file(icons_dir))
    with open(out_rc, "w", encoding="ascii", newline="\n") as out:
        out.write(resource_script(settings, out_ico, manifest))


if __name__ == "__main__":
    main()
