// Tests of the device catalogue: the lookups, and the transcription
// of the rows that are easiest to get wrong.

#include "catalogue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mirel::hid {
namespace {

// The vendor id that expect_row demands of the rows it checks. FindSpecMisses also tries its
// direct neighbours, 0x1531 and 0x1533.
constexpr std::uint16_t kRazer = 0x1532;

// Finds a row by its exact name, letter case included. The result refers into the table. On a miss
// the test is marked as failed and the first row is returned, since an ASSERT macro cannot be used
// in a function that returns a value; the caller goes on with a valid reference.
const DeviceSpec& named(std::string_view name) {
  const auto it = std::ranges::find(catalogue, name,
                                    [](const DeviceSpec& model) { return model.name.view(); });
  if (it == catalogue.end()) {
    ADD_FAILURE() << "no row named " << name;
    return catalogue.front();
  }
  return *it;
}

// Works by pointer distance, so `model` must be an element of the catalogue and not a copy of one.
// The result counts from 1 like Row::number: catalogue[101] gives 102.
std::size_t row_number(const DeviceSpec& model) {
  return static_cast<std::size_t>(&model - catalogue.data()) + 1;
}

// --- find_spec -------------------------------------------------------------

TEST(Catalogue, FindSpecFindsViperMini) {
  const DeviceSpec* model = find_spec(kRazer, 0x008a);
  // ASSERT ends the test here on a miss, before the pointer is dereferenced.
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->name, "Razer Viper Mini");
  EXPECT_EQ(model->pid, 0x008a);
  // A reference into the table, not a copy.
  EXPECT_EQ(model, &catalogue[101]);
}

TEST(Catalogue, FindSpecMisses) {
  // Both ends of the product id range and an unused low value: the lookup needs an exact match and
  // does not fall back to a nearby row.
  EXPECT_EQ(find_spec(kRazer, 0x0000), nullptr);
  EXPECT_EQ(find_spec(kRazer, 0xffff), nullptr);
  EXPECT_EQ(find_spec(kRazer, 0x0001), nullptr);
  // Known product ids under any other vendor id.
  EXPECT_EQ(find_spec(0x0000, 0x008a), nullptr);
  // One above and one below the right vendor id, with a product id that exists under the right
  // one.
  EXPECT_EQ(find_spec(0x1533, 0x008a), nullptr);
  EXPECT_EQ(find_spec(0x1531, 0x008a), nullptr);
  EXPECT_EQ(find_spec(0x046d, 0x0020), nullptr);
  EXPECT_EQ(find_spec(0xffff, 0x00c1), nullptr);
  // Vendor and product swapped.
  EXPECT_EQ(find_spec(0x008a, kRazer), nullptr);
}

TEST(Catalogue, FindSpecFindsEveryRowItself) {
  for (const DeviceSpec& model : catalogue) {
    SCOPED_TRACE(std::string(model.name));
    // Comparing addresses also proves that no two rows share a vendor and product id: both would
    // get the same pointer, and one of them would fail.
    EXPECT_EQ(find_spec(model.vid, model.pid), &model);
  }
}

// --- find_zone -------------------------------------------------------------

TEST(Catalogue, ZoneLookupWithoutLightingIsNoLighting) {
  const DeviceSpec* model = find_spec(kRazer, 0x00b2);
  ASSERT_NE(model, nullptr);
  ASSERT_EQ(model->name, "Razer DeathAdder V3");
  // Without lighting the name does not matter: the empty one and an unknown one give NoLighting
  // too, not UnknownZone.
  for (std::string_view name : {"logo", "Logo", "matrix", "", "no such zone"}) {
    SCOPED_TRACE(std::string(name));
    const auto zone = find_zone(*model, name);
    ASSERT_FALSE(zone.has_value());
    EXPECT_EQ(zone.error(), ZoneLookupError::NoLighting);
  }
}

TEST(Catalogue, ZoneLookupIgnoresLetterCase) {
  const DeviceSpec& viper_mini = *find_spec(kRazer, 0x008a);
  for (std::string_view name : {"logo", "LOGO", "Logo", "lOgO", "loGo"}) {
    SCOPED_TRACE(std::string(name));
    const auto zone = find_zone(viper_mini, name);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->name, "Logo");  // the stored name, not the one asked for
    EXPECT_EQ(zone->led_id, 0x04);
  }
}

