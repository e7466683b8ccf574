/*
 * Describes each mouse setting as one row of a constant table, and reads, prints, saves and
 * compares settings through those rows. A value travels as a SettingValue, a variant whose
 * alternative is fixed by the row that read it, so a row's functions must be given only values of
 * that row. For saving, a row may first bring a reading within what mirel can write; for `check`,
 * a plan function picks a nearby value to move to and back, or gives a reason not to. Callers must
 * look at the model's capability before they use a row, since the row functions dereference the
 * model's limits untested.
 */
#include "commands/setting_rows.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <stdexcept>
#include <type_traits>
#include <utility>

#include "ascii.h"
#include "lighting.h"
#include "transport.h"

namespace mirel::cli {

// Joins the words with single spaces, so {"dpi", "800"} becomes the line "dpi 800". Words go in as
// they are, without quotes, so a word must not hold a space itself.
void SavedSettings::line(const std::vector<std::string>& words) {
  std::string joined;
  for (const std::string& word : words) joined += (joined.empty() ? "" : " ") + word;
  text_ += joined + "\n";
}

// The text must be a single line, because the mark is put only before its start.
void SavedSettings::comment(std::string_view text) { text_ += fmt::format("# {}\n", text); }

namespace {

// A library read, its value put in a SettingValue.
template <typename T>
hid::Result<SettingValue> held(hid::Result<T> read) {
  // An error passes through unchanged. On success T decides which alternative the variant holds,
  // and the row's other functions must name that same type in std::get.
  if (!read) return std::move(read).error();
  return SettingValue{std::move(read).value()};
}

// Returns a copy, where std::clamp itself gives a reference that would point at one of these
// parameters. `low` must not be above `high`.
std::uint16_t clamped(std::uint16_t value, std::uint16_t low, std::uint16_t high) {
  return std::clamp(value, low, high);
}

std::string dpi_text(const hid::Dpi& dpi) { return fmt::format("{}x{}", dpi.x, dpi.y); }

// Each of these expects the alternative that its rows hold; std::get throws
// std::bad_variant_access on another one.
std::string shown_dpi(const SettingValue& value) { return dpi_text(std::get<hid::Dpi>(value)); }
std::string shown_hz(const SettingValue& value) { return fmt::format("{} Hz", std::get<std::uint16_t>(value)); }
std::string shown_byte(const SettingValue& value) { return std::to_string(std::get<std::uint8_t>(value)); }
std::string shown_percent(const SettingValue& value) { return fmt::format("{}%", std::get<std::uint8_t>(value)); }
std::string shown_seconds(const SettingValue& value) { return fmt::format("{} s", std::get<std::uint16_t>(value)); }

std::string count_of(std::size_t count, std::string_view noun) {
  // Only a count of one drops the ending: "1 stage", but "0 stages" and "5 stages".
  return fmt::format("{} {}{}", count, noun, count == 1 ? "" : "s");
}

// `check`'s neighbour of `value`: `step` below it, or above where that
// would leave the range that starts at `low`.
std::uint16_t neighbour_of(std::uint16_t value, int step, std::uint16_t low) {
  // The subtraction is done in int, so it goes below zero instead of wrapping. With a step of 100
  // and `low` at 100, 800 gives 700, while 150 would give 50 and so gives 250. The top of the
  // range is not looked at; a value moves up only when it lies less than a step above `low`.
  return static_cast<std::uint16_t>(value - step >= low ? value - step : value + step);
}

// A move to `neighbour` and back that reads back what it wrote.
template <typename T>
CheckPlan move_to(const T& original, const T& neighbour) {
  // The neighbour stands twice: as the value to write and as the one to expect back. Where the two
  // can differ, as for the threshold, the plan builds its CheckMove itself.
  return CheckMove{original, neighbour, neighbour, ""};
}

// --- dpi -------------------------------------------------------------------

// `dpi` sets both axes to one value, within the model's range.
WriteBack dpi_write_back(const hid::DeviceSpec& model, const SettingValue& value) {
  const hid::Dpi& dpi = std::get<hid::Dpi>(value);
  // The model must have DPI limits; this is not tested here.
  const hid::DpiCaps& caps = *model.dpi;
  const std::uint16_t x = clamped(dpi.x, caps.min, caps.max);
  // Uneven axes are handled first, so a reading that is also out of range still gets one comment
  // only. The x axis wins: 800x1600 becomes 800x800 where 800 is within the limits.
  if (dpi.x != dpi.y) {
    return {hid::Dpi{x, x},
            {fmt::format("The DPI is {}x{}, but `dpi` sets both axes to one value; the nearest:", dpi.x, dpi.y)},
            fmt::format("the axes differ ({}) and mirel sets both to one value", dpi_text(dpi))};
  }
  // The axes are equal from here on, so clamping x has settled both.
  if (x != dpi.x) {
    return {hid::Dpi{x, x},
            {fmt::format("The DPI is {}, outside {} to {}, which `dpi` sets; the nearest:", dpi.x, caps.min,
                         caps.max)},
            fmt::format("{} is outside the {} to {} DPI that mirel writes", dpi_text(dpi), caps.min, caps.max)};
  }
  // With no reason in `refused`, plan_dpi takes the reading as one it can write back exactly.
  return {dpi, {}, ""};
}

std::vector<std::string> dpi_words(const SettingValue& value, const hid::Zone*) {
  // One axis is enough: dpi_write_back hands on equal axes, and plan_dpi refuses a reading whose
  // axes differ, so y adds nothing.
  return DpiArgs{std::get<hid::Dpi>(value).x}.words();
}

CheckPlan plan_dpi(const hid::DeviceSpec& model, const SettingValue& held) {
  WriteBack back = dpi_write_back(model, held);
  // A CheckPlan holds either a reason not to try or a move, so the refusal text is itself the
  // plan.
  if (!back.refused.empty()) return std::move(back.refused);
  const std::uint16_t neighbour = neighbour_of(std::get<hid::Dpi>(held).x, 100, model.dpi->min);
  return move_to(std::get<hid::Dpi>(held), hid::Dpi{neighbour, neighbour});
}

// The value here is a hid::Dpi with both axes, even though the `dpi` command takes one number. The
// text after a set therefore names x alone, while the text of a read shows both axes.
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
    .write_back = dpi_write_back,
    .save = dpi_words,
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone*) {
          const hid::Dpi& dpi = std::get<hid::Dpi>(value);
          // Passes the axes separately, so the value is written just as it is held.
          return hid::set_dpi(mouse, dpi.x, dpi.y);
        },
    .set_back = dpi_words,
    .plan = plan_dpi,
};

