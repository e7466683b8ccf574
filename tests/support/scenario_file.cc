// Reads a scenario file, one directive a line, into the simulated machine
// (see tests/scenarios/README.md for the lines).

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scenario_words.h"
#include "simulated_mouse.h"
#include "state_files.h"
#include "virtual_mouse.h"

namespace virtual_mouse {
namespace {


// Handles the rest of a "device" line: the ids first, then options in any order, a repeated one
// overriding the earlier. `index` only supplies the default path, so index 0 gives /dev/hidraw0
// unless path= replaces it. The entry is added once the whole line has been accepted.
void parse_device(const std::string& file, int line, LineReader& reader, int index) {
  std::string ids = reader.word();
  std::size_t colon = ids.find(':');
  auto vid = parse_id(ids.substr(0, colon));
  // Without a colon the vendor part above is the whole word, so the missing product id is what
  // makes the line fail.
  auto pid = colon == std::string::npos ? std::nullopt : parse_id(ids.substr(colon + 1));
  if (!vid || !pid) fail_scenario(file, line, "expected VID:PID in hexadecimal, got '" + ids + "'");
  Entry entry;
  entry.vid = *vid;
  entry.pid = *pid;
  entry.path = "/dev/hidraw" + std::to_string(index);
  while (!reader.at_end()) {
    std::string option = reader.word();
    std::size_t equals = option.find('=');
    std::string name = option.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
    if (name == "iface") {
      auto number = parse_number(value, 10);
      if (!number) fail_scenario(file, line, "expected a decimal interface number in '" + option + "'");
      // A sign is accepted here, so iface=-1 stores -1.
      entry.interface_number = static_cast<int>(*number);
    } else if (name == "path" && !value.empty()) {
      // An empty path= does not match this branch and ends up as an unknown option.
      entry.path = value;
    } else if (name == "serial") {
      // The quoted form is tried first, so that a serial can spell one of the keywords:
      // serial="absent" is the text absent, while serial=absent selects the Absent kind. Likewise
      // serial="" is a Text serial of no characters, distinct from serial=empty.
      if (auto text = unquote(value)) {
        entry.serial_kind = SerialKind::Text;
        entry.serial = *text;
      } else if (value == "absent") {
        entry.serial_kind = SerialKind::Absent;
      } else if (value == "empty") {
        entry.serial_kind = SerialKind::Empty;
      } else if (value == "invalid") {
        entry.serial_kind = SerialKind::Unconvertible;
      } else if (!value.empty()) {
        entry.serial_kind = SerialKind::Text;
        entry.serial = value;
      } else {
        fail_scenario(file, line, "serial= needs a value");
      }
    } else {
      fail_scenario(file, line, "unknown device option '" + option + "'");
    }
  }
  add_entry(entry);
}

// Reads the fault's name, then the path= and on= filters, then the argument its kind takes. The
// order matters: for the kinds with a message, everything after the filters belongs to the
// message.
void parse_fault(const std::string& file, int line, LineReader& reader) {
  struct FaultName {
    std::string_view name;
    FaultKind kind;
  };
  static constexpr FaultName kNames[] = {
      {"send-fails", FaultKind::SendFails},
      {"read-fails", FaultKind::ReadFails},
      {"read-count", FaultKind::ReadCount},
      {"no-report-id", FaultKind::NoReportId},
      {"status", FaultKind::Status},
      {"class-mismatch", FaultKind::ClassMismatch},
      {"cmd-mismatch", FaultKind::CmdMismatch},
      {"seq-mismatch", FaultKind::SeqMismatch},
      {"txn-differs", FaultKind::TxnDiffers},
      {"write-ignored", FaultKind::WriteIgnored},
      {"unplug", FaultKind::Unplugged},
      {"vanish", FaultKind::Vanished},
      {"signal", FaultKind::Signal},
      {"no-answer", FaultKind::NoAnswer},
  };
  std::string name = reader.word();
  const auto* found = std::find_if(std::begin(kNames), std::end(kNames),
                                   [&](const FaultName& n) { return n.name == name; });
  if (found == std::end(kNames)) fail_scenario(file, line, "unknown fault '" + name + "'");
  Fault fault;
  fault.kind = found->kind;
  // path= and on= may come in either order.
  for (bool more = true; more;) {
    more = false;
    if (auto path = reader.option("path")) {
      fault.path = *path;
      more = true;
    }
    if (auto on = reader.option("on")) {
      auto ids = parse_colon_bytes(*on);
      if (!ids || ids->size() < 2 || ids->size() > 3) {
        fail_scenario(file, line, "expected on=CLASS:CMD[:LED] in hexadecimal, got '" + *on + "'");
      }
      // Two bytes leave the LED unset; on=03:01:04 gives class 0x03, command 0x01 and LED 0x04.
      fault.on = Command{(*ids)[0], (*ids)[1], std::nullopt};
      if (ids->size() == 3) fault.on->led = (*ids)[2];
      more = true;
    }
  }
  switch (fault.kind) {
    case FaultKind::SendFails:
      // rest() empties the reader, so a message of several words still passes the end-of-line
      // check below.
      fault.text = reader.rest();
      if (fault.text.empty()) fault.text = "ioctl (SFEATURE): No such device";
      break;
    case FaultKind::ReadFails:
      fault.text = reader.rest();
      if (fault.text.empty()) fault.text = "ioctl (GFEATURE): Broken pipe";
      break;
    case FaultKind::Vanished:
      fault.text = reader.rest();
      if (fault.text.empty()) fault.text = "ioctl (GFEATURE): No such device";
      break;
    case FaultKind::ReadCount: {
      auto count = parse_number(reader.word(), 10);
      // Zero is a valid count; only a missing, malformed or negative one is refused.
      if (!count || *count < 0) fail_scenario(file, line, "read-count needs a byte count");
      fault.count = static_cast<int>(*count);
      break;
    }
    case FaultKind::Status: {
      auto value = parse_byte(reader.word());
      if (!value) fail_scenario(file, line, "status needs a byte such as 0x03");
      fault.value = *value;
      break;
    }
    case FaultKind::Signal: {
      const std::string signal = reader.word();
      if (signal == "INT") {
        // For this kind `count` carries the signal's number rather than a byte count.
        fault.count = SIGINT;
      } else if (signal == "TERM") {
        fault.count = SIGTERM;
#ifdef SIGQUIT
      } else if (signal == "QUIT") {
        fault.count = SIGQUIT;
#endif
#ifdef SIGHUP
      } else if (signal == "HUP") {
        fault.count = SIGHUP;
#endif
      } else {
        fail_scenario(file, line, "signal needs INT, TERM, HUP or QUIT");
      }
      break;
    }
    default:
      // The remaining kinds take no argument; whatever follows them is caught by the check below.
      break;
  }
  if (!reader.at_end()) fail_scenario(file, line, "unexpected text after the fault");
  add_fault(fault);
}

// Without path= the path passed on is empty. In `reply 00:81 01 "ab"` the command is class 0x00,
// command 0x81, and the reply bytes are 01 61 62. parse_args reads to the end of the line, so no
// separate check for trailing text is needed.
void parse_reply(const std::string& file, int line, LineReader& reader) {
  std::string path = reader.path_option();
  std::string command = reader.word();
  auto ids = parse_colon_bytes(command);
  if (!ids || ids->size() != 2) {
    fail_scenario(file, line, "expected CLASS:CMD in hexadecimal, got '" + command + "'");
  }
  auto args = parse_args(reader);
  if (!args) fail_scenario(file, line, "expected at most 80 hexadecimal bytes or \"text\"");
  set_reply(path, (*ids)[0], (*ids)[1], *args);
}

// Dispatches one line on its first word. Blank lines are skipped, and so are those whose first
// word starts with #; a # further along is ordinary text.
void parse_scenario_line(const std::string& file, int line, std::string_view text, int& devices) {
  LineReader reader(text);
  if (reader.at_end()) return;
  std::string directive = reader.word();
  if (directive.starts_with("#")) return;
  if (directive == "device") {
    // The counter moves on for each device line, even one with its own path=, so default paths
    // follow the line's position among the devices.
    parse_device(file, line, reader, devices++);
  } else if (directive == "refuse-open") {
    std::string path = reader.word();
    if (path.empty()) fail_scenario(file, line, "refuse-open needs a path");
    std::string message = reader.rest();
    if (message.empty()) {
      message = "Failed to open a device with path '" + path + "': Permission denied";
    }
    refuse_open(path, message);
  } else if (directive == "fail-init") {
    // An empty text is passed on as it is here and for fail-enumerate, whereas fail-device-list
    // insists on one.
    fail_init(reader.rest());
  } else if (directive == "fail-enumerate") {
    fail_enumerate(reader.rest());
  } else if (directive == "fail-device-list") {
    std::string text = reader.rest();
    if (text.empty()) fail_scenario(file, line, "fail-device-list needs a text");
    fail_device_list(text);
  } else if (directive == "no-node") {
    std::string path = reader.word();
    if (path.empty()) fail_scenario(file, line, "no-node needs a path");
    no_node(path);
  } else if (directive == "fault") {
    parse_fault(file, line, reader);
  } else if (directive == "reply") {
    parse_reply(file, line, reader);
  } else {
    fail_scenario(file, line, "unknown directive '" + directive + "'");
  }
}

// The number of a "from-init N" line, or nullopt for any other line.
std::optional<int> from_init(const std::string& file, int line, std::string_view text) {
  LineReader reader(text);
  if (reader.at_end() || reader.word() != "from-init") return std::nullopt;
  auto number = parse_number(reader.word(), 10);
  // Both passes of load_scenario call this for every line, so a malformed marker stops the run
  // even when its block would not be in force.
  if (!number || *number < 1 || !reader.at_end()) fail_scenario(file, line, "from-init needs a number from 1 on");
  return static_cast<int>(*number);
}

// Whether the scenario last loaded has "from-init" blocks, so that each start
// of hidapi loads it again.
bool scenario_has_blocks = false;

}  // namespace

// Loads the file for hidapi start number `init`. The first pass finds which block applies, because
// a later marker can supersede an earlier one; the second carries out the lines.
void load_scenario(const std::string& path, int init) {
  reset();
  std::ifstream in(path);
  if (!in) fail_scenario(path, 0, "cannot read the scenario file");
  std::vector<std::string> lines;
  for (std::string text; std::getline(in, text);) {
    // Scenario files edited on Windows still read the same.
    if (text.ends_with('\r')) text.pop_back();
    lines.push_back(std::move(text));
  }
  // The block in force at this start of hidapi: the last one that begins at
  // or before it; 0 (none) before the first.
  int active = 0;
  scenario_has_blocks = false;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto block = from_init(path, static_cast<int>(i + 1), lines[i])) {
      scenario_has_blocks = true;
      // With blocks at 1 and 3, start 2 keeps block 1 in force and start 3 switches to block 3.
      if (*block <= init) active = std::max(active, *block);
    }
  }
  int block = 0;
  int devices = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (auto starts = from_init(path, static_cast<int>(i + 1), lines[i])) {
      block = *starts;
    } else if (block == 0 || block == active) {
      parse_scenario_line(path, static_cast<int>(i + 1), lines[i], devices);
    }
  }
  // The companion names extend the full scenario name: mouse.txt goes with mouse.txt.state and
  // mouse.txt.nodes.
  load_state(path + ".state");
  world().scenario = path;
  world().node_directory = path + ".nodes";
}

// Counts as the first start, so a "from-init 1" block is in force.
void load_scenario(const std::string& path) { load_scenario(path, 1); }

void load_scenario_from_environment() {
  static int inits = 0;
  ++inits;
  // Later starts reload only when blocks could change the outcome; otherwise the mouse keeps its
  // present state instead of being reset.
  if (inits > 1 && !scenario_has_blocks) return;
  const char* path = std::getenv("MIREL_VIRTUAL_MOUSE");
  // An unset or empty variable loads nothing and does not reset the mouse.
  if (path != nullptr && *path != '\0') load_scenario(path, inits);
}

}  // namespace virtual_mouse
