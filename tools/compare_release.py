#!/usr/bin/python3
"""Compares release files byte for byte and, for each pair that differs, names the first part that
differs: in a Debian package the archive member and the file inside it (and whether its content,
time, mode or owner differs); in a Windows program or installer the header field, the section,
the block of the installer's data or the signature.

Usage: compare_release.py A B [A B ...]
Each pair is two files, or two folders whose files of the same name are compared. Prints one line
per file; exits 1 when any pair differs.
"""
import datetime
import io
import lzma
import os
import struct
import sys
import tarfile

import pefile

NSIS_SIGNATURE = b"\xef\xbe\xad\xdeNullsoftInst"


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


def bytes_difference(a, b):
    if len(a) != len(b):
        return f"{len(a)} vs {len(b)} bytes, the first difference at byte {first_difference(a, b)}"
    return f"from byte {first_difference(a, b)}"


# Debian packages: an ar archive of debian-binary, control.tar.* and data.tar.*.

def ar_members(data):
    if not data.startswith(b"!<arch>\n"):
        raise ValueError("not an ar archive")
    members, offset = [], 8
    while offset + 60 <= len(data):
        header = data[offset:offset + 60]
        name = header[0:16].decode().rstrip().rstrip("/")
        fields = {"time": int(header[16:28]), "owner": int(header[28:34]), "group": int(header[34:40]),
                  "mode": header[40:48].decode().strip()}
        size = int(header[48:58])
        members.append((name, fields, data[offset + 60:offset + 60 + size]))
        offset += 60 + size + (size % 2)
    return members


def readable_time(seconds):
    return datetime.datetime.fromtimestamp(seconds, datetime.timezone.utc).strftime("%Y-%m-%d %H:%M:%S UTC")


def tar_entries(data):
    with tarfile.open(fileobj=io.BytesIO(data), mode="r:*") as archive:
        entries = []
        for info in archive.getmembers():
            content = archive.extractfile(info).read() if info.isfile() else b""
            entries.append((info, content))
        return entries


def tar_difference(a, b):
    entries_a, entries_b = tar_entries(a), tar_entries(b)
    for (info_a, content_a), (info_b, content_b) in zip(entries_a, entries_b):
        if info_a.name != info_b.name:
            return f"{info_a.name} where the other has {info_b.name}"
        for what, value in (("type", lambda i: i.type), ("mode", lambda i: oct(i.mode)),
                            ("owner", lambda i: f"{i.uname or i.uid}/{i.gname or i.gid}"),
                            ("time", lambda i: readable_time(i.mtime)), ("link target", lambda i: i.linkname)):
            if value(info_a) != value(info_b):
                return f"{info_a.name}: its {what}, {value(info_a)} vs {value(info_b)}"
        if content_a != content_b:
            return f"{info_a.name}: its content, {bytes_difference(content_a, content_b)}"
    if len(entries_a) != len(entries_b):
        longer = entries_a if len(entries_a) > len(entries_b) else entries_b
        return f"{longer[min(len(entries_a), len(entries_b))][0].name} is in one only"
    return "the same entries, compressed differently"


def deb_difference(a, b):
    members_a, members_b = ar_members(a), ar_members(b)
    for (name_a, fields_a, content_a), (name_b, fields_b, content_b) in zip(members_a, members_b):
        if name_a != name_b:
            return f"member {name_a} where the other has {name_b}"
        for what in fields_a:
            if fields_a[what] != fields_b[what]:
                shown = readable_time if what == "time" else str
                return f"member {name_a}: its {what}, {shown(fields_a[what])} vs {shown(fields_b[what])}"
        if content_a != content_b:
            if ".tar" in name_a:
                return f"member {name_a}: {tar_difference(content_a, content_b)}"
            return f"member {name_a}: {bytes_difference(content_a, content_b)}"
    return f"{len(members_a)} vs {len(members_b)} members"


# Windows programs and installers: headers, sections, the installer's data, the signature.

def pe_structures(image):
    yield "DOS header", image.DOS_HEADER
    yield "file header", image.FILE_HEADER
    yield "optional header", image.OPTIONAL_HEADER
    for index, directory in enumerate(image.OPTIONAL_HEADER.DATA_DIRECTORY):
        yield f"data directory {directory.name}", directory


def pe_header_difference(image_a, image_b):
    for (where, struct_a), (_, struct_b) in zip(pe_structures(image_a), pe_structures(image_b)):
        for field in struct_a.__keys__:
            name = field[0]
            value_a, value_b = getattr(struct_a, name), getattr(struct_b, name)
            if value_a != value_b:
                shown = (lambda value: f"{value:#x}") if isinstance(value_a, int) else repr
                return f"{where}: {name}, {shown(value_a)} vs {shown(value_b)}"
    return None


def describe_block(block):
    if block[:2] != b"MZ":
        return f"{len(block)} bytes"
    try:
        image = pefile.PE(data=block)
        strings = {key.decode(): value.decode()
                   for info in getattr(image, "FileInfo", [[]])[0] if info.Key == b"StringFileInfo"
                   for table in info.StringTable for key, value in table.entries.items()}
    except pefile.PEFormatError:
        strings = {}
    named = " ".join(filter(None, (strings.get("ProductName"), strings.get("ProductVersion"))))
    return f"a Windows program or library{f' ({named})' if named else ''}, {len(block)} bytes"


