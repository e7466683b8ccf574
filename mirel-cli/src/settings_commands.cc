#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ascii.h"
#include "commands.h"
#include "lighting.h"
#include "performance.h"
#include "power.h"
#include "selection.h"
#include "settings_file.h"
#include "transport.h"

namespace mirel::cli {
namespace {

// Runs the setting on one line, as its own command would.
CliResult<void> run_line(const SettingLine& line, hid::Device& mouse) {
  return std::visit(
      [&mouse]<typename Args>(const Args& args) -> CliResult<void> {
        if constexpr (Args::kKind == Kind::Setting) {
          return run_command(args, mouse, Format::Text);
        } else {
          // The file's check lets only settings through.
          return CliError{"internal error: not a setting", {}};
        }
      },
      line.command);
}

// The text that `save` prints, built whole before any of it is printed.
class SavedSettings {
 public:
  // A setting command, as its words.
  void line(const std::vector<std::string>& words) {
    std::string joined;
    for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
    text_ += joined + "\n";
  }
  void comment(std::string_view text) { text_ += fmt::format("# {}\n", text); }
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

std::uint16_t clamped(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
  return std::clamp(value, low, high);
}

std::string stage_text(const hid::Dpi& stage) {
  return stage.x == stage.y ? std::to_string(stage.x) : fmt::format("{}x{}", stage.x, stage.y);
}

// The stages line, brought within what the model takes where the mouse
// reports more than a command can write back.
CliResult<void> save_stages(hid::Device& mouse, const hid::DpiCaps& caps, SavedSettings& saved) {
  auto read = hid::get_dpi_stages(mouse);
  if (!read) return CliError::from(read.error());
  if (read->stages.empty()) {
    saved.comment("The mouse reports no DPI stages, and `stages` writes at least one.");
    return {};
  }
  std::vector<hid::Dpi> stages = read->stages;
  if (stages.size() > caps.max_stages) {
    saved.comment(fmt::format("The mouse reports {} DPI stages; `stages` writes at most {}, the first ones:",
                              stages.size(), caps.max_stages));
    stages.resize(caps.max_stages);
  }
  for (hid::Dpi& stage : stages) {
    const hid::Dpi within{clamped(stage.x, caps.min, caps.max), clamped(stage.y, caps.min, caps.max)};
    if (within == stage) continue;
    saved.comment(fmt::format("The stage {}x{} lies outside {} to {} DPI, which `stages` writes; the nearest:",
                              stage.x, stage.y, caps.min, caps.max));
    stage = within;
  }
  std::uint8_t active = read->active;
  if (active == 0 || active > stages.size()) {
    saved.comment(fmt::format("The mouse reports stage {} active, which is none of these; stage 1 instead:",
                              active));
    active = 1;
  }
  StagesArgs args{active, {}};
  for (const hid::Dpi& stage : stages) args.stages.push_back(stage_text(stage));
  saved.line(args.words());
  return {};
}

// Stages come before the DPI: making a stage active may move the DPI to
// that stage's, and the DPI line that follows then sets the one read.
CliResult<std::string> saved_settings(hid::Device& mouse) {
  const hid::DeviceSpec& model = mouse.spec();
  SavedSettings saved;
  saved.comment(fmt::format("Settings of the {} ({:04x}:{:04x}), for `mirel apply`.", model.name.view(),
                            model.vid, model.pid));
  if (model.dpi) {
    if (auto done = save_stages(mouse, *model.dpi, saved); !done) return std::move(done).error();
    auto dpi = hid::get_dpi(mouse);
    if (!dpi) return CliError::from(dpi.error());
    const std::uint16_t x = clamped(dpi->x, model.dpi->min, model.dpi->max);
    if (dpi->x != dpi->y) {
      saved.comment(fmt::format("The DPI is {}x{}, but `dpi` sets both axes to one value; the nearest:",
                                dpi->x, dpi->y));
    } else if (x != dpi->x) {
      saved.comment(fmt::format("The DPI is {}, outside {} to {}, which `dpi` sets; the nearest:", dpi->x,
                                model.dpi->min, model.dpi->max));
    }
    saved.line(DpiArgs{x}.words());
  }
  if (model.polling) {
    auto hz = hid::get_polling_rate(mouse);
    if (!hz) return CliError::from(hz.error());
    saved.line(PollArgs{*hz}.words());
  }
  if (model.lighting) {
    for (const hid::Zone& zone : model.lighting->zones) {
      auto value = hid::get_brightness(mouse, zone);
      if (!value) return CliError::from(value.error());
      saved.line(BrightnessArgs{ascii_lowered(zone.name.view()), *value}.words());
    }
    saved.comment("The lighting effect cannot be read back from the mouse: add it by hand, such as "
                  "`effect static ff8000`.");
  }
  if (model.battery) {
    auto battery = hid::get_battery_status(mouse);
    if (!battery) return CliError::from(battery.error());
    // `threshold` takes 0 to 100 % but stores only what the mouse keeps, so
    // a threshold outside that would be written back as its nearest.
    const std::uint8_t held = battery->threshold_percent;
    const std::uint8_t written = hid::battery_percent(hid::threshold_byte(held));
    if (written != held) {
      saved.comment(fmt::format("The low-battery threshold is {}%, outside {} to {}%, which `threshold` sets; the "
                                "nearest:",
                                held, hid::battery_percent(hid::threshold_byte(0)),
                                hid::battery_percent(hid::threshold_byte(100))));
    }
    saved.line(ThresholdArgs{written}.words());
  }
  if (model.idle) {
    auto seconds = hid::get_idle_timeout(mouse);
    if (!seconds) return CliError::from(seconds.error());
    const std::uint16_t within = clamped(*seconds, model.idle->min_secs, model.idle->max_secs);
    if (within != *seconds) {
      saved.comment(fmt::format("The idle timeout is {} s, outside {} to {} s, which `idle` sets; the nearest:",
                                *seconds, model.idle->min_secs, model.idle->max_secs));
    }
    saved.line(IdleArgs{within}.words());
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
    return CliError{"", {}, kUsageStatus, true};
  }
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
    std::fflush(stdout);
    report_error(error);
    failed = true;
  }
  if (failed) return CliError{"", {}, kFailureStatus, true};
  return {};
}

}  // namespace mirel::cli