// --- poll ------------------------------------------------------------------

std::vector<std::string> poll_words(const SettingValue& value, const hid::Zone*) {
  return PollArgs{std::get<std::uint16_t>(value)}.words();
}

// To the highest of the model's other rates.
CheckPlan plan_poll(const hid::DeviceSpec& model, const SettingValue& held) {
  const std::uint16_t rate = std::get<std::uint16_t>(held);
  std::optional<std::uint16_t> neighbour;
  for (std::uint16_t other : model.polling->rates) {
    // Keeps the highest rate seen so far that is not the held one, whatever the order of the list.
    // Given 125, 500 and 1000, a mouse at 500 moves to 1000 and a mouse at 1000 moves to 500.
    if (other != rate && (!neighbour || other > *neighbour)) neighbour = other;
  }
  // A model whose single rate is the held one has nothing to move to, so the plan is a string and
  // not a CheckMove.
  if (!neighbour) return std::string();
  return move_to(rate, *neighbour);
}

// There is no write_back, so save_setting writes the rate as it was read, without clamping or
// comment.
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
    .write_back = nullptr,
    .save = poll_words,
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone*) {
          return hid::set_polling_rate(mouse, std::get<std::uint16_t>(value));
        },
    .set_back = poll_words,
    .plan = plan_poll,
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
          // The zone is dereferenced untested. This row is per zone, so row_zones gives real zones
          // for it and never the null that stands for "no zone".
          return fmt::format("Brightness ({}): {}", zone->name, shown_byte(value));
        },
    .info_place = 3,
    .unread = Unread::ShownAsZero,
    .write_back = nullptr,
    .save =
        [](const SettingValue& value, const hid::Zone* zone) {
          // The saved line has the zone's name in lower case, so a zone called "Logo" is saved as
          // "logo".
          return BrightnessArgs{ascii_lowered(zone->name.view()), std::get<std::uint8_t>(value)}.words();
        },
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone* zone) {
          return hid::set_brightness(mouse, *zone, std::get<std::uint8_t>(value));
        },
    // The advice names the zone as the catalogue does.
    .set_back =
        [](const SettingValue& value, const hid::Zone* zone) {
          return BrightnessArgs{std::string(zone->name.view()), std::get<std::uint8_t>(value)}.words();
        },
    .plan = [](const hid::DeviceSpec&, const SettingValue& held) {
          const std::uint8_t brightness = std::get<std::uint8_t>(held);
          // One step down, or from 0 up to 1, which keeps the value within a byte at both ends:
          // 255 goes to 254, and 0 does not wrap round.
          return move_to(brightness, static_cast<std::uint8_t>(brightness >= 1 ? brightness - 1 : 1));
        },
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

