/*
 * Implements the hidapi calls on simulated mice, so code written against hidapi runs without
 * hardware. A scenario file, or calls to the set-up functions, fills one shared World with
 * devices, replies and faults, and the hid_ functions at the end work from it. A sent feature
 * report is recorded, turned into a reply by answer() and kept in the handle until
 * hid_get_feature_report copies it out; faults can change either step. Accepted writes alter later
 * reads, and under a scenario file they also go to a state file that the next load restores.
 * Set-up has to come before devices are listed or opened.
 */
#include "virtual_mouse.h"

#include <hidapi.h>

#include <algorithm>
#include <compare>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <map>
#include <set>
#include <string_view>

// hidapi leaves this type opaque; the virtual mouse gives it the little a
// handle needs: which device it talks to, the answer waiting to be read and
// the text hid_error(handle) returns.
struct hid_device_ {
  std::string path;
  // Both buffers are zero until the first successful send. A send that fails leaves them alone, so
  // a read after it still answers the previous exchange.
  virtual_mouse::Buffer request{};  // the last one sent, which the read answers
  // As hidraw holds the device node open, an open virtual device holds
  // "<scenario>.output" open: whatever lands on that descriptor is what a
  // real mouse would have taken as output reports.
  std::FILE* node = nullptr;
  virtual_mouse::Buffer response{};
  std::wstring error = L"Success";
};

namespace virtual_mouse {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kFeatureLength = 91;
constexpr std::size_t kArgsLength = 80;

// Offsets in the 91-byte feature buffer, whose byte 0 is the report id.
constexpr std::size_t kStatus = 1;
constexpr std::size_t kTxn = 2;
constexpr std::size_t kSeqHigh = 3;
constexpr std::size_t kSeqLow = 4;
constexpr std::size_t kProtocol = 5;
constexpr std::size_t kSize = 6;
constexpr std::size_t kClass = 7;
constexpr std::size_t kCmd = 8;
// The arguments fill bytes 9 to 88, kArgsLength of them, so the checksum at 89 follows directly.
constexpr std::size_t kArgs = 9;
constexpr std::size_t kChecksum = 89;

constexpr std::uint8_t kReadBit = 0x80;
constexpr std::uint8_t kLightingClass = 0x0f;
constexpr std::uint8_t kStatusDone = 0x02;
// The highest status that counts as accepted: answer() stores a write under 0x00 to 0x02 and
// leaves the settings alone from 0x03 up.
constexpr std::uint8_t kLastSuccessStatus = 0x02;

// One setting of a mouse: a command class, the command id without the read
// bit, and for lighting the LED id (kNoLed otherwise).
constexpr int kNoLed = -1;
struct SettingKey {
  std::uint8_t cls = 0;
  std::uint8_t cmd = 0;
  int led = kNoLed;
  // Gives the ordering std::map needs. It compares class, command, then LED, so each LED of a
  // lighting command is a setting of its own.
  auto operator<=>(const SettingKey&) const = default;
};

// The write commands a mouse takes; the read command of the same setting is
// the same id with the read bit set, and answers in the layout of the write.
struct KnownWrite {
  std::uint8_t cls;
  std::uint8_t cmd;
};
constexpr KnownWrite kKnownWrites[] = {
    {0x00, 0x05},  // polling rate
    {0x04, 0x05},  // DPI
    {0x04, 0x06},  // DPI stages
    {0x07, 0x01},  // low-battery threshold
    {0x07, 0x03},  // idle timeout
    {0x0f, 0x02},  // effect
    {0x0f, 0x03},  // matrix colours
    {0x0f, 0x04},  // brightness
};

bool is_known_write(const SettingKey& key) {
  // The LED plays no part here, so a lighting command is known for every LED id. The key must
  // already have lost its read bit, as key_of() sees to.
  return std::any_of(std::begin(kKnownWrites), std::end(kKnownWrites),
                     [&](const KnownWrite& w) { return w.cls == key.cls && w.cmd == key.cmd; });
}

// What a fresh mouse answers to the reads that mirel makes.
std::optional<Bytes> default_reply(const SettingKey& key) {
  struct Default {
    std::uint8_t cls;
    std::uint8_t cmd;
    std::string_view args;
  };
  // Command ids are listed without the read bit, to match SettingKey. Entries that contain a zero
  // byte need an explicit length, because a string_view built from a plain literal stops at the
  // first zero; the DPI stages take 3 + 3 * 7 = 24 bytes.
  static const Default kDefaults[] = {
      {0x00, 0x01, "\x01\x02"},                   // firmware v1.2
      {0x00, 0x02, "PM2134H12345678"},            // serial number
      {0x00, 0x05, "\x01"},                       // 1000 Hz
      {0x04, 0x05, "\x01\x03\x20\x03\x20"},       // 800 x 800 DPI
      {0x04, 0x06,                                // stage 1 of 3 active
       std::string_view("\x01\x01\x03"
                        "\x00\x03\x20\x03\x20\x00\x00"    // 800
                        "\x01\x06\x40\x06\x40\x00\x00"    // 1600
                        "\x02\x0c\x80\x0c\x80\x00\x00",   // 3200
                        24)},
      {0x07, 0x00, std::string_view("\x00\xcc", 2)},  // level 80 %
      {0x07, 0x01, "\x26"},                           // threshold 15 %
      {0x07, 0x03, "\x01\x2c"},                       // 300 s
      {0x07, 0x04, std::string_view("\x00\x00", 2)},  // not charging
  };
  // Brightness can't sit in the table because the reply repeats the LED id that was asked about.
  if (key.cls == kLightingClass && key.cmd == 0x04) {
    return Bytes{0x01, static_cast<std::uint8_t>(key.led), 0xff};
  }
  for (const Default& d : kDefaults) {
    if (d.cls == key.cls && d.cmd == key.cmd) return Bytes(d.args.begin(), d.args.end());
  }
  return std::nullopt;
}

SettingKey key_of(std::uint8_t cls, std::uint8_t cmd, const std::uint8_t* args,
                  std::size_t args_length) {
  // Dropping the read bit lets a read find what the matching write stored: 0x85 and 0x05 both
  // become 0x05.
  SettingKey key{cls, static_cast<std::uint8_t>(cmd & ~kReadBit), kNoLed};
  // Lighting commands carry the LED id as their second argument, in reads and writes alike. With
  // fewer than two arguments, as a short reply line may have, the setting is filed under LED 0.
  if (cls == kLightingClass) key.led = args_length > 1 ? args[1] : 0;
  return key;
}

// Error texts are the scenario's UTF-8; they are widened the same way
// whatever the locale, so that a test reads back exactly what it gave.
std::wstring widen(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many continuation bytes follow, and the mask in the next line keeps
    // its payload bits: 0x1f, 0x0f or 0x07 for one, two or three of them.
    int extra = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
    char32_t code = extra == 0 ? byte : byte & (0x3f >> extra);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
      // Each continuation byte adds six bits. For e2 82 ac the code goes from 0x2 to 0x82 to
      // 0x20ac, the euro sign. Text that ends inside a sequence ends the loop early instead of
      // reading past the end.
      code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    }
    out += static_cast<wchar_t>(code);
  }
  return out;
}

