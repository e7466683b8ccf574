/*
 * Keeps written settings, the log of sent buffers and the devices' slots in files, so that
 * separate runs see one machine. A SharedFiles object locks the scenario file and reloads the
 * settings; while it lives, answer() can change them and save_state() write them back without
 * another lock holder coming between. Slots go to a node file or, without a node directory, to
 * memory.
 */
#include "state_files.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string_view>

#include "ascii.h"
#include "scenario_words.h"
#include "simulated_mouse.h"

namespace virtual_mouse {
namespace {

std::string hex(const std::uint8_t* bytes, std::size_t count, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += separator;
    out += mirel::kHexDigits[bytes[i] >> 4];
    out += mirel::kHexDigits[bytes[i] & 0x0f];
  }
  return out;
}

// The LED field is written only when the key has one; load_state() tells the two kinds apart by
// counting two or three fields.
std::string key_text(const SettingKey& key) {
  std::uint8_t fields[] = {key.cls, key.cmd, static_cast<std::uint8_t>(key.led)};
  return hex(fields, key.led == kNoLed ? 2 : 3, ":");
}

}  // namespace

void save_state() {
  const World& w = world();
  if (w.scenario.empty()) return;
  std::string name = w.scenario + ".state";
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
  std::ofstream out(name, std::ios::app);
  out << hex(buffer.data(), buffer.size(), "") << '\n';
  if (!out) fail_scenario(name, 0, "cannot append to the sent file");
}

void load_state(const std::string& file) {
  // The file replaces what memory held, so a missing file means no written settings.
  world().written.clear();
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
    // The code below dereferences ids and args, so it counts on fail_scenario() not returning.
    if (!ids || ids->size() < 2 || ids->size() > 3 || !args) {
      fail_scenario(file, line, "expected PATH CLASS:CMD[:LED] and hexadecimal bytes");
    }
    SettingKey key{(*ids)[0], static_cast<std::uint8_t>((*ids)[1] & ~kReadBit),
                   ids->size() == 3 ? (*ids)[2] : kNoLed};
    world().written[path][key] = *args;
  }
}

SharedFiles::SharedFiles() {
  const World& w = world();
  if (w.scenario.empty()) return;
  // Each open() gets its own lock, so a second SharedFiles made while one lives would wait for it,
  // even within one thread.
  descriptor_ = open(w.scenario.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor_ < 0) fail_scenario(w.scenario, 0, "cannot read the scenario file");
  // A signal can interrupt flock(), so it is repeated until the lock is held.
  while (flock(descriptor_, LOCK_EX) != 0) {
  }
  // Loaded only under the lock; any earlier, another process could still save after the read.
  load_state(w.scenario + ".state");
}

SharedFiles::~SharedFiles() {
  if (descriptor_ >= 0) close(descriptor_);
}

Slot read_slot(const std::string& path) {
  if (world().node_directory.empty()) return world().slots[path];
  Slot slot;
  const int node = open(node_file(path).c_str(), O_RDONLY | O_CLOEXEC);
  if (node < 0) return slot;
  std::uint8_t bytes[2 * kFeatureLength] = {};
  // All or nothing: a node holds 91 bytes of request, then 91 of response, and one shorter than
  // 182 yields an empty slot.
  if (pread(node, bytes, sizeof bytes, 0) == static_cast<ssize_t>(sizeof bytes)) {
    std::copy_n(bytes, kFeatureLength, slot.request.begin());
    std::copy_n(bytes + kFeatureLength, kFeatureLength, slot.response.begin());
  }
  close(node);
  return slot;
}

void write_slot(const std::string& path, const Slot& slot) {
  if (world().node_directory.empty()) {
    world().slots[path] = slot;
    return;
  }
  // A folder that could not be made shows up as a failed open() below, which is reported.
  std::error_code ignored;
  std::filesystem::create_directories(world().node_directory, ignored);
  const std::string name = node_file(path);
  const int node = open(name.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  std::uint8_t bytes[2 * kFeatureLength];
  std::copy(slot.request.begin(), slot.request.end(), bytes);
  std::copy(slot.response.begin(), slot.response.end(), bytes + kFeatureLength);
  const bool written = node >= 0 && pwrite(node, bytes, sizeof bytes, 0) ==
                                        static_cast<ssize_t>(sizeof bytes);
  if (node >= 0) close(node);
  if (!written) fail_scenario(name, 0, "cannot write the device's answer");
}

}  // namespace virtual_mouse
