// Text that a mouse chose, its serial number, reaches a terminal with its
// control characters shown, not obeyed; a pipe gets the device's own bytes.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <string>

#include "scenario_fixture.h"

namespace mirel::cli {
namespace {

using mirel::testing::Sink;
using mirel::testing::Sinks;

struct SerialCase {
  const char* name;
  std::string serial;  // the device's bytes, UTF-8
  std::string shown;   // what a terminal shows
};

const SerialCase kSerials[] = {
    {"plain text", "PM2134H12345678", "PM2134H12345678"},
    {"ESC clearing the screen", "AB\x1b[2JCD", "AB\\x1b[2JCD"},
    {"OSC retitling the window, ended by BEL", "\x1b]0;owned\a", "\\x1b]0;owned\\x07"},
    {"BEL and TAB", "A\aB\tC", "A\\x07B\\x09C"},
    {"C1 control sequence introducer", "A\xc2\x9b" "2JB", "A\\x9b2JB"},
    {"first and last C1 controls", "\xc2\x80-\xc2\x9f", "\\x80-\\x9f"},
    {"DEL", "A\x7f" "B", "A\\x7fB"},
    {"printable neighbours of the controls", " ~\xc2\xa0\xc3\xbc", " ~\xc2\xa0\xc3\xbc"},
};

const Sinks kTerminal{Sink::Terminal, Sink::Captured};
const Sinks kPipe{Sink::Captured, Sink::Captured};

class DeviceText : public mirel::testing::CliTest {
 protected:
  // Under a UTF-8 locale, as hidapi needs to pass non-ASCII serials on.
  mirel::testing::ProcessResult run(const std::vector<std::string>& args, const Sinks& sinks) {
    return mirel(args, {{"LC_ALL", "C.UTF-8"}}, mirel::testing::ProcessInput::empty(), sinks);
  }
};

TEST_F(DeviceText, ListShowsSerialControlsOnATerminalOnly) {
  for (const SerialCase& c : kSerials) {
    SCOPED_TRACE(c.name);
    scenario("device 1532:008a serial=\"" + c.serial + "\"\n");
    const std::string head = "Razer Viper Mini (1532:008a) iface=0 serial=";
    expect_outcome(run({"list"}, kTerminal), {head + c.shown + "\n", "", 0});
    expect_outcome(run({"list"}, kPipe), {head + c.serial + "\n", "", 0});
  }
}

TEST_F(DeviceText, InfoShowsSerialControlsOnATerminalOnly) {
  for (const SerialCase& c : kSerials) {
    SCOPED_TRACE(c.name);
    std::string reply = "reply 00:82";
    for (unsigned char byte : c.serial) reply += fmt::format(" {:02x}", byte);
    scenario("device 1532:0013\n" + reply + " 00\n");  // Orochi 2011: four lines
    const std::string head = std::string("mirel:    ") + MIREL_VERSION_STAMP +
                             "\nDevice:   Razer Orochi 2011\nFirmware: v1.2\nSerial:   ";
    expect_outcome(run({"info"}, kTerminal), {head + c.shown + "\n", "", 0});
    expect_outcome(run({"info"}, kPipe), {head + c.serial + "\n", "", 0});
  }
}

}  // namespace
}  // namespace mirel::cli