// A serial number as hidapi hands it out: converted from the device's text
// by the C library, so what survives depends on the process's LC_CTYPE.
wchar_t* serial_for(const Entry& entry) {
  switch (entry.serial_kind) {
    case SerialKind::Absent:
      return nullptr;
    case SerialKind::Empty:
      return new wchar_t[1]{L'\0'};
    case SerialKind::Unconvertible:
      // 0xd800 is a lone surrogate, which is no character by itself, so converting this serial
      // number back to multibyte text fails for the caller.
      return new wchar_t[2]{static_cast<wchar_t>(0xd800), L'\0'};
    case SerialKind::Text:
      break;
  }
  // The first call only measures, without the terminator, hence the extra element below. Text that
  // is invalid in the current locale gives -1 and is handed out as an empty string, not as a null
  // pointer. hid_free_enumeration releases the result with delete[].
  std::size_t length = std::mbstowcs(nullptr, entry.serial.c_str(), 0);
  if (length == static_cast<std::size_t>(-1)) return new wchar_t[1]{L'\0'};
  auto* text = new wchar_t[length + 1];
  std::mbstowcs(text, entry.serial.c_str(), length + 1);
  return text;
}

wchar_t* empty_wide() { return new wchar_t[1]{L'\0'}; }

std::string hex(const std::uint8_t* bytes, std::size_t count, std::string_view separator) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0x0f];
  }
  return out;
}

