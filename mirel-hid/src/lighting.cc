#include "lighting.h"

#include <algorithm>
#include <initializer_list>

namespace mirel::hid {
namespace {

constexpr std::uint8_t kClassLighting = 0x0f;
constexpr std::uint8_t kVarStore = 0x01;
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
  Report request = Report::request(txn, kClassLighting, 0x02, static_cast<std::uint8_t>(6 + 3 * count));
  request.args[0] = kVarStore;
  request.args[1] = zone.led_id;
  request.args[2] = effect_byte;
  request.args[3] = param1;
  request.args[4] = param2;
  request.args[5] = count;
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
  Report mode = Report::request(txn, kClassLighting, 0x02, 6);
  mode.args[2] = 0x08;
  auto switched = device.transact(mode);
  if (!switched) return std::move(switched).error();

  Report colors = Report::request(txn, kClassLighting, 0x03, 14);
  colors.args[4] = 0x02;  // LEDs 0 to 2
  for (std::size_t at = 5; at < 14; at += 3) {
    colors.args[at] = color.r;
    colors.args[at + 1] = color.g;
    colors.args[at + 2] = color.b;
  }
  auto painted = device.transact(colors);
  if (!painted) return std::move(painted).error();
  return {};
}

}  // namespace

Result<std::uint8_t> get_brightness(Device& device, const Zone& zone) {
  const DeviceSpec& model = device.spec();
  if (!model.lighting) return Error::command_not_supported();
  Report request = Report::request(brightness_txn(model), kClassLighting, 0x84, 3);
  request.args[0] = kVarStore;
  request.args[1] = zone.led_id;
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return response->args[2];
}

Result<void> set_brightness(Device& device, const Zone& zone, std::uint8_t value) {
  const DeviceSpec& model = device.spec();
  if (!model.lighting) return Error::command_not_supported();
  Report request = Report::request(brightness_txn(model), kClassLighting, 0x04, 3);
  request.args[0] = kVarStore;
  request.args[1] = zone.led_id;
  request.args[2] = value;
  auto response = device.transact(request);
  if (!response) return std::move(response).error();
  return {};
}

Result<void> set_effect(Device& device, const Zone& zone, const Effect& effect) {
  const DeviceSpec& model = device.spec();
  if (!model.lighting) return Error::command_not_supported();
  const auto& effects = model.lighting->effects;
  const auto kind = static_cast<std::uint8_t>(kind_of(effect));
  if (std::find(effects.begin(), effects.end(), kind) == effects.end()) {
    return Error::command_not_supported();
  }
  const std::uint8_t txn = model.lighting->txn;
  if (model.pid == kNagaTrinity) {
    if (const auto* color = std::get_if<effect::Static>(&effect)) {
      return set_naga_trinity_static(device, txn, color->color);
    }
  }
  auto response = device.transact(effect_request(txn, zone, effect));
  if (!response) return std::move(response).error();
  return {};
}

}  // namespace mirel::hid