// This row can only report what was just set. Its read, save, write and plan are null, and
// read_setting and save_setting call through such pointers untested, so neither may be given this
// row. Callers that walk the whole table have to test the pointers first.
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
    .write_back = nullptr,
    .save = nullptr,
    .note = "The lighting effect cannot be read back from the mouse: add it by hand, such as "
            "`effect static ff8000`.",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = nullptr,
    .set_back = nullptr,
    .plan = nullptr,
};

// --- stages ----------------------------------------------------------------

std::string stage_list(const std::vector<hid::Dpi>& stages) {
  std::string text;
  // The separator goes before each stage but the first, giving "800x800, 1600x1600".
  for (const hid::Dpi& stage : stages) text += (text.empty() ? "" : ", ") + dpi_text(stage);
  return text;
}

std::string stage_word(const hid::Dpi& stage) {
  // Equal axes shorten to one number: 800x800 becomes "800", while 800x1600 stays as it is.
  return stage.x == stage.y ? std::to_string(stage.x) : dpi_text(stage);
}

// The stage table, brought within what the model takes where the mouse
// reports more than `stages` can write back. `save` comments on each thing
// it changes, in the order it changes them; `check` gives the first reason
// of its own order: the count, the active stage, the layout, the range.
WriteBack stages_write_back(const hid::DeviceSpec& model, const SettingValue& value) {
  const hid::DpiStages& read = std::get<hid::DpiStages>(value);
  const hid::DpiCaps& caps = *model.dpi;
  // Leaving `written` empty makes save_setting write the comment with no command line after it.
  // The refusal also protects plan_stages, which takes the first stage of the table without
  // testing that there is one.
  if (read.stages.empty()) {
    return {std::nullopt,
            {"The mouse reports no DPI stages, and `stages` writes at least one."},
            "the mouse has no stages to write back"};
  }
  WriteBack back{std::nullopt, {}, ""};
  // Keeps the first reason and drops later ones, so the order of the calls below decides which
  // reason `check` gives. The comments for `save` all pile up instead.
  const auto refuse = [&back](std::string reason) {
    if (back.refused.empty()) back.refused = std::move(reason);
  };
  // Works on a copy, so the messages below can still quote the count, layout and active stage that
  // the mouse reported.
  std::vector<hid::Dpi> stages = read.stages;
  if (stages.size() > caps.max_stages) {
    back.comments.push_back(fmt::format("The mouse reports {} DPI stages; `stages` writes at most {}, the first ones:",
                                        stages.size(), caps.max_stages));
    refuse(fmt::format("mirel writes at most {}, the mouse has {}", count_of(caps.max_stages, "stage"),
                       stages.size()));
    // The cut comes before the range and active-stage tests, so a dropped stage gets no range
    // comment and the active number is judged by what is left. With a limit of 5, a table of 7
    // with stage 6 active keeps its first five stages and ends with stage 1 active.
    stages.resize(caps.max_stages);
  }
  // Holds back the range reason until the active stage and the layout have had their turn; passing
  // it to `refuse` inside the loop would put it ahead of them.
  std::string outside;
  for (hid::Dpi& stage : stages) {
    // Each axis is clamped by itself, so uneven stages stay uneven where they can: with a lowest
    // value of 100, 50x800 becomes 100x800.
    const hid::Dpi within{clamped(stage.x, caps.min, caps.max), clamped(stage.y, caps.min, caps.max)};
    if (within == stage) continue;
    back.comments.push_back(fmt::format(
        "The stage {}x{} lies outside {} to {} DPI, which `stages` writes; the nearest:", stage.x, stage.y,
        caps.min, caps.max));
    // Only the first stage out of range is named in the refusal, though each one gets its own
    // comment for `save`.
    if (outside.empty()) {
      outside = fmt::format("the stage {} is outside the {} to {} DPI that mirel writes", dpi_text(stage), caps.min,
                            caps.max);
    }
    stage = within;
  }
  std::uint8_t active = read.active;
  // Stages count from 1, so 0 is as wrong as a number past the end. The table is not empty here,
  // which makes stage 1 a valid replacement.
  if (active == 0 || active > stages.size()) {
    back.comments.push_back(
        fmt::format("The mouse reports stage {} active, which is none of these; stage 1 instead:", active));
    refuse(fmt::format("the active stage {} is not one of the {}", active, count_of(stages.size(), "stage")));
    active = 1;
  }
  // `save` writes the values, which are all that `stages` takes; the
  // bytes around them are the check's alone to mind.
  if (!read.laid_out_as_written) refuse("the mouse's stage table holds bytes that mirel would not write back");
  if (!outside.empty()) refuse(std::move(outside));
  // Filled in even when there is a refusal, because the two serve different callers: save_setting
  // uses the adjusted table and ignores `refused`, while plan_stages stops at `refused`.
  back.written = hid::DpiStages{.stages = std::move(stages), .active = active};
  return back;
}

