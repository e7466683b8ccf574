#pragma once

// The simulated machine behind the virtual mouse's hidapi functions: its
// device list, what each mouse holds, the faults in force, the record of what
// was sent, and how a mouse answers a request.

#include <hidapi.h>

#include <compare>
#include <cstddef>
#include <cstdint>
#include <deque>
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

// What a mouse holds between a request and the read of its answer: one
// request and one answer, whoever sent the request.
struct Slot {
  Buffer request{};
  Buffer response{};
};

// The whole simulated machine: its HID devices, what each mouse holds, the
// faults in force and the record of what was sent.
struct World {
  std::vector<Entry> entries;
  std::map<std::string, std::wstring> refused;
  std::optional<std::string> init_failure;
  // hid_enumerate fails, leaving this text (none: hidapi gives no reason).
  std::optional<std::string> enumerate_failure;
  // The device list cannot be read: "out-of-memory", or the text of the
  // failure.
  std::optional<std::string> device_list_failure;
  std::vector<Fault> faults;
  // The replies set up, per device path; the empty path holds replies for
  // every device.
  std::map<std::string, std::map<SettingKey, Bytes>> settings;
  // What the devices were sent as writes, kept in the state file; a write
  // takes the place of a reply set up before.
  std::map<std::string, std::map<SettingKey, Bytes>> written;
  // Each device's slot while it lives in memory (see node_directory).
  std::map<std::string, Slot> slots;
  std::deque<Scripted> script;
  std::vector<Buffer> sent;
  std::vector<Call> calls;
  std::set<hid_device*> open;
  std::optional<std::wstring> global_error = L"Success";
  std::string scenario;  // empty: set up in process, nothing kept on disk
  // Where the files standing in for device nodes live, which hold each
  // device's slot too; empty: every open gets an anonymous node to lock,
  // and the slots live in memory.
  std::string node_directory;
  // Paths whose node cannot be opened, as for a hidapi path that names no file.
  std::set<std::string> without_node;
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
