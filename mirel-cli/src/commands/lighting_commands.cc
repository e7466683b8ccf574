/*
 * Turns typed brightness and effect arguments into library values, then checks them against a
 * model or applies them to an open mouse. The check_values overloads need only the model's
 * description, while the run_command overloads take the device and read or write it. Both paths
 * share lookup_zone and, for effects, build_effect, so a bad zone or colour gives the same error
 * in either. Results go through the setting table's rows, which the brightness and effect commands
 * find by name.
 */
#include <fmt/format.h>

#include <optional>
#include <string>
#include <type_traits>
#include <variant>

#include "catalogue.h"
#include "commands/setting_rows.h"
#include "grammar/color.h"
#include "grammar/commands.h"
#include "lighting.h"
#include "output/json_output.h"
#include "transport.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

// The model's zone named `name` as typed, in the user's words when absent.
CliResult<hid::Zone> lookup_zone(const hid::DeviceSpec& model, const std::string& name) {
  auto zone = hid::find_zone(model, name);
  if (zone) return *zone;
  switch (zone.error()) {
    case hid::ZoneLookupError::NoLighting:
      return CliError{"device has no lighting", {}};
    // Leaves the switch for the message below, which quotes the name as typed. With no default
    // here, a compiler that warns about unhandled enumerators can point out a new lookup error.
    case hid::ZoneLookupError::UnknownZone:
      break;
  }
  return CliError{fmt::format("unknown zone {}", debug_quoted(name)), {}};
}

// The effect that the typed form names, its colours parsed in argument order.
CliResult<hid::Effect> build_effect(const EffectArgs& args) {
  namespace effect = hid::effect;
  switch (args.form) {
    case EffectForm::None:
      return hid::Effect{effect::None{}};
    case EffectForm::Spectrum:
      return hid::Effect{effect::Spectrum{}};
    case EffectForm::BreathRandom:
      return hid::Effect{effect::BreathRandom{}};
    case EffectForm::BreathDual: {
      // The first bad colour ends the parse, so when both are wrong only color1 is reported.
      auto first = parse_color(args.color1);
      if (!first) return std::move(first).error();
      auto second = parse_color(args.color2);
      if (!second) return std::move(second).error();
      return hid::Effect{effect::BreathDual{*first, *second}};
    }
    // These three forms take a single colour and share the parse after the switch.
    case EffectForm::Static:
    case EffectForm::BreathSingle:
    case EffectForm::Reactive:
      break;
  }
  auto color = parse_color(args.color);
  if (!color) return std::move(color).error();
  if (args.form == EffectForm::Static) return hid::Effect{effect::Static{*color}};
  if (args.form == EffectForm::BreathSingle) return hid::Effect{effect::BreathSingle{*color}};
  // Reactive is what remains once Static and BreathSingle are ruled out; a new form that breaks
  // out of the switch would also end up here unless it gets its own test above.
  return hid::Effect{effect::Reactive{args.speed, *color}};
}

// "ff8000"
std::string color_hex(const hid::Rgb& color) { return fmt::format("{:02x}{:02x}{:02x}", color.r, color.g, color.b); }

// What the document says was set: the form as typed, the colours, and the
// speed as typed for reactive (the mouse is sent 1 to 4).
EffectWritten effect_written(const EffectArgs& args, const hid::Zone& zone, const hid::Effect& effect) {
  namespace form = hid::effect;
  // The form is the second entry of words(), so reordering those words changes the document.
  EffectWritten written{zone_key(zone), args.words()[1], {}, std::nullopt};
  std::visit(
      [&](const auto& kind) {
        using Kind = std::decay_t<decltype(kind)>;
        // None, Spectrum and BreathRandom match no branch, so their colours stay empty and their
        // speed unset.
        if constexpr (std::is_same_v<Kind, form::Static> || std::is_same_v<Kind, form::BreathSingle>) {
          written.colors.push_back(color_hex(kind.color));
        } else if constexpr (std::is_same_v<Kind, form::BreathDual>) {
          written.colors.push_back(color_hex(kind.first));
          written.colors.push_back(color_hex(kind.second));
        } else if constexpr (std::is_same_v<Kind, form::Reactive>) {
          written.colors.push_back(color_hex(kind.color));
          written.speed = args.speed;
        }
      },
      effect);
  return written;
}

}  // namespace

CliResult<void> check_values(const BrightnessArgs& args, const hid::DeviceSpec& model) {
  if (auto zone = lookup_zone(model, args.zone); !zone) return std::move(zone).error();
  return {};
}

CliResult<void> check_values(const EffectArgs& args, const hid::DeviceSpec& model) {
  auto effect = build_effect(args);
  if (!effect) return std::move(effect).error();
  if (auto zone = lookup_zone(model, args.zone); !zone) return std::move(zone).error();
  // Comes last, so a bad colour or unknown zone is reported ahead of an effect that the model does
  // not accept.
  if (auto checked = hid::check_effect(model, *effect); !checked) return CliError::from(checked.error());
  return {};
}

CliResult<SettingResult> run_command(const BrightnessArgs& args, hid::Device& device) {
  auto zone = lookup_zone(device.spec(), args.zone);
  if (!zone) return std::move(zone).error();
  const SettingRow& row = setting_row("brightness");
  // Without a value the command is a read, and nothing is written.
  if (!args.value) return read_setting(row, device, &*zone);
  return set_setting(row, hid::set_brightness(device, *zone, *args.value), *args.value, &*zone);
}

CliResult<SettingResult> run_command(const EffectArgs& args, hid::Device& device) {
  // Colours before the zone: a bad colour is reported even on a model
  // without lighting.
  auto effect = build_effect(args);
  if (!effect) return std::move(effect).error();
  auto zone = lookup_zone(device.spec(), args.zone);
  if (!zone) return std::move(zone).error();
  auto set = hid::set_effect(device, *zone, *effect);
  // Unlike brightness, no zone is passed separately: its key is already inside the EffectWritten,
  // which is built even when the write failed.
  return set_setting(setting_row("effect"), set, effect_written(args, *zone, *effect));
}

}  // namespace mirel::cli
