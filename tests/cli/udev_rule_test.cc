// What the generated udev rules do, read from the files the build wrote for
// the package and checked against the catalogue. The access rule grants
// every catalogued model's hidraw nodes over USB and over Bluetooth, nothing
// else, and only through the `uaccess` tag; the rule that applies saved
// settings matches the same nodes, each for its own model's user unit.

#include "udev_rule.h"

#include <fnmatch.h>
#include <fmt/format.h>
#include <gtest/gtest.h>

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

// The properties of one hidraw node as udev sees them, for one model.
struct Node {
  std::string subsystem = "hidraw";
  std::map<std::string, std::string> attrs;  // ATTRS{name} of some parent
  std::string kernels;                       // KERNELS of some parent
};

Node usb_node(const hid::DeviceSpec& model) {
  Node node;
  node.attrs = {{"idVendor", fmt::format("{:04x}", model.vid)},
                {"idProduct", fmt::format("{:04x}", model.pid)}};
  node.kernels = "1-2:1.0";
  return node;
}
Node bluetooth_node(const hid::DeviceSpec& model) {
  // The kernel names a HID device BUS:VENDOR:PRODUCT.INSTANCE in upper case.
  Node node;
  node.kernels = fmt::format("0005:{:04X}:{:04X}.000C", model.vid, model.pid);
  return node;
}

bool glob(const std::string& pattern, const std::string& value) {
  return ::fnmatch(pattern.c_str(), value.c_str(), 0) == 0;
}

bool applies(const RuleLine& rule, const Node& node) {
  for (const auto& [key, value] : rule.matches) {
    if (key == "SUBSYSTEM") {
      if (!glob(value, node.subsystem)) return false;
    } else if (key == "KERNELS") {
      if (!glob(value, node.kernels)) return false;
    } else if (key.starts_with("ATTRS{")) {
      const auto attr = node.attrs.find(key.substr(6, key.size() - 7));
      if (attr == node.attrs.end() || !glob(value, attr->second)) return false;
    } else {
      ADD_FAILURE() << "unexpected match " << key;
      return false;
    }
  }
  return true;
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

TEST(UdevRule, ThePackageAppliesSavedSettingsOnTheNodesItGrants) {
  const std::string text = generated_apply_rule();
  EXPECT_EQ(text, apply_rule());
  EXPECT_TRUE(text.starts_with("# mirel: when a supported Razer mouse appears")) << text;
  EXPECT_TRUE(text.ends_with("\n"));
  // Line for line, the same models and the same match keys as the access
  // rule, which is checked above to match each catalogued node once: so each
  // line here matches one catalogued model's nodes and wants that model's
  // unit, and nothing else is tagged.
  const std::vector<RuleLine> grants = parse(generated_rule());
  const std::vector<RuleLine> applies_to = parse(text);
  ASSERT_EQ(applies_to.size(), grants.size());
  ASSERT_EQ(grants.size(), 2 * hid::catalogue.size());
  for (std::size_t i = 0; i < grants.size(); ++i) {
    const hid::DeviceSpec& model = hid::catalogue[i / 2];
    const RuleLine& line = applies_to[i];
    EXPECT_EQ(line.comment, "# " + std::string(model.name));
    EXPECT_EQ(line.comment, grants[i].comment);
    EXPECT_EQ(line.matches, grants[i].matches) << line.comment;
    EXPECT_EQ(line.assignments,
              (std::vector<std::string>{
                  "TAG+=\"systemd\"",
                  fmt::format("ENV{{SYSTEMD_USER_WANTS}}+=\"mirel-apply@{:04x}:{:04x}.service\"",
                              model.vid, model.pid)}))
        << line.comment;
  }
}

}  // namespace
}  // namespace mirel::cli
