#include "udev_rule.h"

#include <fmt/format.h>

#include "catalogue.h"

namespace mirel::cli {
namespace {

std::string make_rule() {
  std::string rule =
      "# mirel: lets the user at the local seat configure the supported Razer mice without "
      "root.\n";
  for (const hid::DeviceSpec& model : hid::catalogue) {
    // USB matches on the device's attributes, which a receiver's nodes carry
    // too; a Bluetooth HID device is named BUS:VENDOR:PRODUCT.INSTANCE, in
    // upper-case hexadecimal, with bus 0005.
    fmt::format_to(std::back_inserter(rule),
                   "# {}\n"
                   "SUBSYSTEM==\"hidraw\", ATTRS{{idVendor}}==\"{:04x}\", "
                   "ATTRS{{idProduct}}==\"{:04x}\", TAG+=\"uaccess\"\n"
                   "SUBSYSTEM==\"hidraw\", KERNELS==\"0005:{:04X}:{:04X}.*\", TAG+=\"uaccess\"\n",
                   model.name, model.vid, model.pid, model.vid, model.pid);
  }
  return rule;
}

}  // namespace

const std::string& udev_rule() {
  static const std::string rule = make_rule();
  return rule;
}

}  // namespace mirel::cli