TEST(Catalogue, ZoneLookupUnknownZone) {
  const DeviceSpec& viper_mini = *find_spec(kRazer, 0x008a);
  // The whole name must match: nothing is trimmed, and neither a prefix nor a longer word is
  // accepted. The byte 0xc7 is 'G' with the top bit set, so a comparison that ignored that bit
  // would wrongly match. The name with a NUL needs its length given, because a string_view built
  // from the literal alone would stop at the NUL and equal "logo".
  for (std::string_view name :
       {std::string_view("logo "), std::string_view(" logo"), std::string_view("scroll"),
        std::string_view(""), std::string_view("log"), std::string_view("logos"),
        std::string_view("l0go"), std::string_view("lo\xc7o"), std::string_view("logo\0", 5),
        std::string_view("matrix")}) {
    // PrintToString escapes the NUL and the non-ASCII byte, so the trace stays readable.
    SCOPED_TRACE(::testing::PrintToString(std::string(name)));
    const auto zone = find_zone(viper_mini, name);
    ASSERT_FALSE(zone.has_value());
    EXPECT_EQ(zone.error(), ZoneLookupError::UnknownZone);
  }
}

TEST(Catalogue, ZoneLookupMatrixZone) {
  const DeviceSpec* model = find_spec(kRazer, 0x00d0);
  ASSERT_NE(model, nullptr);
  // Confirms which model the id belongs to, so that a changed row is reported here and not as a
  // puzzling zone error further down.
  ASSERT_EQ(model->name, "Razer Pro Click V2 (Wired)");
  for (std::string_view name : {"matrix", "MATRIX", "Matrix", "mAtRiX"}) {
    SCOPED_TRACE(std::string(name));
    const auto zone = find_zone(*model, name);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->name, "Matrix");
    // Zero is a real id here, so a zero led_id must not be read as "no zone".
    EXPECT_EQ(zone->led_id, 0x00);
  }
  // This model has lighting but no such zone, so the error is UnknownZone; NoLighting is kept for
  // models without the group.
  const auto logo = find_zone(*model, "logo");
  ASSERT_FALSE(logo.has_value());
  EXPECT_EQ(logo.error(), ZoneLookupError::UnknownZone);
}

TEST(Catalogue, ZoneLookupFindsEachZoneOfAFourZoneModel) {
  const DeviceSpec& lancehead = named("Razer Lancehead Tournament Edition");
  // Mixed letter case on purpose: the search must go past the first zone and still ignore case for
  // the later ones.
  const std::pair<std::string_view, std::uint8_t> cases[] = {
      {"logo", 0x04}, {"SCROLL", 0x01}, {"left", 0x10}, {"Right", 0x11}};
  for (const auto& [name, led_id] : cases) {
    SCOPED_TRACE(std::string(name));
    const auto zone = find_zone(lancehead, name);
    ASSERT_TRUE(zone.has_value());
    EXPECT_EQ(zone->led_id, led_id);
  }
}

// --- the table -------------------------------------------------------------

TEST(Catalogue, RowOrder) {
  // Pins three positions. A row inserted or removed before one of them shifts it and fails here; a
  // deliberate change also has to adjust the numbers in SelectedRows, which are one higher than
  // these indexes.
  EXPECT_EQ(catalogue[0].name, "Razer Abyssus 1800");
  EXPECT_EQ(catalogue[0].pid, 0x0020);
  EXPECT_EQ(catalogue[101].name, "Razer Viper Mini");
  EXPECT_EQ(catalogue[101].pid, 0x008a);
  EXPECT_EQ(catalogue[110].name, "Razer Viper V3 Pro (Wireless)");
  EXPECT_EQ(catalogue[110].pid, 0x00c1);
  // The first connected model is chosen in this order.
  EXPECT_LT(row_number(*find_spec(kRazer, 0x0020)), row_number(*find_spec(kRazer, 0x008a)));
}

TEST(Catalogue, CountsOfModelsWithoutAGroup) {
  // Takes a pointer to a member. It is generic because the groups are optionals of different
  // types, and an empty optional counts as a missing group.
  const auto without = [](auto member) {
    return std::ranges::count_if(catalogue,
                                 [&](const DeviceSpec& model) { return !(model.*member); });
  };
  // These totals run over the whole table, so they notice a group lost or added in a row that
  // SelectedRows does not list.
  EXPECT_EQ(without(&DeviceSpec::dpi), 10);
  EXPECT_EQ(without(&DeviceSpec::polling), 11);
  // 0x08 occurs once in the table: the serial query of the Naga X.
  EXPECT_EQ(std::ranges::count(catalogue, 0x08, &DeviceSpec::serial_txn), 1);
  EXPECT_EQ(std::ranges::count(catalogue, 0x08, &DeviceSpec::firmware_txn), 0);
}

