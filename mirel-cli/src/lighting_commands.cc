/*
 * Carries out the brightness and effect commands on the device they are given. Both resolve the
 * typed zone name against the model through lookup_zone before any setting is read or written, and
 * the effect command builds its effect even before that. The first failure ends a command: errors
 * about typed input are passed on as they are, and library errors go through CliError::from.
 */
#include <fmt/format.h>

#include "catalogue.h"
#include "color.h"
#include "commands.h"
#include "transport.h"
#include "lighting.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

// The model's zone named `name` as typed, in the user's words when absent.
CliResult<hid::Zone> lookup_zone(const hid::DeviceSpec& model, const std::string& name) {
  auto zone = hid::find_zone(model, name);
  if (zone) return *zone;
  // An unknown zone leaves the switch for the return below, which quotes the name as typed.
  switch (zone.error()) {
    case hid::ZoneLookupError::NoLighting:
      return CliError{"device has no lighting", {}};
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
      // Read in turn, so when both colours are bad only the first is reported.
      auto first = parse_color(args.color1);
      if (!first) return std::move(first).error();
      auto second = parse_color(args.color2);
      if (!second) return std::move(second).error();
      return hid::Effect{effect::BreathDual{*first, *second}};
    }
    case EffectForm::Static:
    case EffectForm::BreathSingle:
    case EffectForm::Reactive:
      break;
  }
  // The three forms left share this one colour, and only Reactive also uses the speed.
  auto color = parse_color(args.color);
  if (!color) return std::move(color).error();
  if (args.form == EffectForm::Static) return hid::Effect{effect::Static{*color}};
  if (args.form == EffectForm::BreathSingle) return hid::Effect{effect::BreathSingle{*color}};
  return hid::Effect{effect::Reactive{args.speed, *color}};
}

}  // namespace

CliResult<void> run_command(const BrightnessArgs& args, hid::Device& device) {
  auto zone = lookup_zone(device.spec(), args.zone);
  if (!zone) return std::move(zone).error();
  // Without a value the command is a read: it prints the bare number and returns before anything
  // is set.
  if (!args.value) {
    auto value = hid::get_brightness(device, *zone);
    if (!value) return CliError::from(value.error());
    fmt::print("{}\n", *value);
    return {};
  }
  auto set = hid::set_brightness(device, *zone, *args.value);
  if (!set) return CliError::from(set.error());
  // Shows the number that was asked for; it is not read back here.
  fmt::print("Brightness set to {}\n", *args.value);
  return {};
}

CliResult<void> run_command(const EffectArgs& args, hid::Device& device) {
  // Colours before the zone: a bad colour is reported even on a model
  // without lighting.
  auto effect = build_effect(args);
  if (!effect) return std::move(effect).error();
  auto zone = lookup_zone(device.spec(), args.zone);
  if (!zone) return std::move(zone).error();
  auto set = hid::set_effect(device, *zone, *effect);
  if (!set) return CliError::from(set.error());
  return {};
}

}  // namespace mirel::cli