std::string key_text(const SettingKey& key) {
  std::uint8_t fields[] = {key.cls, key.cmd, static_cast<std::uint8_t>(key.led)};
  // The LED is printed only when there is one, giving "04:05" or, for LED 5, "0f:04:05".
  // load_state() reads the same two forms back through parse_colon_bytes().
  return hex(fields, key.led == kNoLed ? 2 : 3, ":");
}

// The whole simulated machine: its HID devices, what each mouse holds, the
// faults in force and the record of what was sent.
struct World {
  std::vector<Entry> entries;
  std::map<std::string, std::string> refused;
  std::optional<std::string> init_failure;
  // Order matters: find_fault() takes the first match, so an earlier fault hides a later one of
  // the same kind that covers the same request.
  std::vector<Fault> faults;
  // Per device path; the empty path holds replies for every device.
  std::map<std::string, std::map<SettingKey, Bytes>> settings;
  // What the devices were sent as writes, kept in the state file.
  std::map<std::string, std::map<SettingKey, Bytes>> written;
  std::vector<Buffer> sent;
  std::set<hid_device*> open;
  // Without a value, hid_error(nullptr) returns a null pointer; hid_init brings this about for a
  // failure that has no text.
  std::optional<std::wstring> global_error = L"Success";
  std::string scenario;  // empty: set up in process, nothing kept on disk
};

World& world() {
  // Built on first use, so set-up calls work even while other static objects are still being
  // initialised.
  static World instance;
  return instance;
}

bool concerns(const Fault& fault, const Buffer& request) {
  // A fault without a command applies to every request.
  if (!fault.on) return true;
  const Command& on = *fault.on;
  // The command id is compared with its read bit, so a fault on 0f:04 hits only writes and one on
  // 0f:84 only reads. The LED, when given, is matched against the second argument byte.
  return request[kClass] == on.cls && request[kCmd] == on.cmd &&
         (!on.led || request[kArgs + 1] == *on.led);
}

const Fault* find_fault(const std::string& path, const Buffer& request, FaultKind kind) {
  // Faults stay in force after a match, so one fault keeps acting on each request it covers until
  // the faults are cleared. A fault with an empty path covers all devices.
  for (const Fault& fault : world().faults) {
    if (fault.kind == kind && (fault.path.empty() || fault.path == path) &&
        concerns(fault, request)) {
      return &fault;
    }
  }
  return nullptr;
}

Bytes lookup(const std::string& path, const SettingKey& key) {
  // The device's own setting wins over a reply given for every device, and the built-in default
  // comes last. Since a write is stored under the device's path, it hides a general reply from
  // then on.
  for (const std::string& owner : {path, std::string()}) {
    auto device = world().settings.find(owner);
    if (device == world().settings.end()) continue;
    auto setting = device->second.find(key);
    if (setting != device->second.end()) return setting->second;
  }
  return default_reply(key).value_or(Bytes{});
}

// A scenario the virtual mouse cannot follow is a mistake in the test, so
// the run stops at once; line 0 stands for the file as a whole.
[[noreturn]] void fail_scenario(const std::string& file, int line, const std::string& why) {
  if (line > 0) {
    std::fprintf(stderr, "virtual mouse: %s:%d: %s\n", file.c_str(), line, why.c_str());
  } else {
    std::fprintf(stderr, "virtual mouse: %s: %s\n", file.c_str(), why.c_str());
  }
  std::abort();
}

void save_state() {
  const World& w = world();
  if (w.scenario.empty()) return;
  std::string name = w.scenario + ".state";
  // The file is rewritten whole from `written`, so it holds one line per setting with its latest
  // value. Replies set up by the test are in `settings` alone and don't end up here.
  std::ofstream out(name, std::ios::trunc);
  for (const auto& [path, settings] : w.written) {
    for (const auto& [key, args] : settings) {
      out << path << ' ' << key_text(key);
      if (!args.empty()) out << ' ' << hex(args.data(), args.size(), " ");
      out << '\n';
    }
  }
  if (!out) fail_scenario(name, 0, "cannot write the state file");
}

void append_sent(const Buffer& buffer) {
  const World& w = world();
  if (w.scenario.empty()) return;
  std::string name = w.scenario + ".sent";
  // Opened for appending and closed again on each call, so every report is already in the file
  // when the send returns. A report is one line of two hex digits per byte without separators.
  std::ofstream out(name, std::ios::app);
  out << hex(buffer.data(), buffer.size(), "") << '\n';
  if (!out) fail_scenario(name, 0, "cannot append to the sent file");
}