std::vector<std::string> stages_words(const SettingValue& value, const hid::Zone*) {
  const hid::DpiStages& table = std::get<hid::DpiStages>(value);
  StagesArgs args{table.active, {}};
  for (const hid::Dpi& stage : table.stages) args.stages.push_back(stage_word(stage));
  return args.words();
}

// Moves the first stage by 100 DPI on both axes.
CheckPlan plan_stages(const hid::DeviceSpec& model, const SettingValue& held) {
  WriteBack back = stages_write_back(model, held);
  // Past this point nothing was cut, clamped or renumbered, so the table as read can be written
  // back and the move may start from it.
  if (!back.refused.empty()) return std::move(back.refused);
  const hid::DpiStages& original = std::get<hid::DpiStages>(held);
  hid::DpiStages neighbour{.stages = original.stages, .active = original.active};
  hid::Dpi& first = neighbour.stages.front();
  const std::uint16_t low = model.dpi->min;
  // Both axes must have room below, and then both move the same way, which keeps the difference
  // between them. With a lowest value of 100, 150x800 would drop to 50 on x, so it becomes
  // 250x900. The subtraction is in int and cannot wrap.
  const bool down = first.x - 100 >= low && first.y - 100 >= low;
  first.x = static_cast<std::uint16_t>(down ? first.x - 100 : first.x + 100);
  first.y = static_cast<std::uint16_t>(down ? first.y - 100 : first.y + 100);
  // Names just the stage that moves, as in "stage 1: 800x800 -> 700x700 -> 800x800". The active
  // stage and the other stages are the same in both tables.
  std::string moved = fmt::format("stage 1: {} -> {} -> {}", dpi_text(original.stages.front()), dpi_text(first),
                                  dpi_text(original.stages.front()));
  return CheckMove{original, neighbour, neighbour, std::move(moved)};
}

std::string stages_text(const SettingValue& value) {
  const hid::DpiStages& read = std::get<hid::DpiStages>(value);
  std::string text = fmt::format("Active: stage {}\n", read.active);
  // Counts from 1 to match the active number, hence the j - 1 in the lookup. An active number of 0
  // or past the end marks no line with a star.
  for (std::size_t j = 1; j <= read.stages.size(); ++j) {
    text += fmt::format(" {} {}: {}\n", j == read.active ? '*' : ' ', j, dpi_text(read.stages[j - 1]));
  }
  return text;
}

