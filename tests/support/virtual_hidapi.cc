// hidapi's C interface, answered by the simulated machine: linked in place
// of the real library into the tests, the test build of mirel and the fuzz
// targets.

#include <hidapi.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "simulated_mouse.h"
#include "state_files.h"
#include "virtual_mouse.h"

// hidapi leaves this type opaque; the virtual mouse gives it the little a
// handle needs: which device it talks to, the answer waiting to be read and
// the text hid_error(handle) returns.
struct hid_device_ {
  std::string path;
  // As hidraw holds the device node open, an open virtual device holds
  // "<scenario>.output" open: whatever lands on that descriptor is what a
  // real mouse would have taken as output reports. The answer waiting to be
  // read is the device's, not the handle's (see read_slot).
  std::FILE* node = nullptr;
  // What the last request got from the script instead of the mouse's answer.
  std::optional<virtual_mouse::Scripted> scripted;
  std::wstring error = L"Success";
};

namespace virtual_mouse {
namespace {

// A serial number as hidapi hands it out: converted from the device's text
// by the C library, so what survives depends on the process's LC_CTYPE.
wchar_t* serial_for(const Entry& entry) {
  switch (entry.serial_kind) {
    case SerialKind::Absent:
      return nullptr;
    case SerialKind::Empty:
      return new wchar_t[1]{L'\0'};
    case SerialKind::Unconvertible:
      return new wchar_t[2]{static_cast<wchar_t>(0xd800), L'\0'};
    case SerialKind::Text:
      break;
  }
  std::size_t length = std::mbstowcs(nullptr, entry.serial.c_str(), 0);
  if (length == static_cast<std::size_t>(-1)) return new wchar_t[1]{L'\0'};
  auto* text = new wchar_t[length + 1];
  std::mbstowcs(text, entry.serial.c_str(), length + 1);
  return text;
}

wchar_t* empty_wide() { return new wchar_t[1]{L'\0'}; }

}  // namespace
}  // namespace virtual_mouse

