#pragma once

#include <cstdint>
#include <variant>

#include "catalogue.h"
#include "error.h"
#include "transport.h"

namespace mirel::hid {

struct Rgb {
  std::uint8_t r;
  std::uint8_t g;
  std::uint8_t b;
  friend bool operator==(const Rgb&, const Rgb&) = default;
};

// One alternative per effect kind, with its parameters.
namespace effect {
struct None {};
struct Static {
  Rgb color;
};
struct Spectrum {};
struct BreathRandom {};
struct BreathSingle {
  Rgb color;
};
struct BreathDual {
  Rgb first;
  Rgb second;
};
struct Reactive {
  std::uint8_t speed;  // 0 is sent as 1, anything above 4 as 4
  Rgb color;
};
}  // namespace effect

// An effect with its parameters. The alternatives stand in the order of the
// kinds' numbers, so index() is the EffectKind.
using Effect = std::variant<effect::None, effect::Static, effect::Spectrum, effect::BreathRandom,
                            effect::BreathSingle, effect::BreathDual, effect::Reactive>;

// Brightness is the raw byte, 0 to 255, both ways. The zone is normally one
// that find_zone returned for the same model; only its LED id is sent.
Result<std::uint8_t> get_brightness(Device& device, const Zone& zone);
Result<void> set_brightness(Device& device, const Zone& zone, std::uint8_t value);

// Applies `effect` to `zone`; CommandNotSupported, with nothing sent, when
// the model lacks lighting or this effect.
Result<void> set_effect(Device& device, const Zone& zone, const Effect& effect);
// The check that set_effect makes before it sends anything, on the model's
// record alone, with the same error.
Result<void> check_effect(const DeviceSpec& model, const Effect& effect);

}  // namespace mirel::hid