// The value holds the whole table, and a write replaces stages and active number together; there
// is no way here to change one stage alone.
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
    .write_back = stages_write_back,
    .save = stages_words,
    .note = "",
    // Making a stage active may move the DPI to that stage's; the DPI line
    // that follows then sets the one read.
    .save_order = SaveOrder::First,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = [](const SettingValue& value) {
          // A shorter form than `shown`: "3 stages, stage 2 active", without the list of values.
          const hid::DpiStages& stages = std::get<hid::DpiStages>(value);
          return fmt::format("{}, stage {} active", count_of(stages.stages.size(), "stage"), stages.active);
        },
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone*) {
          const hid::DpiStages& table = std::get<hid::DpiStages>(value);
          return hid::set_dpi_stages(mouse, table.active, table.stages);
        },
    // Each stage as both axes, as the check shows them.
    .set_back =
        [](const SettingValue& value, const hid::Zone*) {
          const hid::DpiStages& table = std::get<hid::DpiStages>(value);
          StagesArgs args{table.active, {}};
          for (const hid::Dpi& stage : table.stages) args.stages.push_back(dpi_text(stage));
          return args.words();
        },
    .plan = plan_stages,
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
          // Leaves out the threshold, which the two longer texts below do show.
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
    .write_back = nullptr,
    .save = nullptr,
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = nullptr,
    .set_back = nullptr,
    .plan = nullptr,
};

// `threshold` takes 0 to 100 % but stores the byte nearest to it within
// what the mouse keeps, so a percent outside that is written back as the
// nearest percent that the mouse keeps.
WriteBack threshold_write_back(const hid::DeviceSpec&, const SettingValue& value) {
  const std::uint8_t percent = std::get<std::uint8_t>(value);
  const std::uint8_t stored = hid::threshold_byte(percent);
  // Sends the percent through the byte and back, which shows what the mouse would report after the
  // write. 15 becomes 0x26 and reads as 15 again, so it is kept without comment.
  const std::uint8_t written = hid::battery_percent(stored);
  if (written == percent) return {percent, {}, ""};
  // The limits named in the comment come from sending 0 and 100 through the same conversion, so
  // they follow the byte limits without a second copy of them here.
  return {written,
          {fmt::format("The low-battery threshold is {}%, outside {} to {}%, which `threshold` sets; the nearest:",
                       percent, hid::battery_percent(hid::threshold_byte(0)),
                       hid::battery_percent(hid::threshold_byte(100)))},
          fmt::format("{}% is stored as the byte 0x{:02x}, which reads back as {}%", percent, stored, written)};
}

std::vector<std::string> threshold_words(const SettingValue& value, const hid::Zone*) {
  return ThresholdArgs{std::get<std::uint8_t>(value)}.words();
}

// `check` holds the byte: the percent it reads as is written back as the
// byte nearest to it, which must be the byte held. That asks more than
// `threshold_write_back` does of the percent: a byte between two percents'
// (0x27 for 15 %'s 0x26) reads as a percent that is written back as it
// was, but not as the byte it was.
CheckPlan plan_threshold(const hid::DeviceSpec& model, const SettingValue& held) {
  // This is the raw byte from check_read and not a percent. Both are a std::uint8_t in the
  // variant, so the type does not catch a mix-up with threshold_write_back, which takes a percent.
  const std::uint8_t raw = std::get<std::uint8_t>(held);
  const std::uint8_t percent = hid::battery_percent(raw);
  const std::uint8_t writes = hid::threshold_byte(percent);
  if (writes != raw) {
    return fmt::format("the mouse holds the byte 0x{:02x}, which mirel would write back as 0x{:02x}", raw, writes);
  }
  WriteBack back = threshold_write_back(model, percent);
  if (!back.refused.empty()) return std::move(back.refused);
  // The lowest percent the mouse can report, found by storing 0. At that value the move goes up by
  // one point, and otherwise down by one.
  const std::uint8_t lowest = hid::battery_percent(hid::threshold_byte(0));
  const auto neighbour = static_cast<std::uint8_t>(percent > lowest ? percent - 1 : percent + 1);
  // The move is kept in percents, since that is what `write` and `set_back` take. The third value
  // is what the neighbour reads back as once stored as a byte; it is worked out here because the
  // rounding need not return the neighbour itself.
  return CheckMove{percent, neighbour, hid::battery_percent(hid::threshold_byte(neighbour)), ""};
}

