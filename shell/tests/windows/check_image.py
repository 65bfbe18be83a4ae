#!/usr/bin/python3
"""Reads the built Windows executable and checks its image settings and every resource it carries
against what the program must be: a graphical x86-64 program for Windows 6.0 and later with exactly
the icon group, the six PNG icons, the version block and the common-controls manifest.

Usage: check_image.py <brambleton.exe> <app.json> <icons/windows folder> <manifest>
"""
import json
import struct
import sys
import xml.etree.ElementTree as ElementTree

import pefile

ENGLISH_US = 1033
ICON_GROUP_ID = 32512
ICON_ORDER = [32, 16, 24, 48, 64, 256]
RT = pefile.RESOURCE_TYPE


class Checks:
    def __init__(self):
        self.passed = 0
        self.failed = []

    def equal(self, what, actual, expected):
        if actual == expected:
            self.passed += 1
        else:
            self.failed.append(f"{what}: {actual!r}, expected {expected!r}")


def resources_by_type(image):
    """{type id: {resource id: (language, bytes)}}, every language of every entry listed."""
    found = {}
    for kind in image.DIRECTORY_ENTRY_RESOURCE.entries:
        for entry in kind.directory.entries:
            for language in entry.directory.entries:
                data = image.get_data(language.data.struct.OffsetToData, language.data.struct.Size)
                found.setdefault(kind.id, {}).setdefault(entry.id, []).append((language.id, data))
    return found


def check_image_settings(checks, image):
    header, optional = image.FILE_HEADER, image.OPTIONAL_HEADER
    checks.equal("machine", header.Machine, 0x8664)
    checks.equal("characteristics (executable, large-address aware)", header.Characteristics, 0x0022)
    checks.equal("subsystem (Windows graphical)", optional.Subsystem, 2)
    checks.equal("subsystem version", (optional.MajorSubsystemVersion, optional.MinorSubsystemVersion), (6, 0))
    checks.equal("operating-system version",
                 (optional.MajorOperatingSystemVersion, optional.MinorOperatingSystemVersion), (6, 0))
    # high-entropy VA 0x20, dynamic base 0x40, NX compatible 0x100, terminal-server aware 0x8000
    checks.equal("DLL characteristics", optional.DllCharacteristics, 0x8160)
    checks.equal("main stack reserved", optional.SizeOfStackReserve, 0x100000)
    checks.equal("main stack committed", optional.SizeOfStackCommit, 0x1000)
    checks.equal("checksum", optional.CheckSum, image.generate_checksum())


# What Windows itself provides, and nothing else: the program is one file beside Microsoft's
# WebView2Loader.dll, which it loads from its own folder at run time and must never import (an
# import is looked for along the system's search order, the current folder and the PATH included,
# and a missing one would stop the program with Windows' message instead of its own).
SYSTEM_IMPORTS = ["advapi32.dll", "gdi32.dll", "kernel32.dll", "msvcrt.dll", "ole32.dll", "shell32.dll", "user32.dll"]


def check_imports(checks, image):
    imported = sorted(entry.dll.decode("ascii").lower() for entry in getattr(image, "DIRECTORY_ENTRY_IMPORT", []))
    delayed = sorted(entry.dll.decode("ascii").lower() for entry in getattr(image, "DIRECTORY_ENTRY_DELAY_IMPORT", []))
    checks.equal("imported DLLs", imported, SYSTEM_IMPORTS)
    checks.equal("delay-loaded DLLs", delayed, [])
    checks.equal("imports WebView2Loader.dll", "webview2loader.dll" in imported + delayed, False)


def png_header(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">IIBBBBB", data[16:29])  # width, height, depth, colour type, ..., interlace


def check_icons(checks, resources, icons_dir):
    groups = resources.get(RT["RT_GROUP_ICON"], {})
    checks.equal("icon groups", sorted(groups), [ICON_GROUP_ID])
    icons = resources.get(RT["RT_ICON"], {})
    checks.equal("icon ids", sorted(icons), [1, 2, 3, 4, 5, 6])
    if ICON_GROUP_ID not in groups or len(groups[ICON_GROUP_ID]) != 1:
        checks.failed.append("icon group 32512 is missing or has more than one language")
        return
    directory = groups[ICON_GROUP_ID][0][1]
    checks.equal("group directory (reserved, type, count)", struct.unpack("<HHH", directory[:6]), (0, 1, 6))
    checks.equal("group directory length", len(directory), 6 + 14 * 6)
    for index, size in enumerate(ICON_ORDER):
        entry = struct.unpack("<BBBBHHIH", directory[6 + 14 * index:20 + 14 * index])
        width, height, colours, reserved, planes, bits, byte_count, icon_id = entry
        side = 0 if size == 256 else size
        label = f"group entry {index + 1} ({size} x {size})"
        checks.equal(f"{label}: width, height", (width, height), (side, side))
        checks.equal(f"{label}: colours, reserved, planes, bits", (colours, reserved, planes, bits), (0, 0, 1, 32))
        checks.equal(f"{label}: icon id", icon_id, index + 1)
        stored = icons.get(icon_id, [(None, b"")])[0][1]
        artwork = open(f"{icons_dir}/{size}x{size}.png", "rb").read()
        checks.equal(f"{label}: byte count is its PNG's length", byte_count, len(stored))
        checks.equal(f"icon {icon_id}: the artwork's PNG file as it is", stored, artwork)
        checks.equal(f"icon {icon_id}: PNG {size} x {size}, 8-bit RGBA, not interlaced",
                     png_header(stored), (size, size, 8, 6, 0, 0, 0))


