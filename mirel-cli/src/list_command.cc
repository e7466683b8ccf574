/*
 * Prints one line for each device that enumeration yields; finding none is a success with its own
 * message.
 */
#include <fmt/format.h>

#include "discovery.h"
#include "commands.h"
#include "hid.h"
#include "standard_streams.h"

namespace mirel::cli {

CliResult<void> run_command(const ListArgs&, const hid::HidContext& api) {
  const std::vector<hid::DeviceEntry> entries = hid::enumerate(api.devices());
  if (entries.empty()) {
    fmt::print("No supported Razer devices found.\n");
    return {};
  }
  for (const hid::DeviceEntry& entry : entries) {
    // Ids are zero-padded to four hex digits, so 0x8a prints as 008a, and a missing serial prints
    // as "?".
    fmt::print("{} ({:04x}:{:04x}) iface={} serial={}\n", entry.spec->name, entry.spec->vid,
               entry.spec->pid, entry.interface,
               entry.serial ? device_text(*entry.serial, stdout) : "?");
  }
  return {};
}

}  // namespace mirel::cli