// The mouse's answer to `request`, report id first; stores what a write
// sets. A refused request (failure status) changes nothing.
Buffer answer(const std::string& path, const Buffer& request) {
  Buffer response{};
  response[0] = request[0];
  for (std::size_t i : {kTxn, kSeqHigh, kSeqLow, kProtocol, kSize, kClass, kCmd}) {
    response[i] = request[i];
  }
  response[kStatus] = kStatusDone;
  if (const Fault* fault = find_fault(path, request, FaultKind::Status)) response[kStatus] = fault->value;
  // Decided before the mismatch faults below are applied, so those spoil only the reply: the write
  // they concern is still stored.
  bool accepted = response[kStatus] <= kLastSuccessStatus;

  const std::uint8_t cls = request[kClass];
  const std::uint8_t cmd = request[kCmd];
  SettingKey key = key_of(cls, cmd, &request[kArgs], kArgsLength);
  // The arguments of a read are filled in even under a failure status. A setting with no stored
  // value and no default reads as zeros, and a stored value shorter than 80 bytes is followed by
  // zeros.
  if (cmd & kReadBit) {
    Bytes args = lookup(path, key);
    std::copy_n(args.begin(), std::min(args.size(), kArgsLength), &response[kArgs]);
  } else if (is_known_write(key)) {
    // A write gets all 80 of its argument bytes back. A write command outside the known list gets
    // zeros there and is not stored, though its status is set in the same way.
    std::copy_n(&request[kArgs], kArgsLength, &response[kArgs]);
    if (accepted) {
      // Only the bytes the request declares are stored: a size of 3 keeps three of the 80. The cap
      // stops a size byte of up to 255 from reaching past the arguments.
      std::size_t size = std::min<std::size_t>(request[kSize], kArgsLength);
      Bytes args(&request[kArgs], &request[kArgs] + size);
      world().settings[path][key] = args;
      world().written[path][key] = args;
      save_state();
    }
  }

  // These faults are looked up with the untouched request, so changing one field of the reply
  // can't stop a later fault from matching.
  if (find_fault(path, request, FaultKind::ClassMismatch)) ++response[kClass];
  if (find_fault(path, request, FaultKind::CmdMismatch)) ++response[kCmd];
  if (find_fault(path, request, FaultKind::TxnDiffers)) ++response[kTxn];
  if (find_fault(path, request, FaultKind::SeqMismatch)) {
    // The two bytes are joined before adding one so that the carry reaches the high byte: 0x00ff
    // becomes 0x0100, and 0xffff wraps to 0.
    auto seq = static_cast<std::uint16_t>((response[kSeqHigh] << 8 | response[kSeqLow]) + 1);
    response[kSeqHigh] = static_cast<std::uint8_t>(seq >> 8);
    response[kSeqLow] = static_cast<std::uint8_t>(seq & 0xff);
  }
  std::uint8_t checksum = 0;
  // Runs after the faults, so an altered reply still has a matching checksum and a caller can
  // reject it only by the altered field. The XOR covers bytes 3 to 88, which leaves out the status
  // and the transaction byte at 2.
  for (std::size_t i = kSeqHigh; i < kChecksum; ++i) checksum ^= response[i];
  response[kChecksum] = checksum;
  return response;
}

// Reads one scenario line word by word; a word may hold a double-quoted
// part (serial="two words"), taken with its quotes.
class LineReader {
 public:
  // Keeps only a view, so the line's text must outlive the reader.
  explicit LineReader(std::string_view text) : rest_(text) {}

  std::string word() {
    skip_blanks();
    std::size_t end = 0;
    bool quoted = false;
    // Inside quotes a blank doesn't end the word, so serial="two words" comes out as one. A quote
    // that is never closed runs to the end of the line, and at the end of the line the result is
    // empty.
    while (end < rest_.size() && (quoted || (rest_[end] != ' ' && rest_[end] != '\t'))) {
      if (rest_[end] == '"') quoted = !quoted;
      ++end;
    }
    std::string out(rest_.substr(0, end));
    rest_.remove_prefix(end);
    return out;
  }

  // The value of an optional "NAME=VALUE" word, when the next word is one.
  std::optional<std::string> option(std::string_view name) {
    skip_blanks();
    // Looks before it takes: when the next word is something else, it stays in place for the
    // following call. The '=' must come straight after the name, so "one=1" is no match for "on".
    if (!rest_.starts_with(name) || rest_.substr(name.size()).substr(0, 1) != "=") {
      return std::nullopt;
    }
    return word().substr(name.size() + 1);
  }

