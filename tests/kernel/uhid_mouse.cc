// mirel-uhid-mouse: the simulated mouse of the virtual mouse, played to
// Linux's own HID stack through /dev/uhid, so that the kernel makes a real
// hidraw node for it with a real sysfs entry and real udev events.
//
//   mirel-uhid-mouse SCENARIO [N...]
//
// Each `device` line of the scenario (see tests/scenarios/README.md) becomes
// one HID device on the Bluetooth bus with that VID:PID and serial number;
// `reply` lines and the faults that a mouse itself can make apply as in the
// virtual mouse. What it was sent goes to "<scenario>.sent" and what it
// keeps to "<scenario>.state", in the virtual mouse's formats, so that both
// can be compared line for line.
//
// The devices numbered N (from 0, in the order of the `device` lines) are
// plugged in at the start, all of them when none is named. It reads commands, one a line, from the named pipe "<scenario>.control"
// (which it makes): `unplug N` and `plug N` destroy and create again the
// device of the Nth `device` line (from 0), `quit` ends it. SIGTERM and
// SIGINT end it too. Each change is announced on standard output, such as
// "plugged 0" once the kernel has started the device.

#include <fcntl.h>
#include <linux/uhid.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "simulated_mouse.h"
#include "state_files.h"
#include "virtual_mouse.h"

namespace {

using virtual_mouse::Buffer;
using virtual_mouse::FaultKind;
using virtual_mouse::world;

// One vendor-defined feature report of 90 bytes without a report id, as
// the mice take their requests.
constexpr std::uint8_t kDescriptor[] = {
    0x06, 0x00, 0xff,  // Usage Page (vendor 0xff00)
    0x09, 0x02,        // Usage (2)
    0xa1, 0x01,        // Collection (Application)
    0x15, 0x00,        //   Logical Minimum (0)
    0x26, 0xff, 0x00,  //   Logical Maximum (255)
    0x75, 0x08,        //   Report Size (8)
    0x95, 0x5a,        //   Report Count (90)
    0x09, 0x02,        //   Usage (2)
    0xb1, 0x02,        //   Feature (Data, Variable, Absolute)
    0xc0,              // End Collection
};

constexpr std::uint16_t kBusBluetooth = 0x05;

// Ample time for the kernel to hand an answer to the reader, in microseconds.
constexpr useconds_t kReadTime = 200000;

// One device of the scenario and, while it is plugged, its uhid descriptor.
struct Mouse {
  virtual_mouse::Entry entry;
  int fd = -1;
  Buffer request{};
};

void say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

bool write_event(int fd, const uhid_event& event) {
  const ssize_t written = ::write(fd, &event, sizeof event);
  if (written != static_cast<ssize_t>(sizeof event)) {
    std::fprintf(stderr, "mirel-uhid-mouse: writing to /dev/uhid: %s\n", std::strerror(errno));
    return false;
  }
  return true;
}

bool plug(Mouse& mouse) {
  if (mouse.fd >= 0) return true;
  mouse.fd = ::open("/dev/uhid", O_RDWR | O_CLOEXEC);
  if (mouse.fd < 0) {
    std::fprintf(stderr, "mirel-uhid-mouse: /dev/uhid: %s\n", std::strerror(errno));
    return false;
  }
  uhid_event event{};
  event.type = UHID_CREATE2;
  auto& create = event.u.create2;
  std::snprintf(reinterpret_cast<char*>(create.name), sizeof create.name,
                "mirel emulated mouse %04x:%04x", mouse.entry.vid, mouse.entry.pid);
  std::snprintf(reinterpret_cast<char*>(create.uniq), sizeof create.uniq, "%s",
                mouse.entry.serial.c_str());
  std::memcpy(create.rd_data, kDescriptor, sizeof kDescriptor);
  create.rd_size = sizeof kDescriptor;
  create.bus = kBusBluetooth;
  create.vendor = mouse.entry.vid;
  create.product = mouse.entry.pid;
  return write_event(mouse.fd, event);
}

void unplug(Mouse& mouse, std::size_t index) {
  if (mouse.fd < 0) return;
  uhid_event event{};
  event.type = UHID_DESTROY;
  write_event(mouse.fd, event);
  ::close(mouse.fd);
  mouse.fd = -1;
  say("unplugged " + std::to_string(index));
}

// Takes a request (report id first) and works out its answer now, as the
// virtual mouse does, so that faults and the state file see it at once.
void take_request(Mouse& mouse, const uhid_set_report_req& set) {
  Buffer request{};
  std::memcpy(request.data(), set.data, std::min<std::size_t>(set.size, request.size()));
  virtual_mouse::append_sent(request);
  mouse.request = request;
  uhid_event reply{};
  reply.type = UHID_SET_REPORT_REPLY;
  reply.u.set_report_reply.id = set.id;
  const auto* fault = virtual_mouse::find_fault(mouse.entry.path, request, FaultKind::SendFails);
  reply.u.set_report_reply.err = fault != nullptr ? EIO : 0;
  if (virtual_mouse::find_fault(mouse.entry.path, request, FaultKind::NoAnswer)) return;
  write_event(mouse.fd, reply);
}

// Answers a read; returns false when the mouse is to be unplugged after it.
bool give_answer(Mouse& mouse, const uhid_get_report_req& get) {
  const std::string& path = mouse.entry.path;
  const Buffer& request = mouse.request;
  if (virtual_mouse::find_fault(path, request, FaultKind::NoAnswer)) return true;
  uhid_event reply{};
  reply.type = UHID_GET_REPORT_REPLY;
  auto& answer = reply.u.get_report_reply;
  answer.id = get.id;
  if (virtual_mouse::find_fault(path, request, FaultKind::ReadFails)) {
    answer.err = EIO;
    write_event(mouse.fd, reply);
    return true;
  }
  Buffer response = virtual_mouse::answer(path, request);
  std::size_t size = response.size();
  const std::uint8_t* from = response.data();
  if (const auto* fault = virtual_mouse::find_fault(path, request, FaultKind::ReadCount)) {
    size = std::min<std::size_t>(static_cast<std::size_t>(fault->count), size);
  } else if (virtual_mouse::find_fault(path, request, FaultKind::NoReportId)) {
    ++from;
    --size;
  }
  std::memcpy(answer.data, from, size);
  answer.size = static_cast<std::uint16_t>(size);
  write_event(mouse.fd, reply);
  if (virtual_mouse::find_fault(path, request, FaultKind::Unplugged) == nullptr) return true;
  // Gone once the answer has been read: a device destroyed at once would
  // take the answer with it, as the kernel fails every request under way
  // when its device goes. The tool's next request meets the same end.
  ::usleep(kReadTime);
  return false;
}

// Handles one event from the kernel for the device at `index`.
void handle(std::vector<Mouse>& mice, std::size_t index) {
  Mouse& mouse = mice[index];
  uhid_event event{};
  const ssize_t got = ::read(mouse.fd, &event, sizeof event);
  if (got <= 0) {
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) return;
    std::fprintf(stderr, "mirel-uhid-mouse: reading /dev/uhid: %s\n",
                 got < 0 ? std::strerror(errno) : "end of file");
    unplug(mouse, index);
    return;
  }
  switch (event.type) {
    case UHID_START:
      say("plugged " + std::to_string(index));
      break;
    case UHID_SET_REPORT:
      take_request(mouse, event.u.set_report);
      break;
    case UHID_GET_REPORT:
      if (!give_answer(mouse, event.u.get_report)) unplug(mouse, index);
      break;
    default:
      break;
  }
}

