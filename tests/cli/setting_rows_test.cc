// `info`, `info --json` and `save` each cover exactly the settings that the
// model has, as the setting rows name them: one line or key per row and
// zone, none for a setting the model lacks. `check` and `save` agree on
// which values can be written back as the mouse holds them.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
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

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The part of a check's trace that reads `name`: its exchanges, with the
// bytes the mouse answered, and what the check made of them.
std::string read_step(const std::string& trace, const std::string& name) {
  const std::string start = "> read " + name + "\n";
  const std::size_t from = trace.find(start);
  if (from == std::string::npos) return "";
  return trace.substr(from, trace.find("\n= ", from) - from);
}

// What `check` says of moving a setting: its table row's result.
std::string set_result(const std::string& table, const std::string& name) {
  for (const std::string& line : lines_of(table)) {
    if (line.starts_with(fmt::format("{:<22} ", "set " + name))) return line.substr(23, line.find(' ', 23) - 23);
  }
  return "";
}

// For each value a mouse may hold, `check` leaves a setting alone exactly
// when what `save` writes for it, applied to a fresh mouse, does not make
// that mouse answer its read with the bytes the first one held: a value
// that `check` moves and sets back is one that `save` restores, and one
// that `save` cannot restore is one that `check` does not touch.
TEST_F(SettingRows, CheckLeavesAloneWhatSaveCannotWriteBackAsHeld) {
  struct Case {
    unsigned pid;
    const char* replies;  // what the mouse holds, other than a fresh one's
  };
  const Case cases[] = {
      {0x00aa, ""},
      {0x00aa, "reply 04:85 01 03 20 06 40\n"},  // the axes differ
      {0x00aa, "reply 04:85 01 00 32 00 32\n"},  // below the least DPI
      {0x007d, "reply 04:85 01 4e 20 4e 20\n"},  // 20000, the most
      {0x00aa, "reply 04:86 01 01 00\n"},        // no stages
      {0x00aa, "reply 04:86 01 03 02 00 03 20 03 20 00 00 01 06 40 06 40 00 00\n"},  // stage 3 of 2 active
      {0x00aa, "reply 04:86 01 00 01 00 03 20 03 20 00 00\n"},  // stage 0 active
      {0x007d, "reply 04:86 01 01 06 00 00 64 00 64 00 00 01 00 c8 00 c8 00 00 02 01 2c 01 2c 00 00 03 01 90 01 90 "
               "00 00 04 01 f4 01 f4 00 00 05 02 58 02 58 00 00\n"},  // six stages
      {0x00aa, "reply 04:86 01 01 01 00 03 20 03 20 00 01\n"},  // a byte after a stage
      {0x00aa, "reply 04:86 01 01 02 00 03 20 03 20 00 00 00 06 40 06 40 00 00\n"},  // a stage's index
      {0x00aa, "reply 04:86 01 01 01 00 00 32 00 32 00 00\n"},  // a stage below the least DPI
      {0x00aa, "reply 04:86 01 02 02 00 00 32 00 32 00 00 01 06 40 06 40 00 00\n"},
      {0x00aa, "reply 04:86 01 05 02 00 00 32 00 32 00 00 01 06 40 06 40 00 00\n"},  // and no active one
      {0x00aa, "reply 07:81 00\n"},
      {0x00aa, "reply 07:81 0c\n"},
      {0x00aa, "reply 07:81 26\n"},
      {0x00aa, "reply 07:81 27\n"},  // between 15 % and 16 %
      {0x00aa, "reply 07:81 3f\n"},
      {0x00aa, "reply 07:81 40\n"},
      {0x00aa, "reply 07:81 ff\n"},
      {0x00aa, "reply 07:83 00 0a\n"},  // 10 s
      {0x00aa, "reply 07:83 00 3c\n"},  // 60 s, the least
      {0x00aa, "reply 07:83 03 84\n"},  // 900 s, the most
      {0x00aa, "reply 07:83 03 e8\n"},  // 1000 s
  };
  for (const Case& c : cases) {
    const std::string mouse = fmt::format("device 1532:{:04x}\n", c.pid) + c.replies;
    SCOPED_TRACE(mouse);
    const hid::DeviceSpec& model = *hid::find_spec(0x1532, static_cast<std::uint16_t>(c.pid));

    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario(mouse);
    const testing::ProcessResult check = mirel({"check", "-o", "held.log"});
    const std::string held = read_file(directory_ / "held.log");
    std::filesystem::remove(scenario_path_.string() + ".state");
    const testing::ProcessResult save = mirel({"save"});
    ASSERT_EQ(save.status, 0) << save.err;
    // Onto a fresh mouse, so that only what `save` writes brings back what
    // the first one held.
    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario(fmt::format("device 1532:{:04x}\n", c.pid));
    std::ofstream(directory_ / "saved", std::ios::binary) << save.out;
    ASSERT_EQ(mirel({"apply", "saved"}).status, 0) << save.out;
    mirel({"check", "-o", "restored.log"});
    const std::string restored = read_file(directory_ / "restored.log");

    std::size_t compared = 0;
    for (const SettingRow& row : setting_rows()) {
      if (row.plan == nullptr || row.save == nullptr || !model_has(model, row.capability)) continue;
      for (const hid::Zone* zone : row_zones(row, model)) {
        const std::string name =
            zone == nullptr ? std::string(row.name) : fmt::format("{} {}", row.name, zone->name.view());
        SCOPED_TRACE(name);
        const std::string result = set_result(check.out, name);
        ASSERT_TRUE(result == "ok" || result == "skipped") << check.out;
        const std::string before = read_step(held, name);
        ASSERT_FALSE(before.empty()) << held;
        EXPECT_EQ(result == "skipped", read_step(restored, name) != before)
            << "save:\n" << save.out << "check:\n" << check.out << "held:\n" << before << "\nrestored:\n"
            << read_step(restored, name);
        ++compared;
      }
    }
    EXPECT_GT(compared, 0u);
  }
}

}  // namespace
}  // namespace mirel::cli
