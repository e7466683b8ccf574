/*
 * Carries out the `dpi`, `poll` and `stages` commands. For each, check_values holds the given
 * values against a model's limits without needing an open mouse, and run_command reads the setting
 * when no value was given or writes it otherwise. A result is tied to the setting's row, which
 * later supplies its text and JSON. The stage texts are parsed again in each of the two steps,
 * through the same helper, so both see the same table.
 */
#include <string>
#include <utility>
#include <vector>

#include "commands/setting_rows.h"
#include "grammar/commands.h"
#include "grammar/numbers.h"
#include "performance.h"
#include "transport.h"

namespace mirel::cli {
namespace {

// The stages that a write names, parsed, in command-line order.
CliResult<std::vector<hid::Dpi>> stages_to_write(const StagesArgs& args) {
  if (args.stages.empty()) {
    return CliError{"at least one stage value (e.g. 800x800) is required", {}};
  }
  // Both callers dereference args.active without a test of their own once this function has
  // succeeded.
  if (!args.active) return CliError{"--active is required when writing stages", {}};
  std::vector<hid::Dpi> stages;
  stages.reserve(args.stages.size());
  for (const std::string& text : args.stages) {
    auto stage = parse_stage(text);
    // The first text that does not parse ends the whole command, so a partial table is never
    // returned.
    if (!stage) return std::move(stage).error();
    stages.push_back(*stage);
  }
  return stages;
}

}  // namespace

CliResult<void> check_values(const DpiArgs& args, const hid::DeviceSpec& model) {
  if (!args.dpi) return {};
  // The one number stands for both axes, as run_command writes it: 800 is checked as 800x800.
  if (auto checked = hid::check_dpi(model, *args.dpi, *args.dpi); !checked) return CliError::from(checked.error());
  return {};
}

CliResult<void> check_values(const PollArgs& args, const hid::DeviceSpec& model) {
  if (!args.hz) return {};
  if (auto checked = hid::check_polling_rate(model, *args.hz); !checked) return CliError::from(checked.error());
  return {};
}

CliResult<void> check_values(const StagesArgs& args, const hid::DeviceSpec& model) {
  if (args.reads()) return {};
  auto stages = stages_to_write(args);
  if (!stages) return std::move(stages).error();
  if (auto checked = hid::check_dpi_stages(model, *args.active, *stages); !checked) {
    return CliError::from(checked.error());
  }
  return {};
}

CliResult<SettingResult> run_command(const DpiArgs& args, hid::Device& device) {
  const SettingRow& row = setting_row("dpi");
  if (!args.dpi) return read_setting(row, device);
  // The result holds the value asked for, not one read back from the mouse.
  return set_setting(row, hid::set_dpi(device, *args.dpi, *args.dpi), hid::Dpi{*args.dpi, *args.dpi});
}

CliResult<SettingResult> run_command(const PollArgs& args, hid::Device& device) {
  const SettingRow& row = setting_row("poll");
  if (!args.hz) return read_setting(row, device);
  return set_setting(row, hid::set_polling_rate(device, *args.hz), *args.hz);
}

CliResult<SettingResult> run_command(const StagesArgs& args, hid::Device& device) {
  const SettingRow& row = setting_row("stages");
  if (args.reads()) return read_setting(row, device);
  auto stages = stages_to_write(args);
  if (!stages) return std::move(stages).error();
  auto set = hid::set_dpi_stages(device, *args.active, *stages);
  // The table is moved from only here, after the write above has used it.
  return set_setting(row, set, hid::DpiStages{.stages = std::move(*stages), .active = *args.active});
}

}  // namespace mirel::cli
