#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "cli_error.h"
#include "discovery.h"
#include "hid.h"
#include "transport.h"

namespace mirel::cli {

// Which mouse the run's command talks to: the one named with --device, by
// its ids or by its path in the device list, or the first supported one.
struct DeviceSelection {
  const hid::HidContext& api;
  std::optional<hid::VidPid> ids;  // --device gave ids
  std::optional<std::string> path;  // --device gave a device path
};

// Whether a --device text names a device path (as `list --json` shows it)
// rather than ids: a path holds a slash or a backslash (hidraw nodes, Windows
// and macOS paths) or starts with "DevSrvsID:" (macOS). No VID:PID does, so
// every text that read as ids before still does.
bool is_device_path(std::string_view device);

// Parses the --device text, when there is one.
CliResult<DeviceSelection> build_selection(const hid::HidContext& api,
                                           const std::optional<std::string>& device);

// Opens the selected mouse, with opening failures worded for the user.
CliResult<hid::Device> open_selected_device(const DeviceSelection& selection);

}  // namespace mirel::cli