  // The optional "path=P" word that may follow a directive's first word.
  std::string path_option() { return option("path").value_or(""); }

  std::string rest() {
    skip_blanks();
    std::string_view text = rest_;
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
      text.remove_suffix(1);
    }
    // Nothing is left afterwards, so at_end() holds once the free text has been taken.
    rest_ = {};
    return std::string(text);
  }

  bool at_end() {
    skip_blanks();
    return rest_.empty();
  }

 private:
  void skip_blanks() {
    while (!rest_.empty() && (rest_.front() == ' ' || rest_.front() == '\t')) rest_.remove_prefix(1);
  }

  std::string_view rest_;
};

std::optional<long> parse_number(const std::string& text, int base) {
  if (text.empty()) return std::nullopt;
  char* end = nullptr;
  long value = std::strtol(text.c_str(), &end, base);
  // The whole text has to be a number: "12x" stops at the x and is refused.
  if (*end != '\0') return std::nullopt;
  return value;
}

std::optional<std::uint8_t> parse_byte(const std::string& text) {
  std::string digits = text.starts_with("0x") || text.starts_with("0X") ? text.substr(2) : text;
  // Two digits at most keep the value within a byte. Signs are refused by hand because strtol
  // accepts them, and "-1" would otherwise turn into 0xff.
  if (digits.empty() || digits.size() > 2 || digits.front() == '-' || digits.front() == '+') {
    return std::nullopt;
  }
  auto value = parse_number(digits, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint8_t>(*value);
}

std::optional<std::uint16_t> parse_id(const std::string& text) {
  // Four characters at most keep the value within 16 bits, and a sign is refused for the same
  // reason as in parse_byte().
  if (text.empty() || text.size() > 4 || text.front() == '-' || text.front() == '+') {
    return std::nullopt;
  }
  auto value = parse_number(text, 16);
  if (!value) return std::nullopt;
  return static_cast<std::uint16_t>(*value);
}

std::optional<std::string> unquote(const std::string& text) {
  // The length check keeps a single quote mark from counting as both the opening and the closing
  // one.
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
    return text.substr(1, text.size() - 2);
  }
  return std::nullopt;
}

// Reads "CC:DD" or "CC:DD:KK" into its bytes.
std::optional<Bytes> parse_colon_bytes(const std::string& text) {
  Bytes out;
  std::size_t start = 0;
  while (true) {
    std::size_t colon = text.find(':', start);
    // For the last part `colon` is npos, and the huge count that results makes substr take
    // everything that remains. An empty part, as in "07:" or "07::01", fails in parse_byte().
    auto byte = parse_byte(text.substr(start, colon - start));
    if (!byte) return std::nullopt;
    out.push_back(*byte);
    if (colon == std::string::npos) return out;
    start = colon + 1;
  }
}

// Argument bytes: hexadecimal bytes, or "quoted text" standing for its bytes.
std::optional<Bytes> parse_args(LineReader& reader) {
  Bytes args;
  while (!reader.at_end()) {
    std::string word = reader.word();
    // Quoting decides between text and number: "01" in quotes gives the bytes 30 31, a bare 01
    // gives the single byte 01. Both forms can be mixed on a line.
    if (auto text = unquote(word)) {
      args.insert(args.end(), text->begin(), text->end());
    } else if (auto byte = parse_byte(word)) {
      args.push_back(*byte);
    } else {
      return std::nullopt;
    }
  }
  if (args.size() > kArgsLength) return std::nullopt;
  return args;
}

