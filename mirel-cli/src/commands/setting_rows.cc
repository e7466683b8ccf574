#include "commands/setting_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>

#include "ascii.h"
#include "lighting.h"
#include "transport.h"

namespace mirel::cli {

void SavedSettings::line(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  text_ += joined + "\n";
}

void SavedSettings::comment(std::string_view text) { text_ += fmt::format("# {}\n", text); }

namespace {

// A library read, its value put in a SettingValue.
template <typename T>
hid::Result<SettingValue> held(hid::Result<T> read) {
  if (!read) return std::move(read).error();
  return SettingValue{std::move(read).value()};
}

std::uint16_t clamped(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
  return std::clamp(value, low, high);
}

std::string dpi_text(const hid::Dpi& dpi) { return fmt::format("{}x{}", dpi.x, dpi.y); }

std::string shown_dpi(const SettingValue& value) { return dpi_text(std::get<hid::Dpi>(value)); }
std::string shown_hz(const SettingValue& value) { return fmt::format("{} Hz", std::get<std::uint16_t>(value)); }
std::string shown_byte(const SettingValue& value) { return std::to_string(std::get<std::uint8_t>(value)); }
std::string shown_percent(const SettingValue& value) { return fmt::format("{}%", std::get<std::uint8_t>(value)); }
std::string shown_seconds(const SettingValue& value) { return fmt::format("{} s", std::get<std::uint16_t>(value)); }

// --- dpi -------------------------------------------------------------------

void save_dpi(const hid::DeviceSpec& model, const SettingValue& value, const hid::Zone*, SavedSettings& saved) {
  const hid::Dpi& dpi = std::get<hid::Dpi>(value);
  const std::uint16_t x = clamped(dpi.x, model.dpi->min, model.dpi->max);
  if (dpi.x != dpi.y) {
    saved.comment(
        fmt::format("The DPI is {}x{}, but `dpi` sets both axes to one value; the nearest:", dpi.x, dpi.y));
  } else if (x != dpi.x) {
    saved.comment(fmt::format("The DPI is {}, outside {} to {}, which `dpi` sets; the nearest:", dpi.x,
                              model.dpi->min, model.dpi->max));
  }
  saved.line(DpiArgs{x}.words());
}

constexpr SettingRow kDpi{
    .name = "dpi",
    .capability = Capability::Dpi,
    .per_zone = false,
    .key = "dpi",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_dpi(mouse)); },
    .json = [](const SettingValue& value) { return dpi_json(std::get<hid::Dpi>(value)); },
    .shown = shown_dpi,
    .read_text = [](const SettingValue& value) { return shown_dpi(value) + "\n"; },
    .set_text = [](const SettingValue& value) { return fmt::format("DPI set to {}\n", std::get<hid::Dpi>(value).x); },
    .info_line = [](const SettingValue& value, const hid::Zone*) { return "DPI:      " + shown_dpi(value); },
    .info_place = 1,
    .unread = Unread::EndsReport,
    .save = save_dpi,
    .note = "",
    .save_order = SaveOrder::InTurn,
};

// --- poll ------------------------------------------------------------------

constexpr SettingRow kPoll{
    .name = "poll",
    .capability = Capability::Polling,
    .per_zone = false,
    .key = "poll",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_polling_rate(mouse)); },
    .json = [](const SettingValue& value) { return Json(std::get<std::uint16_t>(value)); },
    .shown = shown_hz,
    .read_text = [](const SettingValue& value) { return shown_hz(value) + "\n"; },
    .set_text = [](const SettingValue& value) { return "Polling rate set to " + shown_hz(value) + "\n"; },
    .info_line = [](const SettingValue& value, const hid::Zone*) { return "Poll:     " + shown_hz(value); },
    .info_place = 2,
    .unread = Unread::EndsReport,
    .save = [](const hid::DeviceSpec&, const SettingValue& value, const hid::Zone*,
               SavedSettings& saved) { saved.line(PollArgs{std::get<std::uint16_t>(value)}.words()); },
    .note = "",
    .save_order = SaveOrder::InTurn,
};

// --- brightness ------------------------------------------------------------

