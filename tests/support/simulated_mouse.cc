/*
 * Plays the mice of the simulated machine. answer() echoes a request's header, lets a fault set
 * the status, then serves a read through lookup() or stores a known write in the World. Reads and
 * writes meet in key_of(), which drops the read bit, so what 0x04 0x05 writes is what 0x04 0x85
 * reads back. Faults that spoil header fields come after that, and the checksum last. The
 * remaining functions set up or expose the one World.
 */
#include "simulated_mouse.h"

#include <algorithm>
#include <iterator>

#include "state_files.h"

namespace virtual_mouse {
namespace {

// Offsets in the 91-byte feature buffer, whose byte 0 is the report id.
constexpr std::size_t kStatus = 1;
constexpr std::size_t kTxn = 2;
constexpr std::size_t kSeqHigh = 3;
constexpr std::size_t kSeqLow = 4;
constexpr std::size_t kProtocol = 5;
constexpr std::size_t kSize = 6;
constexpr std::size_t kClass = 7;
constexpr std::size_t kCmd = 8;
constexpr std::size_t kArgs = 9;
constexpr std::size_t kChecksum = 89;

constexpr std::uint8_t kLightingClass = 0x0f;
constexpr std::uint8_t kStatusDone = 0x02;
// Highest status with which answer() can keep a write: 0x00 to 0x02 let it be stored, 0x03 and up
// leave the setting as it was.
constexpr std::uint8_t kLastSuccessStatus = 0x02;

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
  // A string_view made from a bare literal ends at its first zero byte, so replies that contain
  // one give their length: the stages take 3 + 3 * 7 = 24 bytes.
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
  if (key.cls == kLightingClass && key.cmd == 0x04) {
    return Bytes{0x01, static_cast<std::uint8_t>(key.led), 0xff};
  }
  for (const Default& d : kDefaults) {
    if (d.cls == key.cls && d.cmd == key.cmd) return Bytes(d.args.begin(), d.args.end());
  }
  return std::nullopt;
}

// Makes one key for the read and the write of a setting: command 0x85 becomes 0x05. Only lighting
// keys carry an LED, the second argument byte, or 0 with fewer than two arguments; elsewhere that
// byte is part of the value and must not split the setting.
SettingKey key_of(std::uint8_t cls, std::uint8_t cmd, const std::uint8_t* args,
                  std::size_t args_length) {
  SettingKey key{cls, static_cast<std::uint8_t>(cmd & ~kReadBit), kNoLed};
  if (cls == kLightingClass) key.led = args_length > 1 ? args[1] : 0;
  return key;
}

std::optional<Bytes> find_setting(const std::map<std::string, std::map<SettingKey, Bytes>>& held,
                                  const std::string& path, const SettingKey& key) {
  auto device = held.find(path);
  if (device == held.end()) return std::nullopt;
  auto setting = device->second.find(key);
  if (setting == device->second.end()) return std::nullopt;
  return setting->second;
}

// The first hit wins: a write to this device, a reply set for its path, one set for the empty
// path, then the default. An empty result leaves the answer's arguments zero.
Bytes lookup(const std::string& path, const SettingKey& key) {
  if (auto written = find_setting(world().written, path, key)) return *written;
  for (const std::string& owner : {path, std::string()}) {
    if (auto reply = find_setting(world().settings, owner, key)) return *reply;
  }
  return default_reply(key).value_or(Bytes{});
}

// The command is compared with its read bit, so a fault on 0x05 does not touch reads sent as 0x85.
bool concerns(const Fault& fault, const Buffer& request) {
  if (!fault.on) return true;
  const Command& on = *fault.on;
  return request[kClass] == on.cls && request[kCmd] == on.cmd &&
         (!on.led || request[kArgs + 1] == *on.led);
}

}  // namespace

World& world() {
  static World instance;
  return instance;
}

// The pointer leads into the fault list, so adding, erasing or clearing faults can leave it
// dangling.
const Fault* find_fault(const std::string& path, const Buffer& request, FaultKind kind) {
  for (const Fault& fault : world().faults) {
    if (fault.kind == kind && (fault.path.empty() || fault.path == path) &&
        concerns(fault, request)) {
      return &fault;
    }
  }
  return nullptr;
}

// Error texts are the scenario's UTF-8; they are widened the same way
// whatever the locale, so that a test reads back exactly what it gave.
std::wstring widen(std::string_view text) {
  std::wstring out;
  for (std::size_t i = 0; i < text.size();) {
    auto byte = static_cast<unsigned char>(text[i]);
    // The lead byte tells how many bytes follow, and the mask strips its marker: 0xc3 0xa9 gives
    // extra = 1, 0xc3 & 0x1f = 3, then 3 << 6 | 0x29 = 0xe9.
    int extra = byte >= 0xf0 ? 3 : byte >= 0xe0 ? 2 : byte >= 0xc0 ? 1 : 0;
    char32_t code = extra == 0 ? byte : byte & (0x3f >> extra);
    ++i;
    for (int k = 0; k < extra && i < text.size(); ++k, ++i) {
      code = (code << 6) | (static_cast<unsigned char>(text[i]) & 0x3f);
    }
    out += static_cast<wchar_t>(code);
  }
  return out;
}

