"""Makes a stand-in runtime of another version, for the Windows tests:

    standin_version.py <stand-in folder> <new runtime folder> <version>

copies the stand-in's EBWebView\\x64\\EmbeddedBrowserWebView.dll into the new folder and gives the
copy <version> (four numbers, e.g. 109.0.1518.78) in its version resource: the numbers of its
fixed file information and its FileVersion and ProductVersion strings, which are where Microsoft's
loader and the stand-in itself read a runtime folder's version. The rest of the block stays as
built; the resource keeps its place in the image, so it must fit in the room its section has."""

import os
import shutil
import struct
import sys

import pefile

CLIENT_LIBRARY = os.path.join('EBWebView', 'x64', 'EmbeddedBrowserWebView.dll')
RT_VERSION = 16
FIXED_FILE_INFO = '<13L'  # VS_FIXEDFILEINFO: signature, struct version, then the version numbers


def aligned(offset):
    return (offset + 3) & ~3


class Node:
    """One entry of a version block: its key, its value (bytes as stored) and its children."""

    def __init__(self, key, value, is_text, children):
        self.key, self.value, self.is_text, self.children = key, value, is_text, children

    @staticmethod
    def parse(data, offset=0):
        length, value_length, is_text = struct.unpack_from('<3H', data, offset)
        end = offset + length
        key_end = offset + 6
        while data[key_end:key_end + 2] != b'\0\0':
            key_end += 2
        key = data[offset + 6:key_end].decode('utf-16-le')
        value_start = aligned(key_end + 2)
        value_end = value_start + value_length * (2 if is_text else 1)
        children = []
        child = aligned(value_end)
        while child < end:
            node, child_end = Node.parse(data, child)
            children.append(node)
            child = aligned(child_end)
        return Node(key, data[value_start:value_end], is_text, children), end

    def serialised(self):
        key = (self.key + '\0').encode('utf-16-le')
        body = bytearray(6) + key
        body += bytes(aligned(len(body)) - len(body)) + self.value
        for child in self.children:
            body += bytes(aligned(len(body)) - len(body)) + child.serialised()
        value_length = len(self.value) // 2 if self.is_text else len(self.value)
        struct.pack_into('<3H', body, 0, len(body), value_length, self.is_text)
        return bytes(body)

    def walk(self):
        yield self
        for child in self.children:
            yield from child.walk()


def with_version(block, numbers):
    root, _ = Node.parse(block)
    fixed = list(struct.unpack(FIXED_FILE_INFO, root.value))
    high, low = (numbers[0] << 16) | numbers[1], (numbers[2] << 16) | numbers[3]
    fixed[2:6] = [high, low, high, low]  # file version, then product version
    root.value = struct.pack(FIXED_FILE_INFO, *fixed)
    text = ('.'.join(map(str, numbers)) + '\0').encode('utf-16-le')
    for node in root.walk():
        if node.key in ('FileVersion', 'ProductVersion') and node.is_text:
            node.value = text
    return root.serialised()


def set_version(library, numbers):
    image = pefile.PE(library)
    entry = next(resource for resource in image.DIRECTORY_ENTRY_RESOURCE.entries if resource.id == RT_VERSION)
    data = entry.directory.entries[0].directory.entries[0].data.struct
    block = with_version(image.get_data(data.OffsetToData, data.Size), numbers)
    section = image.get_section_by_rva(data.OffsetToData)
    room = section.VirtualAddress + section.SizeOfRawData - data.OffsetToData
    if len(block) > room:
        sys.exit(f'standin_version.py: the version block needs {len(block)} bytes, its section has room for {room}')
    # The bytes are changed in place: the block, its size in the resource's data entry, and the
    # section's size in memory when the block now reaches further.
    changed = bytearray(image.__data__)
    start = image.get_offset_from_rva(data.OffsetToData)
    changed[start:start + len(block)] = block
    struct.pack_into('<L', changed, data.get_field_absolute_offset('Size'), len(block))
    used = data.OffsetToData + len(block) - section.VirtualAddress
    if used > section.Misc_VirtualSize:
        struct.pack_into('<L', changed, section.get_field_absolute_offset('Misc_VirtualSize'), used)
    image.close()
    with open(library, 'wb') as out:
        out.write(changed)


def main(arguments):
    if len(arguments) != 3:
        sys.exit('usage: standin_version.py <stand-in folder> <new runtime folder> <version>')
    source, target, version = arguments
    numbers = [int(part) for part in version.split('.')]
    if len(numbers) != 4 or not all(0 <= number <= 0xFFFF for number in numbers):
        sys.exit(f'standin_version.py: {version} is not four numbers from 0 to 65535')
    library = os.path.join(target, CLIENT_LIBRARY)
    os.makedirs(os.path.dirname(library), exist_ok=True)
    shutil.copyfile(os.path.join(source, CLIENT_LIBRARY), library)
    set_version(library, numbers)


if __name__ == '__main__':
    main(sys.argv[1:])
