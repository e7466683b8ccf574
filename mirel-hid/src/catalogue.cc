/*
 * Holds the table of supported mice as data fixed at build time, and looks up a model by its
 * vendor and product ids or a zone by its name within a model. Small builder functions turn the
 * limits and lists at the top into capability groups, each row collects its groups in a Row, and
 * model() turns that into the DeviceSpec stored in the catalogue. Static assertions then walk the
 * finished table, so a row that breaks one of their rules stops the build instead of reaching a
 * mouse. Nothing here changes at run time: both lookups only read constant data. find_zone needs a
 * DeviceSpec, so a caller that starts from ids calls find_spec first and tests its result.
 */
#include "catalogue.h"

#include <algorithm>

#include "ascii.h"

namespace mirel::hid {
namespace {

// Written into every row by model() and tested again by vid_and_interface_everywhere. A mouse that
// needs another interface would need a cell in Row and a looser check, not just a new value here,
// because changing this constant moves every model at once.
constexpr std::int32_t kInterface = 0;
// The lowest DPI of every model that has the group. dpi() fills it in, so a row states only its
// maximum, which must not be below this value or fixed_limits_everywhere fails.
constexpr std::uint16_t kDpiMin = 100;
// The highest DPI the mice take; set_dpi sends a checked value as it is.
constexpr std::uint16_t kDpiCeiling = 45000;
// Idle limits in seconds, one to fifteen minutes, put by idle() into every model that has the
// group. A row cannot choose its own limits, because its only argument is the transaction id.
constexpr std::uint16_t kIdleMinSecs = 60;
// Inclusive or not is for the code that reads IdleCaps to decide; here the value is only stored
// and compared for equality with what each row holds.
constexpr std::uint16_t kIdleMaxSecs = 900;

// Polling rates in hertz: the same list for every model that has the group.
constexpr std::array<std::uint16_t, 3> kRates{125, 500, 1000};

// The five zones; a zone name always goes with the same LED id.
constexpr Zone kLogoZone{"Logo", 0x04};
// The id is a property of the zone, not its place in a list: Scroll is second in kLogoScroll and
// first in kScrollLeft, and has id 0x01 in both.
constexpr Zone kScrollZone{"Scroll", 0x01};
// Left and Right have neighbouring ids, so a mix-up would still look plausible.
// zone_has_fixed_led_id catches it, since it holds its own copy of the pairs.
constexpr Zone kLeftZone{"Left", 0x10};
constexpr Zone kRightZone{"Right", 0x11};
// Zero is a real LED id here, so code that handles zones must not take a led_id of 0 to mean that
// no zone was given. This differs from the transaction ids, where 0 marks a cell that was left
// out.
constexpr Zone kMatrixZone{"Matrix", 0x00};

// Zone lists, in display order. (The element types are spelled out: GCC 12
// places a constexpr std::array declared with class template argument
// deduction in writable .data.)
constexpr std::array<Zone, 1> kLogo{kLogoZone};
// A list holds just the zones that the model lets the user address, which is also what find_zone
// searches. A model with this list therefore has no "Logo" zone as far as lookups go.
constexpr std::array<Zone, 1> kScroll{kScrollZone};
constexpr std::array<Zone, 1> kMatrix{kMatrixZone};
// Only the members of the list decide which zones exist; the order has no effect on find_zone, as
// no name occurs twice in a list.
constexpr std::array<Zone, 2> kLogoScroll{kLogoZone, kScrollZone};
constexpr std::array<Zone, 2> kScrollLeft{kScrollZone, kLeftZone};
// Used for the left-handed Naga, which has Right but not Left; kScrollLeft above is the opposite
// case, with Left but neither Logo nor Right.
constexpr std::array<Zone, 3> kLogoScrollRight{kLogoZone, kScrollZone, kRightZone};
constexpr std::array<Zone, 4> kLogoScrollLeftRight{kLogoZone, kScrollZone, kLeftZone, kRightZone};

// Effect lists. (Requests name an effect by a byte of the mouse's own, not
// by its kind: see lighting.cc.)
constexpr std::array<EffectKind, 7> kAllSeven{
    EffectKind::None,         EffectKind::Static,     EffectKind::Spectrum, EffectKind::BreathRandom,
    EffectKind::BreathSingle, EffectKind::BreathDual, EffectKind::Reactive};
// The shorter lists are for models that take only some of the effects. Effects belong to the whole
// model and not to one zone, so every zone in a row shares the list given beside it.
constexpr std::array<EffectKind, 3> kNoneStaticSpectrum{EffectKind::None, EffectKind::Static,
                                                        EffectKind::Spectrum};
// Without None, so a model with this list does not offer an effect of that kind. The Basilisk V3
// row uses it, while the 35K row below that one uses kNoneStaticSpectrum; the two lists are easy
// to confuse when copying a row.
constexpr std::array<EffectKind, 2> kStaticSpectrum{EffectKind::Static, EffectKind::Spectrum};
constexpr std::array<EffectKind, 3> kNoneStaticBreathSingle{EffectKind::None, EffectKind::Static,
                                                            EffectKind::BreathSingle};
// Even a single effect needs a list, because effects_listed rejects a model that has lighting but
// an empty effect list.
constexpr std::array<EffectKind, 1> kStaticOnly{EffectKind::Static};

// The capability groups, each with its transaction id.
constexpr DpiCaps dpi(std::uint16_t max, std::uint8_t max_stages, std::uint8_t txn) {
  // The values are matched to the members of DpiCaps by position, so a change in the order of
  // those members must be followed here. For example, dpi(2000, 1, 0xff) gives a range of 100 to
  // 2000, one stage and transaction id 0xff. Swapping the last two arguments in a row would still
  // compile as a call, but 0xff stages then fail fixed_limits_everywhere, which takes only 1 or 5.
  return {kDpiMin, max, max_stages, txn};
}
// Only the transaction id varies between models. A mouse with other rates needs a new parameter
// here and a change in fixed_limits_everywhere, which compares each list with kRates; until then
// such a model has to go without the group, as several rows in the table do.
constexpr PollingCaps polling(std::uint8_t txn) { return {kRates, txn}; }
// The id passed here often differs from the others in the same row. The Basilisk Ultimate rows,
// for instance, use 0xff for idle and 0x1f for DPI, polling and battery, so do not copy it from a
// neighbouring cell.
constexpr IdleCaps idle(std::uint8_t txn) { return {kIdleMinSecs, kIdleMaxSecs, txn}; }
// The group has nothing but its transaction id: that it is present at all is what says the model
// has a battery to query.
constexpr BatteryCaps battery(std::uint8_t txn) { return {txn}; }
// The length of a std::array is part of its type, so kLogo with one zone and kLogoScrollLeftRight
// with four are different types. The two size parameters are deduced separately, which lets any
// zone list go with any effect list without a cast or an explicit length.
template <std::size_t ZoneCount, std::size_t EffectCount>
constexpr LightingCaps lighting(const std::array<Zone, ZoneCount>& zones,
                                const std::array<EffectKind, EffectCount>& effects,
                                std::uint8_t txn) {
  // Also matched by position. Zones and effects have different element types, so swapping these
  // two would not compile.
  return {zones, effects, txn};
}

// One row, its cells named in the order of the model table's columns: pid,
// name, the capability groups (left out where the table has a dash), then the
// transaction ids of the firmware and serial queries. A new group is one
// member here and one cell in each row that has it. vid and interface are
// the same in every row.
struct Row {
  // The only part of the device's identity that a row supplies; model() adds the vendor id. As the
  // vendor is the same throughout, this number alone must tell the models apart, which unique_pids
  // checks.
  std::uint16_t pid;
  // Must not be empty, because an empty name is how every_row_filled recognizes an element that
  // has no row.
  ModelName name;
  // The default is what lets a row leave the group out: a designated initializer that skips the
  // member gets nullopt, which means the model does not have the feature. The Abyssus 1800 row,
  // for example, names only polling, so its other four groups stay empty. Code that uses a group
  // must test it before reading it.
  std::optional<DpiCaps> dpi = std::nullopt;
  // Designated initializers must follow the order of declaration, so a row that writes .idle
  // before .polling does not compile. Moving a member of this struct therefore means reordering
  // the cells in every row that has it.
  std::optional<PollingCaps> polling = std::nullopt;
  std::optional<IdleCaps> idle = std::nullopt;
  std::optional<BatteryCaps> battery = std::nullopt;
  std::optional<LightingCaps> lighting = std::nullopt;
  // Has no default, yet a row without it still compiles and gets 0; transaction_ids_everywhere is
  // what turns that into a build error. The ids are kept apart because one model can use several:
  // the Mamba Elite row has 0x1f for DPI, lighting and firmware, but 0xff for polling and serial.
  std::uint8_t firmware_txn;
  // Usually equal to firmware_txn, but not in every row: Naga X uses 0x1f for firmware and 0x08
  // for the serial number. Neither may be derived from the other.
  std::uint8_t serial_txn;
};

// Being constexpr, this lets the whole catalogue be a constant, which the static assertions need
// in order to read it. Each group is passed on as it is, so an empty optional in the row stays
// empty in the DeviceSpec.
constexpr DeviceSpec model(const Row& row) {
  // DeviceSpec declares its groups in another order than Row: idle comes before polling here, and
  // lighting before battery. Naming each member keeps the two orders independent, and each list
  // must follow its own struct. A new group has to be passed on here as well as added to Row, or
  // its cells would never reach the catalogue.
  return {.name = row.name,
          .vid = kVendorId,
          .pid = row.pid,
          .interface = kInterface,
          .dpi = row.dpi,
          .idle = row.idle,
          .polling = row.polling,
          .lighting = row.lighting,
          .battery = row.battery,
          .firmware_txn = row.firmware_txn,
          .serial_txn = row.serial_txn};
}

}  // namespace

// Every supported model. The order matters: with no device named, the tool
// opens the first connected model in this order. Each row names its cells
// (see Row): dpi(max, max_stages, txn), polling(txn), idle(txn),
// battery(txn), lighting(zones, effects, txn), firmware_txn, serial_txn.
// clang-format off
constexpr std::array<DeviceSpec, kCatalogueSize> catalogue{
  model({.pid = 0x0020, .name = "Razer Abyssus 1800",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x005e, .name = "Razer Abyssus 2000",
         .dpi = dpi(2000, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0042, .name = "Razer Abyssus 2014",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x006a, .name = "Razer Abyssus Elite (D.Va Edition)",
         .dpi = dpi(7200, 1, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x006b, .name = "Razer Abyssus Essential",
         .dpi = dpi(7200, 1, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x005b, .name = "Razer Abyssus V2",
         .dpi = dpi(5000, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0062, .name = "Razer Atheris (Receiver)",
         .dpi = dpi(7200, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0064, .name = "Razer Basilisk",
         .dpi = dpi(16000, 1, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0065, .name = "Razer Basilisk Essential",
         .dpi = dpi(6400, 5, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x00d4, .name = "Razer Basilisk Mobile (Receiver)",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00d3, .name = "Razer Basilisk Mobile (Wired)",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0088, .name = "Razer Basilisk Ultimate (Receiver)",
         .dpi = dpi(26000, 1, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0086, .name = "Razer Basilisk Ultimate (Wired)",
         .dpi = dpi(26000, 1, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0085, .name = "Razer Basilisk V2",
         .dpi = dpi(26000, 1, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0099, .name = "Razer Basilisk V3",
         .dpi = dpi(26000, 5, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kLogoScroll, kStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00cb, .name = "Razer Basilisk V3 35K",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00d6, .name = "Razer Basilisk V3 Pro 35K Phantom Green (Wired)",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00d7, .name = "Razer Basilisk V3 Pro 35K Phantom Green (Wireless)",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00cc, .name = "Razer Basilisk V3 Pro 35K (Wired)",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00cd, .name = "Razer Basilisk V3 Pro 35K (Wireless)",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00aa, .name = "Razer Basilisk V3 Pro (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00ab, .name = "Razer Basilisk V3 Pro (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b9, .name = "Razer Basilisk V3 X HyperSpeed",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kScroll, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0083, .name = "Razer Basilisk X HyperSpeed",
         .dpi = dpi(16000, 5, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x00a3, .name = "Razer Cobra",
         .dpi = dpi(8500, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x1f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x00af, .name = "Razer Cobra Pro (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b0, .name = "Razer Cobra Pro (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0038, .name = "Razer DeathAdder 1800",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x004f, .name = "Razer DeathAdder 2000",
         .dpi = dpi(2000, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0037, .name = "Razer DeathAdder 2013",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0054, .name = "Razer DeathAdder 3500",
         .dpi = dpi(3500, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0043, .name = "Razer DeathAdder Chroma",
         .dpi = dpi(10000, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x005c, .name = "Razer DeathAdder Elite",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x006e, .name = "Razer DeathAdder Essential",
         .dpi = dpi(6400, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0098, .name = "Razer DeathAdder Essential (2021)",
         .dpi = dpi(6400, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0071, .name = "Razer DeathAdder Essential (White Edition)",
         .dpi = dpi(6400, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0084, .name = "Razer DeathAdder V2",
         .dpi = dpi(20000, 5, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x00a1, .name = "Razer DeathAdder V2 Lite",
         .dpi = dpi(8500, 5, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kLogo, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x008c, .name = "Razer DeathAdder V2 Mini",
         .dpi = dpi(8500, 5, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x007c, .name = "Razer DeathAdder V2 Pro (Wired)",
         .dpi = dpi(20000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x007d, .name = "Razer DeathAdder V2 Pro (Wireless)",
         .dpi = dpi(20000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x009c, .name = "Razer DeathAdder V2 X HyperSpeed",
         .dpi = dpi(14000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b2, .name = "Razer DeathAdder V3",
         .dpi = dpi(30000, 5, 0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c4, .name = "Razer DeathAdder V3 HyperSpeed (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c5, .name = "Razer DeathAdder V3 HyperSpeed (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b6, .name = "Razer DeathAdder V3 Pro (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c2, .name = "Razer DeathAdder V3 Pro (Wired, alt PID)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b7, .name = "Razer DeathAdder V3 Pro (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c3, .name = "Razer DeathAdder V3 Pro (Wireless, alt PID)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00be, .name = "Razer DeathAdder V4 Pro (Wired)",
         .dpi = dpi(45000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00bf, .name = "Razer DeathAdder V4 Pro (Wireless)",
         .dpi = dpi(45000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x004c, .name = "Razer Diamondback Chroma",
         .dpi = dpi(16000, 1, 0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x00b3, .name = "Razer HyperPolling Wireless Dongle",
         .dpi = dpi(30000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x002f, .name = "Razer Imperator 2012",
         .dpi = dpi(6400, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0060, .name = "Razer Lancehead Tournament Edition",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0059, .name = "Razer Lancehead (Wired)",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x005a, .name = "Razer Lancehead (Wireless)",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x006f, .name = "Razer Lancehead Wireless 2018 (Receiver)",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x1f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0070, .name = "Razer Lancehead Wireless 2018 (Wired)",
         .dpi = dpi(16000, 5, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x1f),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0024, .name = "Razer Mamba 2012 (Wired)",
         .dpi = dpi(6400, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0025, .name = "Razer Mamba 2012 (Wireless)",
         .dpi = dpi(6400, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0044, .name = "Razer Mamba 2015 (Wired)",
         .dpi = dpi(16000, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0045, .name = "Razer Mamba 2015 (Wireless)",
         .dpi = dpi(16000, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x006c, .name = "Razer Mamba Elite",
         .dpi = dpi(16000, 5, 0x1f), .polling = polling(0xff),
         .lighting = lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0xff}),
  model({.pid = 0x0046, .name = "Razer Mamba Tournament Edition",
         .dpi = dpi(16000, 1, 0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0072, .name = "Razer Mamba Wireless 2018 (Receiver)",
         .dpi = dpi(16000, 1, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0073, .name = "Razer Mamba Wireless 2018 (Wired)",
         .dpi = dpi(16000, 1, 0x3f), .polling = polling(0x3f), .idle = idle(0xff), .battery = battery(0x3f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x3f), .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x0015, .name = "Razer Naga",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x002e, .name = "Razer Naga 2012",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0040, .name = "Razer Naga 2014",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0053, .name = "Razer Naga Chroma",
         .dpi = dpi(16000, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x001f, .name = "Razer Naga Epic",
         .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x003e, .name = "Razer Naga Epic Chroma",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x003f, .name = "Razer Naga Epic Chroma Dock",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0041, .name = "Razer Naga Hex",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0036, .name = "Razer Naga Hex (Red)",
         .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0050, .name = "Razer Naga Hex V2",
         .dpi = dpi(16000, 1, 0x3f), .polling = polling(0x3f),
         .firmware_txn = 0x3f, .serial_txn = 0x3f}),
  model({.pid = 0x008d, .name = "Razer Naga Left-Handed Edition 2020",
         .dpi = dpi(16000, 1, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kLogoScrollRight, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x008f, .name = "Razer Naga Pro (Wired)",
         .dpi = dpi(20000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0090, .name = "Razer Naga Pro (Wireless)",
         .dpi = dpi(20000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogoScroll, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0067, .name = "Razer Naga Trinity",
         .dpi = dpi(16000, 1, 0xff), .polling = polling(0xff),
         .lighting = lighting(kMatrix, kStaticOnly, 0x1f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x00b4, .name = "Razer Naga V2 HyperSpeed (Receiver)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00a7, .name = "Razer Naga V2 Pro (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogo, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00a8, .name = "Razer Naga V2 Pro (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kLogo, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0096, .name = "Razer Naga X",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f),
         .lighting = lighting(kScrollLeft, kAllSeven, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x08}),
  model({.pid = 0x0013, .name = "Razer Orochi 2011",
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0039, .name = "Razer Orochi 2013",
         .dpi = dpi(6400, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0048, .name = "Razer Orochi Chroma",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0095, .name = "Razer Orochi V2 (Bluetooth)",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0094, .name = "Razer Orochi V2 (Receiver)",
         .dpi = dpi(18000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0032, .name = "Razer Ouroboros 2012",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x009a, .name = "Razer Pro Click Mini (Receiver)",
         .dpi = dpi(12000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0077, .name = "Razer Pro Click (Receiver)",
         .dpi = dpi(16000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c7, .name = "Razer Pro Click V2 Vertical Edition (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kMatrix, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c8, .name = "Razer Pro Click V2 Vertical Edition (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kMatrix, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00d0, .name = "Razer Pro Click V2 (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kMatrix, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00d1, .name = "Razer Pro Click V2 (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .lighting = lighting(kMatrix, kNoneStaticSpectrum, 0x1f), .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0080, .name = "Razer Pro Click (Wired)",
         .dpi = dpi(16000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0xff), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x0034, .name = "Razer Taipan",
         .dpi = dpi(8200, 1, 0xff), .polling = polling(0xff),
         .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0078, .name = "Razer Viper",
         .dpi = dpi(20000, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x0091, .name = "Razer Viper 8KHz",
         .dpi = dpi(20000, 5, 0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x1f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x008a, .name = "Razer Viper Mini",
         .dpi = dpi(8500, 5, 0xff), .polling = polling(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x009e, .name = "Razer Viper Mini SE (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x009f, .name = "Razer Viper Mini SE (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x007a, .name = "Razer Viper Ultimate (Wired)",
         .dpi = dpi(20000, 5, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x007b, .name = "Razer Viper Ultimate (Wireless)",
         .dpi = dpi(20000, 5, 0xff), .polling = polling(0xff), .idle = idle(0xff), .battery = battery(0xff),
         .lighting = lighting(kLogo, kAllSeven, 0x3f), .firmware_txn = 0xff, .serial_txn = 0xff}),
  model({.pid = 0x00a5, .name = "Razer Viper V2 Pro (Wired)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00a6, .name = "Razer Viper V2 Pro (Wireless)",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00b8, .name = "Razer Viper V3 HyperSpeed",
         .dpi = dpi(30000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c0, .name = "Razer Viper V3 Pro (Wired)",
         .dpi = dpi(35000, 5, 0x1f), .polling = polling(0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
  model({.pid = 0x00c1, .name = "Razer Viper V3 Pro (Wireless)",
         .dpi = dpi(35000, 5, 0x1f), .idle = idle(0x1f), .battery = battery(0x1f),
         .firmware_txn = 0x1f, .serial_txn = 0x1f}),
};
// clang-format on

// Build-time checks of the invariants of the table that the rest
// of the library relies on.
namespace {

// A row missing from the initializer would be value-initialized: empty name,
// vid 0. Too many rows do not compile.
constexpr bool every_row_filled() {
  // Missing rows show up at the end of the array, since the given rows fill it from the front.
  // With 110 rows for 111 elements, catalogue[110] would have the empty name that this looks for.
  return std::ranges::none_of(catalogue, [](const DeviceSpec& s) { return s.name.empty(); });
}

// Both values come from model(), so this holds for any row built through it. It guards against an
// element written as a DeviceSpec directly, and against a change in model() that lets the values
// vary.
constexpr bool vid_and_interface_everywhere() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return s.vid == kVendorId && s.interface == kInterface;
  });
}

// find_spec returns the first match, so a second row with the same product id could never be found
// by id, and its limits and transaction ids would silently go unused. This is the likely slip when
// a row is copied to add a wired or wireless variant.
constexpr bool unique_pids() {
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    // Starting after i compares each pair once and never an element with itself, which would
    // always count as a duplicate. For 111 rows that makes 111 * 110 / 2 = 6105 comparisons, all
    // done by the compiler.
    for (std::size_t j = i + 1; j < catalogue.size(); ++j) {
      if (catalogue[i].pid == catalogue[j].pid) return false;
    }
  }
  return true;
}

// Names are compared exactly as written, so two that differ in a single character pass. Variants
// of one mouse thus need a distinguishing suffix, as in "(Wired)" and "(Wired, alt PID)" for the
// two wired product ids of the DeathAdder V3 Pro.
constexpr bool unique_names() {
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    for (std::size_t j = i + 1; j < catalogue.size(); ++j) {
      if (catalogue[i].name.view() == catalogue[j].name.view()) return false;
    }
  }
  return true;
}

// The zone names and their LED ids, written out again on purpose: the zones above
// are checked against it, not against themselves.
constexpr bool zone_has_fixed_led_id(const Zone& zone) {
  // The outer braces are for the std::array and the inner ones for the plain array inside it. A
  // new zone must be added here as well as above, or the first model that lists it fails the
  // build.
  constexpr std::array<Zone, 5> fixed{
      {{"Logo", 0x04}, {"Scroll", 0x01}, {"Left", 0x10}, {"Right", 0x11}, {"Matrix", 0x00}}};
  // The first entry with the same name settles the result. For a zone {"Left", 0x11}, the third
  // entry matches by name and 0x11 is not 0x10, so the answer is false, even though 0x11 is a
  // valid id for Right.
  for (const Zone& known : fixed) {
    // The comparison is exact, unlike the one in find_zone: a zone spelled "logo" in a list would
    // match no entry here and be rejected, which keeps the displayed spelling uniform.
    if (zone.name.view() == known.name.view()) return zone.led_id == known.led_id;
  }
  // A name that is not among the five counts as wrong, so a misspelt zone fails the build rather
  // than passing unchecked.
  return false;
}

// Models without lighting pass, as they have no zones to check.
constexpr bool zones_map_to_fixed_led_ids() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    // The test for an empty list is needed because all_of is true for an empty range: without it,
    // a model with lighting but no zones would pass. The order matters too, since the optional may
    // be read only once it is known to hold a value.
    return !s.lighting || (!s.lighting->zones.empty() &&
                           std::ranges::all_of(s.lighting->zones, zone_has_fixed_led_id));
  });
}

// Looks only at whether there is an effect at all; which effects a model has is not checked, so a
// wrong list in a row still builds.
constexpr bool effects_listed() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return !s.lighting || !s.lighting->effects.empty();
  });
}

// Each group is tested only if the model has it, so a row that leaves out all three passes. What
// it cannot tell is whether a maximum is right for the mouse: 16000 typed in place of 26000 is
// within the limits.
constexpr bool fixed_limits_everywhere() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    // Both ends are allowed: the DeathAdder V4 Pro rows sit exactly on the ceiling of 45000, and
    // 45001 would fail. The stage count is either 1 or 5, so a value such as 3 is refused even
    // though it lies between them.
    return (!s.dpi || (s.dpi->min == kDpiMin && s.dpi->max >= kDpiMin && s.dpi->max <= kDpiCeiling &&
                       (s.dpi->max_stages == 1 || s.dpi->max_stages == 5))) &&
           (!s.idle || (s.idle->min_secs == kIdleMinSecs && s.idle->max_secs == kIdleMaxSecs)) &&
           (!s.polling || std::ranges::equal(s.polling->rates, kRates));
  });
}

// A row that leaves out a transaction id would hold 0, which no model uses.
constexpr bool transaction_ids_everywhere() {
  // Only these two ids need the test. Those inside the capability groups are arguments without
  // defaults of dpi(), polling() and the other builders, so leaving one out does not compile.
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return s.firmware_txn != 0 && s.serial_txn != 0;
  });
}

// The number is written out so that the size of the catalogue cannot change unnoticed. Adding a
// model means raising kCatalogueSize and this number together with adding the row.
static_assert(catalogue.size() == 111);
// Catches the case where the size was raised but the row was forgotten, which the size check above
// cannot see, because an array has its declared size however few rows it is given.
static_assert(every_row_filled(), "a row is missing");
static_assert(transaction_ids_everywhere(), "every row names its firmware and serial transaction ids");
// The values in this message are plain text and do not follow kVendorId or kInterface, so a change
// to either constant needs the text changed too. The same goes for the limits named in the last
// assertion.
static_assert(vid_and_interface_everywhere(), "vid must be 0x1532 and interface 0 in every row");
static_assert(unique_pids(), "product ids must be unique");
static_assert(unique_names(), "names must be unique");
static_assert(zones_map_to_fixed_led_ids(), "every zone name has its fixed LED id");
static_assert(effects_listed(), "every model with lighting has an effect");
static_assert(fixed_limits_everywhere(),
              "DPI 100 to at most 45000, stages 1 or 5, idle 60 to 900 s, rates 125, 500, 1000");

}  // namespace

// Searches the table from the front and returns a pointer to the element itself. The catalogue has
// static storage, so the pointer stays valid for the whole run and the caller must not free it. At
// 111 entries a linear search is enough, and it leaves the rows free to stand in the order that
// picks the default mouse.
const DeviceSpec* find_spec(std::uint16_t vid, std::uint16_t pid) {
  // The reference matters: with a copy as the loop variable, the returned address would point to
  // an object that is gone once the function returns.
  for (const DeviceSpec& model : catalogue) {
    // Both ids must match, so a device of another vendor that happens to share a product id with a
    // listed mouse is not taken for it.
    if (model.vid == vid && model.pid == pid) return &model;
  }
  // An unknown device is an ordinary result and not an error here. The caller has to test for null
  // before it dereferences the pointer, for example to pass the model to find_zone.
  return nullptr;
}

// Looks only among the zones of the given model and returns a copy of the zone, with the spelling
// and LED id from the table rather than the caller's text. The two errors let the caller tell a
// mouse without lighting from a name that this mouse does not have.
Expected<Zone, ZoneLookupError> find_zone(const DeviceSpec& model, std::string_view name) {
  // Must come before the loop, which reads the optional without testing it again.
  if (!model.lighting) return ZoneLookupError::NoLighting;
  for (const Zone& zone : model.lighting->zones) {
    // Letter case is ignored but nothing else is: "SCROLL" finds the Scroll zone with id 0x01,
    // while "scroll " with a trailing space has another length and does not match. The first match
    // is the only one possible, as no list repeats a name.
    if (ascii_equal_ignoring_case(zone.name, name)) return zone;
  }
  // Also reached for a zone that exists on other mice but not on this one: "Left" on a model with
  // kLogoScroll ends here. An empty name does too, since every listed zone has a name of at least
  // four letters.
  return ZoneLookupError::UnknownZone;
}

}  // namespace mirel::hid
