#include "udev/udev_rule.h"

#include <fmt/format.h>

#include <string>
#include <string_view>

#include "catalogue.h"

namespace mirel::cli {
namespace {

// The match keys of a USB line that finds every hidraw node of `model`: on
// the USB device, whose attributes a receiver's nodes carry too.
std::string usb_device_keys(const hid::DeviceSpec& model) {
  return fmt::format("ATTRS{{idVendor}}==\"{:04x}\", ATTRS{{idProduct}}==\"{:04x}\"", model.vid,
                     model.pid);
}

// Writes, for each catalogued model in catalogue order, a comment with its
// name, then a line for its hidraw nodes over USB, matching them with what
// `usb_keys` gives for the model, and one over Bluetooth, each ending with
// `assigned`.
template <typename UsbKeys>
void append_model_lines(std::string& rule, UsbKeys usb_keys, std::string_view assigned) {
  for (const hid::DeviceSpec& model : hid::catalogue) {
    // A Bluetooth HID device is named BUS:VENDOR:PRODUCT.INSTANCE, in
    // upper-case hexadecimal, with bus 0005, and has one interface.
    fmt::format_to(std::back_inserter(rule),
                   "# {}\n"
                   "SUBSYSTEM==\"hidraw\", {}, {}\n"
                   "SUBSYSTEM==\"hidraw\", KERNELS==\"0005:{:04X}:{:04X}.*\", {}\n",
                   model.name, usb_keys(model), assigned, model.vid, model.pid, assigned);
  }
}

std::string make_rule() {
  std::string rule =
      "# mirel: lets the user at the local seat configure the supported Razer mice without "
      "root.\n";
  append_model_lines(rule, usb_device_keys, "TAG+=\"uaccess\"");
  return rule;
}

std::string make_apply_rule() {
  std::string rule =
      "# mirel: when a supported Razer mouse appears, each logged-in user's service manager\n"
      "# starts " MIREL_APPLY_UNIT_PREFIX
      "@NODE.service for the hidraw node of the interface that mirel\n"
      "# talks to (" MIREL_APPLY_UNIT_PREFIX
      "@hidraw5.service), which applies that user's saved settings.\n";
  // Only that interface's node wants the unit, so that a mouse gets its
  // settings once, from one instance, and its other nodes start nothing;
  // udev puts the node's name (%k) in the unit's. udev matches all the ATTRS
  // of a line on one parent device, and the interface number is not the USB
  // device's but its interface's: the interface's modalias holds the ids and
  // ends with the interface number, in upper-case hexadecimal.
  append_model_lines(
      rule,
      [](const hid::DeviceSpec& model) {
        // A model that takes requests on any interface wants the unit on each.
        if (model.interface < 0) return usb_device_keys(model);
        return fmt::format("ATTRS{{modalias}}==\"usb:v{:04X}p{:04X}d*in{:02X}\"", model.vid,
                           model.pid, model.interface);
      },
      "TAG+=\"systemd\", ENV{SYSTEMD_USER_WANTS}+=\"" MIREL_APPLY_UNIT_PREFIX "@%k.service\"");
  return rule;
}

}  // namespace

const std::string& udev_rule() {
  static const std::string rule = make_rule();
  return rule;
}

const std::string& apply_rule() {
  static const std::string rule = make_apply_rule();
  return rule;
}

}  // namespace mirel::cli
