#!/usr/bin/env python3
"""Turns the permission settings of shell/config into C++ data for permission_settings.hpp.

Usage: gen_permissions.py --manifests permissions.json --output out.cpp [capability.json ...]

Only the settings travel: the naming rule, the ordering and the resolving of the capabilities
happen in the program itself. Capabilities are emitted in the order of their file names.
"""
import argparse
import json
import os
import sys


class SettingsError(Exception):
    pass


def check_keys(where, value, required, optional=()):
    if not isinstance(value, dict):
        raise SettingsError(f"{where}: expected an object")
    unknown = set(value) - set(required) - set(optional)
    if unknown:
        raise SettingsError(f"{where}: unknown keys {sorted(unknown)}")
    missing = [key for key in required if key not in value]
    if missing:
        raise SettingsError(f"{where}: missing keys {missing}")


def text_list(where, value):
    if not isinstance(value, list) or not all(isinstance(item, str) for item in value):
        raise SettingsError(f"{where}: expected a list of strings")
    return value


def cpp_literal(text):
    """A C++ string literal holding the UTF-8 bytes of text; octal escapes never run on."""
    out = []
    for byte in text.encode("utf-8"):
        char = chr(byte)
        if char in '"\\?':
            out.append("\\" + char)
        elif 0x20 <= byte < 0x7F:
            out.append(char)
        else:
            out.append(f"\\{byte:03o}")
    return '"' + "".join(out) + '"'


class Emitter:
    """Collects the arrays that the settings' spans point at."""

    def __init__(self):
        self.definitions = []

    def array(self, element_type, elements):
        if not elements:
            return "{}"
        name = f"array_{len(self.definitions)}"
        body = ",\n".join(f"    {element}" for element in elements)
        self.definitions.append(f"constexpr {element_type} {name}[] = {{\n{body},\n}};")
        return name

    def texts(self, texts):
        return self.array("std::string_view", [cpp_literal(text) for text in texts])

    def json_texts(self, values):
        compact = [json.dumps(value, ensure_ascii=False, separators=(",", ":")) for value in values]
        return self.texts(compact)


def scope_permission(emitter, where, setting):
    check_keys(where, setting, ["identifier"], ["allow", "deny"])
    if not isinstance(setting["identifier"], str):
        raise SettingsError(f"{where}: identifier must be a string")
    lists = []
    for key in ("allow", "deny"):
        if key not in setting:
            lists.append("std::nullopt")
        elif not isinstance(setting[key], list):
            raise SettingsError(f"{where}: {key} must be a list")
        else:
            entries = emitter.json_texts(setting[key])
            lists.append("Texts{}" if entries == "{}" else f"Texts{{{entries}}}")
    return f"ScopePermissionSetting{{{cpp_literal(setting['identifier'])}, {lists[0]}, {lists[1]}}}"


def manifest(emitter, key, setting):
    where = f"manifest {key}"
    check_keys(where, setting, ["commands", "default"], ["scope_permissions"])
    commands = emitter.texts(text_list(f"{where}: commands", setting["commands"]))
    defaults = emitter.texts(text_list(f"{where}: default", setting["default"]))
    scoped = setting.get("scope_permissions", [])
    if not isinstance(scoped, list):
        raise SettingsError(f"{where}: scope_permissions must be a list")
    scope_entries = [scope_permission(emitter, f"{where}: scope permission", item) for item in scoped]
    scopes = emitter.array("ScopePermissionSetting", scope_entries)
    return f"ManifestSetting{{{cpp_literal(key)}, {commands}, {defaults}, {scopes}}}"


CONTEXTS = {"local": "CallerContext::local", "remote": "CallerContext::remote"}


def capability(emitter, path, setting):
    where = f"capability {os.path.basename(path)}"
    check_keys(where, setting, ["identifier", "context", "windows", "permissions"], ["webviews", "description"])
    if setting["context"] not in CONTEXTS:
        raise SettingsError(f"{where}: context must be one of {sorted(CONTEXTS)}")
    windows = emitter.texts(text_list(f"{where}: windows", setting["windows"]))
    webviews = emitter.texts(text_list(f"{where}: webviews", setting.get("webviews", [])))
    permissions = emitter.texts(text_list(f"{where}: permissions", setting["permissions"]))
    return (f"CapabilitySetting{{{cpp_literal(setting['identifier'])}, {CONTEXTS[setting['context']]}, "
            f"{windows}, {webviews}, {permissions}}}")


def load(path):
    with open(path, encoding="utf-8") as file:
        return json.load(file)


def generate(manifest_path, capability_paths):
    emitter = Emitter()
    manifests_setting = load(manifest_path)
    if not isinstance(manifests_setting, dict):
        raise SettingsError(f"{manifest_path}: expected an object of manifests by key")
    manifests = [manifest(emitter, key, value) for key, value in manifests_setting.items()]
    capabilities = [capability(emitter, path, load(path)) for path in sorted(capability_paths)]
    manifest_array = emitter.array("ManifestSetting", manifests)
    capability_array = emitter.array("CapabilitySetting", capabilities)
    definitions = "\n\n".join(emitter.definitions)
    return f"""// Generated at build time from shell/config by gen_permissions.py. Do not edit.
#include "permission_settings.hpp"

namespace brambleton::settings {{
namespace {{

{definitions}

}}  // namespace

std::span<const ManifestSetting> manifest_settings() {{ return {manifest_array}; }}
std::span<const CapabilitySetting> capability_settings() {{ return {capability_array}; }}

}}  // namespace brambleton::settings
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--manifests", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("capabilities", nargs="*")
    arguments = parser.parse_args()
    try:
        source = generate(arguments.manifests, arguments.capabilities)
    except (SettingsError, OSError, json.JSONDecodeError) as error:
        sys.exit(f"gen_permissions.py: {error}")
    with open(arguments.output, "w", encoding="utf-8") as file:
        file.write(source)


if __name__ == "__main__":
    main()
