#include "lighting.h"

#include <algorithm>
#include <cstddef>
#include <initializer_list>
#include <type_traits>

#include "protocol.h"

namespace mirel::hid {
namespace {

constexpr EffectKind kind_of(const Effect& effect) {
  return static_cast<EffectKind>(effect.index());
}

// kind_of reads the kind off the alternative's position.
template <EffectKind Kind, typename Alternative>
constexpr bool stands_at =
    std::is_same_v<std::variant_alternative_t<static_cast<std::size_t>(Kind), Effect>, Alternative>;
static_assert(stands_at<EffectKind::None, effect::None> &&
              stands_at<EffectKind::Static, effect::Static> &&
              stands_at<EffectKind::Spectrum, effect::Spectrum> &&
              stands_at<EffectKind::BreathRandom, effect::BreathRandom> &&
              stands_at<EffectKind::BreathSingle, effect::BreathSingle> &&
              stands_at<EffectKind::BreathDual, effect::BreathDual> &&
              stands_at<EffectKind::Reactive, effect::Reactive>);

// The Naga Trinity lights one matrix through requests of its own, and its
// brightness requests carry a transaction id other than its lighting one.
constexpr std::uint16_t kNagaTrinity = 0x0067;
constexpr std::uint8_t kNagaTrinityBrightnessTxn = 0x3f;

std::uint8_t brightness_txn(const DeviceSpec& model) {
  return model.pid == kNagaTrinity ? kNagaTrinityBrightnessTxn : model.lighting->txn;
}

// args[0..5] of an effect request: store, LED, the mouse's effect byte, two
// parameter bytes and the number of colours that follow from args[6] on.
Report effect_request(std::uint8_t txn, const Zone& zone, std::uint8_t effect_byte,
                      std::uint8_t param1, std::uint8_t param2,
                      std::initializer_list<Rgb> colors) {
  const auto count = static_cast<std::uint8_t>(colors.size());
  Report request =
      make_request(kSetEffect, txn, {zone.led_id, effect_byte, param1, param2, count});
  request.size = static_cast<std::uint8_t>(kSetEffect.size + 3 * count);
  std::size_t at = 6;
  for (const Rgb& color : colors) {
    request.args[at++] = color.r;
    request.args[at++] = color.g;
    request.args[at++] = color.b;
  }
  return request;
}

Report effect_request(std::uint8_t txn, const Zone& zone, const Effect& effect) {
  struct Build {
    std::uint8_t txn;
    const Zone& zone;
    Report operator()(const effect::None&) const { return effect_request(txn, zone, 0x00, 0, 0, {}); }
    Report operator()(const effect::Static& e) const {
      return effect_request(txn, zone, 0x01, 0x00, 0x00, {e.color});
    }
    Report operator()(const effect::Spectrum&) const {
      return effect_request(txn, zone, 0x03, 0, 0, {});
    }
    Report operator()(const effect::BreathRandom&) const {
      return effect_request(txn, zone, 0x02, 0, 0, {});
    }
    Report operator()(const effect::BreathSingle& e) const {
      return effect_request(txn, zone, 0x02, 0x01, 0x00, {e.color});
    }
    Report operator()(const effect::BreathDual& e) const {
      return effect_request(txn, zone, 0x02, 0x02, 0x00, {e.first, e.second});
    }
    Report operator()(const effect::Reactive& e) const {
      const auto speed = std::clamp<std::uint8_t>(e.speed, 1, 4);
      return effect_request(txn, zone, 0x05, 0x00, speed, {e.color});
    }
  };
  return std::visit(Build{txn, zone}, effect);
}

// The Naga Trinity's static colour: switch its matrix to custom colours, then
// give all three of its LEDs the colour. The second request only follows a
// successful first.
Result<void> set_naga_trinity_static(Device& device, std::uint8_t txn, Rgb color) {
  // Zeros where an effect request has the storage byte and the LED id, then
  // the effect byte.
  auto switched = send_set(device, make_request(kSetMatrixCustom, txn, {0x00, 0x00, 0x08}));
  if (!switched) return switched;

  // args[3] and args[4] are the first and the last LED: 0 to 2.
  Report colors = make_request(kSetMatrixColors, txn, {0x00, 0x00, 0x00, 0x00, 0x02});
  for (std::size_t at = 5; at < 14; at += 3) {
    colors.args[at] = color.r;
    colors.args[at + 1] = color.g;
    colors.args[at + 2] = color.b;
  }
  return send_set(device, colors);
}

}  // namespace

Result<std::uint8_t> get_brightness(Device& device, const Zone& zone) {
  const DeviceSpec& model = device.spec();
  if (!model.lighting) return Error::command_not_supported();
  return send_get(device, make_request(kGetBrightness, brightness_txn(model), {zone.led_id}),
                  [](const Report& response) { return response.args[2]; });
}

Result<void> set_brightness(Device& device, const Zone& zone, std::uint8_t value) {
  const DeviceSpec& model = device.spec();
  if (!model.lighting) return Error::command_not_supported();
  return send_set(device, make_request(kSetBrightness, brightness_txn(model), {zone.led_id, value}));
}

Result<void> check_effect(const DeviceSpec& model, const Effect& effect) {
  if (!model.lighting) return Error::command_not_supported();
  const auto& effects = model.lighting->effects;
  if (std::find(effects.begin(), effects.end(), kind_of(effect)) == effects.end()) {
    return Error::command_not_supported();
  }
  return {};
}

Result<void> set_effect(Device& device, const Zone& zone, const Effect& effect) {
  if (auto checked = check_effect(device.spec(), effect); !checked) return checked;
  const DeviceSpec& model = device.spec();
  const std::uint8_t txn = model.lighting->txn;
  if (model.pid == kNagaTrinity) {
    if (const auto* color = std::get_if<effect::Static>(&effect)) {
      return set_naga_trinity_static(device, txn, color->color);
    }
  }
  return send_set(device, effect_request(txn, zone, effect));
}

}  // namespace mirel::hid