// One row as the model table gives it.
struct Dpi {
  // There is no minimum here because expect_row requires 100 for each row that has this group.
  std::uint16_t max;
  std::uint8_t max_stages;
  std::uint8_t txn;
};
struct Lighting {
  // Name and LED id of each zone. Zones and effects are compared as sequences, so their order here
  // must be that of the catalogue.
  std::vector<std::pair<std::string, std::uint8_t>> zones;
  std::vector<std::uint8_t> effects;
  std::uint8_t txn;
};
// The rows in SelectedRows are initialised by position. Several neighbouring fields have the same
// type, so reordering them here would still compile and silently check values against the wrong
// group.
struct Row {
  std::size_t number;  // position in the table, from 1
  std::uint16_t pid;
  std::string name;
  std::optional<Dpi> dpi;
  // For polling, idle and battery, a value says both that the group exists and what its txn must
  // be; an empty optional says that the model must not have the group.
  std::optional<std::uint8_t> polling_txn;
  std::optional<std::uint8_t> idle_txn;
  std::optional<std::uint8_t> battery_txn;
  std::optional<Lighting> lighting;
  // Not optional, unlike the fields above: even a row without a single group gives both of these
  // values.
  std::uint8_t firmware_txn;
  std::uint8_t serial_txn;
};

// The numeric values of EffectKind, in table order. The remarks in SelectedRows show some of them:
// {0, 1, 2} is none, static, spectrum, and {0, 1, 4} is none, static, breath-single.
const std::vector<std::uint8_t> kAllSeven{0, 1, 2, 3, 4, 5, 6};
const std::pair<std::string, std::uint8_t> kLogo{"Logo", 0x04};
const std::pair<std::string, std::uint8_t> kScroll{"Scroll", 0x01};
const std::pair<std::string, std::uint8_t> kLeft{"Left", 0x10};
const std::pair<std::string, std::uint8_t> kRight{"Right", 0x11};
const std::pair<std::string, std::uint8_t> kMatrix{"Matrix", 0x00};
// A short name that keeps the columns of the rows below narrow. It differs from 0xff, which is a
// value that must be matched.
constexpr std::nullopt_t no = std::nullopt;

// Compares one catalogue row with its expected values. A failing ASSERT leaves this function but
// not the test, so the caller's loop still checks the remaining rows.
void expect_row(const Row& want) {
  SCOPED_TRACE("row " + std::to_string(want.number) + " " + want.name);
  // Guards the index below against a number past the end. Numbers start at 1; a 0 would pass this
  // check and then wrap around in the subtraction.
  ASSERT_LE(want.number, catalogue.size());
  const DeviceSpec& got = catalogue[want.number - 1];
  EXPECT_EQ(got.name, want.name);
  EXPECT_EQ(got.vid, kRazer);
  EXPECT_EQ(got.pid, want.pid);
  EXPECT_EQ(got.interface, 0);

  // Presence is compared first, because once both sides agree, testing `want.dpi` is enough to
  // know that `got.dpi` can be dereferenced. The groups below follow the same pattern.
  ASSERT_EQ(got.dpi.has_value(), want.dpi.has_value()) << "dpi";
  if (want.dpi) {
    EXPECT_EQ(got.dpi->min, 100);
    EXPECT_EQ(got.dpi->max, want.dpi->max);
    EXPECT_EQ(got.dpi->max_stages, want.dpi->max_stages);
    EXPECT_EQ(got.dpi->txn, want.dpi->txn) << "dpi txn";
  }
  ASSERT_EQ(got.polling.has_value(), want.polling_txn.has_value()) << "polling";
  if (want.polling_txn) {
    EXPECT_EQ(got.polling->txn, *want.polling_txn) << "polling txn";
  }
  ASSERT_EQ(got.idle.has_value(), want.idle_txn.has_value()) << "idle";
  if (want.idle_txn) {
    EXPECT_EQ(got.idle->txn, *want.idle_txn) << "idle txn";
  }
  ASSERT_EQ(got.battery.has_value(), want.battery_txn.has_value()) << "battery";
  if (want.battery_txn) {
    EXPECT_EQ(got.battery->txn, *want.battery_txn) << "battery txn";
  }

  ASSERT_EQ(got.lighting.has_value(), want.lighting.has_value()) << "lighting";
  if (want.lighting) {
    // Copied into the same vector type as the expected zones, so one comparison covers the count,
    // the order, the names and the ids, and a failure prints both lists.
    std::vector<std::pair<std::string, std::uint8_t>> zones;
    for (const Zone& zone : got.lighting->zones) zones.emplace_back(zone.name, zone.led_id);
    EXPECT_EQ(zones, want.lighting->zones);
    std::vector<std::uint8_t> effects;
    for (EffectKind effect : got.lighting->effects) {
      // The expected effects are plain numbers, so the enum values are converted before comparing.
      effects.push_back(static_cast<std::uint8_t>(effect));
    }
    EXPECT_EQ(effects, want.lighting->effects);
    EXPECT_EQ(got.lighting->txn, want.lighting->txn) << "lighting txn";
  }
  EXPECT_EQ(got.firmware_txn, want.firmware_txn) << "firmware txn";
  EXPECT_EQ(got.serial_txn, want.serial_txn) << "serial txn";
}

