// What the generated udev rules do, read from the files the build wrote for
// the package and checked against the catalogue. The access rule grants
// every catalogued model's hidraw nodes over USB and over Bluetooth, nothing
// else, and only through the `uaccess` tag; the rule that applies saved
// settings matches the node of the interface that mirel talks to, over USB
// and over Bluetooth, each for a user unit named by the node.

#include "udev/udev_rule.h"

#include <fnmatch.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue.h"

namespace mirel::cli {
namespace {

std::string read_file(const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

std::string generated_rule() { return read_file(MIREL_GENERATED_RULE); }
std::string generated_apply_rule() { return read_file(MIREL_GENERATED_APPLY_RULE); }

// One rule line: its match keys with their values, and its assignments.
struct RuleLine {
  std::string comment;  // the comment line above it
  std::map<std::string, std::string> matches;
  std::vector<std::string> assignments;
};

// One device above a hidraw node, as udev sees it.
struct Parent {
  std::string kernels;                       // its kernel name
  std::map<std::string, std::string> attrs;  // its sysfs attributes
};

// The properties of one hidraw node as udev sees them, for one model.
struct Node {
  std::string subsystem = "hidraw";
  std::vector<Parent> parents;  // nearest first
};

// A USB node of `model` on interface `interface`: its HID device, then the
// USB interface, then the USB device, with the attributes that the kernel
// gives each (modaliases in upper-case hexadecimal).
Node usb_node(const hid::DeviceSpec& model, int interface = 0) {
  Node node;
  node.parents = {
      {fmt::format("0003:{:04X}:{:04X}.0004", model.vid, model.pid),
       {{"modalias", fmt::format("hid:b0003g0001v0000{:04X}p0000{:04X}", model.vid, model.pid)}}},
      {fmt::format("1-2:1.{}", interface),
       {{"bInterfaceNumber", fmt::format("{:02x}", interface)},
        {"modalias", fmt::format("usb:v{:04X}p{:04X}d0200dc00dsc00dp00ic03isc01ip02in{:02X}",
                                 model.vid, model.pid, interface)}}},
      {"1-2",
       {{"idVendor", fmt::format("{:04x}", model.vid)},
        {"idProduct", fmt::format("{:04x}", model.pid)}}},
  };
  return node;
}
Node bluetooth_node(const hid::DeviceSpec& model) {
  // The kernel names a HID device BUS:VENDOR:PRODUCT.INSTANCE in upper case.
  Node node;
  node.parents = {{fmt::format("0005:{:04X}:{:04X}.000C", model.vid, model.pid),
                   {{"modalias", fmt::format("hid:b0005g0001v0000{:04X}p0000{:04X}", model.vid,
                                             model.pid)}}},
                  {"hci0:256", {}}};
  return node;
}

bool glob(const std::string& pattern, const std::string& value) {
  return ::fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

// Whether `rule` matches `node`. As in udev, KERNELS and every ATTRS of a
// line must all match one and the same parent.
bool applies(const RuleLine& rule, const Node& node) {
  const auto parent_matches = [&](const Parent& parent) {
    for (const auto& [key, value] : rule.matches) {
      if (key == "KERNELS") {
        if (!glob(value, parent.kernels)) return false;
      } else if (key.starts_with("ATTRS{")) {
        const auto attr = parent.attrs.find(key.substr(6, key.size() - 7));
        if (attr == parent.attrs.end() || !glob(value, attr->second)) return false;
      }
    }
    return true;
  };
  for (const auto& [key, value] : rule.matches) {
    if (key == "SUBSYSTEM") {
      if (!glob(value, node.subsystem)) return false;
    } else if (key != "KERNELS" && !key.starts_with("ATTRS{")) {
      ADD_FAILURE() << "unexpected match " << key;
      return false;
    }
  }
  return std::any_of(node.parents.begin(), node.parents.end(), parent_matches);
}

std::vector<RuleLine> parse(const std::string& text) {
  const std::regex token(R"(^\s*([A-Z]+(\{[A-Za-z_]+\})?)(==|!=|\+=|-=|:=|=)\"([^\"]*)\"\s*$)");
  std::vector<RuleLine> rules;
  std::istringstream lines(text);
  std::string comment;
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with("#")) {
      comment = line;
      continue;
    }
    EXPECT_FALSE(line.empty()) << "an empty line";
    RuleLine rule;
    rule.comment = comment;
    std::istringstream parts(line);
    for (std::string part; std::getline(parts, part, ',');) {
      std::smatch m;
      if (!std::regex_match(part, m, token)) {
        ADD_FAILURE() << "cannot read \"" << part << "\" in " << line;
        continue;
      }
      if (m[3] == "==") {
        rule.matches[m[1]] = m[4];
      } else {
        rule.assignments.push_back(m[1].str() + m[3].str() + "\"" + m[4].str() + "\"");
      }
    }
    rules.push_back(rule);
  }
  return rules;
}

TEST(UdevRule, TheToolCarriesTheFileThatThePackageInstalls) {
  EXPECT_EQ(generated_rule(), udev_rule());
  EXPECT_TRUE(udev_rule().starts_with(
      "# mirel: lets the user at the local seat configure the supported Razer mice without "
      "root.\n"));
  EXPECT_TRUE(udev_rule().ends_with("\n"));
}

TEST(UdevRule, GrantsEveryCataloguedMouseAndNothingElse) {
  const std::vector<RuleLine> rules = parse(generated_rule());
  // Each line grants one catalogued node, found by trying every one; a line
  // that grants none or several is a fault. Values hold no wildcard but the
  // instance number after a Bluetooth device's ids, so a line that grants one
  // catalogued node grants no other device at all.
  std::vector<std::string> granted;
  for (const RuleLine& rule : rules) {
    EXPECT_EQ(rule.assignments, std::vector<std::string>{"TAG+=\"uaccess\""}) << rule.comment;
    for (const auto& [key, value] : rule.matches) {
      const std::string fixed = key == "KERNELS" && value.ends_with(".*")
                                    ? value.substr(0, value.size() - 2)
                                    : value;
      EXPECT_EQ(fixed.find_first_of("*?[|"), std::string::npos) << key << " " << value;
    }
    std::vector<std::string> nodes;
    for (const hid::DeviceSpec& model : hid::catalogue) {
      if (applies(rule, usb_node(model))) nodes.push_back("# " + std::string(model.name) + " usb");
      if (applies(rule, bluetooth_node(model))) {
        nodes.push_back("# " + std::string(model.name) + " bluetooth");
      }
    }
    EXPECT_EQ(nodes.size(), 1u) << rule.comment;
    // The comment above a line names the model it grants.
    for (const std::string& node : nodes) {
      EXPECT_TRUE(node.starts_with(rule.comment + " ")) << rule.comment << " grants " << node;
      granted.push_back(node);
    }
  }
  // In catalogue order, both ways in for each model.
  std::vector<std::string> expected;
  for (const hid::DeviceSpec& model : hid::catalogue) {
    expected.push_back("# " + std::string(model.name) + " usb");
    expected.push_back("# " + std::string(model.name) + " bluetooth");
  }
  EXPECT_EQ(granted, expected);
}

TEST(UdevRule, ThePackageAppliesSavedSettingsOnTheNodeMirelTalksTo) {
  const std::string text = generated_apply_rule();
  EXPECT_EQ(text, apply_rule());
  EXPECT_TRUE(text.starts_with("# mirel: when a supported Razer mouse appears")) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  // Line for line, the same models as the access rule. Each line wants a
  // unit named by the node (%k, such as hidraw5), so one per node.
  const std::vector<RuleLine> grants = parse(generated_rule());
  const std::vector<RuleLine> applies_to = parse(text);
  ASSERT_EQ(applies_to.size(), grants.size());
  ASSERT_EQ(grants.size(), 2 * hid::catalogue.size());
  for (std::size_t i = 0; i < grants.size(); ++i) {
    const RuleLine& line = applies_to[i];
    EXPECT_EQ(line.comment, "# " + std::string(hid::catalogue[i / 2].name));
    EXPECT_EQ(line.comment, grants[i].comment);
    EXPECT_EQ(line.assignments,
              (std::vector<std::string>{"TAG+=\"systemd\"",
                                        "ENV{SYSTEMD_USER_WANTS}+=\"" MIREL_APPLY_UNIT_PREFIX
                                        "@%k.service\""}))
        << line.comment;
  }
  // Which nodes want the unit, and from which lines: a mouse's node on the
  // interface that mirel talks to, from its own model's line alone; none of
  // its other interfaces' nodes; and its Bluetooth node, which is its one.
  const auto wanting = [&](const Node& node) {
    std::vector<std::string> lines;
    for (const RuleLine& line : applies_to) {
      if (applies(line, node)) lines.push_back(line.comment);
    }
    return lines;
  };
  for (const hid::DeviceSpec& model : hid::catalogue) {
    const std::vector<std::string> own{"# " + std::string(model.name)};
    EXPECT_EQ(wanting(usb_node(model, model.interface)), own);
    for (const int other : {model.interface + 1, model.interface + 2}) {
      EXPECT_EQ(wanting(usb_node(model, other)), std::vector<std::string>{})
          << std::string(model.name) << " interface " << other;
    }
    EXPECT_EQ(wanting(bluetooth_node(model)), own);
  }
}

}  // namespace
}  // namespace mirel::cli
