/*
 * Builds the JSON pieces that commands share and writes finished documents, with print_json
 * sending out exactly the text json_line makes.
 */
#include "output/json_output.h"

#include <fmt/format.h>

#include "ascii.h"

namespace mirel::cli {

Json dpi_json(const hid::Dpi& dpi) { return Json{{"x", dpi.x}, {"y", dpi.y}}; }

Json stages_json(std::uint8_t active, const std::vector<hid::Dpi>& stages) {
  Json list = Json::array();
  for (const hid::Dpi& stage : stages) list.push_back(dpi_json(stage));
  return Json{{"active", active}, {"list", std::move(list)}};
}

Json battery_json(const hid::BatteryStatus& status) {
  return Json{{"level", status.level_percent},
              {"charging", status.charging},
              {"threshold", status.threshold_percent}};
}

std::string zone_key(const hid::Zone& zone) { return ascii_lowered(zone.name.view()); }

std::string id_text(const hid::DeviceSpec& model) { return fmt::format("{:04x}:{:04x}", model.vid, model.pid); }

std::string json_line(const Json& document) {
  // The indent of -1 keeps the document on one line; without the replace handler, dump would throw
  // on invalid UTF-8.
  return document.dump(-1, ' ', false, Json::error_handler_t::replace) + "\n";
}

// Passed as an argument because the document's own braces would be read as format fields.
void print_json(const Json& document) { fmt::print("{}", json_line(document)); }

}  // namespace mirel::cli
