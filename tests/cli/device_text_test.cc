// Text that a mouse chose, its serial number, reaches a terminal with its
// control characters shown, not obeyed, and with nothing in it that could
// pass for an escape or hide text; a pipe gets the device's own bytes, but
// for what some reader takes for a line break, which would let the device
// add lines to a report.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

using mirel::testing::Sink;
using mirel::testing::Sinks;

struct SerialCase {
  const char* name;
  std::string serial;  // the device's bytes, UTF-8
  std::string shown;   // what a terminal shows
  std::string piped;   // what a pipe gets
};

const SerialCase kSerials[] = {
    {"plain text", "PM2134H12345678", "PM2134H12345678", "PM2134H12345678"},
    {"ESC clearing the screen", "AB\x1b[2JCD", "AB\\x1b[2JCD", "AB\x1b[2JCD"},
    {"OSC retitling the window, ended by BEL", "\x1b]0;owned\a", "\\x1b]0;owned\\x07",
     "\x1b]0;owned\a"},
    {"BEL and TAB", "A\aB\tC", "A\\x07B\\x09C", "A\aB\tC"},
    {"C1 control sequence introducer", "A\xc2\x9b" "2JB", "A\\x9b2JB", "A\xc2\x9b" "2JB"},
    {"first and last C1 controls", "\xc2\x80-\xc2\x9f", "\\x80-\\x9f", "\xc2\x80-\xc2\x9f"},
    {"DEL", "A\x7f" "B", "A\\x7fB", "A\x7f" "B"},
    {"printable neighbours of the controls", " ~\xc2\xa0\xc3\xbc", " ~\xc2\xa0\xc3\xbc",
     " ~\xc2\xa0\xc3\xbc"},
    {"a backslash", "A\\B", "A\\\\B", "A\\B"},
    {"a written-out escape", "\\x1b[2J", "\\\\x1b[2J", "\\x1b[2J"},
    {"zero-width space, joiners and marks", "A\u200bB\u200dC\u200fD",
     "A\\u{200b}B\\u{200d}C\\u{200f}D", "A\u200bB\u200dC\u200fD"},
    {"embeddings and overrides", "\u202aA\u202eBC\u202c", "\\u{202a}A\\u{202e}BC\\u{202c}",
     "\u202aA\u202eBC\u202c"},
    {"word joiner and isolates", "A\u2060B\u2066C\u2069", "A\\u{2060}B\\u{2066}C\\u{2069}",
     "A\u2060B\u2066C\u2069"},
    {"byte order mark", "A\ufeffB", "A\\u{feff}B", "A\ufeffB"},
    {"neighbours of the format characters", "A\u200aB\u2010C\u206aD", "A\u200aB\u2010C\u206aD",
     "A\u200aB\u2010C\u206aD"},
    {"a line feed forging a report line", "A\nDPI:      1x1", "A\\x0aDPI:      1x1",
     "A\\nDPI:      1x1"},
    {"a carriage return", "A\rB", "A\\x0dB", "A\\rB"},
    {"a vertical tab and a form feed", "A\vB\fC", "A\\x0bB\\x0cC", "A\\vB\\fC"},
    {"next line", "A\xc2\x85" "B", "A\\x85B", "A\\u{85}B"},
    {"line and paragraph separators", "A\u2028B\u2029C", "A\\u{2028}B\\u{2029}C",
     "A\\u{2028}B\\u{2029}C"},
    {"Arabic letter mark", "A\u061cB", "A\\u{61c}B", "A\u061cB"},
    {"tag characters", "A\U000e0001\U000e0041\U000e007fB", "A\\u{e0001}\\u{e0041}\\u{e007f}B",
     "A\U000e0001\U000e0041\U000e007fB"},
    {"neighbours of the new ones", "\u061b\u061d\u2027\u202f\U000e0000\U000e0080",
     "\u061b\u061d\u2027\u202f\U000e0000\U000e0080", "\u061b\u061d\u2027\u202f\U000e0000\U000e0080"},
};

// Whether the serial fits on a line of a scenario file.
bool fits_a_scenario_line(const SerialCase& c) {
  return c.serial.find_first_of("\r\n") == std::string::npos;
}

const Sinks kTerminal{Sink::Terminal, Sink::Captured};
const Sinks kPipe{Sink::Captured, Sink::Captured};

class DeviceText : public mirel::testing::CliTest {
 protected:
  // Under a UTF-8 locale, as hidapi needs to pass non-ASCII serials on.
  mirel::testing::ProcessResult run(const std::vector<std::string>& args, const Sinks& sinks) {
    return mirel(args, {{"LC_ALL", "C.UTF-8"}}, mirel::testing::ProcessInput::empty(), sinks);
  }
};

TEST_F(DeviceText, ListShowsSerialsSafelyOnATerminalAndExactlyIntoAPipe) {
  for (const SerialCase& c : kSerials) {
    if (!fits_a_scenario_line(c)) continue;
    SCOPED_TRACE(c.name);
    scenario("device 1532:008a serial=\"" + c.serial + "\"\n");
    const std::string head = "Razer Viper Mini (1532:008a) iface=0 serial=";
    expect_outcome(run({"list"}, kTerminal), {head + c.shown + "\n", "", 0});
    expect_outcome(run({"list"}, kPipe), {head + c.piped + "\n", "", 0});
  }
}

TEST_F(DeviceText, InfoShowsSerialsSafelyOnATerminalAndExactlyIntoAPipe) {
  for (const SerialCase& c : kSerials) {
    SCOPED_TRACE(c.name);
    std::string reply = "reply 00:82";
    for (unsigned char byte : c.serial) reply += fmt::format(" {:02x}", byte);
    scenario("device 1532:0013\n" + reply + " 00\n");  // Orochi 2011: four lines
    const std::string head = std::string("mirel:    ") + MIREL_VERSION_STAMP +
                             "\nDevice:   Razer Orochi 2011\nFirmware: v1.2\nSerial:   ";
    expect_outcome(run({"info"}, kTerminal), {head + c.shown + "\n", "", 0});
    expect_outcome(run({"info"}, kPipe), {head + c.piped + "\n", "", 0});
  }
}

}  // namespace
}  // namespace mirel::cli