// Carries out one line read from the control pipe; false for `quit`.
bool command(std::vector<Mouse>& mice, const std::string& line) {
  std::istringstream words(line);
  std::string verb;
  std::size_t index = 0;
  words >> verb;
  if (verb == "quit") return false;
  if (!(words >> index) || index >= mice.size() || (verb != "plug" && verb != "unplug")) {
    std::fprintf(stderr, "mirel-uhid-mouse: unknown command '%s'\n", line.c_str());
    return true;
  }
  if (verb == "plug") {
    plug(mice[index]);
  } else {
    unplug(mice[index], index);
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: mirel-uhid-mouse SCENARIO [N...]\n");
    return 2;
  }
  const std::string scenario = argv[1];
  virtual_mouse::load_scenario(scenario);
  std::vector<Mouse> mice;
  for (const virtual_mouse::Entry& entry : world().entries) mice.push_back(Mouse{entry});

  const std::string control = scenario + ".control";
  ::unlink(control.c_str());
  if (::mkfifo(control.c_str(), 0600) != 0) {
    std::fprintf(stderr, "mirel-uhid-mouse: %s: %s\n", control.c_str(), std::strerror(errno));
    return 1;
  }
  // Held open for writing too, so that the pipe never reads as ended
  // between two writers.
  const int pipe = ::open(control.c_str(), O_RDWR | O_CLOEXEC | O_NONBLOCK);
  sigset_t ending;
  sigemptyset(&ending);
  sigaddset(&ending, SIGTERM);
  sigaddset(&ending, SIGINT);
  sigprocmask(SIG_BLOCK, &ending, nullptr);
  const int signals = ::signalfd(-1, &ending, SFD_CLOEXEC);
  if (pipe < 0 || signals < 0) {
    std::fprintf(stderr, "mirel-uhid-mouse: %s\n", std::strerror(errno));
    return 1;
  }
  for (std::size_t i = 0; i < mice.size(); ++i) {
    const bool named = std::any_of(argv + 2, argv + argc,
                                   [&](const char* n) { return std::to_string(i) == n; });
    if ((argc == 2 || named) && !plug(mice[i])) return 1;
  }

  std::string pending_text;
  for (bool running = true; running;) {
    std::vector<pollfd> watched{{pipe, POLLIN, 0}, {signals, POLLIN, 0}};
    std::vector<std::size_t> owners;
    for (std::size_t i = 0; i < mice.size(); ++i) {
      if (mice[i].fd < 0) continue;
      watched.push_back({mice[i].fd, POLLIN, 0});
      owners.push_back(i);
    }
    if (::poll(watched.data(), watched.size(), -1) < 0) {
      if (errno == EINTR) continue;
      std::fprintf(stderr, "mirel-uhid-mouse: poll: %s\n", std::strerror(errno));
      return 1;
    }
    if (watched[1].revents != 0) break;
    for (std::size_t k = 0; k < owners.size(); ++k) {
      if (watched[k + 2].revents != 0) handle(mice, owners[k]);
    }
    if (watched[0].revents != 0) {
      char bytes[256];
      const ssize_t got = ::read(pipe, bytes, sizeof bytes);
      if (got > 0) pending_text.append(bytes, static_cast<std::size_t>(got));
      for (std::size_t end; running && (end = pending_text.find('\n')) != std::string::npos;) {
        running = command(mice, pending_text.substr(0, end));
        pending_text.erase(0, end + 1);
      }
    }
  }
  for (std::size_t i = 0; i < mice.size(); ++i) unplug(mice[i], i);
  ::unlink(control.c_str());
  return 0;
}
