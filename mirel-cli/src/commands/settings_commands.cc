/*
 * Turns a mouse's settings into a text of commands and runs such a text against a mouse. Saving
 * reads the rows of the settings table in two passes into one buffer, printed only once every read
 * has worked. Applying parses and checks the whole file before it opens the mouse, then runs the
 * lines in file order on that one device.
 */
#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "commands/selection.h"
#include "commands/setting_rows.h"
#include "commands/settings_file.h"
#include "grammar/commands.h"
#include "transport.h"

namespace mirel::cli {
namespace {

// Runs the setting on one line, as its own command would, and prints its
// text.
CliResult<void> run_line(const SettingLine& line, hid::Device& mouse) {
  return std::visit(
      [&mouse]<typename Args>(const Args& args) -> CliResult<void> {
        // The visitor is instantiated for every command type, so the choice is made at compile
        // time: other kinds need no run_command that takes a mouse and yields a printable result.
        if constexpr (Args::kKind == Kind::Setting) {
          auto result = run_command(args, mouse);
          if (!result) return std::move(result).error();
          print_setting(*result, Format::Text);
          return {};
        } else {
          // The file's check lets only settings through.
          return CliError{"internal error: not a setting", {}};
        }
      },
      line.command);
}

// Adds the rows that `order` says, in turn, to `saved`.
CliResult<void> save_rows(hid::Device& mouse, SaveOrder order, SavedSettings& saved) {
  const hid::DeviceSpec& model = mouse.spec();
  for (const SettingRow& row : setting_rows()) {
    // The capability test comes before the note below, so a model without the setting gets no
    // comment about it.
    if (row.save_order != order || !model_has(model, row.capability)) continue;
    if (row.save == nullptr) {
      if (!row.note.empty()) saved.comment(row.note);
      continue;
    }
    // A row that is not per zone yields one null zone, so this body still runs once.
    for (const hid::Zone* zone : row_zones(row, model)) {
      auto value = row.read(mouse, zone);
      if (!value) return CliError::from(value.error());
      save_setting(row, model, *value, zone, saved);
    }
  }
  return {};
}

CliResult<std::string> saved_settings(hid::Device& mouse) {
  const hid::DeviceSpec& model = mouse.spec();
  SavedSettings saved;
  saved.comment(fmt::format("Settings of the {} ({:04x}:{:04x}), for `mirel apply`.", model.name.view(),
                            model.vid, model.pid));
  // `apply` runs lines from the top, so settings whose writing may change others must come first
  // in the text.
  for (const SaveOrder order : {SaveOrder::First, SaveOrder::InTurn}) {
    if (auto done = save_rows(mouse, order, saved); !done) return std::move(done).error();
  }
  return saved.text();
}

}  // namespace

CliResult<void> run_command(const SaveArgs&, hid::Device& mouse) {
  auto text = saved_settings(mouse);
  if (!text) return std::move(text).error();
  fmt::print("{}", *text);
  return {};
}

// Each line's failure is reported as it happens, after what the lines before
// it printed, and the next line runs all the same.
CliResult<void> run_command(const ApplyArgs& args, const DeviceSelection& selection) {
  auto lines = read_settings_file(args.file);
  if (!lines) {
    for (const CliError& mistake : lines.error()) report_error(mistake);
    // The mistakes are already reported, so this error has an empty message and carries the
    // status.
    return CliError{"", {}, kUsageStatus, true};
  }
  // A file of only blank lines and comments succeeds without a mouse attached.
  if (lines->empty()) return {};

  auto mouse = open_selected_device(selection);
  if (!mouse) return std::move(mouse).error();

  const std::string name = settings_file_name(args.file);
  bool failed = false;
  for (const SettingLine& line : *lines) {
    auto done = run_line(line, *mouse);
    if (done) continue;
    CliError error = std::move(done).error();
    error.message = fmt::format("{}:{}: {}", name, line.number, error.message);
    // Pushes out the buffered text of earlier lines before the error appears.
    std::fflush(stdout);
    report_error(error);
    failed = true;
  }
  if (failed) return CliError{"", {}, kFailureStatus, true};
  return {};
}

}  // namespace mirel::cli
