#pragma once

#include <optional>
#include <string>

#include "discovery.h"
#include "hid.h"
#include "output/cli_error.h"
#include "transport.h"

namespace mirel::cli {

// Which mouse the run's command talks to: the one named with --device, by
// its ids or by its path in the device list, or the first supported one.
struct DeviceSelection {
  const hid::HidContext& api;
  std::optional<hid::VidPid> ids;  // --device gave ids
  std::optional<std::string> path;  // --device gave a device path
};

// Parses the --device text, when there is one.
CliResult<DeviceSelection> build_selection(const hid::HidContext& api,
                                           const std::optional<std::string>& device);

// Opens the selected mouse, with opening failures worded for the user.
CliResult<hid::Device> open_selected_device(const DeviceSelection& selection);

}  // namespace mirel::cli
