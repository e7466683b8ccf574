#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "inline_storage.h"
#include "result.h"

namespace mirel::hid {

// How many values a record can hold: the polling rates that requests can
// encode, the zones that occur, and the kinds of lighting effect.
inline constexpr std::size_t kMaxRates = 3;
inline constexpr std::size_t kMaxZones = 5;
inline constexpr std::size_t kMaxEffects = 7;

// Model names fit in 63 bytes; zone names in 6.
using ModelName = InlineText<63>;
using ZoneName = InlineText<6>;

// One lighting zone: its display name and the LED id byte that lighting
// requests carry.
struct Zone {
  ZoneName name;
  std::uint8_t led_id;
};

// DPI and DPI-stage capability; `min`/`max` bound both axes and every stage.
struct DpiCaps {
  std::uint16_t min;
  std::uint16_t max;
  std::uint8_t max_stages;  // largest number of stages that may be written
  std::uint8_t txn;
};

// Idle (sleep) timeout capability, in seconds.
struct IdleCaps {
  std::uint16_t min_secs;
  std::uint16_t max_secs;
  std::uint8_t txn;
};

// The kinds of lighting effect, as the catalogue's effect lists name them.
// The numbers are fixed: Effect's alternatives stand in this order.
enum class EffectKind : std::uint8_t {
  None = 0,
  Static = 1,
  Spectrum = 2,
  BreathRandom = 3,
  BreathSingle = 4,
  BreathDual = 5,
  Reactive = 6,
};

// Polling-rate capability; `rates` in hertz.
struct PollingCaps {
  InlineList<std::uint16_t, kMaxRates> rates;
  std::uint8_t txn;
};

// Lighting capability: the zones and the effects the model accepts.
struct LightingCaps {
  InlineList<Zone, kMaxZones> zones;
  InlineList<EffectKind, kMaxEffects> effects;
  std::uint8_t txn;
};

struct BatteryCaps {
  std::uint8_t txn;
};

// Whether a device-list entry on `interface` takes the requests of a model
// whose record asks for `wanted` (see DeviceSpec::interface).
constexpr bool interface_matches(std::int32_t wanted, std::int32_t interface) {
  return wanted < 0 || interface < 0 || interface == wanted;
}

// The vendor of every supported model: the device list is asked for this
// vendor's devices only.
inline constexpr std::uint16_t kVendorId = 0x1532;

// One supported model. Records are constant data that live for the whole
// program; everything refers to them, nothing copies them. They hold their
// text and lists themselves, so that the catalogue is read-only data that
// the loader has nothing to patch in.
struct DeviceSpec {
  ModelName name;
  std::uint16_t vid;
  std::uint16_t pid;
  // The USB interface that takes the requests; negative: any interface. An
  // entry that is not a USB interface (Bluetooth) matches every record.
  std::int32_t interface;
  std::optional<DpiCaps> dpi;
  std::optional<IdleCaps> idle;
  std::optional<PollingCaps> polling;
  std::optional<LightingCaps> lighting;
  std::optional<BatteryCaps> battery;
  std::uint8_t firmware_txn;
  std::uint8_t serial_txn;
};

inline constexpr std::size_t kCatalogueSize = 111;

// Every supported model, in the order in which the first connected one is
// chosen when the user names none.
extern const std::array<DeviceSpec, kCatalogueSize> catalogue;

// The first record with these ids, or nullptr.
const DeviceSpec* find_spec(std::uint16_t vid, std::uint16_t pid);

enum class ZoneLookupError {
  NoLighting,   // the model has no lighting at all
  UnknownZone,  // the model has lighting but no zone of that name
};

// The model's zone whose name equals `name`, ASCII letters compared without
// regard to case.
Expected<Zone, ZoneLookupError> find_zone(const DeviceSpec& model, std::string_view name);

}  // namespace mirel::hid
