#!/usr/bin/env python3
"""Writes a preset package: the zip file from which ZVCOMN64.dll seeds an
endpoint's settings tree.

    scripts/preset-package.py DESCRIPTION.json FOLDER

writes FOLDER/ZVAPODAT.<hardware id>.zip, the name under which the library
looks the package up for the audio device's hardware id, and prints its path.
examples/sample-presets.json is the description the sample host uses.

The description (JSON):

    {
      "hardware_id": "HDAUDIO\\FUNC_01&VEN_5A56&DEV_0001&SUBSYS_5A560001",
      "ssids": [{"package": 1, "ssid": "SUBSYS_5A560001"}],
      "presets": [
        {"endpoint": 0, "apo": "EFX", "io": "AnyOutput", "content": "AnyContent",
         "hash": [1, 0, 0, 0, 0, 0, 0, 0],
         "records": [{"component": 3, "first": -12, "values": [{"level_db": -24}]}]}
      ]
    }

- "hardware_id": the device's hardware id, as the device instance id of the
  endpoint (property {B3F8FA53-0004-438E-9003-51A46E139BFC},2) gives it
  behind its braced prefix. The file name replaces "&" by "-", "\\" by "."
  and "?" by "_".
- "ssids": the package index of each subsystem id ("SUBSYS_..."), the first
  entry of the package ("SSIDMAP.bin"). The second, "CHIDMAP.bin", is empty.
- "presets": one "Preset.bin" each, at "<package>/<endpoint>/<apo>/<io>/
  <content>/Preset.bin", where <package> is that of the first SSID unless a
  preset gives "package". "engine" defaults to "ZVPLLS", which is written in
  the layout without an engine section; any other engine (or "ZVPLLS" with
  "engine_config") gets the layout with an engine section, its
  configuration given as [[component type, component id], ...]
  ("engine_config", at most 64 pairs). "hash": eight 32-bit words (default
  all 0); the library re-reads the tree from a package whose hash changed.
- "records": the preset's parameter values, each a component id, the first
  parameter id and one value per parameter id from there on. A value is one
  of {"switch": 0 or 1} (1 byte), {"level_db": dB} (a 32-bit float linear
  gain), {"float": x}, {"u32": n}, {"band": [supported, centre Hz, width,
  gain dB]} (an equaliser band, 13 bytes) or {"hex": "0a0b..."}.

Entries are stored, not compressed, as the library reads them.
"""
import json
import math
import os
import struct
import sys
import zipfile

PLAIN_LAYOUT_VERSION = 0x01000010
SECTIONED_LAYOUT_VERSION = 0x00100002
SSID_RECORD_SIZE = 36
ENGINE_CONFIG_BYTES = 524
MAX_ENGINE_PAIRS = 64
MAX_VALUE_BYTES = 65536


def fail(text):
    sys.exit("preset-package.py: " + text)


def value_bytes(value):
    if len(value) != 1:
        fail("a value has exactly one form: %r" % (value,))
    form, data = next(iter(value.items()))
    if form == "switch":
        return struct.pack("<B", 1 if data else 0)
    if form == "level_db":
        return struct.pack("<f", math.pow(10.0, data / 20.0))
    if form == "float":
        return struct.pack("<f", data)
    if form == "u32":
        return struct.pack("<I", data)
    if form == "band":
        supported, centre, width, gain = data
        return struct.pack("<Bfff", 1 if supported else 0, centre, width, gain)
    if form == "hex":
        return bytes.fromhex(data)
    fail("unknown value form %r" % form)


def records_bytes(records):
    out = bytearray()
    for record in records:
        values = [value_bytes(v) for v in record["values"]]
        first = record["first"]
        out += struct.pack("<iii", record["component"], first, first + len(values) - 1)
        for data in values:
            if len(data) > MAX_VALUE_BYTES:
                fail("a value holds at most %d bytes" % MAX_VALUE_BYTES)
            out += struct.pack("<I", len(data)) + data
    return bytes(out)


def engine_config_bytes(pairs):
    if len(pairs) > MAX_ENGINE_PAIRS:
        fail("an engine configuration holds at most %d pairs" % MAX_ENGINE_PAIRS)
    out = struct.pack("<iii", 12 + 8 * len(pairs), 0, len(pairs))
    for component_type, component_id in pairs:
        out += struct.pack("<ii", component_type, component_id)
    return out.ljust(ENGINE_CONFIG_BYTES, b"\0")


def preset_bytes(preset):
    hash_words = preset.get("hash", [0] * 8)
    if len(hash_words) != 8:
        fail("a preset hash is eight 32-bit words")
    params = records_bytes(preset.get("records", []))
    engine = preset.get("engine", "ZVPLLS")
    if engine == "ZVPLLS" and "engine_config" not in preset:
        return struct.pack("<I8I", PLAIN_LAYOUT_VERSION, *hash_words) + params
    # Header, section table, engine name, engine configuration, records.
    name = engine.encode("utf-8") + b"\0"
    config = engine_config_bytes(preset.get("engine_config", []))
    name_pos = 72
    config_pos = name_pos + len(name)
    params_pos = config_pos + len(config)
    table = struct.pack("<9I", 0, name_pos, len(name), config_pos, len(config), params_pos, len(params),
                        params_pos + len(params), 0)
    return struct.pack("<I8I", SECTIONED_LAYOUT_VERSION, *hash_words) + table + name + config + params


def ssid_map_bytes(ssids):
    out = bytearray(8) + struct.pack("<II", len(ssids), SSID_RECORD_SIZE)
    for entry in ssids:
        text = entry["ssid"].encode("ascii")
        if len(text) >= SSID_RECORD_SIZE - 4:
            fail("an SSID has fewer than %d characters" % (SSID_RECORD_SIZE - 4))
        out += struct.pack("<I", entry["package"]) + text.ljust(SSID_RECORD_SIZE - 4, b"\0")
    return bytes(out)


def package_file_name(hardware_id):
    return "ZVAPODAT." + hardware_id.replace("&", "-").replace("?", "_").replace("\\", ".") + ".zip"


def write_package(description, folder):
    ssids = description.get("ssids", [])
    if not ssids:
        fail("a package maps at least one SSID")
    path = os.path.join(folder, package_file_name(description["hardware_id"]))
    os.makedirs(folder, exist_ok=True)
    with zipfile.ZipFile(path + ".tmp", "w", zipfile.ZIP_STORED) as package:
        package.writestr("SSIDMAP.bin", ssid_map_bytes(ssids))
        package.writestr("CHIDMAP.bin", bytes(8) + struct.pack("<I", 0))
        for preset in description.get("presets", []):
            entry = "%d/%d/%s/%s/%s/Preset.bin" % (preset.get("package", ssids[0]["package"]), preset["endpoint"],
                                                   preset["apo"], preset["io"], preset["content"])
            package.writestr(entry, preset_bytes(preset))
    os.replace(path + ".tmp", path)
    return path


def main(argv):
    if len(argv) != 3 or argv[1] in ("-h", "--help"):
        print(__doc__.strip())
        return 0 if len(argv) == 2 else 2
    with open(argv[1], encoding="utf-8") as text:
        description = json.load(text)
    print(write_package(description, argv[2]))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
