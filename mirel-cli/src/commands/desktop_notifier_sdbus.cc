// Desktop notifications through libsystemd's sd-bus: one Notify call on the
// session bus per notice.

#include <systemd/sd-bus.h>

#include <cstdint>
#include <cstring>
#include <utility>

#include "commands/desktop_notifier.h"

namespace mirel::cli {
namespace {

constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::uint8_t kUrgencyNormal = 1;
constexpr std::uint8_t kUrgencyCritical = 2;

std::string errno_text(int negative_errno) { return std::strerror(-negative_errno); }

}  // namespace

struct DesktopNotifier::Bus {
  sd_bus* bus = nullptr;
  ~Bus() { sd_bus_flush_close_unref(bus); }
};

DesktopNotifier::DesktopNotifier(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
DesktopNotifier::DesktopNotifier(DesktopNotifier&&) noexcept = default;
DesktopNotifier& DesktopNotifier::operator=(DesktopNotifier&&) noexcept = default;
DesktopNotifier::~DesktopNotifier() = default;

Expected<DesktopNotifier, std::string> DesktopNotifier::connect() {
  auto bus = std::make_unique<Bus>();
  if (const int failed = sd_bus_open_user(&bus->bus); failed < 0) {
    return "cannot reach the session bus: " + errno_text(failed);
  }
  return DesktopNotifier(std::move(bus));
}

std::optional<std::string> DesktopNotifier::send(const NoticeText& text) {
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout): no actions, the urgency as the one hint, the server's
  // own time-out.
  const int failed = sd_bus_call_method(
      bus_->bus, kService, kPath, kService, "Notify", &error, &reply, "susssasa{sv}i", "mirel", 0u,
      text.critical ? "battery-caution" : "battery-low", text.summary.c_str(), text.body.c_str(), 0, 1,
      "urgency", "y", text.critical ? kUrgencyCritical : kUrgencyNormal, -1);
  std::optional<std::string> reason;
  if (failed < 0) {
    reason = "the notification service did not take the notice: ";
    *reason += error.message != nullptr ? error.message : errno_text(failed);
  }
  sd_bus_error_free(&error);
  sd_bus_message_unref(reply);
  return reason;
}

}  // namespace mirel::cli
