#!/usr/bin/env python3
"""Turns shell/config/app.json into C++ that builds the typed configuration values.

Usage: gen_app_settings.py <app.json> <out.cpp>

The app's version is written once in app.json, at its top; the package record takes it from there.
"""
import json
import re
import sys

ENUMS = {
    "scrollBarStyle": ("ScrollBarStyle", {"default": "default_style", "fluentOverlay": "fluent_overlay"}),
    "titleBarStyle": ("TitleBarStyle", {"visible": "visible", "transparent": "transparent", "overlay": "overlay"}),
    "theme": ("Theme", {"light": "light", "dark": "dark"}),
    "backgroundThrottling": ("BackgroundThrottling", {"disabled": "disabled", "suspend": "suspend", "throttle": "throttle"}),
}


def snake(name):
    return re.sub(r"[A-Z]", lambda m: "_" + m.group(0).lower(), name)


def cpp_string(text):
    return "std::string{" + json.dumps(text, ensure_ascii=False) + "}"


def cpp_value(key, value):
    if key in ENUMS:
        if value is None:
            return "std::nullopt"
        enum, names = ENUMS[key]
        if value not in names:
            raise SystemExit(f"app.json: {key}: unknown value {value!r}")
        return f"{enum}::{names[value]}"
    if value is None:
        return "std::nullopt"
    if isinstance(value, bool):
        return "true" if value else "false"
    if isinstance(value, (int, float)):
        return repr(float(value))
    if isinstance(value, str):
        return cpp_string(value)
    raise SystemExit(f"app.json: {key}: only plain values are supported here, found {value!r}")


def window_entry(window):
    fields = ",\n".join(f"        .{snake(k)} = {cpp_value(k, v)}" for k, v in window.items())
    return "    WindowConfig{\n" + fields + ",\n    }"


def main():
    source, target = sys.argv[1], sys.argv[2]
    with open(source, encoding="utf-8") as f:
        app = json.load(f)
    windows = ",\n".join(window_entry(w) for w in app["app"]["windows"])
    icons = ", ".join(cpp_string(i) for i in app["bundle"]["icon"])
    csp = app["app"]["security"]["csp"]
    if csp is not None and any(c in csp for c in "\r\n"):
        raise SystemExit("app.json: app.security.csp: a policy is one header line")
    package = app["package"]
    out = f"""// Generated at build time from shell/config/app.json by gen_app_settings.py. Do not edit.
#include "app_config.hpp"

namespace brambleton::generated {{

AppConfig app_config() {{
    std::vector<WindowConfig> windows{{
{windows}
    }};
    return AppConfig{{
        .product_name = {cpp_string(app["productName"])},
        .version = {cpp_string(app["version"])},
        .identifier = {cpp_string(app["identifier"])},
        .windows = std::move(windows),
        .frontend_dist = {cpp_string(app["build"]["frontendDist"])},
        .icons = {{{icons}}},
        .content_security_policy = {"std::nullopt" if csp is None else cpp_string(csp)},
        .with_global_script = {"true" if app["app"]["withGlobalScript"] else "false"},
    }};
}}

PackageSettings package_settings() {{
    return PackageSettings{{
        .name = {cpp_string(package["name"])},
        .version = {cpp_string(app["version"])},
        .authors = {cpp_string(package["authors"])},
        .description = {cpp_string(package["description"])},
        .package_name = {cpp_string(package["packageName"])},
    }};
}}

}}  // namespace brambleton::generated
"""
    try:
        with open(target, encoding="utf-8") as f:
            if f.read() == out:
                return
    except FileNotFoundError:
        pass
    with open(target, "w", encoding="utf-8") as f:
        f.write(out)


if __name__ == "__main__":
    main()
