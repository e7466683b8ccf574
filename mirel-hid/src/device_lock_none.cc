// Systems whose hidapi paths name no file that could be locked (Windows,
// macOS): runs on one mouse do not take turns there.

#include "device_lock.h"

namespace mirel::hid {

DeviceLock::~DeviceLock() = default;

Result<DeviceLock> DeviceLock::acquire(const std::string&, std::chrono::milliseconds) {
  return DeviceLock();
}

}  // namespace mirel::hid
