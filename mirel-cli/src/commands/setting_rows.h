#pragma once

// One row per setting that a mouse keeps or reports: how it is read and
// written, how it is shown as text and in JSON, where `info` and `save` put
// it, whether a value read can be written back as it was, and how `check`
// moves it and sets it back. `info`, `save`, `check` and the results of the
// read and set commands are loops over these rows, so that adding a setting
// is adding its row.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "catalogue.h"
#include "grammar/commands.h"
#include "output/json_output.h"
#include "performance.h"
#include "power.h"

namespace mirel::hid {
class Device;
}

namespace mirel::cli {

// The effect a set command wrote, as its document names it.
struct EffectWritten {
  std::string zone;                 // the zone's key
  std::string form;                 // as typed: "static", "breath-dual", ...
  std::vector<std::string> colors;  // "ff8000", in argument order
  std::optional<std::uint8_t> speed;  // reactive only, as typed
};

// A value read from the mouse or written to it. Which alternative a row
// holds is the row's own: DPI and stages their types, the polling rate and
// the idle timeout in hertz and seconds, brightness and threshold in their
// byte and percent, the battery its status, the effect what was written.
using SettingValue = std::variant<hid::Dpi, hid::DpiStages, hid::BatteryStatus, std::uint16_t, std::uint8_t,
                                  EffectWritten>;

// What `save` prints, built whole before any of it is printed: setting
// commands, one a line, and comments that say why a line is not the value
// read.
class SavedSettings {
 public:
  void line(const std::vector<std::string>& words);
  void comment(std::string_view text);
  const std::string& text() const { return text_; }

 private:
  std::string text_;
};

// How a setting's command writes back a value read: as it was, or the
// nearest value that it can write, and why not as it was. `save` and
// `check` both ask this, so that a value `save` comments on is one that
// `check` leaves alone, for the same reason.
struct WriteBack {
  // What the command writes; none where it writes nothing like the value.
  std::optional<SettingValue> written;
  // `save`'s comments, one for each way in which `written` is not the
  // value read, in the order that `save` prints them.
  std::vector<std::string> comments;
  // `check`'s reason to leave the setting alone; empty when the value is
  // written back as it was read.
  std::string refused;
};

// What `check` does with a value it read: move it to a neighbour and set
// it back.
struct CheckMove {
  SettingValue original;   // as read, and as set back
  SettingValue neighbour;  // what is written
  SettingValue expected;   // what then reads back
  // The detail of the row that says the move worked; empty: "a -> b -> a".
  std::string moved;
};

// A move, or the reason for `check` to leave the setting alone; an empty
// reason leaves it alone without a row (no neighbour to move to).
using CheckPlan = std::variant<std::string, CheckMove>;

// What `info` makes of a read that failed.
enum class Unread {
  EndsReport,  // the report ends with the error
  ShownAsZero, // the text shows the byte 0, the document leaves it out
  LeftOut,     // neither shows it
};

// Whether `save` writes the setting before the others, because writing it
// may change one of them.
enum class SaveOrder { First, InTurn };

struct SettingRow {
  std::string_view name;        // the command that reads and sets it
  Capability capability;        // the model's group it needs
  bool per_zone;                // one value per lighting zone
  // Where a read or set command's document puts the value: under `key`,
  // and then under `subkey` when there is one, or the zone's key.
  std::string_view key;
  std::string_view subkey;

  // Reads the value (of `zone` for a row per zone); null for a setting that
  // cannot be read.
  hid::Result<SettingValue> (*read)(hid::Device& mouse, const hid::Zone* zone);
  Json (*json)(const SettingValue& value);
  // The value as a line of text shows it: "800x800", "1000 Hz", "300 s".
  std::string (*shown)(const SettingValue& value);
  // The read command's text, and the set command's, whole lines.
  std::string (*read_text)(const SettingValue& value);
  std::string (*set_text)(const SettingValue& value);

