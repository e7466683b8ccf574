#pragma once

// The virtual mouse: an implementation of the hidapi functions that mirel
// uses (hid_init, hid_exit, hid_enumerate, hid_free_enumeration,
// hid_open_path, hid_close, hid_send_feature_report, hid_get_feature_report,
// hid_error), linked in place of the real library. It holds a device list,
// answers feature reports the way a Razer mouse does, keeps what was written
// so that a later read returns it, records every buffer sent, and injects the
// faults that the transport must handle. For the fuzz targets it also plays
// replies from a script instead of answering as a mouse does.
//
// In-process tests drive it through the functions below. The test build of
// the `mirel` executable reads a scenario file instead (see
// load_scenario_from_environment), so that command-line tests can set up the
// same situations for a separate process.

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace virtual_mouse {

using Buffer = std::array<std::uint8_t, 91>;

// What an entry reports as its serial number.
enum class SerialKind {
  Text,          // `serial` as given (UTF-8), converted to wide characters
  Empty,         // an empty string, as hidraw gives for a device without one
  Absent,        // a null pointer
  Unconvertible  // a wide string that is not valid Unicode (a lone surrogate)
};

struct Entry {
  std::string path;
  std::uint16_t vid = 0;
  std::uint16_t pid = 0;
  int interface_number = 0;
  SerialKind serial_kind = SerialKind::Empty;
  std::string serial;
};

// A fault applied to every exchange with the device at `path` (all paths
// when empty) from now on, or only to the exchanges of one request.
enum class FaultKind {
  None,
  SendFails,          // hid_send_feature_report returns -1 with `text`
  ReadFails,          // hid_get_feature_report returns -1 with `text`
  ReadCount,          // the read returns `count` bytes
  NoReportId,         // the read returns 90 bytes, the record at byte 0
  Status,             // the response carries status `value`
  ClassMismatch,      // the response's class differs from the request's
  CmdMismatch,        // the response's cmd differs from the request's
  SeqMismatch,        // the response's seq is the request's plus one
  TxnDiffers,         // the response's txn differs from the request's
  WriteIgnored,       // a write is answered as done but not kept
  Unplugged,          // once an answer is read, the device is gone: every
                      // later send to it fails as SendFails does by default
  Vanished,           // the request reaches the device (a write is kept),
                      // which is gone before its answer: the read fails with
                      // `text`, and every later send as SendFails does by
                      // default
  Signal,             // once an answer is read, the process gets signal
                      // `count`, the first time only
  NoAnswer,           // the mouse takes the request and never answers: the
                      // send fails as hidraw's does once the kernel gives up
};

// The one request a fault may be limited to: a command class and id as sent
// (read bit included) and, for lighting, the LED id at args[1].
struct Command {
  std::uint8_t cls = 0;
  std::uint8_t cmd = 0;
  std::optional<std::uint8_t> led = std::nullopt;
};

struct Fault {
  FaultKind kind = FaultKind::None;
  std::string path;  // empty: every device
  std::string text;  // hidapi's message for SendFails / ReadFails
  int count = 0;     // ReadCount; the signal number for Signal
  std::uint8_t value = 0;  // Status
  std::optional<Command> on = std::nullopt;  // absent: every request
};

// Forgets every entry, fault, stored setting and sent buffer.
void reset();

// Appends an entry to the device list that hid_enumerate returns. Entries
// that share a path are one physical device with one set of settings.
void add_entry(const Entry& entry);

// Makes hid_open_path fail for `path`, leaving `text` as hid_error(NULL).
void refuse_open(const std::string& path, const std::string& text);

// The same with a text that need not be valid Unicode, as hidapi may give.
void refuse_open(const std::string& path, const std::wstring& text);

// Makes hid_init fail, leaving `text` (may be empty: no message) as hid_error(NULL).
void fail_init(const std::string& text);

// Makes hid_enumerate return no list, leaving `text` as hid_error(NULL), or
// "Success" without a text, as hidapi does when it gives no reason.
void fail_enumerate(const std::optional<std::string>& text);

// Makes reading the device list fail before hidapi is asked: "out-of-memory"
// as running out of memory, any other text as a failure to read the list.
void fail_device_list(const std::string& text);

void add_fault(const Fault& fault);

// Removes every fault; devices, open handles and settings stay.
void clear_faults();

// Sets the argument bytes that the read command (cls, cmd; cmd has its high
// bit set) of the device at `path` answers with, until a write of the same
// setting replaces them. Lighting requests (class 0x0f) keep one setting per
// LED id, the byte at args[1]. An empty `path` sets the answer of every
// device that has none of its own.
void set_reply(const std::string& path, std::uint8_t cls, std::uint8_t cmd,
               const std::vector<std::uint8_t>& args);

// The device nodes that the library opens to lock a mouse
// (mirel::hid::open_device_node) are files of the virtual mouse, never the
// machine's own. With a node directory each device path has one file there,
// which also holds the device's one pending answer, so that processes that
// talk to one device at once read each other's answers as they would from a
// real mouse; a scenario file puts them in "<scenario>.nodes". Without one,
// every open gets an anonymous file and the answers wait in memory.
void set_node_directory(const std::string& directory);

// The file that stands in for the node of the device at `path`, in the node
// directory.
std::string node_file(const std::string& path);

// Makes opening the node of `path` fail with ENOENT, as for a hidapi path
// that names no file.
void no_node(const std::string& path);

// What one request gets instead of the mouse's answer, for the fuzz targets:
// the hidapi failures, the count the read returns (whatever the buffer's
// length) and the bytes it leaves, taken as they are.
struct Scripted {
  std::optional<std::wstring> send_failure;  // sending fails with this text
  std::optional<std::wstring> read_failure;  // reading fails with this text
  int read_count = 91;                       // what the read returns otherwise
  Buffer reply{};                            // copied into the read buffer
};

// Queues `exchange` for a later request. While the queue holds any, each
// request sent, to any device, takes the first one off it; neither the
// mouse's answer nor any fault applies to that request, and no setting
// changes. When the queue is empty the mouse answers again.
void script(const Scripted& exchange);

// Every buffer passed to hid_send_feature_report, in order, from any device,
// including those whose send failed.
const std::vector<Buffer>& sent();

using Clock = std::chrono::steady_clock;

// One call of hid_send_feature_report or hid_get_feature_report that
// reached a device (one was given, and a buffer), failed or not, and when
// the virtual mouse took it.
struct Call {
  enum class Kind { Send, Read };
  Kind kind;
  Clock::time_point at;
};

// Every such call, in order.
const std::vector<Call>& calls();

// Number of devices currently open.
int open_count();

// Reads the scenario named by MIREL_VIRTUAL_MOUSE, if set, once per process,
// or, when it has "from-init N" blocks, again at every start of hidapi with
// the block of that start. Called by hid_init. Settings written by one process are kept in
// "<scenario>.state", which every request reads again, so that the next
// process, or one running beside it, finds them; every buffer sent is
// appended to "<scenario>.sent" as one line of hexadecimal. Each request and
// each read of an answer holds the scenario file locked while it works on
// these files.
void load_scenario_from_environment();

// Forgets everything, then reads the scenario file at `path` and its state
// file as a new process would. A malformed line aborts the process with a
// message naming the file and line.
void load_scenario(const std::string& path);

// The same as at the `init`th start of hidapi in a process (counting from
// 1): the lines before the first "from-init" line, and those of the last
// block that begins at or before `init`.
void load_scenario(const std::string& path, int init);

}  // namespace virtual_mouse
