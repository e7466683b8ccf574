#pragma once

// The simulated machine behind the virtual mouse's hidapi functions: its
// device list, what each mouse holds, the faults in force, the record of what
// was sent, and how a mouse answers a request.

#include <hidapi.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "virtual_mouse.h"

namespace virtual_mouse {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFeatureLength = 91;
constexpr std::size_t kArgsLength = 80;

constexpr std::uint8_t kReadBit = 0x80;

// One setting of a mouse: a command class, the command id without the read
// bit, and for lighting the LED id (kNoLed otherwise).
constexpr int kNoLed = -1;
struct SettingKey {
  std::uint8_t cls = 0;
  std::uint8_t cmd = 0;
  int led = kNoLed;
  auto operator<=>(const SettingKey&) const = default;
};

// The whole simulated machine: its HID devices, what each mouse holds, the
// faults in force and the record of what was sent.
struct World {
  std::vector<Entry> entries;
  std::map<std::string, std::string> refused;
  std::optional<std::string> init_failure;
  std::vector<Fault> faults;
  // Per device path; the empty path holds replies for every device.
  std::map<std::string, std::map<SettingKey, Bytes>> settings;
  // What the devices were sent as writes, kept in the state file.
  std::map<std::string, std::map<SettingKey, Bytes>> written;
  std::vector<Buffer> sent;
  std::set<hid_device*> open;
  std::optional<std::wstring> global_error = L"Success";
  std::string scenario;  // empty: set up in process, nothing kept on disk
};

World& world();

// The first fault of `kind` in force for `request` to the device at `path`.
const Fault* find_fault(const std::string& path, const Buffer& request, FaultKind kind);

// The mouse's answer to `request`, report id first; stores what a write
// sets. A refused request (failure status) changes nothing.
Buffer answer(const std::string& path, const Buffer& request);

// Error texts are the scenario's UTF-8; they are widened the same way
// whatever the locale, so that a test reads back exactly what it gave.
std::wstring widen(std::string_view text);

}  // namespace virtual_mouse
