// Writes, at build time, the files that tie mirel to the mice it serves,
// both made from the catalogue:
//   mirel-hardware-files udev-rule FILE      the udev rule, as `mirel udev show` prints it
//   mirel-hardware-files apply-rule FILE     the udev rule that has each user's service
//                                            manager apply the saved settings
//   mirel-hardware-files metainfo ID HOMEPAGE FILE
//                                            AppStream metadata for software centres,
//                                            with a modalias per catalogued mouse

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "catalogue.h"
#include "udev/udev_rule.h"

namespace {

// Text as XML character data or attribute value.
std::string xml_escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The component names the executable it provides and each catalogued model's
// USB device as a modalias, so that a software centre can offer mirel when
// such a mouse is plugged in. `id` is the component's reverse-DNS id; the
// developer's id is the domain part of it (the id without its last word).
std::string metainfo(std::string_view id, std::string_view homepage) {
  const std::string_view developer_id = id.substr(0, id.rfind('.'));
  std::string xml = fmt::format(R"(<?xml version="1.0" encoding="UTF-8"?>
<component type="console-application">
  <id>{}</id>
  <metadata_license>MIT</metadata_license>
  <project_license>MIT</project_license>
  <name>mirel</name>
  <summary>Configure Razer mice from the command line</summary>
  <description>
    <p>
      mirel reads and changes the settings of Razer mice: DPI, DPI stages, polling rate,
      the brightness and lighting effect of each zone, the low-battery threshold and the
      idle timeout. It shows the model, firmware version, serial number and battery level,
      and lists the supported mice that are connected.
    </p>
    <p>
      It talks to the mouse directly through hidapi, one process per command, with no daemon
      and no configuration file. A udev rule lets the user at the local seat open the
      supported mice without root.
    </p>
  </description>
  <url type="homepage">{}</url>
  <developer id="{}">
    <name>the mirel authors</name>
  </developer>
  <categories>
    <category>Settings</category>
    <category>HardwareSettings</category>
  </categories>
  <provides>
    <binary>mirel</binary>
)",
                                xml_escaped(id), xml_escaped(homepage), xml_escaped(developer_id));
  for (const mirel::hid::DeviceSpec& model : mirel::hid::catalogue) {
    // The kernel writes a modalias's ids in upper-case hexadecimal.
    fmt::format_to(std::back_inserter(xml), "    <modalias>usb:v{:04X}p{:04X}d*</modalias>\n",
                   model.vid, model.pid);
  }
  xml += "  </provides>\n</component>\n";
  return xml;
}

int usage() {
  std::fputs(
      "usage: mirel-hardware-files udev-rule FILE | apply-rule FILE | metainfo ID HOMEPAGE FILE\n",
      stderr);
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view what = argc >= 2 ? argv[1] : "";
  std::string out;
  const char* path = nullptr;
  if (what == "udev-rule" && argc == 3) {
    out = mirel::cli::udev_rule();
    path = argv[2];
  } else if (what == "apply-rule" && argc == 3) {
    out = mirel::cli::apply_rule();
    path = argv[2];
  } else if (what == "metainfo" && argc == 5) {
    out = metainfo(argv[2], argv[3]);
    path = argv[4];
  } else {
    return usage();
  }
  std::FILE* file = std::fopen(path, "wb");
  if (file == nullptr) {
    std::perror(path);
    return 1;
  }
  const bool written = std::fwrite(out.data(), 1, out.size(), file) == out.size();
  const bool closed = std::fclose(file) == 0;
  if (!written || !closed) {
    std::perror(path);
    return 1;
  }
  return 0;
}
