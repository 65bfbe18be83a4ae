#!/usr/bin/env python3
"""Extracts the WebView2 runtime's published vtable slots and IIDs from the interface facts
(webview2-interfaces.md, shared with the project) into the table the interface test reads.

Usage: extract_webview2_table.py FACTS.md OUTPUT.tsv   (or --check OUTPUT.tsv: fail if it differs)

The table is kept in the repository beside the tests, so that a fresh clone needs no copy of the
facts; it is regenerated with this script whenever the facts change, never edited by hand.

Output lines, tab-separated, sorted:
    iid   <interface>  {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
    slot  <interface>  <method>  <slot>
An interface's slot lines cover every method reachable through it, its parents' included, as the
facts list them; a handler interface has Invoke in slot 3 (the facts say so of every handler).
"""
import argparse
import re
import sys

GUID = r"\{[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}\}"
NAME = r"ICoreWebView2\w*"


class FactsError(Exception):
    pass


class Table:
    def __init__(self):
        self.iids = {}
        self.slots = {}

    def iid(self, interface, iid):
        iid = iid.upper()
        known = self.iids.setdefault(interface, iid)
        if known != iid:
            raise FactsError(f"{interface}: two IIDs, {known} and {iid}")

    def slot(self, interface, method, slot):
        known = self.slots.setdefault((interface, method), slot)
        if known != slot:
            raise FactsError(f"{interface}::{method}: two slots, {known} and {slot}")

    def lines(self):
        out = [f"iid\t{name}\t{iid}" for name, iid in self.iids.items()]
        out += [f"slot\t{name}\t{method}\t{slot}" for (name, method), slot in self.slots.items()]
        return sorted(out)


def slot_tables(text):
    """Each interface block: the heading above it, its IID line and the rows of its slot table."""
    blocks = []
    heading = None
    block = None
    for line in text.splitlines():
        if line.startswith("#"):
            heading = line
            block = None
            continue
        iid_line = re.match(rf"IID `({GUID})` · parent `(\w+)` · (\d+) slots in total", line)
        if iid_line:
            block = {"heading": heading, "iid": iid_line.group(1), "parent": iid_line.group(2),
                     "total": int(iid_line.group(3)), "rows": []}
            blocks.append(block)
            continue
        if block is not None and line.startswith("|"):
            block["rows"].append([cell.strip() for cell in line.strip().strip("|").split("|")])
    return blocks


def read_block(table, block):
    heading_name = re.search(NAME, block["heading"] or "")
    groups = []  # (interface, iid, [(slot, method)])
    current = None
    for cells in block["rows"]:
        if len(cells) < 2:
            continue
        declared = re.match(rf"\*\*declared in ({NAME})\*\* `({GUID})`", cells[1])
        if declared:
            current = (declared.group(1), declared.group(2), [])
            groups.append(current)
            continue
        number = re.fullmatch(r"\d+", cells[0])
        method = re.fullmatch(r"`(\w+)`", cells[1])
        if not number or not method:
            continue
        if current is None:
            if not heading_name:
                raise FactsError(f"a slot table without an interface: {block['heading']}")
            current = (heading_name.group(0), block["iid"], [])
            groups.append(current)
        current[2].append((int(number.group(0)), method.group(1)))
    if not groups:
        return
    # The IID line names the interface the whole table is reached through: the heading's, or the
    # last group's when the table lists the methods each version of a chain declares.
    named = [name for name, iid, _ in groups if iid.upper() == block["iid"].upper()]
    whole = named[-1] if named else heading_name.group(0)
    table.iid(whole, block["iid"])
    inherited = []
    for name, iid, methods in groups:
        table.iid(name, iid)
        inherited += methods
        for slot, method in inherited:
            table.slot(name, method, slot)
    for slot, method in inherited:
        table.slot(whole, method, slot)
    highest = max(slot for slot, _ in inherited)
    if highest != block["total"] - 1:
        raise FactsError(f"{whole}: {block['total']} slots in total, but the last listed is {highest}")


def read_padding_rows(table, text):
    """The table of the versions between ICoreWebView2_4 and _22: IID, slot range and methods."""
    for match in re.finditer(rf"^\| ({NAME}) \| `({GUID})` \| (\d+)–(\d+) \| ([\w, ]+) \|$", text, re.M):
        name, iid, first, last, methods = match.groups()
        table.iid(name, iid)
        names = [method.strip() for method in methods.split(",")]
        if len(names) != int(last) - int(first) + 1:
            raise FactsError(f"{name}: slots {first}–{last} for {len(names)} methods")
        for offset, method in enumerate(names):
            table.slot(name, method, int(first) + offset)


def read_handlers(table, text):
    """Handlers are listed in a table of their own and in the text; every one has Invoke at 3."""
    for match in re.finditer(rf"^\| ({NAME}Handler)\b[^|]*\| `({GUID})` \|", text, re.M):
        table.iid(match.group(1), match.group(2))
    for match in re.finditer(rf"({NAME}Handler)`? `({GUID})`", text):
        table.iid(match.group(1), match.group(2))
    for name in list(table.iids):
        if name.endswith("Handler"):
            table.slot(name, "Invoke", 3)


def read_named_iids(table, text):
    """IIDs the text gives beside an interface's full name, e.g. `ICoreWebView2ProcessFailedEventArgs2` `{…}`."""
    for match in re.finditer(rf"`?({NAME})`? `({GUID})`", text):
        table.iid(match.group(1), match.group(2))


def read_unknown_slots(table, text):
    """The legend's IUnknown slots, which every interface starts with."""
    legend = re.search(r"(\d+) = QueryInterface, (\d+) = AddRef, (\d+) = Release", text)
    if not legend:
        raise FactsError("the legend gives no IUnknown slots")
    for name in list(table.iids):
        for method, slot in zip(("QueryInterface", "AddRef", "Release"), legend.groups()):
            table.slot(name, method, int(slot))


def extract(text):
    table = Table()
    for block in slot_tables(text):
        read_block(table, block)
    read_padding_rows(table, text)
    read_handlers(table, text)
    read_named_iids(table, text)
    read_unknown_slots(table, text)
    return table


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("facts", nargs="?")
    parser.add_argument("output")
    parser.add_argument("--check", action="store_true", help="fail if OUTPUT differs from what the facts give")
    arguments = parser.parse_args()
    if arguments.facts is None:
        parser.error("the facts file is needed")
    try:
        with open(arguments.facts, encoding="utf-8") as facts:
            lines = extract(facts.read()).lines()
    except FactsError as error:
        print(f"{arguments.facts}: {error}", file=sys.stderr)
        return 1
    text = "".join(line + "\n" for line in lines)
    if arguments.check:
        with open(arguments.output, encoding="utf-8") as kept:
            if kept.read() != text:
                print(f"{arguments.output} is not what {arguments.facts} gives: run the script again", file=sys.stderr)
                return 1
        return 0
    with open(arguments.output, "w", encoding="utf-8", newline="\n") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