constexpr SettingRow kBrightness{
    .name = "brightness",
    .capability = Capability::Lighting,
    .per_zone = true,
    .key = "brightness",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone* zone) { return held(hid::get_brightness(mouse, *zone)); },
    .json = [](const SettingValue& value) { return Json(std::get<std::uint8_t>(value)); },
    .shown = shown_byte,
    .read_text = [](const SettingValue& value) { return shown_byte(value) + "\n"; },
    .set_text = [](const SettingValue& value) { return "Brightness set to " + shown_byte(value) + "\n"; },
    .info_line =
        [](const SettingValue& value, const hid::Zone* zone) {
          return fmt::format("Brightness ({}): {}", zone->name, shown_byte(value));
        },
    .info_place = 3,
    .unread = Unread::ShownAsZero,
    .save =
        [](const hid::DeviceSpec&, const SettingValue& value, const hid::Zone* zone, SavedSettings& saved) {
          saved.line(BrightnessArgs{ascii_lowered(zone->name.view()), std::get<std::uint8_t>(value)}.words());
        },
    .note = "",
    .save_order = SaveOrder::InTurn,
};

// --- effect ----------------------------------------------------------------

// {"zone": "logo", "name": "static", "colors": ["ff0000"]}, with "speed" for
// reactive.
Json effect_json(const SettingValue& value) {
  const EffectWritten& effect = std::get<EffectWritten>(value);
  Json document{{"zone", effect.zone}, {"name", effect.form}, {"colors", effect.colors}};
  if (effect.speed) document["speed"] = *effect.speed;
  return document;
}

constexpr SettingRow kEffect{
    .name = "effect",
    .capability = Capability::Lighting,
    .per_zone = false,
    .key = "effect",
    .subkey = "",
    .read = nullptr,
    .json = effect_json,
    .shown = nullptr,
    .read_text = nullptr,
    // The text says nothing when it worked; the document says what was set.
    .set_text = [](const SettingValue&) { return std::string(); },
    .info_line = nullptr,
    .info_place = 0,
    .unread = Unread::LeftOut,
    .save = nullptr,
    .note = "The lighting effect cannot be read back from the mouse: add it by hand, such as "
            "`effect static ff8000`.",
    .save_order = SaveOrder::InTurn,
};

// --- stages ----------------------------------------------------------------

std::string stage_list(const std::vector<hid::Dpi>& stages) {
  std::string text;
  for (const hid::Dpi& stage : stages) text += (text.empty() ? "" : ", ") + dpi_text(stage);
  return text;
}

std::string stage_word(const hid::Dpi& stage) {
  return stage.x == stage.y ? std::to_string(stage.x) : dpi_text(stage);
}

// The stages line, brought within what the model takes where the mouse
// reports more than a command can write back.
void save_stages(const hid::DeviceSpec& model, const SettingValue& value, const hid::Zone*, SavedSettings& saved) {
  const hid::DpiStages& read = std::get<hid::DpiStages>(value);
  const hid::DpiCaps& caps = *model.dpi;
  if (read.stages.empty()) {
    saved.comment("The mouse reports no DPI stages, and `stages` writes at least one.");
    return;
  }
  std::vector<hid::Dpi> stages = read.stages;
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
  std::uint8_t active = read.active;
  if (active == 0 || active > stages.size()) {
    saved.comment(
        fmt::format("The mouse reports stage {} active, which is none of these; stage 1 instead:", active));
    active = 1;
  }
  StagesArgs args{active, {}};
  for (const hid::Dpi& stage : stages) args.stages.push_back(stage_word(stage));
  saved.line(args.words());
}

std::string stages_text(const SettingValue& value) {
  const hid::DpiStages& read = std::get<hid::DpiStages>(value);
  std::string text = fmt::format("Active: stage {}\n", read.active);
  for (std::size_t j = 1; j <= read.stages.size(); ++j) {
    text += fmt::format(" {} {}: {}\n", j == read.active ? '*' : ' ', j, dpi_text(read.stages[j - 1]));
  }
  return text;
}

