#pragma once

// Desktop notifications (org.freedesktop.Notifications on the session
// bus). The build takes desktop_notifier_sdbus.cc where libsystemd's sd-bus
// is there, and desktop_notifier_none.cc, which cannot notify, elsewhere.

#include <memory>
#include <optional>
#include <string>

#include "commands/battery_notices.h"
#include "result.h"

namespace mirel::cli {

class DesktopNotifier {
 public:
  // Connects to the session bus; the reason when there is none to reach.
  static Expected<DesktopNotifier, std::string> connect();

  DesktopNotifier(DesktopNotifier&&) noexcept;
  DesktopNotifier& operator=(DesktopNotifier&&) noexcept;
  ~DesktopNotifier();

  // Asks the desktop's notification service to show `text`; the reason
  // when it cannot.
  std::optional<std::string> send(const NoticeText& text);

 private:
  struct Bus;
  explicit DesktopNotifier(std::unique_ptr<Bus> bus);
  std::unique_ptr<Bus> bus_;
};

}  // namespace mirel::cli
