#include "state_files.h"

#include <fstream>
#include <string_view>

#include "scenario_words.h"
#include "simulated_mouse.h"

namespace virtual_mouse {
namespace {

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
    world().settings[path][key] = *args;
    world().written[path][key] = *args;
  }
}

}  // namespace virtual_mouse
