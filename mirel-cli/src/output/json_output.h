#pragma once

// The JSON documents that `--json` prints. One schema serves every command:
// `info` prints the whole object, each read or set the part of it that
// concerns its setting, under the same key and with the same types. Fields
// are only ever added, never renamed or retyped; a field is left out, never
// zero or null, when the model lacks it or its read failed.

#include <nlohmann/json.hpp>

#include <string>

#include "catalogue.h"
#include "performance.h"
#include "power.h"

namespace mirel::cli {

// Keys keep the order they were added in, the order the text report shows.
using Json = nlohmann::ordered_json;

// {"x": 1600, "y": 1600}
Json dpi_json(const hid::Dpi& dpi);
// {"active": 2, "list": [{"x": 400, "y": 400}, ...]}
Json stages_json(std::uint8_t active, const std::vector<hid::Dpi>& stages);
// {"level": 50, "charging": false, "threshold": 25}
Json battery_json(const hid::BatteryStatus& status);
// A zone's key: its name as typed on the command line, in lower case.
std::string zone_key(const hid::Zone& zone);
// "1532:008a"
std::string id_text(const hid::DeviceSpec& model);

// Writes `document` to standard output on one line, with a line break
// after it. Text that is not valid UTF-8 (a device's serial number may hold
// any bytes) is written with U+FFFD in place of each bad sequence, and
// control characters as JSON escapes, so the document always parses.
void print_json(const Json& document);

// The same line as a text, line break included.
std::string json_line(const Json& document);

}  // namespace mirel::cli
