#pragma once

// The udev rule that lets the user at the local seat open the supported
// mice. Its text is made from the catalogue, so that it grants exactly the
// models the tool knows: `mirel udev show` prints it, `mirel udev install`
// writes it, and the build writes it for the package.

#include <string>
#include <string_view>

namespace mirel::cli {

// The name under which udev finds the rule, in any of its rules folders.
inline constexpr std::string_view kUdevRuleFileName = "70-mirel.rules";

// The rule's text, byte for byte: a comment that says what the file does,
// then for each catalogued model, in catalogue order, a comment with its
// name, a line for its hidraw nodes over USB and one over Bluetooth. Every
// line only adds the `uaccess` tag.
const std::string& udev_rule();

// The text of the rule that the package installs beside it to re-apply saved
// settings: a comment that says what the file does, then the same comments
// and match keys as the access rule, line for line, each line only tagging
// the node for systemd and adding the node's instance of the user unit
// template, `mirel-apply@hidraw5.service` for /dev/hidraw5, to the units
// each user's service manager starts when the node appears. The unit's name
// is the build's (MIREL_APPLY_UNIT_PREFIX in the top CMakeLists.txt).
const std::string& apply_rule();

}  // namespace mirel::cli
