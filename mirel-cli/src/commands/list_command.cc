#include <fmt/format.h>

#include <algorithm>

#include "discovery.h"
#include "grammar/commands.h"
#include "hid.h"
#include "output/json_output.h"
#include "output/standard_streams.h"

namespace mirel::cli {
namespace {

// One object per device node: hidapi may list a node twice, which the text
// shows as it comes but a script should not take for a second mouse.
Json list_json(const std::vector<hid::DeviceEntry>& entries) {
  Json list = Json::array();
  std::vector<const std::string*> paths;
  for (const hid::DeviceEntry& entry : entries) {
    const bool seen = std::any_of(paths.begin(), paths.end(),
                                  [&](const std::string* path) { return *path == entry.path; });
    if (seen) continue;
    paths.push_back(&entry.path);
    Json device{{"name", entry.spec->name.view()},
                {"id", id_text(*entry.spec)},
                {"interface", entry.interface}};
    if (entry.serial) device["serial"] = *entry.serial;
    device["path"] = entry.path;
    list.push_back(std::move(device));
  }
  return list;
}

}  // namespace

CliResult<void> run_command(const ListArgs&, const hid::HidContext& api, Format format) {
  const std::vector<hid::DeviceEntry> entries = hid::enumerate(api.devices());
  if (format == Format::Json) {
    print_json(list_json(entries));
    return {};
  }
  if (entries.empty()) {
    fmt::print("No supported Razer devices found.\n");
    return {};
  }
  for (const hid::DeviceEntry& entry : entries) {
    fmt::print("{} ({:04x}:{:04x}) iface={} serial={}\n", entry.spec->name, entry.spec->vid,
               entry.spec->pid, entry.interface,
               entry.serial ? device_text(*entry.serial, stdout) : "?");
  }
  return {};
}

}  // namespace mirel::cli
