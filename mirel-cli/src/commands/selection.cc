#include "commands/selection.h"

#include <fmt/format.h>

#include <algorithm>
#include <iterator>
#include <span>
#include <string_view>
#include <vector>

#include "utf8.h"

namespace mirel::cli {
namespace {

// The user's wording of an error met while opening: advice for a permission
// failure, the library's message otherwise.
CliError map_open_error(const hid::Error& error) {
  if (error.kind() == hid::Error::Kind::PermissionDenied) {
    return CliError{
        "permission denied opening Razer HID node.\n"
        "Run `mirel udev install` to grant the local user access, or run with sudo.",
        {}};
  }
  return CliError::from(error);
}

// Opens the device-list entry at `path` when it is a supported mouse's
// interface. hidapi may list one node twice; either entry is the same mouse.
hid::Result<hid::Device> open_path(std::span<const hid::HidEntry> device_list, const std::string& path) {
  std::vector<hid::HidEntry> at_path;
  std::copy_if(device_list.begin(), device_list.end(), std::back_inserter(at_path),
               [&](const hid::HidEntry& entry) { return entry.path == path; });
  const std::vector<hid::DeviceEntry> mice = hid::enumerate(at_path);
  if (mice.empty()) return hid::Error::device_not_found(0, 0);
  return hid::Device::open(at_path, mice.front().spec->vid, mice.front().spec->pid);
}

// Whether a --device text names a device path (as `list --json` shows it)
// rather than ids: a path holds a slash or a backslash (hidraw nodes, Windows
// and macOS paths) or starts with "DevSrvsID:" (macOS). No VID:PID does, so
// every text that read as ids before still does.
bool is_device_path(std::string_view device) {
  return device.find_first_of("/\\") != std::string_view::npos || device.starts_with("DevSrvsID:");
}

}  // namespace

CliResult<DeviceSelection> build_selection(const hid::HidContext& api,
                                           const std::optional<std::string>& device) {
  if (!device) return DeviceSelection{api, std::nullopt, std::nullopt};
  if (is_device_path(*device)) return DeviceSelection{api, std::nullopt, *device};
  auto ids = hid::parse_vid_pid(*device);
  if (!ids) return CliError::from(ids.error());
  return DeviceSelection{api, *ids, std::nullopt};
}

CliError context_error(const hid::HidFailure& failure) {
  switch (failure.kind) {
    case hid::HidFailure::Kind::OutOfMemory:
      return CliError{"out of memory", {}};
    case hid::HidFailure::Kind::DeviceList:
      return CliError{"could not read the list of HID devices", {failure.text}};
    case hid::HidFailure::Kind::Hidapi:
      break;
  }
  return CliError{"failed to initialize hidapi", {failure.text}};
}

hid::Result<hid::Device> open_selection(const DeviceSelection& selection, FirstOf first) {
  const std::span<const hid::HidEntry> devices = selection.api.devices();
  if (selection.path) return open_path(devices, *selection.path);
  if (selection.ids) return hid::Device::open(devices, selection.ids->vid, selection.ids->pid);
  if (first == FirstOf::Supported) return hid::Device::open_first(devices);
  std::vector<hid::HidEntry> with_battery;
  std::copy_if(devices.begin(), devices.end(), std::back_inserter(with_battery), [](const hid::HidEntry& entry) {
    const hid::DeviceSpec* model = hid::find_spec(entry.vendor_id, entry.product_id);
    return model != nullptr && model->battery.has_value();
  });
  return hid::Device::open_first(with_battery);
}

CliError opening_error(const DeviceSelection& selection, const hid::Error& error) {
  // Only this path was looked at, so "not found" names it rather than ids.
  if (selection.path && error.kind() == hid::Error::Kind::DeviceNotFound) {
    return CliError{
        fmt::format("no supported Razer mouse at path {} found on this system", debug_quoted(*selection.path)), {}};
  }
  return map_open_error(error);
}

CliResult<hid::Device> open_selected_device(const DeviceSelection& selection) {
  auto device = open_selection(selection, FirstOf::Supported);
  if (!device) return opening_error(selection, device.error());
  return std::move(device).value();
}

}  // namespace mirel::cli
