// `info`, `info --json` and `save` each cover exactly the settings that the
// model has, as the setting rows name them: one line or key per row and
// zone, none for a setting the model lacks.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue.h"
#include "cli_fixture.h"
#include "commands/setting_rows.h"

namespace mirel::cli {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// One model of each set of capability groups and zone count in the
// catalogue.
std::vector<const hid::DeviceSpec*> one_model_per_shape() {
  std::set<std::tuple<bool, bool, bool, bool, std::size_t>> seen;
  std::vector<const hid::DeviceSpec*> models;
  for (const hid::DeviceSpec& model : hid::catalogue) {
    const auto shape = std::tuple(model.dpi.has_value(), model.polling.has_value(), model.idle.has_value(),
                                  model.battery.has_value(), model.lighting ? model.lighting->zones.size() : 0);
    if (seen.insert(shape).second) models.push_back(&model);
  }
  return models;
}

class SettingRows : public mirel::testing::CliTest {};

TEST_F(SettingRows, InfoAndSaveCoverExactlyTheModelsSettings) {
  for (const hid::DeviceSpec* model : one_model_per_shape()) {
    SCOPED_TRACE(model->name.view());
    scenario(fmt::format("device 1532:{:04x}\n", model->pid));

    // What the rows say the model has.
    std::size_t info_lines = 0;
    std::vector<std::string> want_keys;
    for (const SettingRow* row : info_rows()) {
      if (!model_has(*model, row->capability)) continue;
      info_lines += row_zones(*row, *model).size();
      if (std::find(want_keys.begin(), want_keys.end(), row->key) == want_keys.end()) {
        want_keys.emplace_back(row->key);
      }
    }
    std::vector<std::string> saved_commands;
    for (const SaveOrder order : {SaveOrder::First, SaveOrder::InTurn}) {
      for (const SettingRow& row : setting_rows()) {
        if (row.save_order != order || row.save == nullptr || !model_has(*model, row.capability)) continue;
        for (const hid::Zone* zone : row_zones(row, *model)) {
          (void)zone;
          saved_commands.emplace_back(row.name);
        }
      }
    }

    const testing::ProcessResult text = mirel({"info"});
    ASSERT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(lines_of(text.out).size(), 4 + info_lines) << text.out;

    const testing::ProcessResult json = mirel({"info", "--json"});
    ASSERT_EQ(json.status, 0) << json.err;
    const auto document = nlohmann::ordered_json::parse(json.out);
    std::vector<std::string> keys;
    std::vector<std::string> zone_keys;
    for (const auto& [key, value] : document.items()) {
      if (key == "mirel" || key == "name" || key == "id" || key == "firmware" || key == "serial") continue;
      keys.push_back(key);
    }
    EXPECT_EQ(keys, want_keys);
    if (model->lighting) {
      for (const auto& [key, value] : document["brightness"].items()) zone_keys.push_back(key);
      std::vector<std::string> want_zones;
      for (const hid::Zone& zone : model->lighting->zones) want_zones.push_back(zone_key(zone));
      EXPECT_EQ(zone_keys, want_zones);
    }

    const testing::ProcessResult save = mirel({"save"});
    ASSERT_EQ(save.status, 0) << save.err;
    std::vector<std::string> commands;
    for (const std::string& line : lines_of(save.out)) {
      if (!line.starts_with("#")) commands.push_back(line.substr(0, line.find(' ')));
    }
    EXPECT_EQ(commands, saved_commands) << save.out;
  }
}

}  // namespace
}  // namespace mirel::cli
