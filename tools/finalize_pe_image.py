#!/usr/bin/python3
"""The last step of linking the Windows executable: the image's COFF characteristics become exactly
"executable, large-address aware" (the linker adds flags of its own, such as stripped line numbers
and symbols), and the optional header's checksum is computed again for the changed image.

Usage: finalize_pe_image.py <brambleton.exe>
"""
import sys

import pefile

EXECUTABLE_IMAGE = 0x0002
LARGE_ADDRESS_AWARE = 0x0020


def main():
    if len(sys.argv) != 2:
        raise SystemExit(__doc__)
    path = sys.argv[1]
    image = pefile.PE(path)
    image.FILE_HEADER.Characteristics = EXECUTABLE_IMAGE | LARGE_ADDRESS_AWARE
    image.OPTIONAL_HEADER.CheckSum = 0
    data = bytearray(image.write())
    image.close()
    image = pefile.PE(data=bytes(data))
    image.OPTIONAL_HEADER.CheckSum = image.generate_checksum()
    data = image.write()
    image.close()
    with open(path, "wb") as out:
        out.write(data)


if __name__ == "__main__":
    main()
