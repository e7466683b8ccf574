#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <thread>

#include "device_lock.h"
#include "log.h"
#include "utf8.h"

namespace mirel::hid {
namespace {

// A run holds a mouse for a few milliseconds, so a waiter that tries this
// often starts soon after the run before it has ended.
constexpr std::chrono::milliseconds kRetryInterval{2};

// The debug record of a node that is used without the lock.
void log_unlocked(const std::string& path, int error_number) {
  auto logger = transport_logger();
  if (logger && logger->should_log(spdlog::level::debug)) {
    logger->debug("not locking {}: {}", debug_quoted(path),
                  std::generic_category().message(error_number));
  }
}

}  // namespace

// The lock belongs to the open file; closing its only descriptor releases it.
DeviceLock::~DeviceLock() {
  if (descriptor_ >= 0) close(descriptor_);
}

Result<DeviceLock> DeviceLock::acquire(const std::string& path,
                                       std::chrono::milliseconds patience) {
  const int descriptor = open_device_node(path.c_str());
  if (descriptor < 0) {
    // hidapi has just opened this path, so it names no file (a back end
    // other than hidraw) or the mouse has gone since; the exchange will say.
    log_unlocked(path, errno);
    return DeviceLock();
  }
  DeviceLock lock(descriptor);
  const auto deadline = std::chrono::steady_clock::now() + patience;
  bool waiting = false;
  while (flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
    const int reason = errno;
    if (reason == EINTR) continue;
    if (reason != EWOULDBLOCK) {
      // A file system without locks, or none left: talk as before.
      log_unlocked(path, reason);
      return DeviceLock();
    }
    if (!waiting) {
      auto logger = transport_logger();
      if (logger && logger->should_log(spdlog::level::debug)) {
        logger->debug("waiting for another program to finish with {}", debug_quoted(path));
      }
      waiting = true;
    }
    if (std::chrono::steady_clock::now() >= deadline) return Error::device_busy();
    std::this_thread::sleep_for(kRetryInterval);
  }
  return lock;
}

}  // namespace mirel::hid