TEST(Catalogue, SelectedRows) {
  // Columns follow Row: number, product id, name, DPI, polling, idle, battery, lighting, firmware,
  // serial. Quoted remarks give the usual txn with its exceptions in brackets. For row 64, "0x1f
  // (polling 0xff, serial 0xff)" means 0x1f for DPI, lighting and firmware, and 0xff in the
  // polling and serial columns.
  const Row rows[] = {
      // No DPI, polling only.
      {1, 0x0020, "Razer Abyssus 1800", no, 0xff, no, no, no, 0xff, 0xff},
      // "0xff (lighting 0x3f)".
      {4, 0x006a, "Razer Abyssus Elite (D.Va Edition)", Dpi{7200, 1, 0xff}, 0xff, no, no,
       Lighting{{kLogo}, kAllSeven, 0x3f}, 0xff, 0xff},
      // "0x1f (idle 0xff)" without lighting.
      {7, 0x0062, "Razer Atheris (Receiver)", Dpi{7200, 5, 0x1f}, 0x1f, 0xff, 0x1f, no, 0x1f,
       0x1f},
      // "0x1f (idle 0xff)" with four zones.
      {12, 0x0088, "Razer Basilisk Ultimate (Receiver)", Dpi{26000, 1, 0x1f}, 0x1f, 0xff, 0x1f,
       Lighting{{kLogo, kScroll, kLeft, kRight}, kAllSeven, 0x1f}, 0x1f, 0x1f},
      // static, spectrum.
      {15, 0x0099, "Razer Basilisk V3", Dpi{26000, 5, 0x1f}, 0x1f, no, no,
       Lighting{{kLogo, kScroll}, {1, 2}, 0x1f}, 0x1f, 0x1f},
      // Scroll only; none, static, spectrum.
      {18, 0x00d7, "Razer Basilisk V3 Pro 35K Phantom Green (Wireless)", Dpi{35000, 5, 0x1f},
       0x1f, 0x1f, 0x1f, Lighting{{kScroll}, {0, 1, 2}, 0x1f}, 0x1f, 0x1f},
      // "0xff (lighting 0x1f)".
      {25, 0x00a3, "Razer Cobra", Dpi{8500, 5, 0xff}, 0xff, no, no,
       Lighting{{kLogo}, kAllSeven, 0x1f}, 0xff, 0xff},
      // none, static, breath-single.
      {35, 0x0098, "Razer DeathAdder Essential (2021)", Dpi{6400, 5, 0xff}, 0xff, no, no,
       Lighting{{kLogo, kScroll}, {0, 1, 4}, 0x3f}, 0xff, 0xff},
      // "0x3f (idle 0xff)".
      {41, 0x007d, "Razer DeathAdder V2 Pro (Wireless)", Dpi{20000, 5, 0x3f}, 0x3f, 0xff, 0x3f,
       Lighting{{kLogo}, kAllSeven, 0x3f}, 0x3f, 0x3f},
      // DPI without polling.
      {43, 0x00b2, "Razer DeathAdder V3", Dpi{30000, 5, 0x1f}, no, no, no, no, 0x1f, 0x1f},
      {50, 0x00be, "Razer DeathAdder V4 Pro (Wired)", Dpi{45000, 5, 0x1f}, no, 0x1f, 0x1f, no,
       0x1f, 0x1f},
      {52, 0x004c, "Razer Diamondback Chroma", Dpi{16000, 1, 0xff}, no, no, no, no, 0xff, 0xff},
      // "0x3f (idle 0xff, battery 0x1f)".
      {58, 0x006f, "Razer Lancehead Wireless 2018 (Receiver)", Dpi{16000, 5, 0x3f}, 0x3f, 0xff,
       0x1f, Lighting{{kLogo, kScroll, kLeft, kRight}, kAllSeven, 0x3f}, 0x3f, 0x3f},
      {59, 0x0070, "Razer Lancehead Wireless 2018 (Wired)", Dpi{16000, 5, 0x3f}, 0x3f, 0xff,
       0x1f, Lighting{{kLogo, kScroll, kLeft, kRight}, kAllSeven, 0x3f}, 0x3f, 0x3f},
      // "0x1f (polling 0xff, serial 0xff)".
      {64, 0x006c, "Razer Mamba Elite", Dpi{16000, 5, 0x1f}, 0xff, no, no,
       Lighting{{kLogo, kScroll, kLeft, kRight}, kAllSeven, 0x1f}, 0x1f, 0xff},
      // DPI only.
      {65, 0x0046, "Razer Mamba Tournament Edition", Dpi{16000, 1, 0xff}, no, no, no, no, 0xff,
       0xff},
      // No DPI but polling, idle and battery.
      {72, 0x001f, "Razer Naga Epic", no, 0xff, 0xff, 0xff, no, 0xff, 0xff},
      // Logo, Scroll, Right.
      {78, 0x008d, "Razer Naga Left-Handed Edition 2020", Dpi{16000, 1, 0x1f}, 0x1f, no, no,
       Lighting{{kLogo, kScroll, kRight}, kAllSeven, 0x1f}, 0x1f, 0x1f},
      // Static only, Matrix, "0xff (lighting 0x1f)".
      {81, 0x0067, "Razer Naga Trinity", Dpi{16000, 1, 0xff}, 0xff, no, no,
       Lighting{{kMatrix}, {1}, 0x1f}, 0xff, 0xff},
      // Scroll, Left; "0x1f (serial 0x08)".
      {85, 0x0096, "Razer Naga X", Dpi{18000, 5, 0x1f}, 0x1f, no, no,
       Lighting{{kScroll, kLeft}, kAllSeven, 0x1f}, 0x1f, 0x08},
      // No group at all.
      {86, 0x0013, "Razer Orochi 2011", no, no, no, no, no, 0xff, 0xff},
      // Idle without battery.
      {88, 0x0048, "Razer Orochi Chroma", Dpi{8200, 1, 0xff}, 0xff, 0xff, no, no, 0xff, 0xff},
      {89, 0x0095, "Razer Orochi V2 (Bluetooth)", Dpi{18000, 5, 0x1f}, 0x1f, 0xff, 0x1f, no,
       0x1f, 0x1f},
      {96, 0x00d0, "Razer Pro Click V2 (Wired)", Dpi{30000, 5, 0x1f}, 0x1f, 0x1f, 0x1f,
       Lighting{{kMatrix}, {0, 1, 2}, 0x1f}, 0x1f, 0x1f},
      // No polling, "0xff (lighting 0x1f)".
      {101, 0x0091, "Razer Viper 8KHz", Dpi{20000, 5, 0xff}, no, no, no,
       Lighting{{kLogo}, kAllSeven, 0x1f}, 0xff, 0xff},
      {102, 0x008a, "Razer Viper Mini", Dpi{8500, 5, 0xff}, 0xff, no, no,
       Lighting{{kLogo}, kAllSeven, 0x3f}, 0xff, 0xff},
      {110, 0x00c0, "Razer Viper V3 Pro (Wired)", Dpi{35000, 5, 0x1f}, 0x1f, 0x1f, 0x1f, no, 0x1f,
       0x1f},
      {111, 0x00c1, "Razer Viper V3 Pro (Wireless)", Dpi{35000, 5, 0x1f}, no, 0x1f, 0x1f, no,
       0x1f, 0x1f},
  };
  for (const Row& row : rows) expect_row(row);
}

TEST(Catalogue, OrochiChromaHasIdleButNoBattery) {
  const DeviceSpec* model = find_spec(kRazer, 0x0048);
  ASSERT_NE(model, nullptr);
  // The two groups are independent: code that finds an idle group must not assume that there is a
  // battery group as well.
  EXPECT_TRUE(model->idle.has_value());
  EXPECT_FALSE(model->battery.has_value());
}

TEST(Catalogue, Orochi2011HasNoGroups) {
  const DeviceSpec* model = find_spec(kRazer, 0x0013);
  ASSERT_NE(model, nullptr);
  // Each optional converts to whether it holds a value, so the expression is false only when all
  // five groups are missing.
  EXPECT_FALSE(model->dpi || model->idle || model->polling || model->lighting || model->battery);
  // A model without groups can still be passed to the zone lookup and gets the ordinary NoLighting
  // answer.
  const auto zone = find_zone(*model, "logo");
  ASSERT_FALSE(zone.has_value());
  EXPECT_EQ(zone.error(), ZoneLookupError::NoLighting);
}

}  // namespace
}  // namespace mirel::hid