using virtual_mouse::world;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
  virtual_mouse::load_scenario_from_environment();
  auto& w = world();
  if (w.init_failure) {
    if (w.init_failure->empty()) {
      w.global_error.reset();
    } else {
      w.global_error = virtual_mouse::widen(*w.init_failure);
    }
    return -1;
  }
  return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
  if (const auto& failure = world().enumerate_failure) {
    world().global_error = failure->empty() ? L"Success" : virtual_mouse::widen(*failure);
    return nullptr;
  }
  hid_device_info* first = nullptr;
  hid_device_info** next = &first;
  for (const virtual_mouse::Entry& entry : world().entries) {
    if (vendor_id != 0 && entry.vid != vendor_id) continue;
    if (product_id != 0 && entry.pid != product_id) continue;
    auto* info = new hid_device_info{};
    info->path = new char[entry.path.size() + 1];
    std::memcpy(info->path, entry.path.c_str(), entry.path.size() + 1);
    info->vendor_id = entry.vid;
    info->product_id = entry.pid;
    info->serial_number = virtual_mouse::serial_for(entry);
    info->manufacturer_string = virtual_mouse::empty_wide();
    info->product_string = virtual_mouse::empty_wide();
    info->interface_number = entry.interface_number;
    // hidraw gives Bluetooth devices no interface number.
    info->bus_type = entry.interface_number < 0 ? HID_API_BUS_BLUETOOTH : HID_API_BUS_USB;
    *next = info;
    next = &info->next;
  }
  if (first == nullptr) {
    world().global_error = vendor_id == 0 && product_id == 0
                               ? L"No HID devices found in the system."
                               : L"No HID devices with requested VID/PID found in the system.";
  }
  return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
  while (devs != nullptr) {
    hid_device_info* next = devs->next;
    delete[] devs->path;
    delete[] devs->serial_number;
    delete[] devs->manufacturer_string;
    delete[] devs->product_string;
    delete devs;
    devs = next;
  }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
  auto& w = world();
  std::string wanted = path != nullptr ? path : "";
  if (auto refused = w.refused.find(wanted); refused != w.refused.end()) {
    w.global_error = refused->second;
    return nullptr;
  }
  bool listed = std::any_of(w.entries.begin(), w.entries.end(),
                            [&](const virtual_mouse::Entry& e) { return e.path == wanted; });
  if (!listed) {
    w.global_error = virtual_mouse::widen("Failed to open a device with path '" + wanted +
                                          "': No such file or directory");
    return nullptr;
  }
  auto* device = new hid_device{};
  device->path = wanted;
  if (!w.scenario.empty()) device->node = std::fopen((w.scenario + ".output").c_str(), "ab");
  w.open.insert(device);
  w.global_error = L"Success";
  return device;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
  if (dev == nullptr) return;
  world().open.erase(dev);
  if (dev->node != nullptr) std::fclose(dev->node);
  delete dev;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev,
                                                        const unsigned char* data,
                                                        size_t length) {
  if (dev == nullptr) return -1;
  if (data == nullptr || length == 0) {
    dev->error = L"ioctl (SFEATURE): Invalid argument";
    return -1;
  }
  auto& w = world();
  w.calls.push_back({virtual_mouse::Call::Kind::Send, virtual_mouse::Clock::now()});
  virtual_mouse::Buffer request{};
  std::copy_n(data, std::min(length, virtual_mouse::kFeatureLength), request.begin());
  const virtual_mouse::SharedFiles shared;
  w.sent.push_back(request);
  virtual_mouse::append_sent(request);
  dev->scripted.reset();
  if (!w.script.empty()) {
    dev->scripted = w.script.front();
    w.script.pop_front();
    if (dev->scripted->send_failure) {
      dev->error = *dev->scripted->send_failure;
      return -1;
    }
    dev->error = L"Success";
    return static_cast<int>(length);
  }
  if (const auto* fault = virtual_mouse::find_fault(dev->path, request, virtual_mouse::FaultKind::SendFails)) {
    dev->error = virtual_mouse::widen(fault->text);
    return -1;
  }
  // hidraw waits for the mouse to take a feature report; when it never
  // does, the kernel gives up after its time-out and the send fails. The
  // virtual mouse fails at once.
  if (virtual_mouse::find_fault(dev->path, request, virtual_mouse::FaultKind::NoAnswer)) {
    dev->error = L"ioctl (SFEATURE): Input/output error";
    return -1;
  }
  virtual_mouse::write_slot(dev->path, {request, virtual_mouse::answer(dev->path, request)});
  dev->error = L"Success";
  return static_cast<int>(length);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char* data,
                                                       size_t length) {
  using virtual_mouse::FaultKind;
  using virtual_mouse::find_fault;
  if (dev == nullptr) return -1;
  if (data == nullptr || length == 0) {
    dev->error = L"ioctl (GFEATURE): Invalid argument";
    return -1;
  }
  world().calls.push_back({virtual_mouse::Call::Kind::Read, virtual_mouse::Clock::now()});
  if (const auto& scripted = dev->scripted) {
    if (scripted->read_failure) {
      dev->error = *scripted->read_failure;
      return -1;
    }
    std::copy_n(scripted->reply.begin(), std::min(length, scripted->reply.size()), data);
    dev->error = L"Success";
    return scripted->read_count;
  }
  const virtual_mouse::SharedFiles shared;
  const virtual_mouse::Slot slot = virtual_mouse::read_slot(dev->path);
  if (const auto* fault = find_fault(dev->path, slot.request, FaultKind::ReadFails)) {
    dev->error = virtual_mouse::widen(fault->text);
    return -1;
  }
  if (const auto* fault = find_fault(dev->path, slot.request, FaultKind::Vanished)) {
    dev->error = virtual_mouse::widen(fault->text);
    virtual_mouse::add_fault({FaultKind::SendFails, dev->path, "ioctl (SFEATURE): No such device", 0, 0});
    return -1;
  }
  virtual_mouse::Buffer out = slot.response;
  // The kernel puts the requested report id in front of the record.
  out[0] = data[0];
  std::size_t count = virtual_mouse::kFeatureLength;
  if (find_fault(dev->path, slot.request, FaultKind::NoReportId)) {
    std::copy(out.begin() + 1, out.end(), out.begin());
    out.back() = 0;
    count = virtual_mouse::kFeatureLength - 1;
  }
  if (const auto* fault = find_fault(dev->path, slot.request, FaultKind::ReadCount)) {
    count = static_cast<std::size_t>(fault->count);
  }
  std::copy_n(out.begin(), std::min({count, length, out.size()}), data);
  dev->error = L"Success";
  if (find_fault(dev->path, slot.request, FaultKind::Unplugged)) {
    virtual_mouse::add_fault({FaultKind::SendFails, dev->path, "ioctl (SFEATURE): No such device", 0, 0});
  }
  if (const auto* fault = find_fault(dev->path, slot.request, FaultKind::Signal)) {
    const int signal = fault->count;
    std::erase_if(world().faults, [&](const virtual_mouse::Fault& f) { return &f == fault; });
    std::raise(signal);
  }
  return static_cast<int>(std::min(count, length));
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
  if (dev != nullptr) return dev->error.c_str();
  const auto& error = world().global_error;
  return error ? error->c_str() : nullptr;
}

}  // extern "C"
