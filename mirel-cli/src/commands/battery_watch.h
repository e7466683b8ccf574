#pragma once

// `battery --watch`: one read of the battery as the watch makes it, from
// the device list to the closed mouse, what the read found, and the line
// printed for it.

#include <optional>
#include <string>

#include "catalogue.h"
#include "grammar/commands.h"
#include "output/cli_error.h"
#include "power.h"

namespace mirel::cli {

// What one read found.
enum class BatteryState {
  Reading,      // the mouse answered: `status` holds its battery
  Asleep,       // the mouse, or its receiver for it, answered that it timed out
  Absent,       // no supported mouse with a battery (with --device: not that one)
  Unavailable,  // any other failure: `error` says which
};

struct BatteryReading {
  BatteryState state = BatteryState::Absent;
  hid::BatteryStatus status{};         // Reading only
  const hid::DeviceSpec* model = nullptr;  // the mouse found: Reading and Asleep
  std::string error;                   // Unavailable: the error's report on one line

  bool operator==(const BatteryReading&) const = default;
};

// Lists the devices, selects the mouse as --device (`device`) says or else
// the first supported one with a battery, opens and locks it, reads its
// battery and closes it again. Fails only when the --device text does not
// read, which no later read can change.
CliResult<BatteryReading> read_battery_once(const std::optional<std::string>& device);

// The line a watch prints for `reading`, line break included: text, the
// `--json` document, or waybar's object.
std::string watch_line(const BatteryReading& reading, WatchForm form, Format format);

}  // namespace mirel::cli
