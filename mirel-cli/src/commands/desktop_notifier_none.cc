// Builds without sd-bus (Windows, macOS, the portable release) cannot
// notify; the watch says so once and goes on.

#include "commands/desktop_notifier.h"

#include <utility>

namespace mirel::cli {

struct DesktopNotifier::Bus {};

DesktopNotifier::DesktopNotifier(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
DesktopNotifier::DesktopNotifier(DesktopNotifier&&) noexcept = default;
DesktopNotifier& DesktopNotifier::operator=(DesktopNotifier&&) noexcept = default;
DesktopNotifier::~DesktopNotifier() = default;

Expected<DesktopNotifier, std::string> DesktopNotifier::connect() {
  return std::string("this build of mirel has no desktop notifications");
}

std::optional<std::string> DesktopNotifier::send(const NoticeText&) {
  return std::string("this build of mirel has no desktop notifications");
}

}  // namespace mirel::cli