void parse_device(const std::string& file, int line, LineReader& reader, int index) {
  std::string ids = reader.word();
  std::size_t colon = ids.find(':');
  auto vid = parse_id(ids.substr(0, colon));
  auto pid = colon == std::string::npos ? std::nullopt : parse_id(ids.substr(colon + 1));
  // fail_scenario() does not return, so code after such a check can use the values without testing
  // them again.
  if (!vid || !pid) fail_scenario(file, line, "expected VID:PID in hexadecimal, got '" + ids + "'");
  Entry entry;
  entry.vid = *vid;
  entry.pid = *pid;
  // The default path follows the position among the device lines, and a line with its own path=
  // counts too: the second device is /dev/hidraw1 whatever the first one is called.
  entry.path = "/dev/hidraw" + std::to_string(index);
  while (!reader.at_end()) {
    std::string option = reader.word();
    std::size_t equals = option.find('=');
    std::string name = option.substr(0, equals);
    std::string value = equals == std::string::npos ? std::string() : option.substr(equals + 1);
    if (name == "iface") {
      auto number = parse_number(value, 10);
      if (!number) fail_scenario(file, line, "expected a decimal interface number in '" + option + "'");
      entry.interface_number = static_cast<int>(*number);
    } else if (name == "path" && !value.empty()) {
      entry.path = value;
    } else if (name == "serial") {
      // Quoted values are tried first, so serial="absent" means the literal text while a bare
      // serial=absent means no serial number.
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
  };
  std::string name = reader.word();
  const auto* found = std::find_if(std::begin(kNames), std::end(kNames),
                                   [&](const FaultName& n) { return n.name == name; });
  if (found == std::end(kNames)) fail_scenario(file, line, "unknown fault '" + name + "'");
  Fault fault;
  fault.kind = found->kind;
  // path= and on= may come in either order.
  for (bool more = true; more;) {
    // Another pass runs as long as one of the two options was taken. With on= before path=, the
    // first pass takes on= and the second path=; what remains belongs to the fault itself.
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
      fault.on = Command{(*ids)[0], (*ids)[1], std::nullopt};
      if (ids->size() == 3) fault.on->led = (*ids)[2];
      more = true;
    }
  }
  switch (fault.kind) {
    case FaultKind::SendFails:
      // The message is the rest of the line as it stands, quotes included, and a standard text
      // takes its place when there is none.
      fault.text = reader.rest();
      if (fault.text.empty()) fault.text = "ioctl (SFEATURE): No such device";
      break;
    case FaultKind::ReadFails:
      fault.text = reader.rest();
      if (fault.text.empty()) fault.text = "ioctl (GFEATURE): Broken pipe";
      break;
    case FaultKind::ReadCount: {
      auto count = parse_number(reader.word(), 10);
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
    default:
      break;
  }
  // Catches surplus words after the kinds that take one value or none; for the two failing kinds
  // rest() has already used up the line.
  if (!reader.at_end()) fail_scenario(file, line, "unexpected text after the fault");
  add_fault(fault);
}

void parse_reply(const std::string& file, int line, LineReader& reader) {
  std::string path = reader.path_option();
  std::string command = reader.word();
  auto ids = parse_colon_bytes(command);
  if (!ids || ids->size() != 2) {
    fail_scenario(file, line, "expected CLASS:CMD in hexadecimal, got '" + command + "'");
  }
  auto args = parse_args(reader);
  if (!args) fail_scenario(file, line, "expected at most 80 hexadecimal bytes or \"text\"");
  // The read bit may be given or left out, since key_of() removes it. For lighting, the second
  // argument byte chooses the LED this reply belongs to.
  set_reply(path, (*ids)[0], (*ids)[1], *args);
}

void parse_scenario_line(const std::string& file, int line, std::string_view text, int& devices) {
  LineReader reader(text);
  if (reader.at_end()) return;
  std::string directive = reader.word();
  // A comment has to begin the line; a # further along is read as part of the directive.
  if (directive.starts_with("#")) return;
  if (directive == "device") {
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
    // The text may be empty, which makes hid_init fail with no error message to fetch.
    fail_init(reader.rest());
  } else if (directive == "fault") {
    parse_fault(file, line, reader);
  } else if (directive == "reply") {
    parse_reply(file, line, reader);
  } else {
    fail_scenario(file, line, "unknown directive '" + directive + "'");
  }
}

void load_state(const std::string& file) {
  // A state file that doesn't exist yet yields no lines, so a first run starts from the scenario
  // alone.
  std::ifstream in(file);
  std::string text;
  for (int line = 1; std::getline(in, text); ++line) {
    if (text.ends_with('\r')) text.pop_back();
    LineReader reader(text);
    if (reader.at_end()) continue;
    std::string path = reader.word();
    std::string key_word = reader.word();
    auto ids = parse_colon_bytes(key_word);
    auto args = parse_args(reader);
    if (!ids || ids->size() < 2 || ids->size() > 3 || !args) {
      fail_scenario(file, line, "expected PATH CLASS:CMD[:LED] and hexadecimal bytes");
    }
    SettingKey key{(*ids)[0], static_cast<std::uint8_t>((*ids)[1] & ~kReadBit),
                   ids->size() == 3 ? (*ids)[2] : kNoLed};
    // Goes into both maps: `settings` so that reads see it, and `written` so that the next
    // save_state(), which rewrites the file, keeps it.
    world().settings[path][key] = *args;
    world().written[path][key] = *args;
  }
}

}  // namespace

