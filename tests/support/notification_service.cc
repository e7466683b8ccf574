// A stand-in for the desktop's notification service, for the tests of
// `battery --watch --notify`: it owns org.freedesktop.Notifications on the
// session bus that DBUS_SESSION_BUS_ADDRESS names, answers every Notify call
// and appends it to the file given as its argument, one line a call:
//   APP|ICON|SUMMARY|BODY|URGENCY
// It goes to the background once it owns the name, printing its process id,
// so that a test can start it as a command that returns and stop it by that
// id.

#include <fcntl.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

const char* record_path = nullptr;
std::uint32_t next_id = 1;

int read_urgency(sd_bus_message* m, int& urgency) {
  int r = sd_bus_message_enter_container(m, 'a', "{sv}");
  if (r < 0) return r;
  while ((r = sd_bus_message_enter_container(m, 'e', "sv")) > 0) {
    const char* key = nullptr;
    if ((r = sd_bus_message_read(m, "s", &key)) < 0) return r;
    if (std::strcmp(key, "urgency") == 0) {
      std::uint8_t value = 0;
      if ((r = sd_bus_message_read(m, "v", "y", &value)) < 0) return r;
      urgency = value;
    } else if ((r = sd_bus_message_skip(m, "v")) < 0) {
      return r;
    }
    if ((r = sd_bus_message_exit_container(m)) < 0) return r;
  }
  if (r < 0) return r;
  return sd_bus_message_exit_container(m);
}

int notify(sd_bus_message* m, void*, sd_bus_error*) {
  const char* app = nullptr;
  std::uint32_t replaces = 0;
  const char* icon = nullptr;
  const char* summary = nullptr;
  const char* body = nullptr;
  int r = sd_bus_message_read(m, "susss", &app, &replaces, &icon, &summary, &body);
  if (r < 0) return r;
  if ((r = sd_bus_message_skip(m, "as")) < 0) return r;
  int urgency = -1;
  if ((r = read_urgency(m, urgency)) < 0) return r;
  std::int32_t timeout = 0;
  if ((r = sd_bus_message_read(m, "i", &timeout)) < 0) return r;
  if (std::FILE* record = std::fopen(record_path, "a")) {
    std::fprintf(record, "%s|%s|%s|%s|%d\n", app, icon, summary, body, urgency);
    std::fclose(record);
  }
  return sd_bus_reply_method_return(m, "u", next_id++);
}

const sd_bus_vtable kVtable[] = {
    SD_BUS_VTABLE_START(0),
    SD_BUS_METHOD("Notify", "susssasa{sv}i", "u", notify, SD_BUS_VTABLE_UNPRIVILEGED),
    SD_BUS_VTABLE_END,
};

// Owns the name and serves calls until the bus goes away or a signal ends
// the process; tells `ready` once it owns the name.
int serve(int ready) {
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) return 1;
  if (sd_bus_add_object_vtable(bus, nullptr, "/org/freedesktop/Notifications", "org.freedesktop.Notifications",
                               kVtable, nullptr) < 0) {
    return 1;
  }
  if (sd_bus_request_name(bus, "org.freedesktop.Notifications", 0) < 0) return 1;
  const char byte = 1;
  if (write(ready, &byte, 1) != 1) return 1;
  close(ready);
  for (;;) {
    const int r = sd_bus_process(bus, nullptr);
    if (r < 0) return 0;
    if (r > 0) continue;
    if (sd_bus_wait(bus, UINT64_MAX) < 0) return 0;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: notification_service RECORD_FILE\n", stderr);
    return 2;
  }
  record_path = argv[1];
  int ready[2];
  if (pipe(ready) != 0) return 1;
  const pid_t child = fork();
  if (child < 0) return 1;
  if (child == 0) {
    close(ready[0]);
    setsid();
    // The test reads the parent's output to its end: the child keeps none of it.
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    return serve(ready[1]);
  }
  close(ready[1]);
  char byte = 0;
  if (read(ready[0], &byte, 1) != 1) return 1;
  std::printf("%d\n", static_cast<int>(child));
  return 0;
}
