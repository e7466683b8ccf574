// Desktop notifications through libsystemd's sd-bus: one Notify call on the
// session bus per notice. libsystemd is loaded when a watch asks to notify,
// not linked: it brings six more libraries, whose loading every other run
// of mirel would pay for at start-up.

#include <dlfcn.h>
#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <utility>

#include "commands/desktop_notifier.h"

namespace mirel::cli {
namespace {

constexpr const char* kLibrary = "libsystemd.so.0";
constexpr const char* kService = "org.freedesktop.Notifications";
constexpr const char* kPath = "/org/freedesktop/Notifications";
constexpr std::uint8_t kUrgencyNormal = 1;
constexpr std::uint8_t kUrgencyCritical = 2;

std::string errno_text(int negative_errno) { return std::strerror(-negative_errno); }

// The sd-bus calls the notifier makes, from the loaded library.
struct SdBus {
  decltype(&sd_bus_open_user) open_user = nullptr;
  decltype(&sd_bus_call_method) call_method = nullptr;
  decltype(&sd_bus_error_free) error_free = nullptr;
  decltype(&sd_bus_message_unref) message_unref = nullptr;
  decltype(&sd_bus_flush_close_unref) flush_close_unref = nullptr;
};

template <typename Function>
bool find(void* library, const char* name, Function& function) {
  function = reinterpret_cast<Function>(dlsym(library, name));
  return function != nullptr;
}

}  // namespace

struct DesktopNotifier::Bus {
  void* library = nullptr;
  SdBus calls;
  sd_bus* bus = nullptr;
  ~Bus() {
    if (bus != nullptr) calls.flush_close_unref(bus);
    if (library != nullptr) dlclose(library);
  }
};

DesktopNotifier::DesktopNotifier(std::unique_ptr<Bus> bus) : bus_(std::move(bus)) {}
DesktopNotifier::DesktopNotifier(DesktopNotifier&&) noexcept = default;
DesktopNotifier& DesktopNotifier::operator=(DesktopNotifier&&) noexcept = default;
DesktopNotifier::~DesktopNotifier() = default;

Expected<DesktopNotifier, std::string> DesktopNotifier::connect() {
  auto bus = std::make_unique<Bus>();
  bus->library = dlopen(kLibrary, RTLD_NOW | RTLD_LOCAL);
  if (bus->library == nullptr) {
    const char* reason = dlerror();
    return std::string("cannot load libsystemd: ") + (reason != nullptr ? reason : kLibrary);
  }
  SdBus& calls = bus->calls;
  if (!find(bus->library, "sd_bus_open_user", calls.open_user) ||
      !find(bus->library, "sd_bus_call_method", calls.call_method) ||
      !find(bus->library, "sd_bus_error_free", calls.error_free) ||
      !find(bus->library, "sd_bus_message_unref", calls.message_unref) ||
      !find(bus->library, "sd_bus_flush_close_unref", calls.flush_close_unref)) {
    return std::string("cannot load libsystemd: ") + kLibrary + " lacks the sd-bus calls";
  }
  if (const int failed = calls.open_user(&bus->bus); failed < 0) {
    bus->bus = nullptr;
    // sd-bus's word for a session without a bus address is "no medium".
    if (failed == -ENOMEDIUM) {
      return std::string("cannot reach the session bus: neither DBUS_SESSION_BUS_ADDRESS nor XDG_RUNTIME_DIR is set");
    }
    return "cannot reach the session bus: " + errno_text(failed);
  }
  return DesktopNotifier(std::move(bus));
}

std::optional<std::string> DesktopNotifier::send(const NoticeText& text) {
  const SdBus& calls = bus_->calls;
  sd_bus_error error = SD_BUS_ERROR_NULL;
  sd_bus_message* reply = nullptr;
  // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints,
  // expire_timeout): no actions, the urgency as the one hint, the server's
  // own time-out.
  const int failed = calls.call_method(
      bus_->bus, kService, kPath, kService, "Notify", &error, &reply, "susssasa{sv}i", "mirel", 0u,
      text.critical ? "battery-caution" : "battery-low", text.summary.c_str(), text.body.c_str(), 0, 1,
      "urgency", "y", text.critical ? kUrgencyCritical : kUrgencyNormal, -1);
  std::optional<std::string> reason;
  if (failed < 0) {
    reason = "the notification service did not take the notice: ";
    *reason += error.message != nullptr ? error.message : errno_text(failed);
  }
  calls.error_free(&error);
  calls.message_unref(reply);
  return reason;
}

}  // namespace mirel::cli