def nsis_blocks(data):
    """The installer's data after its first header, decompressed (one LZMA stream, as the installer
    script asks), cut into the length-prefixed blocks it consists of: block 0 is the script."""
    start = data.find(NSIS_SIGNATURE) - 4
    stream = data[start + 28:]
    properties, dictionary = stream[0], struct.unpack_from("<I", stream, 1)[0]
    lzma1 = {"id": lzma.FILTER_LZMA1, "dict_size": dictionary,
             "lc": properties % 9, "lp": properties // 9 % 5, "pb": properties // 45}
    plain = lzma.LZMADecompressor(format=lzma.FORMAT_RAW, filters=[lzma1]).decompress(stream[5:])
    blocks, offset = [], 0
    while offset + 4 <= len(plain):
        size = struct.unpack_from("<I", plain, offset)[0] & 0x7FFFFFFF
        blocks.append(plain[offset + 4:offset + 4 + size])
        offset += 4 + size
    return blocks


def installer_difference(a, b):
    try:
        blocks_a, blocks_b = nsis_blocks(a), nsis_blocks(b)
    except (lzma.LZMAError, struct.error, IndexError):
        return None
    for index, (block_a, block_b) in enumerate(zip(blocks_a, blocks_b)):
        if block_a != block_b:
            what = "the installer's script, its strings and settings" if index == 0 else describe_block(block_a)
            return f"the installer's data, block {index} of {len(blocks_a)} ({what}): {bytes_difference(block_a, block_b)}"
    if len(blocks_a) != len(blocks_b):
        return f"the installer's data: {len(blocks_a)} vs {len(blocks_b)} blocks"
    return "the installer's data: the same blocks, compressed differently"


def pe_parts(data, image):
    """(name, bytes) of every part of the file in order: headers, sections, the data after them
    (an installer's), the signature."""
    certificate = image.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_SECURITY"]]
    end = certificate.VirtualAddress if certificate.VirtualAddress else len(data)
    parts = [("the headers", data[:image.OPTIONAL_HEADER.SizeOfHeaders])]
    sections_end = image.OPTIONAL_HEADER.SizeOfHeaders
    for section in image.sections:
        name = section.Name.rstrip(b"\0").decode(errors="replace")
        raw = data[section.PointerToRawData:section.PointerToRawData + section.SizeOfRawData]
        parts.append((f"section {name}", raw))
        sections_end = max(sections_end, section.PointerToRawData + section.SizeOfRawData)
    parts.append(("the data after the sections", data[sections_end:end]))
    parts.append(("the Authenticode signature", data[end:]))
    return parts


def pe_difference(a, b):
    image_a, image_b = pefile.PE(data=a, fast_load=True), pefile.PE(data=b, fast_load=True)
    header = pe_header_difference(image_a, image_b)
    if header:
        return header
    for (name_a, part_a), (name_b, part_b) in zip(pe_parts(a, image_a), pe_parts(b, image_b)):
        if name_a != name_b:
            return f"{name_a} where the other has {name_b}"
        if part_a != part_b:
            if name_a == "the data after the sections" and NSIS_SIGNATURE in part_a and NSIS_SIGNATURE in part_b:
                return installer_difference(part_a, part_b) or f"{name_a}: {bytes_difference(part_a, part_b)}"
            return f"{name_a}: {bytes_difference(part_a, part_b)}"
    return bytes_difference(a, b)


def text_difference(a, b):
    lines_a, lines_b = a.decode(errors="replace").splitlines(), b.decode(errors="replace").splitlines()
    for number, (line_a, line_b) in enumerate(zip(lines_a, lines_b), start=1):
        if line_a != line_b:
            return f"line {number}: {line_a!r} vs {line_b!r}"
    return f"{len(lines_a)} vs {len(lines_b)} lines"


def difference(a, b):
    """Where a and b first differ, or None when they are the same bytes."""
    if a == b:
        return None
    try:
        if a.startswith(b"!<arch>\n") and b.startswith(b"!<arch>\n"):
            return deb_difference(a, b)
        if a[:2] == b"MZ" and b[:2] == b"MZ":
            return pe_difference(a, b)
    except (ValueError, tarfile.TarError, pefile.PEFormatError, lzma.LZMAError) as error:
        return f"{bytes_difference(a, b)} (its structure could not be read: {error})"
    if b"\0" not in a[:4096] and b"\0" not in b[:4096]:
        return text_difference(a, b)
    return bytes_difference(a, b)


def pairs(a, b):
    if os.path.isdir(a) and os.path.isdir(b):
        for name in sorted(set(os.listdir(a)) | set(os.listdir(b))):
            yield name, os.path.join(a, name), os.path.join(b, name)
    else:
        yield os.path.basename(a), a, b


def main():
    arguments = sys.argv[1:]
    if not arguments or len(arguments) % 2:
        raise SystemExit(__doc__)
    differ = False
    for a, b in zip(arguments[0::2], arguments[1::2]):
        for name, path_a, path_b in pairs(a, b):
            missing = [path for path in (path_a, path_b) if not os.path.isfile(path)]
            if missing:
                print(f"DIFFERS {name}: {', '.join(missing)} is missing")
                differ = True
                continue
            with open(path_a, "rb") as file_a, open(path_b, "rb") as file_b:
                found = difference(file_a.read(), file_b.read())
            print(f"DIFFERS {name}: {found}" if found else f"same    {name}")
            differ = differ or found is not None
    sys.exit(1 if differ else 0)


if __name__ == "__main__":
    main()
