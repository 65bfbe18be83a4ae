#!/usr/bin/env python3
"""Writes the version resource of a Windows executable, byte for byte, to a file.

Usage: extract_version_block.py <program.exe> <out.bin>

The installer carries the program's own version block, so that both show the same values in
the file's properties.
"""
import sys

import pefile

RT_VERSION = pefile.RESOURCE_TYPE["RT_VERSION"]


def version_block(path):
    pe = pefile.PE(path, fast_load=True)
    pe.parse_data_directories(directories=[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_RESOURCE"]])
    resources = getattr(pe, "DIRECTORY_ENTRY_RESOURCE", None)
    blocks = [
        pe.get_data(lang.data.struct.OffsetToData, lang.data.struct.Size)
        for kind in (resources.entries if resources else [])
        if kind.id == RT_VERSION
        for name in kind.directory.entries
        for lang in name.directory.entries
    ]
    if len(blocks) != 1:
        raise SystemExit(f"{path}: expected one version resource, found {len(blocks)}")
    return blocks[0]


if __name__ == "__main__":
    if len(sys.argv) != 3:
        raise SystemExit(__doc__)
    with open(sys.argv[2], "wb") as out:
        out.write(version_block(sys.argv[1]))