void reset() { world() = World{}; }

void add_entry(const Entry& entry) { world().entries.push_back(entry); }

void refuse_open(const std::string& path, const std::string& text) {
  world().refused[path] = text;
}

void fail_init(const std::string& text) { world().init_failure = text; }

void add_fault(const Fault& fault) { world().faults.push_back(fault); }

void clear_faults() { world().faults.clear(); }

void set_reply(const std::string& path, std::uint8_t cls, std::uint8_t cmd,
               const std::vector<std::uint8_t>& args) {
  // A later reply for the same path and setting replaces the earlier one. Unlike writes from the
  // program, it is not limited to the known write commands.
  world().settings[path][key_of(cls, cmd, args.data(), args.size())] = args;
}

const std::vector<Buffer>& sent() { return world().sent; }

int open_count() { return static_cast<int>(world().open.size()); }

void load_scenario(const std::string& path) {
  // Everything set up before is dropped, so calls that add to a scenario have to come after the
  // load.
  reset();
  std::ifstream in(path);
  if (!in) fail_scenario(path, 0, "cannot read the scenario file");
  std::string text;
  int devices = 0;
  for (int line = 1; std::getline(in, text); ++line) {
    // Scenario files edited on Windows still read the same.
    if (text.ends_with('\r')) text.pop_back();
    parse_scenario_line(path, line, text, devices);
  }
  // Loaded after the scenario's own lines, so a value written in an earlier run wins over a reply
  // line for the same device and setting.
  load_state(path + ".state");
  world().scenario = path;
}

void load_scenario_from_environment() {
  static bool loaded = false;
  if (loaded) return;
  // The environment is looked at once per process, so a second hid_init keeps the settings and the
  // record of the first.
  loaded = true;
  const char* path = std::getenv("MIREL_VIRTUAL_MOUSE");
  if (path != nullptr && *path != '\0') load_scenario(path);
}

}  // namespace virtual_mouse

using virtual_mouse::world;

extern "C" {

int HID_API_EXPORT HID_API_CALL hid_init(void) {
  virtual_mouse::load_scenario_from_environment();
  auto& w = world();
  if (w.init_failure) {
    if (w.init_failure->empty()) {
      w.global_error.reset();
    } else {
      w.global_error = virtual_mouse::widen(*w.init_failure);
    }
    return -1;
  }
  return 0;
}

int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id,
                                                                  unsigned short product_id) {
  hid_device_info* first = nullptr;
  // Points at the link to fill next, which keeps the list in scenario order and needs no special
  // case for the first device.
  hid_device_info** next = &first;
  for (const virtual_mouse::Entry& entry : world().entries) {
    // An id of 0 matches any device, as in hidapi.
    if (vendor_id != 0 && entry.vid != vendor_id) continue;
    if (product_id != 0 && entry.pid != product_id) continue;
    auto* info = new hid_device_info{};
    // Each string gets its own array, because hid_free_enumeration releases them one by one with
    // delete[]. The copy takes in the terminating zero.
    info->path = new char[entry.path.size() + 1];
    std::memcpy(info->path, entry.path.c_str(), entry.path.size() + 1);
    info->vendor_id = entry.vid;
    info->product_id = entry.pid;
    info->serial_number = virtual_mouse::serial_for(entry);
    info->manufacturer_string = virtual_mouse::empty_wide();
    info->product_string = virtual_mouse::empty_wide();
    info->interface_number = entry.interface_number;
    // hidraw gives Bluetooth devices no interface number.
    info->bus_type = entry.interface_number < 0 ? HID_API_BUS_BLUETOOTH : HID_API_BUS_USB;
    *next = info;
    next = &info->next;
  }
  if (first == nullptr) world().global_error = L"No HID devices found in the system.";
  return first;
}

