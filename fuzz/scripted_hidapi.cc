/*
 * Plays back one scripted exchange for each feature report sent, in place of a real HID device.
 * The script is a single process-wide object that the fuzz target fills before a run and whose
 * counters it can read afterwards. A send moves the next exchange from the queue into the device
 * handle, and the reads that follow answer from that copy, so a send has to come first for a read
 * to see scripted bytes.
 */
#include "scripted_hidapi.h"

#include <hidapi.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "device_lock.h"

struct hid_device_ {
  scripted_hidapi::Exchange current;
  std::wstring error;
};

namespace scripted_hidapi {
namespace {

// Kept outside any device because a failed open yields no handle to hold its text;
// hid_error(nullptr) reads it.
std::wstring global_error;

}  // namespace

Script& script() {
  static Script instance;
  return instance;
}

}  // namespace scripted_hidapi

using scripted_hidapi::script;

// The scripted mouse has no device node: its runs go on without the lock.
int mirel::hid::open_device_node(const char*) {
  errno = ENOENT;
  return -1;
}

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) { return 0; }

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short, unsigned short) {
  // The path and serial are static because the entry only points at them; hid_free_enumeration
  // deletes the entry alone.
  static char path[] = "/dev/hidraw0";
  static wchar_t serial[] = L"PM0000";
  auto* info = new hid_device_info{};
  info->path = path;
  info->vendor_id = script().vid;
  info->product_id = script().pid;
  info->serial_number = serial;
  info->interface_number = 0;
  return info;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devices) {
  while (devices != nullptr) {
    hid_device_info* next = devices->next;
    delete devices;
    devices = next;
  }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char*) {
  if (script().open_failure) {
    scripted_hidapi::global_error = *script().open_failure;
    return nullptr;
  }
  ++script().open_devices;
  return new hid_device{};
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* device) {
  if (device == nullptr) return;
  --script().open_devices;
  delete device;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* device,
                                                        const unsigned char*, size_t) {
  ++script().sends;
  // With the queue empty the device gets a default exchange: the send succeeds and a read reports
  // 91 zero bytes.
  if (script().exchanges.empty()) {
    device->current = {};
  } else {
    device->current = script().exchanges.front();
    script().exchanges.pop_front();
  }
  if (device->current.send_failure) {
    device->error = *device->current.send_failure;
    return -1;
  }
  return 91;
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* device, unsigned char* data,
                                                       size_t length) {
  ++script().reads;
  if (device->current.read_failure) {
    device->error = *device->current.read_failure;
    return -1;
  }
  // The copy is bounded by both buffers, while the returned count comes from the script and may
  // disagree with it: a count of 5 still leaves up to 91 bytes copied.
  std::memcpy(data, device->current.reply.data(), std::min(length, device->current.reply.size()));
  return device->current.read_count;
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* device) {
  if (device == nullptr) return scripted_hidapi::global_error.c_str();
  return device->error.c_str();
}

}  // extern "C"
