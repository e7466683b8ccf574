#include "udev_rule.h"

#include <fmt/format.h>

#include "catalogue.h"

namespace mirel::cli {
namespace {

// Writes, for each catalogued model in catalogue order, a comment with its
// name, then a line for its hidraw nodes over USB and one over Bluetooth,
// each ending with what `actions` gives for the model.
template <typename Actions>
void append_model_lines(std::string& rule, Actions actions) {
  for (const hid::DeviceSpec& model : hid::catalogue) {
    // USB matches on the device's attributes, which a receiver's nodes carry
    // too; a Bluetooth HID device is named BUS:VENDOR:PRODUCT.INSTANCE, in
    // upper-case hexadecimal, with bus 0005.
    const std::string assigned = actions(model);
    fmt::format_to(std::back_inserter(rule),
                   "# {}\n"
                   "SUBSYSTEM==\"hidraw\", ATTRS{{idVendor}}==\"{:04x}\", "
                   "ATTRS{{idProduct}}==\"{:04x}\", {}\n"
                   "SUBSYSTEM==\"hidraw\", KERNELS==\"0005:{:04X}:{:04X}.*\", {}\n",
                   model.name, model.vid, model.pid, assigned, model.vid, model.pid, assigned);
  }
}

std::string make_rule() {
  std::string rule =
      "# mirel: lets the user at the local seat configure the supported Razer mice without "
      "root.\n";
  append_model_lines(rule, [](const hid::DeviceSpec&) { return std::string("TAG+=\"uaccess\""); });
  return rule;
}

std::string make_apply_rule() {
  std::string rule =
      "# mirel: when a supported Razer mouse appears, each logged-in user's service manager\n"
      "# starts mirel-apply@VID:PID.service, which applies that user's saved settings.\n";
  append_model_lines(rule, [](const hid::DeviceSpec& model) {
    return fmt::format("TAG+=\"systemd\", ENV{{SYSTEMD_USER_WANTS}}+=\"mirel-apply@{:04x}:{:04x}.service\"",
                       model.vid, model.pid);
  });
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