// Shares its key with the battery row, and the subkey places the value inside that object.
// Ordinary reads and writes deal in percents, while `check` starts from the raw byte.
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
    .write_back = threshold_write_back,
    .save = threshold_words,
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = [](hid::Device& mouse, const hid::Zone*) { return held(hid::get_threshold_byte(mouse)); },
    .check_value = [](const SettingValue& held) {
          // Turns the byte from check_read into the percent that the row's other functions expect.
          return SettingValue{hid::battery_percent(std::get<std::uint8_t>(held))};
        },
    .check_shown = nullptr,
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone*) {
          return hid::set_low_battery_threshold(mouse, std::get<std::uint8_t>(value));
        },
    .set_back = threshold_words,
    .plan = plan_threshold,
};

// --- idle ------------------------------------------------------------------

WriteBack idle_write_back(const hid::DeviceSpec& model, const SettingValue& value) {
  const std::uint16_t seconds = std::get<std::uint16_t>(value);
  const hid::IdleCaps& caps = *model.idle;
  // The nearest value within the limits. If they were 60 and 900, 30 would be written as 60 and
  // 1200 as 900, each with a comment that names the value read.
  const std::uint16_t within = clamped(seconds, caps.min_secs, caps.max_secs);
  if (within == seconds) return {seconds, {}, ""};
  return {within,
          {fmt::format("The idle timeout is {} s, outside {} to {} s, which `idle` sets; the nearest:", seconds,
                       caps.min_secs, caps.max_secs)},
          fmt::format("{} s is outside the {} to {} s that mirel writes", seconds, caps.min_secs, caps.max_secs)};
}

std::vector<std::string> idle_words(const SettingValue& value, const hid::Zone*) {
  return IdleArgs{std::get<std::uint16_t>(value)}.words();
}

CheckPlan plan_idle(const hid::DeviceSpec& model, const SettingValue& held) {
  WriteBack back = idle_write_back(model, held);
  if (!back.refused.empty()) return std::move(back.refused);
  const std::uint16_t seconds = std::get<std::uint16_t>(held);
  // Steps by 60 seconds: 300 moves to 240, and with a lowest value of 60, 60 moves up to 120.
  return move_to(seconds, neighbour_of(seconds, 60, model.idle->min_secs));
}

// Seconds share the std::uint16_t alternative with the polling rate, so nothing in the value
// itself tells the two apart; the row does.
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
    .write_back = idle_write_back,
    .save = idle_words,
    .note = "",
    .save_order = SaveOrder::InTurn,
    .check_read = nullptr,
    .check_value = nullptr,
    .check_shown = nullptr,
    .write = [](hid::Device& mouse, const SettingValue& value, const hid::Zone*) {
          return hid::set_idle_timeout(mouse, std::get<std::uint16_t>(value));
        },
    .set_back = idle_words,
    .plan = plan_idle,
};

// In the order of `check`; `save` keeps it too, but for the rows it writes
// first. The effect follows the brightness, so that `save`'s note on it
// does.
constexpr std::array<SettingRow, 8> kRows{kDpi, kPoll, kStages, kBrightness, kEffect, kBattery, kThreshold, kIdle};

}  // namespace

// The rows have static storage, so pointers and references to them stay valid for the whole run.
// SettingResult relies on this by keeping a plain pointer.
std::span<const SettingRow> setting_rows() { return kRows; }

std::vector<const SettingRow*> info_rows() {
  std::vector<const SettingRow*> rows;
  for (const SettingRow& row : kRows) {
    // A place of 0 means that the row has no line of its own in `info`; such rows also have a null
    // info_line.
    if (row.info_place != 0) rows.push_back(&row);
  }
  // The order of `info` differs from the table's: brightness has place 3 and stages place 4, while
  // the table puts stages first.
  std::ranges::sort(rows, {}, &SettingRow::info_place);
  return rows;
}

const SettingRow& setting_row(std::string_view name) {
  for (const SettingRow& row : kRows) {
    if (row.name == name) return row;
  }
  // The names are literals in the callers, so a miss is a mistake in the program and is thrown,
  // not returned as a CliError for the user.
  throw std::logic_error("no setting row called " + std::string(name));
}

