"""Prints, as JSON, what a screen reader sees of one process: its entry in the accessibility
registry and the tree of accessible objects below it (role, name, depth), or null while the
registry does not list it. Usage: atspi-tree.py PID"""
import json
import sys

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi  # noqa: E402

MAX_NODES = 3000


def walk(node, depth, out):
    if len(out) >= MAX_NODES:
        return
    out.append({'depth': depth, 'role': node.get_role_name(), 'name': node.get_name()})
    for index in range(node.get_child_count()):
        child = node.get_child_at_index(index)
        if child is not None:
            walk(child, depth + 1, out)


def main():
    pid = int(sys.argv[1])
    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        app = desktop.get_child_at_index(index)
        try:
            if app is None or app.get_process_id() != pid:
                continue
            nodes = []
            walk(app, 0, nodes)
            print(json.dumps({'app': app.get_name(), 'nodes': nodes}, ensure_ascii=False))
            return
        except gi.repository.GLib.Error:
            continue  # an app that went away while we asked
    print('null')


main()
