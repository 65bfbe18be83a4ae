#!/usr/bin/env python3
"""Writes the app's settings as a release would change them: config/app.json with another
version and a content-security policy, and nothing else. A test build of the app is made from it
to show that both reach the running program from that file alone.

Usage: release_variant.py <app.json> <out.json>
"""
import json
import sys

VERSION = "9.8.7-rc.1"
# Blocks the page's inline script; evaluation stays allowed, so a WebDriver can still look in.
POLICY = "script-src 'unsafe-eval'"


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        app = json.load(f)
    app["version"] = VERSION
    app["app"]["security"]["csp"] = POLICY
    text = json.dumps(app, ensure_ascii=False, indent=2) + "\n"
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == text:
                return
    except FileNotFoundError:
        pass
    with open(target, "w", encoding="utf-8") as f:
        f.write(text)


if __name__ == "__main__":
    main()