bool model_has(const hid::DeviceSpec& model, Capability capability) {
  // There is no default case, so a compiler can warn when a new capability is not handled here.
  // The return after the switch covers a value that matches none of the cases.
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
  // One null entry, not an empty list, so that a loop over the result handles a setting without
  // zones exactly once. A per-zone row on a model without lighting gives an empty list, and the
  // loop does nothing.
  if (!row.per_zone) return {nullptr};
  std::vector<const hid::Zone*> zones;
  if (model.lighting) {
    // The pointers lead into the model, which must outlive the returned list.
    for (const hid::Zone& zone : model.lighting->zones) zones.push_back(&zone);
  }
  return zones;
}

void save_setting(const SettingRow& row, const hid::DeviceSpec& model, const SettingValue& value,
                  const hid::Zone* zone, SavedSettings& saved) {
  // A row without write_back has its value written as read. The reason in `refused` plays no part
  // here, since saving goes on with the adjusted value.
  const WriteBack back = row.write_back ? row.write_back(model, value) : WriteBack{value, {}, ""};
  for (const std::string& comment : back.comments) saved.comment(comment);
  // The comments come first, so each stands above the line that it explains. The row must have a
  // `save` function; when `written` is empty, as for a table without stages, no line follows.
  if (back.written) saved.line(row.save(*back.written, zone));
}

bool same_setting(const SettingValue& a, const SettingValue& b) {
  // Different alternatives are never equal. This test also means that the std::get below cannot
  // throw. Equal alternatives do not prove the same setting, as a brightness of 15 equals a
  // threshold of 15, so compare only values of one row.
  if (a.index() != b.index()) return false;
  return std::visit(
      [&b]<typename T>(const T& value) {
        const T& other = std::get<T>(b);
        if constexpr (std::is_same_v<T, hid::DpiStages>) {
          // Leaves out laid_out_as_written: two tables with the same stages and active number
          // count as equal even if the bytes around them differ.
          return value.stages == other.stages && value.active == other.active;
        } else if constexpr (std::is_same_v<T, EffectWritten>) {
          return value.zone == other.zone && value.form == other.form && value.colors == other.colors &&
                 value.speed == other.speed;
        } else {
          return value == other;
        }
      },
      a);
}

CliResult<SettingResult> read_setting(const SettingRow& row, hid::Device& mouse, const hid::Zone* zone) {
  // The row must have a `read` function, and a per-zone row needs a zone that is not null.
  auto value = row.read(mouse, zone);
  if (!value) return CliError::from(value.error());
  // The zone is copied into the result, so the caller's pointer need not outlive this call. The
  // row is kept by address, which is why it has to come from the table.
  return SettingResult{&row, SettingResult::Act::Read, zone ? std::optional(*zone) : std::nullopt,
                       std::move(value).value()};
}

CliResult<SettingResult> set_setting(const SettingRow& row, const hid::Result<void>& written, SettingValue value,
                                     const hid::Zone* zone) {
  // The write has already happened by the time this is called; only its outcome is passed in.
  // After a failure the value is dropped, so a result never claims a setting that was not written.
  if (!written) return CliError::from(written.error());
  return SettingResult{&row, SettingResult::Act::Set, zone ? std::optional(*zone) : std::nullopt, std::move(value)};
}

Json setting_document(const SettingRow& row, const hid::Zone* zone, const SettingValue& value) {
  // Wraps from the inside out, so the order of these steps fixes the nesting: zone, then subkey,
  // then key. A threshold of 15 becomes {"threshold": 15} and then {"battery": {"threshold": 15}}.
  // For brightness the zone's key sits directly under "brightness".
  Json inner = row.json(value);
  if (zone != nullptr) inner = Json{{zone_key(*zone), std::move(inner)}};
  if (!row.subkey.empty()) inner = Json{{row.subkey, std::move(inner)}};
  return Json{{row.key, std::move(inner)}};
}

void print_setting(const SettingResult& result, Format format) {
  const SettingRow& row = *result.row;
  if (format == Format::Json) {
    // The document has the same shape after a read and after a set, as `act` is not looked at
    // here.
    print_json(setting_document(row, result.zone ? &*result.zone : nullptr, result.value));
    return;
  }
  // The act must be one that the row supports: the battery row has no set_text and the effect row
  // no read_text, and the pointer is called untested. An effect's set_text is empty, so its
  // success prints nothing.
  const std::string text =
      result.act == SettingResult::Act::Read ? row.read_text(result.value) : row.set_text(result.value);
  fmt::print("{}", text);
}

}  // namespace mirel::cli
