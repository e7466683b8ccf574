#include "catalogue.h"

#include <algorithm>

#include "ascii.h"

namespace mirel::hid {
namespace {

constexpr std::int32_t kInterface = 0;
constexpr std::uint16_t kDpiMin = 100;
// The highest DPI the mice take; set_dpi sends a checked value as it is.
constexpr std::uint16_t kDpiCeiling = 45000;
constexpr std::uint16_t kIdleMinSecs = 60;
constexpr std::uint16_t kIdleMaxSecs = 900;

// Polling rates in hertz: the same list for every model that has the group.
constexpr std::array<std::uint16_t, 3> kRates{125, 500, 1000};

// The five zones; a zone name always goes with the same LED id.
constexpr Zone kLogoZone{"Logo", 0x04};
constexpr Zone kScrollZone{"Scroll", 0x01};
constexpr Zone kLeftZone{"Left", 0x10};
constexpr Zone kRightZone{"Right", 0x11};
constexpr Zone kMatrixZone{"Matrix", 0x00};

// Zone lists, in display order. (The element types are spelled out: GCC 12
// places a constexpr std::array declared with class template argument
// deduction in writable .data.)
constexpr std::array<Zone, 1> kLogo{kLogoZone};
constexpr std::array<Zone, 1> kScroll{kScrollZone};
constexpr std::array<Zone, 1> kMatrix{kMatrixZone};
constexpr std::array<Zone, 2> kLogoScroll{kLogoZone, kScrollZone};
constexpr std::array<Zone, 2> kScrollLeft{kScrollZone, kLeftZone};
constexpr std::array<Zone, 3> kLogoScrollRight{kLogoZone, kScrollZone, kRightZone};
constexpr std::array<Zone, 4> kLogoScrollLeftRight{kLogoZone, kScrollZone, kLeftZone, kRightZone};

// Effect lists. (Requests name an effect by a byte of the mouse's own, not
// by its kind: see lighting.cc.)
constexpr std::array<EffectKind, 7> kAllSeven{
    EffectKind::None,         EffectKind::Static,     EffectKind::Spectrum, EffectKind::BreathRandom,
    EffectKind::BreathSingle, EffectKind::BreathDual, EffectKind::Reactive};
constexpr std::array<EffectKind, 3> kNoneStaticSpectrum{EffectKind::None, EffectKind::Static,
                                                        EffectKind::Spectrum};
constexpr std::array<EffectKind, 2> kStaticSpectrum{EffectKind::Static, EffectKind::Spectrum};
constexpr std::array<EffectKind, 3> kNoneStaticBreathSingle{EffectKind::None, EffectKind::Static,
                                                            EffectKind::BreathSingle};
constexpr std::array<EffectKind, 1> kStaticOnly{EffectKind::Static};

// The capability groups, each with its transaction id.
constexpr DpiCaps dpi(std::uint16_t max, std::uint8_t max_stages, std::uint8_t txn) {
  return {kDpiMin, max, max_stages, txn};
}
constexpr PollingCaps polling(std::uint8_t txn) { return {kRates, txn}; }
constexpr IdleCaps idle(std::uint8_t txn) { return {kIdleMinSecs, kIdleMaxSecs, txn}; }
constexpr BatteryCaps battery(std::uint8_t txn) { return {txn}; }
template <std::size_t ZoneCount, std::size_t EffectCount>
constexpr LightingCaps lighting(const std::array<Zone, ZoneCount>& zones,
                                const std::array<EffectKind, EffectCount>& effects,
                                std::uint8_t txn) {
  return {zones, effects, txn};
}

// An absent capability group (a dash in the table).
constexpr std::nullopt_t no = std::nullopt;

// One row. The arguments follow the columns of the model table: pid,
// name, DPI, polling, idle, battery, lighting (zones and effects), then the
// transaction ids of the firmware and serial queries. vid and interface are
// the same in every row.
constexpr DeviceSpec model(std::uint16_t pid, const ModelName& name,
                           std::optional<DpiCaps> dpi_caps,
                           std::optional<PollingCaps> polling_caps,
                           std::optional<IdleCaps> idle_caps,
                           std::optional<BatteryCaps> battery_caps,
                           std::optional<LightingCaps> lighting_caps,
                           std::uint8_t firmware_txn, std::uint8_t serial_txn) {
  return {.name = name,
          .vid = kVendorId,
          .pid = pid,
          .interface = kInterface,
          .dpi = dpi_caps,
          .idle = idle_caps,
          .polling = polling_caps,
          .lighting = lighting_caps,
          .battery = battery_caps,
          .firmware_txn = firmware_txn,
          .serial_txn = serial_txn};
}

}  // namespace

// Every supported model. The order matters: with no device named, the tool
// opens the first connected model in this order. Each row is
//   model(pid, name, dpi(max, max_stages, txn), polling(txn),
//         idle(txn), battery(txn), lighting(zones, effects, txn), firmware_txn, serial_txn)
// with `no` for an absent group.
// clang-format off
constexpr std::array<DeviceSpec, kCatalogueSize> catalogue{
  model(0x0020, "Razer Abyssus 1800", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x005e, "Razer Abyssus 2000", dpi(2000, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0042, "Razer Abyssus 2014", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x006a, "Razer Abyssus Elite (D.Va Edition)", dpi(7200, 1, 0xff), polling(0xff),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x006b, "Razer Abyssus Essential", dpi(7200, 1, 0xff), polling(0xff),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x005b, "Razer Abyssus V2", dpi(5000, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0062, "Razer Atheris (Receiver)", dpi(7200, 5, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0064, "Razer Basilisk", dpi(16000, 1, 0x3f), polling(0x3f),
        no, no, lighting(kLogoScroll, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0065, "Razer Basilisk Essential", dpi(6400, 5, 0x3f), polling(0x3f),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x00d4, "Razer Basilisk Mobile (Receiver)", dpi(18000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00d3, "Razer Basilisk Mobile (Wired)", dpi(18000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0088, "Razer Basilisk Ultimate (Receiver)", dpi(26000, 1, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0086, "Razer Basilisk Ultimate (Wired)", dpi(26000, 1, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0085, "Razer Basilisk V2", dpi(26000, 1, 0x1f), polling(0x1f),
        no, no, lighting(kLogoScroll, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0099, "Razer Basilisk V3", dpi(26000, 5, 0x1f), polling(0x1f),
        no, no, lighting(kLogoScroll, kStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00cb, "Razer Basilisk V3 35K", dpi(35000, 5, 0x1f), polling(0x1f),
        no, no, lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00d6, "Razer Basilisk V3 Pro 35K Phantom Green (Wired)", dpi(35000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00d7, "Razer Basilisk V3 Pro 35K Phantom Green (Wireless)", dpi(35000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00cc, "Razer Basilisk V3 Pro 35K (Wired)", dpi(35000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00cd, "Razer Basilisk V3 Pro 35K (Wireless)", dpi(35000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00aa, "Razer Basilisk V3 Pro (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00ab, "Razer Basilisk V3 Pro (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00b9, "Razer Basilisk V3 X HyperSpeed", dpi(18000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kScroll, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0083, "Razer Basilisk X HyperSpeed", dpi(16000, 5, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x00a3, "Razer Cobra", dpi(8500, 5, 0xff), polling(0xff),
        no, no, lighting(kLogo, kAllSeven, 0x1f), 0xff, 0xff),
  model(0x00af, "Razer Cobra Pro (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00b0, "Razer Cobra Pro (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x0038, "Razer DeathAdder 1800", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x004f, "Razer DeathAdder 2000", dpi(2000, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0037, "Razer DeathAdder 2013", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0054, "Razer DeathAdder 3500", dpi(3500, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0043, "Razer DeathAdder Chroma", dpi(10000, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x005c, "Razer DeathAdder Elite", dpi(16000, 5, 0x3f), polling(0x3f),
        no, no, lighting(kLogoScroll, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x006e, "Razer DeathAdder Essential", dpi(6400, 5, 0xff), polling(0xff),
        no, no, lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), 0xff, 0xff),
  model(0x0098, "Razer DeathAdder Essential (2021)", dpi(6400, 5, 0xff), polling(0xff),
        no, no, lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), 0xff, 0xff),
  model(0x0071, "Razer DeathAdder Essential (White Edition)", dpi(6400, 5, 0xff), polling(0xff),
        no, no, lighting(kLogoScroll, kNoneStaticBreathSingle, 0x3f), 0xff, 0xff),
  model(0x0084, "Razer DeathAdder V2", dpi(20000, 5, 0x3f), polling(0x3f),
        no, no, lighting(kLogoScroll, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x00a1, "Razer DeathAdder V2 Lite", dpi(8500, 5, 0x1f), polling(0x1f),
        no, no, lighting(kLogo, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x008c, "Razer DeathAdder V2 Mini", dpi(8500, 5, 0x3f), polling(0x3f),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x007c, "Razer DeathAdder V2 Pro (Wired)", dpi(20000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogo, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x007d, "Razer DeathAdder V2 Pro (Wireless)", dpi(20000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogo, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x009c, "Razer DeathAdder V2 X HyperSpeed", dpi(14000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00b2, "Razer DeathAdder V3", dpi(30000, 5, 0x1f), no,
        no, no, no, 0x1f, 0x1f),
  model(0x00c4, "Razer DeathAdder V3 HyperSpeed (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c5, "Razer DeathAdder V3 HyperSpeed (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00b6, "Razer DeathAdder V3 Pro (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c2, "Razer DeathAdder V3 Pro (Wired, alt PID)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00b7, "Razer DeathAdder V3 Pro (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c3, "Razer DeathAdder V3 Pro (Wireless, alt PID)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00be, "Razer DeathAdder V4 Pro (Wired)", dpi(45000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00bf, "Razer DeathAdder V4 Pro (Wireless)", dpi(45000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x004c, "Razer Diamondback Chroma", dpi(16000, 1, 0xff), no,
        no, no, no, 0xff, 0xff),
  model(0x00b3, "Razer HyperPolling Wireless Dongle", dpi(30000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x002f, "Razer Imperator 2012", dpi(6400, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0060, "Razer Lancehead Tournament Edition", dpi(16000, 5, 0x3f), polling(0x3f),
        no, no, lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0059, "Razer Lancehead (Wired)", dpi(16000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x005a, "Razer Lancehead (Wireless)", dpi(16000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x006f, "Razer Lancehead Wireless 2018 (Receiver)", dpi(16000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x1f), lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0070, "Razer Lancehead Wireless 2018 (Wired)", dpi(16000, 5, 0x3f), polling(0x3f),
        idle(0xff), battery(0x1f), lighting(kLogoScrollLeftRight, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0024, "Razer Mamba 2012 (Wired)", dpi(6400, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x0025, "Razer Mamba 2012 (Wireless)", dpi(6400, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x0044, "Razer Mamba 2015 (Wired)", dpi(16000, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x0045, "Razer Mamba 2015 (Wireless)", dpi(16000, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x006c, "Razer Mamba Elite", dpi(16000, 5, 0x1f), polling(0xff),
        no, no, lighting(kLogoScrollLeftRight, kAllSeven, 0x1f), 0x1f, 0xff),
  model(0x0046, "Razer Mamba Tournament Edition", dpi(16000, 1, 0xff), no,
        no, no, no, 0xff, 0xff),
  model(0x0072, "Razer Mamba Wireless 2018 (Receiver)", dpi(16000, 1, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogoScroll, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0073, "Razer Mamba Wireless 2018 (Wired)", dpi(16000, 1, 0x3f), polling(0x3f),
        idle(0xff), battery(0x3f), lighting(kLogoScroll, kAllSeven, 0x3f), 0x3f, 0x3f),
  model(0x0015, "Razer Naga", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x002e, "Razer Naga 2012", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0040, "Razer Naga 2014", dpi(8200, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0053, "Razer Naga Chroma", dpi(16000, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x001f, "Razer Naga Epic", no, polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x003e, "Razer Naga Epic Chroma", dpi(8200, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x003f, "Razer Naga Epic Chroma Dock", dpi(8200, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x0041, "Razer Naga Hex", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0036, "Razer Naga Hex (Red)", no, polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0050, "Razer Naga Hex V2", dpi(16000, 1, 0x3f), polling(0x3f),
        no, no, no, 0x3f, 0x3f),
  model(0x008d, "Razer Naga Left-Handed Edition 2020", dpi(16000, 1, 0x1f), polling(0x1f),
        no, no, lighting(kLogoScrollRight, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x008f, "Razer Naga Pro (Wired)", dpi(20000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0090, "Razer Naga Pro (Wireless)", dpi(20000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogoScroll, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0067, "Razer Naga Trinity", dpi(16000, 1, 0xff), polling(0xff),
        no, no, lighting(kMatrix, kStaticOnly, 0x1f), 0xff, 0xff),
  model(0x00b4, "Razer Naga V2 HyperSpeed (Receiver)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00a7, "Razer Naga V2 Pro (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogo, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x00a8, "Razer Naga V2 Pro (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kLogo, kAllSeven, 0x1f), 0x1f, 0x1f),
  model(0x0096, "Razer Naga X", dpi(18000, 5, 0x1f), polling(0x1f),
        no, no, lighting(kScrollLeft, kAllSeven, 0x1f), 0x1f, 0x08),
  model(0x0013, "Razer Orochi 2011", no, no,
        no, no, no, 0xff, 0xff),
  model(0x0039, "Razer Orochi 2013", dpi(6400, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0048, "Razer Orochi Chroma", dpi(8200, 1, 0xff), polling(0xff),
        idle(0xff), no, no, 0xff, 0xff),
  model(0x0095, "Razer Orochi V2 (Bluetooth)", dpi(18000, 5, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0094, "Razer Orochi V2 (Receiver)", dpi(18000, 5, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0032, "Razer Ouroboros 2012", dpi(8200, 1, 0xff), polling(0xff),
        idle(0xff), battery(0xff), no, 0xff, 0xff),
  model(0x009a, "Razer Pro Click Mini (Receiver)", dpi(12000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0077, "Razer Pro Click (Receiver)", dpi(16000, 5, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c7, "Razer Pro Click V2 Vertical Edition (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kMatrix, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00c8, "Razer Pro Click V2 Vertical Edition (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kMatrix, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00d0, "Razer Pro Click V2 (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kMatrix, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x00d1, "Razer Pro Click V2 (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), lighting(kMatrix, kNoneStaticSpectrum, 0x1f), 0x1f, 0x1f),
  model(0x0080, "Razer Pro Click (Wired)", dpi(16000, 5, 0x1f), polling(0x1f),
        idle(0xff), battery(0x1f), no, 0x1f, 0x1f),
  model(0x0034, "Razer Taipan", dpi(8200, 1, 0xff), polling(0xff),
        no, no, no, 0xff, 0xff),
  model(0x0078, "Razer Viper", dpi(20000, 5, 0xff), polling(0xff),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x0091, "Razer Viper 8KHz", dpi(20000, 5, 0xff), no,
        no, no, lighting(kLogo, kAllSeven, 0x1f), 0xff, 0xff),
  model(0x008a, "Razer Viper Mini", dpi(8500, 5, 0xff), polling(0xff),
        no, no, lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x009e, "Razer Viper Mini SE (Wired)", dpi(30000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x009f, "Razer Viper Mini SE (Wireless)", dpi(30000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x007a, "Razer Viper Ultimate (Wired)", dpi(20000, 5, 0xff), polling(0xff),
        idle(0xff), battery(0xff), lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x007b, "Razer Viper Ultimate (Wireless)", dpi(20000, 5, 0xff), polling(0xff),
        idle(0xff), battery(0xff), lighting(kLogo, kAllSeven, 0x3f), 0xff, 0xff),
  model(0x00a5, "Razer Viper V2 Pro (Wired)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00a6, "Razer Viper V2 Pro (Wireless)", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00b8, "Razer Viper V3 HyperSpeed", dpi(30000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c0, "Razer Viper V3 Pro (Wired)", dpi(35000, 5, 0x1f), polling(0x1f),
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
  model(0x00c1, "Razer Viper V3 Pro (Wireless)", dpi(35000, 5, 0x1f), no,
        idle(0x1f), battery(0x1f), no, 0x1f, 0x1f),
};
// clang-format on

// Build-time checks of the invariants of the table that the rest
// of the library relies on.
namespace {

// A row missing from the initializer would be value-initialized: empty name,
// vid 0. Too many rows do not compile.
constexpr bool every_row_filled() {
  return std::ranges::none_of(catalogue, [](const DeviceSpec& s) { return s.name.empty(); });
}

constexpr bool vid_and_interface_everywhere() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return s.vid == kVendorId && s.interface == kInterface;
  });
}

constexpr bool unique_pids() {
  for (std::size_t i = 0; i < catalogue.size(); ++i) {
    for (std::size_t j = i + 1; j < catalogue.size(); ++j) {
      if (catalogue[i].pid == catalogue[j].pid) return false;
    }
  }
  return true;
}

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
  constexpr std::array<Zone, 5> fixed{
      {{"Logo", 0x04}, {"Scroll", 0x01}, {"Left", 0x10}, {"Right", 0x11}, {"Matrix", 0x00}}};
  for (const Zone& known : fixed) {
    if (zone.name.view() == known.name.view()) return zone.led_id == known.led_id;
  }
  return false;
}

constexpr bool zones_map_to_fixed_led_ids() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return !s.lighting || (!s.lighting->zones.empty() &&
                           std::ranges::all_of(s.lighting->zones, zone_has_fixed_led_id));
  });
}

constexpr bool effects_listed() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return !s.lighting || !s.lighting->effects.empty();
  });
}

constexpr bool fixed_limits_everywhere() {
  return std::ranges::all_of(catalogue, [](const DeviceSpec& s) {
    return (!s.dpi || (s.dpi->min == kDpiMin && s.dpi->max >= kDpiMin && s.dpi->max <= kDpiCeiling &&
                       (s.dpi->max_stages == 1 || s.dpi->max_stages == 5))) &&
           (!s.idle || (s.idle->min_secs == kIdleMinSecs && s.idle->max_secs == kIdleMaxSecs)) &&
           (!s.polling || std::ranges::equal(s.polling->rates, kRates));
  });
}

static_assert(catalogue.size() == 111);
static_assert(every_row_filled(), "a row is missing");
static_assert(vid_and_interface_everywhere(), "vid must be 0x1532 and interface 0 in every row");
static_assert(unique_pids(), "product ids must be unique");
static_assert(unique_names(), "names must be unique");
static_assert(zones_map_to_fixed_led_ids(), "every zone name has its fixed LED id");
static_assert(effects_listed(), "every model with lighting has an effect");
static_assert(fixed_limits_everywhere(),
              "DPI 100 to at most 45000, stages 1 or 5, idle 60 to 900 s, rates 125, 500, 1000");

}  // namespace

const DeviceSpec* find_spec(std::uint16_t vid, std::uint16_t pid) {
  for (const DeviceSpec& model : catalogue) {
    if (model.vid == vid && model.pid == pid) return &model;
  }
  return nullptr;
}

Expected<Zone, ZoneLookupError> find_zone(const DeviceSpec& model, std::string_view name) {
  if (!model.lighting) return ZoneLookupError::NoLighting;
  for (const Zone& zone : model.lighting->zones) {
    if (ascii_equal_ignoring_case(zone.name, name)) return zone;
  }
  return ZoneLookupError::UnknownZone;
}

}  // namespace mirel::hid
