"""Writes, a JSON line each as they come, the accessibility events a screen reader follows: a window
becoming active and an object taking the focus, with the object's role and name and the name of
the app it belongs to. Prints "ready" once it listens. Usage: atspi-events.py LOG_FILE [EVENT...]"""
import json
import sys
import time

import gi

gi.require_version('Atspi', '2.0')
from gi.repository import Atspi, GLib  # noqa: E402

EVENTS = ['window:activate', 'window:deactivate', 'object:state-changed:focused']
if len(sys.argv) > 2:  # more kinds, to look into what the app does (e.g. object:state-changed:showing)
    EVENTS += sys.argv[2:]

log = open(sys.argv[1], 'w', buffering=1, encoding='utf-8')


def described(accessible):
    try:
        app = accessible.get_application()
        return accessible.get_role_name(), accessible.get_name(), app.get_name() if app else None
    except GLib.Error:
        return None, None, None  # gone while it was asked


def on_event(event):
    # A focus lost is no move of the focus: only where it arrives is written.
    if event.type.startswith('object:state-changed:focused') and not event.detail1:
        return
    role, name, app = described(event.source)
    log.write(json.dumps({'at': round(time.monotonic() * 1000), 'event': event.type, 'detail': event.detail1,
                          'role': role, 'name': name, 'app': app}, ensure_ascii=False) + '\n')


listener = Atspi.EventListener.new(on_event)
for event in EVENTS:
    listener.register(event)
print('ready', flush=True)
Atspi.event_main()
