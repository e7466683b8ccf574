/*
 * Turns the optional --device text into a selection, then opens the mouse it stands for. Parsing
 * comes first and opens nothing, so malformed ids fail before a mouse is touched. Library errors
 * become CliError on the way out.
 */
#include "selection.h"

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

}  // namespace

// The selection keeps a reference to `api`, not a copy, so the context must outlive it.
CliResult<DeviceSelection> build_selection(const hid::HidContext& api,
                                           const std::optional<std::string>& device) {
  if (!device) return DeviceSelection{api, std::nullopt};
  auto ids = hid::parse_vid_pid(*device);
  if (!ids) return CliError::from(ids.error());
  return DeviceSelection{api, *ids};
}

CliResult<hid::Device> open_selected_device(const DeviceSelection& selection) {
  auto device = selection.ids
                    ? hid::Device::open(selection.api.devices(), selection.ids->vid,
                                        selection.ids->pid)
                    : hid::Device::open_first(selection.api.devices());
  // Opening by ids and opening the first mouse share this error path.
  if (!device) return map_open_error(device.error());
  return std::move(device).value();
}

}  // namespace mirel::cli
