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

// The error of a failed start of hidapi or listing of the devices.
CliError context_error(const hid::HidFailure& failure);

// Parses the --device text, when there is one.
CliResult<DeviceSelection> build_selection(const hid::HidContext& api,
                                           const std::optional<std::string>& device);

// Opens the selected mouse, with opening failures worded for the user.
CliResult<hid::Device> open_selected_device(const DeviceSelection& selection);

// Which mouse a selection without --device takes: the first supported one,
// or the first that has a battery.
enum class FirstOf { Supported, WithBattery };

// Opens the selected mouse; the library's error when it cannot, which is
// DeviceNotFound when there is no such mouse.
hid::Result<hid::Device> open_selection(const DeviceSelection& selection, FirstOf first);

// The user's wording of an error that open_selection returned.
CliError opening_error(const DeviceSelection& selection, const hid::Error& error);

}  // namespace mirel::cli