def check_version(checks, image, settings):
    fixed = image.VS_FIXEDFILEINFO[0]
    major, minor, patch = (int(part) for part in settings["version"].split("."))
    version_words = ((major << 16) | minor, patch << 16)
    checks.equal("version signature", fixed.Signature, 0xFEEF04BD)
    checks.equal("version structure", fixed.StrucVersion, 0x00010000)
    checks.equal("file version", (fixed.FileVersionMS, fixed.FileVersionLS), version_words)
    checks.equal("product version", (fixed.ProductVersionMS, fixed.ProductVersionLS), version_words)
    checks.equal("file flags mask", fixed.FileFlagsMask, 0x3F)
    checks.equal("file flags", fixed.FileFlags, 0)
    checks.equal("file OS", fixed.FileOS, 0x00040004)
    checks.equal("file type", fixed.FileType, 1)
    checks.equal("file subtype", fixed.FileSubtype, 0)
    checks.equal("file date", (fixed.FileDateMS, fixed.FileDateLS), (0, 0))

    name, version = settings["productName"], settings["version"]
    expected_strings = [("CompanyName", name), ("FileDescription", name), ("FileVersion", version),
                        ("ProductName", name), ("ProductVersion", version)]
    tables, translations = [], []
    for info in image.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            tables += [(table.LangID, [(k.decode(), v.decode()) for k, v in table.entries.items()])
                       for table in info.StringTable]
        elif info.Key == b"VarFileInfo":
            translations += [var.entry for var in info.Var]
    checks.equal("string tables", tables, [(b"000004b0", expected_strings)])
    checks.equal("translations", translations, [{b"Translation": "0x0000 0x04b0"}])


def check_manifest(checks, resources, manifest_path):
    manifests = resources.get(RT["RT_MANIFEST"], {})
    checks.equal("manifest ids", sorted(manifests), [1])
    data = manifests.get(1, [(None, b"")])[0][1]
    checks.equal("manifest length", len(data), 334)
    checks.equal("manifest is the program's", data, open(manifest_path, "rb").read())
    namespace = "{urn:schemas-microsoft-com:asm.v1}"
    root = ElementTree.fromstring(data)
    checks.equal("manifest root", (root.tag, root.attrib), (f"{namespace}assembly", {"manifestVersion": "1.0"}))
    identities = [(element.tag, element.attrib) for element in root.iter() if element is not root]
    checks.equal("manifest content", identities, [
        (f"{namespace}dependency", {}),
        (f"{namespace}dependentAssembly", {}),
        (f"{namespace}assemblyIdentity", {
            "type": "win32", "name": "Microsoft.Windows.Common-Controls", "version": "6.0.0.0",
            "processorArchitecture": "*", "publicKeyToken": "6595b64144ccf1df", "language": "*"}),
    ])


def main():
    if len(sys.argv) != 5:
        raise SystemExit(__doc__)
    executable, settings_path, icons_dir, manifest_path = sys.argv[1:]
    settings = json.load(open(settings_path, encoding="utf-8"))
    image = pefile.PE(executable)
    resources = resources_by_type(image)
    checks = Checks()
    check_image_settings(checks, image)
    check_imports(checks, image)
    checks.equal("resource types (icon, group icon, version, manifest)", sorted(resources),
                 sorted(RT[name] for name in ("RT_ICON", "RT_GROUP_ICON", "RT_VERSION", "RT_MANIFEST")))
    languages = {language for entries in resources.values() for entry in entries.values() for language, _ in entry}
    checks.equal("resource languages", languages, {ENGLISH_US})
    checks.equal("version ids", sorted(resources.get(RT["RT_VERSION"], {})), [1])
    check_icons(checks, resources, icons_dir)
    check_version(checks, image, settings)
    check_manifest(checks, resources, manifest_path)
    for failure in checks.failed:
        print(f"FAIL {failure}")
    print(f"{executable}: {checks.passed} passed, {len(checks.failed)} failed")
    sys.exit(1 if checks.failed else 0)


if __name__ == "__main__":
    main()
