#pragma once

#include <chrono>
#include <cstdint>
#include <span>

#include "catalogue.h"
#include "device_lock.h"
#include "error.h"
#include "hid.h"
#include "report.h"

namespace mirel::hid {

// Wait between sending a request and reading its response.
inline constexpr std::chrono::microseconds kResponseDelay{800};

// An opened HID interface, before it is tied to a model, with the lock that
// keeps other runs off it.
struct OpenedInterface {
  HidDevice handle;
  std::chrono::nanoseconds response_delay;
  DeviceLock lock;
};

// Opens the first entry of `device_list` with these ids and, when
// `interface` is not negative, that interface number, then takes its lock.
// Fails with DeviceNotFound when no entry matches, with the classified hidapi
// failure when the entry cannot be opened (no later entry is tried then), or
// with DeviceBusy when another program holds the lock past its patience.
Result<OpenedInterface> open_interface(std::span<const HidEntry> device_list, std::uint16_t vid,
                                       std::uint16_t pid, std::int32_t interface);

// One opened mouse, held for this run alone. Closes the device, then lets
// other runs have it, when destroyed. Movable, not copyable.
class Device {
 public:
  Device(const DeviceSpec& model, OpenedInterface opened)
      : lock_(std::move(opened.lock)),
        spec_(&model),
        handle_(std::move(opened.handle)),
        response_delay_(opened.response_delay) {}
  Device(Device&&) = default;
  Device& operator=(Device&&) = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;

  // Opens the model with these ids on its interface; UnsupportedDevice when
  // the ids are not in the catalogue (hidapi is not touched then).
  static Result<Device> open(std::span<const HidEntry> device_list, std::uint16_t vid,
                             std::uint16_t pid);

  // Opens the connected model that comes first in the catalogue. When none
  // can be opened, fails with the error of the last one that was present, or
  // with DeviceNotFound(0x1532, 0x0000) when none was present at all. A
  // model that another program holds ends the search with DeviceBusy: the
  // command is not sent to another mouse instead.
  static Result<Device> open_first(std::span<const HidEntry> device_list);

  // Sends `request`, waits the response delay, reads the response and checks
  // that it answers the request (class, cmd, seq) and that the device
  // accepted it. One attempt, no retry. Allocates nothing unless tracing.
  Result<Report> transact(const Report& request);

  const DeviceSpec& spec() const { return *spec_; }

  // How many requests have been handed to the device so far. A request that
  // was handed over may have taken effect even when its answer never came.
  std::uint64_t requests_sent() const { return requests_sent_; }

 private:
  // Declared first so that it is released last, after the device is closed.
  DeviceLock lock_;
  const DeviceSpec* spec_;
  HidDevice handle_;
  std::chrono::nanoseconds response_delay_;
  std::uint64_t requests_sent_ = 0;
};

}  // namespace mirel::hid