constexpr SettingRow kStages{
    .name = "stages",
    .capability = Capability::Dpi,
    .per_zone = false,
    .key = "stages",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_dpi_stages(mouse)); },
    .json =
        [](const SettingValue& value) {
          const hid::DpiStages& stages = std::get<hid::DpiStages>(value);
          return stages_json(stages.active, stages.stages);
        },
    .shown = [](const SettingValue& value) {
          const hid::DpiStages& stages = std::get<hid::DpiStages>(value);
          return fmt::format("{} (stage {} active)", stage_list(stages.stages), stages.active);
        },
    .read_text = stages_text,
    .set_text =
        [](const SettingValue& value) {
          return fmt::format("DPI stages updated, active = stage {}\n", std::get<hid::DpiStages>(value).active);
        },
    .info_line =
        [](const SettingValue& value, const hid::Zone*) {
          const hid::DpiStages& stages = std::get<hid::DpiStages>(value);
          return fmt::format("Stages:   active=stage {} [{}]", stages.active, stage_list(stages.stages));
        },
    .info_place = 4,
    .unread = Unread::LeftOut,
    .save = save_stages,
    .note = "",
    // Making a stage active may move the DPI to that stage's; the DPI line
    // that follows then sets the one read.
    .save_order = SaveOrder::First,
};

// --- battery and threshold -------------------------------------------------

constexpr SettingRow kBattery{
    .name = "battery",
    .capability = Capability::Battery,
    .per_zone = false,
    .key = "battery",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_battery_status(mouse)); },
    .json = [](const SettingValue& value) { return battery_json(std::get<hid::BatteryStatus>(value)); },
    .shown = [](const SettingValue& value) {
          const hid::BatteryStatus& status = std::get<hid::BatteryStatus>(value);
          return fmt::format("{}%, {}", status.level_percent, status.charging ? "charging" : "not charging");
        },
    .read_text =
        [](const SettingValue& value) {
          const hid::BatteryStatus& status = std::get<hid::BatteryStatus>(value);
          return fmt::format("Level:     {}%\nCharging:  {}\nThreshold: {}%\n", status.level_percent,
                             status.charging ? "yes" : "no", status.threshold_percent);
        },
    .set_text = nullptr,
    .info_line =
        [](const SettingValue& value, const hid::Zone*) {
          const hid::BatteryStatus& status = std::get<hid::BatteryStatus>(value);
          return fmt::format("Battery:  {}% {}, low at {}%", status.level_percent,
                             status.charging ? "(charging)" : "(discharging)", status.threshold_percent);
        },
    .info_place = 5,
    .unread = Unread::LeftOut,
    .save = nullptr,
    .note = "",
    .save_order = SaveOrder::InTurn,
};

void save_threshold(const hid::DeviceSpec&, const SettingValue& value, const hid::Zone*, SavedSettings& saved) {
  // `threshold` takes 0 to 100 % but stores only what the mouse keeps, so a
  // threshold outside that would be written back as its nearest.
  const std::uint8_t held_percent = std::get<std::uint8_t>(value);
  const std::uint8_t written = hid::battery_percent(hid::threshold_byte(held_percent));
  if (written != held_percent) {
    saved.comment(fmt::format("The low-battery threshold is {}%, outside {} to {}%, which `threshold` sets; the "
                              "nearest:",
                              held_percent, hid::battery_percent(hid::threshold_byte(0)),
                              hid::battery_percent(hid::threshold_byte(100))));
  }
  saved.line(ThresholdArgs{written}.words());
}

constexpr SettingRow kThreshold{
    .name = "threshold",
    .capability = Capability::Battery,
    .per_zone = false,
    .key = "battery",
    .subkey = "threshold",
    // The mouse answers the threshold only as part of the whole battery read.
    .read =
        [](hid::Device& mouse, const hid::Zone*) -> hid::Result<SettingValue> {
      auto status = hid::get_battery_status(mouse);
      if (!status) return std::move(status).error();
      return SettingValue{status->threshold_percent};
    },
    .json = [](const SettingValue& value) { return Json(std::get<std::uint8_t>(value)); },
    .shown = shown_percent,
    .read_text = [](const SettingValue& value) { return shown_percent(value) + "\n"; },
    .set_text = [](const SettingValue& value) { return "Low-battery threshold set to " + shown_percent(value) + "\n"; },
    // `info` shows it in the battery's line.
    .info_line = nullptr,
    .info_place = 0,
    .unread = Unread::LeftOut,
    .save = save_threshold,
    .note = "",
    .save_order = SaveOrder::InTurn,
};

// --- idle ------------------------------------------------------------------