  // `info`'s line, without its line break, and its place among the
  // settings' lines, counting from 1; null and 0: `info` leaves it out.
  std::string (*info_line)(const SettingValue& value, const hid::Zone* zone);
  std::uint8_t info_place;
  Unread unread;

  // Adds to `saved` the commands that write `value` back, with a comment
  // where what a command can write is not what was read; null: `save` does
  // not write it. `note` is what `save` says instead for a setting that
  // cannot be read back.
  // What the command writes back for a value read (as `read` gives it);
  // null: it writes every value back as it was.
  WriteBack (*write_back)(const hid::DeviceSpec& model, const SettingValue& value);
  // The words of the line by which `save` writes `value` (of `zone`); null:
  // `save` does not write it. `note` is what `save` says instead for a
  // setting that cannot be read back.
  std::vector<std::string> (*save)(const SettingValue& value, const hid::Zone* zone);
  std::string_view note;
  SaveOrder save_order;

  // `check` reads what `read` reads, or, where the value hides what the
  // mouse holds, `check_read`: the threshold's byte, of which the percent
  // is rounded. `check_value` turns that into the value that `write`
  // takes and `shown` shows. Null: `read`, and the value as read. A row
  // with neither read is not checked.
  hid::Result<SettingValue> (*check_read)(hid::Device& mouse, const hid::Zone* zone);
  SettingValue (*check_value)(const SettingValue& held);
  // The detail of `check`'s read line; null: `shown`.
  std::string (*check_shown)(const SettingValue& value);
  // Writes `value` (of `zone`) as the set command does.
  hid::Result<void> (*write)(hid::Device& mouse, const SettingValue& value, const hid::Zone* zone);
  // The words of the command that sets `value` back, as `check` advises it.
  std::vector<std::string> (*set_back)(const SettingValue& value, const hid::Zone* zone);
  // What `check` does with the value it read (`check_read`'s where there is
  // one); null: it reads the setting and moves nothing.
  CheckPlan (*plan)(const hid::DeviceSpec& model, const SettingValue& held);
};

// Every setting, in the order in which `check` and `save` take them.
std::span<const SettingRow> setting_rows();

// The settings that `info` shows, in its order.
std::vector<const SettingRow*> info_rows();

// The row of the command called `name`; there is one for each command of
// Kind::Setting and for `battery`.
const SettingRow& setting_row(std::string_view name);

// Whether the model has the group a setting needs.
bool model_has(const hid::DeviceSpec& model, Capability capability);

// The zones a row covers on `model`: each lighting zone for a row per zone,
// else one null.
std::vector<const hid::Zone*> row_zones(const SettingRow& row, const hid::DeviceSpec& model);

// Adds to `saved` the lines that write `value` (of `zone`) back, with a
// comment where what the command writes is not the value read.
void save_setting(const SettingRow& row, const hid::DeviceSpec& model, const SettingValue& value,
                  const hid::Zone* zone, SavedSettings& saved);

// Whether two values are the same setting as a command writes it: a stage
// table's layout in the mouse is no part of it.
bool same_setting(const SettingValue& a, const SettingValue& b);

// What a read or set command found or wrote, for the one place that prints
// it.
struct SettingResult {
  enum class Act { Read, Set };
  const SettingRow* row;
  Act act;
  std::optional<hid::Zone> zone;  // for a row per zone
  SettingValue value;
};

// A read command's result: the row's value (of `zone`) read from `mouse`.
CliResult<SettingResult> read_setting(const SettingRow& row, hid::Device& mouse,
                                      const hid::Zone* zone = nullptr);

// A set command's result: `value`, once `written` says the write worked.
CliResult<SettingResult> set_setting(const SettingRow& row, const hid::Result<void>& written, SettingValue value,
                                     const hid::Zone* zone = nullptr);

// The document of `value` under the row's key (and the zone's or the
// subkey): {"dpi": {...}}, {"brightness": {"logo": 255}}.
Json setting_document(const SettingRow& row, const hid::Zone* zone, const SettingValue& value);

// Prints a command's result as text or as its document.
void print_setting(const SettingResult& result, Format format);

}  // namespace mirel::cli
