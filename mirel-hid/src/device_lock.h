#pragma once

// Runs on one mouse take turns: a mouse answers one request at a time and
// its answer does not say which request it answers, so two programs that
// talk to it at once read each other's answers. An opened Device holds an
// exclusive lock on its device node for as long as it lives.
//
// The locking is platform code, chosen by CMake: device_lock_flock.cc takes
// flock(2) on Linux, where the hidapi path is the hidraw node;
// device_lock_none.cc locks nothing on systems whose HID paths are no files.

#include <chrono>
#include <string>
#include <utility>

#include "error.h"

namespace mirel::hid {

// How long opening a mouse waits for another program to let go of it.
inline constexpr std::chrono::milliseconds kLockPatience{5000};

// An exclusive lock on a mouse's device node, released when destroyed (and
// by the kernel when the process dies). Movable, not copyable.
class DeviceLock {
 public:
  // Holds nothing.
  DeviceLock() = default;
  DeviceLock(DeviceLock&& other) noexcept : descriptor_(std::exchange(other.descriptor_, -1)) {}
  // The lock held before goes with `other`, which releases it when destroyed.
  DeviceLock& operator=(DeviceLock&& other) noexcept {
    std::swap(descriptor_, other.descriptor_);
    return *this;
  }
  DeviceLock(const DeviceLock&) = delete;
  DeviceLock& operator=(const DeviceLock&) = delete;
  ~DeviceLock();

  // Takes the lock on the node at `path`, the path hidapi opened, trying
  // again every few milliseconds while another program holds it; DeviceBusy
  // once `patience` has passed. A node that cannot be locked at all (a path
  // that is no file, a system without the lock) is used without one.
  static Result<DeviceLock> acquire(const std::string& path,
                                    std::chrono::milliseconds patience = kLockPatience);

 private:
  explicit DeviceLock(int descriptor) : descriptor_(descriptor) {}

  int descriptor_ = -1;  // a read-only descriptor of the node, locked
};

// A read-only, close-on-exec descriptor of the device node at `path`, or -1
// with errno set. Where the lock opens nodes: the tool links the real one
// (device_node.cc, with hidapi), the tests link the virtual mouse's, which
// stands its devices' nodes in with files of its own.
int open_device_node(const char* path);

}  // namespace mirel::hid