void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
  while (devs != nullptr) {
    // The link must be read before the node holding it is deleted. A null serial number needs no
    // check, as delete[] ignores null.
    hid_device_info* next = devs->next;
    delete[] devs->path;
    delete[] devs->serial_number;
    delete[] devs->manufacturer_string;
    delete[] devs->product_string;
    delete devs;
    devs = next;
  }
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
  auto& w = world();
  std::string wanted = path != nullptr ? path : "";
  // Checked before the device list, so a path can be refused whether or not a device has it.
  if (auto refused = w.refused.find(wanted); refused != w.refused.end()) {
    w.global_error = virtual_mouse::widen(refused->second);
    return nullptr;
  }
  bool listed = std::any_of(w.entries.begin(), w.entries.end(),
                            [&](const virtual_mouse::Entry& e) { return e.path == wanted; });
  if (!listed) {
    w.global_error = virtual_mouse::widen("Failed to open a device with path '" + wanted +
                                          "': No such file or directory");
    return nullptr;
  }
  auto* device = new hid_device{};
  device->path = wanted;
  // Append mode keeps what earlier handles left in the file. Set up in process there is no
  // scenario name, and `node` stays null.
  if (!w.scenario.empty()) device->node = std::fopen((w.scenario + ".output").c_str(), "ab");
  w.open.insert(device);
  w.global_error = L"Success";
  return device;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) {
  if (dev == nullptr) return;
  world().open.erase(dev);
  if (dev->node != nullptr) std::fclose(dev->node);
  delete dev;
}

int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev,
                                                        const unsigned char* data,
                                                        size_t length) {
  if (dev == nullptr) return -1;
  if (data == nullptr || length == 0) {
    dev->error = L"ioctl (SFEATURE): Invalid argument";
    return -1;
  }
  virtual_mouse::Buffer request{};
  // Longer reports are cut to 91 bytes and shorter ones are padded with zeros from the initialised
  // buffer.
  std::copy_n(data, std::min(length, virtual_mouse::kFeatureLength), request.begin());
  // Recorded before the fault check, so a send that fails still shows up in sent() and in the sent
  // file.
  world().sent.push_back(request);
  virtual_mouse::append_sent(request);
  if (const auto* fault = virtual_mouse::find_fault(dev->path, request, virtual_mouse::FaultKind::SendFails)) {
    dev->error = virtual_mouse::widen(fault->text);
    return -1;
  }
  // Faults on the read side are matched against this request, since a read carries no command of
  // its own. The reply is worked out now, so a setting changed between send and read doesn't alter
  // it.
  dev->request = request;
  dev->response = virtual_mouse::answer(dev->path, request);
  dev->error = L"Success";
  return static_cast<int>(length);
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char* data,
                                                       size_t length) {
  using virtual_mouse::FaultKind;
  using virtual_mouse::find_fault;
  if (dev == nullptr) return -1;
  if (data == nullptr || length == 0) {
    dev->error = L"ioctl (GFEATURE): Invalid argument";
    return -1;
  }
  // The stored reply survives a failed read, and a successful one too, so reading again returns
  // the same record.
  if (const auto* fault = find_fault(dev->path, dev->request, FaultKind::ReadFails)) {
    dev->error = virtual_mouse::widen(fault->text);
    return -1;
  }
  virtual_mouse::Buffer out = dev->response;
  // The kernel puts the requested report id in front of the record.
  out[0] = data[0];
  std::size_t count = virtual_mouse::kFeatureLength;
  if (find_fault(dev->path, dev->request, FaultKind::NoReportId)) {
    // Moves everything one byte forward, which puts the status at index 0 where the report id
    // belongs, and shortens the count to 90.
    std::copy(out.begin() + 1, out.end(), out.begin());
    out.back() = 0;
    count = virtual_mouse::kFeatureLength - 1;
  }
  // Replaces the count from above, including the 90 of a missing report id.
  if (const auto* fault = find_fault(dev->path, dev->request, FaultKind::ReadCount)) {
    count = static_cast<std::size_t>(fault->count);
  }
  // Limited by the caller's buffer and by the record, whatever the fault asks for. With a count of
  // 10, only ten bytes of `data` are written and the rest keeps its contents; with 200 and a
  // 91-byte buffer, the call copies and returns 91.
  std::copy_n(out.begin(), std::min({count, length, out.size()}), data);
  dev->error = L"Success";
  return static_cast<int>(std::min(count, length));
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) {
  // Each handle has its own text, and the global one covers calls made without a handle, such as a
  // failed init or open. The pointer belongs to the string behind it and holds only until that
  // text changes or the handle is closed.
  if (dev != nullptr) return dev->error.c_str();
  const auto& error = world().global_error;
  return error ? error->c_str() : nullptr;
}

}  // extern "C"