void save_idle(const hid::DeviceSpec& model, const SettingValue& value, const hid::Zone*, SavedSettings& saved) {
  const std::uint16_t seconds = std::get<std::uint16_t>(value);
  const std::uint16_t within = clamped(seconds, model.idle->min_secs, model.idle->max_secs);
  if (within != seconds) {
    saved.comment(fmt::format("The idle timeout is {} s, outside {} to {} s, which `idle` sets; the nearest:",
                              seconds, model.idle->min_secs, model.idle->max_secs));
  }
  saved.line(IdleArgs{within}.words());
}

constexpr SettingRow kIdle{
    .name = "idle",
    .capability = Capability::Idle,
    .per_zone = false,
    .key = "idle",
    .subkey = "",
    .read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_idle_timeout(mouse)); },
    .json = [](const SettingValue& value) { return Json(std::get<std::uint16_t>(value)); },
    .shown = shown_seconds,
    .read_text = [](const SettingValue& value) { return shown_seconds(value) + "\n"; },
    .set_text = [](const SettingValue& value) { return "Idle timeout set to " + shown_seconds(value) + "\n"; },
    .info_line = [](const SettingValue& value, const hid::Zone*) { return "Idle:     " + shown_seconds(value); },
    .info_place = 6,
    .unread = Unread::LeftOut,
    .save = save_idle,
    .note = "",
    .save_order = SaveOrder::InTurn,
};

// In the order of `check`; `save` keeps it too, but for the rows it writes
// first. The effect follows the brightness, so that `save`'s note on it
// does.
constexpr std::array<SettingRow, 8> kRows{kDpi, kPoll, kStages, kBrightness, kEffect, kBattery, kThreshold, kIdle};

}  // namespace

std::span<const SettingRow> setting_rows() { return kRows; }

std::vector<const SettingRow*> info_rows() {
  std::vector<const SettingRow*> rows;
  for (const SettingRow& row : kRows) {
    if (row.info_place != 0) rows.push_back(&row);
  }
  std::ranges::sort(rows, {}, &SettingRow::info_place);
  return rows;
}

const SettingRow& setting_row(std::string_view name) {
  for (const SettingRow& row : kRows) {
    if (row.name == name) return row;
  }
  throw std::logic_error("no setting row called " + std::string(name));
}

bool model_has(const hid::DeviceSpec& model, Capability capability) {
  switch (capability) {
    case Capability::Dpi: return model.dpi.has_value();
    case Capability::Polling: return model.polling.has_value();
    case Capability::Lighting: return model.lighting.has_value();
    case Capability::Battery: return model.battery.has_value();
    case Capability::Idle: return model.idle.has_value();
  }
  return false;
}

std::vector<const hid::Zone*> row_zones(const SettingRow& row, const hid::DeviceSpec& model) {
  if (!row.per_zone) return {nullptr};
  std::vector<const hid::Zone*> zones;
  if (model.lighting) {
    for (const hid::Zone& zone : model.lighting->zones) zones.push_back(&zone);
  }
  return zones;
}

CliResult<SettingResult> read_setting(const SettingRow& row, hid::Device& mouse, const hid::Zone* zone) {
  auto value = row.read(mouse, zone);
  if (!value) return CliError::from(value.error());
  return SettingResult{&row, SettingResult::Act::Read, zone ? std::optional(*zone) : std::nullopt,
                       std::move(value).value()};
}

CliResult<SettingResult> set_setting(const SettingRow& row, const hid::Result<void>& written, SettingValue value,
                                     const hid::Zone* zone) {
  if (!written) return CliError::from(written.error());
  return SettingResult{&row, SettingResult::Act::Set, zone ? std::optional(*zone) : std::nullopt, std::move(value)};
}

Json setting_document(const SettingRow& row, const hid::Zone* zone, const SettingValue& value) {
  Json inner = row.json(value);
  if (zone != nullptr) inner = Json{{zone_key(*zone), std::move(inner)}};
  if (!row.subkey.empty()) inner = Json{{row.subkey, std::move(inner)}};
  return Json{{row.key, std::move(inner)}};
}

void print_setting(const SettingResult& result, Format format) {
  const SettingRow& row = *result.row;
  if (format == Format::Json) {
    print_json(setting_document(row, result.zone ? &*result.zone : nullptr, result.value));
    return;
  }
  const std::string text =
      result.act == SettingResult::Act::Read ? row.read_text(result.value) : row.set_text(result.value);
  fmt::print("{}", text);
}

}  // namespace mirel::cli