Buffer answer(const std::string& path, const Buffer& request) {
  Buffer response{};
  response[0] = request[0];
  for (std::size_t i : {kTxn, kSeqHigh, kSeqLow, kProtocol, kSize, kClass, kCmd}) {
    response[i] = request[i];
  }
  response[kStatus] = kStatusDone;
  if (const Fault* fault = find_fault(path, request, FaultKind::Status)) response[kStatus] = fault->value;
  // A mouse may also answer a write as done and then not keep it.
  bool kept = response[kStatus] <= kLastSuccessStatus &&
              find_fault(path, request, FaultKind::WriteIgnored) == nullptr;

  const std::uint8_t cls = request[kClass];
  const std::uint8_t cmd = request[kCmd];
  SettingKey key = key_of(cls, cmd, &request[kArgs], kArgsLength);
  if (cmd & kReadBit) {
    Bytes args = lookup(path, key);
    std::copy_n(args.begin(), std::min(args.size(), kArgsLength), &response[kArgs]);
  } else if (is_known_write(key)) {
    std::copy_n(&request[kArgs], kArgsLength, &response[kArgs]);
    if (kept) {
      // The size byte can claim up to 255, so it is capped at the 80 bytes there are; a DPI write
      // of size 5 stores five bytes.
      std::size_t size = std::min<std::size_t>(request[kSize], kArgsLength);
      world().written[path][key] = Bytes(&request[kArgs], &request[kArgs] + size);
      // With a scenario, the next SharedFiles reloads `written` from disk, so a write not saved
      // here would be lost.
      save_state();
    }
  }

  // These change only the response: matching uses the request, and by now the setting was read or
  // stored under its true key.
  if (find_fault(path, request, FaultKind::ClassMismatch)) ++response[kClass];
  if (find_fault(path, request, FaultKind::CmdMismatch)) ++response[kCmd];
  if (find_fault(path, request, FaultKind::TxnDiffers)) ++response[kTxn];
  if (find_fault(path, request, FaultKind::SeqMismatch)) {
    // Joined into 16 bits so that the carry crosses: 0x00ff becomes 0x0100, and 0xffff wraps to 0.
    auto seq = static_cast<std::uint16_t>((response[kSeqHigh] << 8 | response[kSeqLow]) + 1);
    response[kSeqHigh] = static_cast<std::uint8_t>(seq >> 8);
    response[kSeqLow] = static_cast<std::uint8_t>(seq & 0xff);
  }
  // XOR of offsets 3 to 88, taken after the faults so that a spoiled header still carries a
  // matching checksum. The bytes at kStatus and kTxn lie outside it.
  std::uint8_t checksum = 0;
  for (std::size_t i = kSeqHigh; i < kChecksum; ++i) checksum ^= response[i];
  response[kChecksum] = checksum;
  return response;
}

void reset() { world() = World{}; }

void add_entry(const Entry& entry) { world().entries.push_back(entry); }

void refuse_open(const std::string& path, const std::string& text) {
  world().refused[path] = widen(text);
}

void refuse_open(const std::string& path, const std::wstring& text) {
  world().refused[path] = text;
}

void fail_init(const std::string& text) { world().init_failure = text; }

void add_fault(const Fault& fault) { world().faults.push_back(fault); }

void clear_faults() { world().faults.clear(); }

void fail_enumerate(const std::optional<std::string>& text) { world().enumerate_failure = text; }

void fail_device_list(const std::string& text) { world().device_list_failure = text; }

void set_reply(const std::string& path, std::uint8_t cls, std::uint8_t cmd,
               const std::vector<std::uint8_t>& args) {
  const SettingKey key = key_of(cls, cmd, args.data(), args.size());
  world().settings[path][key] = args;
  // lookup() prefers a write, so an older one for this key would hide the new reply.
  if (auto device = world().written.find(path); device != world().written.end()) {
    device->second.erase(key);
  }
}

void set_node_directory(const std::string& directory) { world().node_directory = directory; }

void no_node(const std::string& path) { world().without_node.insert(path); }
// A send takes the oldest queued exchange, ahead of faults and the mouse's own answer.
void script(const Scripted& exchange) { world().script.push_back(exchange); }

const std::vector<Buffer>& sent() { return world().sent; }

const std::vector<Call>& calls() { return world().calls; }

int open_count() { return static_cast<int>(world().open.size()); }

}  // namespace virtual_mouse
