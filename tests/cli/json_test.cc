// --json: one document on standard output, the same schema for every
// command, nothing else on standard output, errors as without it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

using mirel::testing::Sink;
using mirel::testing::Sinks;

class Json : public mirel::testing::CliTest {};

// Lancehead Wireless 2018 (Receiver), 1532:006f, fresh: four zones, stages,
// battery and idle, so every key of the schema shows.
const std::string kLancehead = "device 1532:006f path=/dev/hidraw0 serial=PM2134H12345678\n";
// These are the stages of a fresh virtual mouse. "active" counts from 1, as the text report's
// "stage 1" does, so it is not an index into "list".
const std::string kStages =
    R"({"active":1,"list":[{"x":800,"y":800},{"x":1600,"y":1600},{"x":3200,"y":3200}]})";

// Rows hold neither the --json flag nor the final newline; the loop adds both.
struct DocumentCase {
  std::vector<std::string> args;
  std::string out;
};

// The name in these rows is split because a raw string ends at the first parenthesis followed by a
// quote, and "(Receiver)" followed by the closing quote has that pair. The parenthesis therefore
// sits in an ordinary literal between two raw ones. Joining the pieces would end the string early.
TEST_F(Json, EveryCommandPrintsItsPartOfTheSchema) {
  // One scenario serves the whole table, and settings survive from one run to the next:
  // "brightness left 40" is what the last info row reports as "left":40. A call to scenario inside
  // the loop would lose this. A set prints the same shape as the matching read, zone names come
  // out in lower case however they were typed, and colours become six lower-case hex digits, so
  // both #FF8000 and 255,0,0 are normalised.
  scenario(kLancehead);
  // In order: the sets change what the later rows read.
  const DocumentCase cases[] = {
      {{"info"},
       std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
           R"(","name":"Razer Lancehead Wireless 2018 (Receiver)" ")" R"(","id":"1532:006f",)"
           R"("firmware":{"major":1,"minor":2},"serial":"PM2134H12345678","dpi":{"x":800,"y":800},)"
           R"("poll":1000,"brightness":{"logo":255,"scroll":255,"left":255,"right":255},)"
           R"("stages":)" + kStages + R"(,"battery":{"level":80,"charging":false,"threshold":15},"idle":300})"},
      {{"list"},
       R"([{"name":"Razer Lancehead Wireless 2018 (Receiver)" ")" R"(","id":"1532:006f","interface":0,)"
       R"("serial":"PM2134H12345678","path":"/dev/hidraw0"}])"},
      {{"dpi"}, R"({"dpi":{"x":800,"y":800}})"},
      {{"poll"}, R"({"poll":1000})"},
      {{"brightness"}, R"({"brightness":{"logo":255}})"},
      {{"brightness", "SCROLL"}, R"({"brightness":{"scroll":255}})"},
      {{"stages"}, R"({"stages":)" + kStages + "}"},
      {{"battery"}, R"({"battery":{"level":80,"charging":false,"threshold":15}})"},
      {{"threshold"}, R"({"battery":{"threshold":15}})"},
      {{"idle"}, R"({"idle":300})"},
      {{"dpi", "1600"}, R"({"dpi":{"x":1600,"y":1600}})"},
      {{"poll", "500"}, R"({"poll":500})"},
      {{"brightness", "left", "40"}, R"({"brightness":{"left":40}})"},
      {{"stages", "--active", "2", "400", "800x900"},
       R"({"stages":{"active":2,"list":[{"x":400,"y":400},{"x":800,"y":900}]}})"},
      {{"threshold", "20"}, R"({"battery":{"threshold":20}})"},
      {{"idle", "600"}, R"({"idle":600})"},
      {{"effect", "static", "#FF8000"}, R"({"effect":{"zone":"logo","name":"static","colors":["ff8000"]}})"},
      {{"effect", "breath-dual", "255,0,0", "0000ff", "Right"},
       R"({"effect":{"zone":"right","name":"breath-dual","colors":["ff0000","0000ff"]}})"},
      {{"effect", "reactive", "00ff00", "3", "scroll"},
       R"({"effect":{"zone":"scroll","name":"reactive","colors":["00ff00"],"speed":3}})"},
      {{"effect", "spectrum"}, R"({"effect":{"zone":"logo","name":"spectrum","colors":[]}})"},
      // The sets above, read back.
      {{"info"},
       std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
           R"(","name":"Razer Lancehead Wireless 2018 (Receiver)" ")" R"(","id":"1532:006f",)"
           R"("firmware":{"major":1,"minor":2},"serial":"PM2134H12345678","dpi":{"x":1600,"y":1600},)"
           R"("poll":500,"brightness":{"logo":255,"scroll":255,"left":40,"right":255},)"
           R"("stages":{"active":2,"list":[{"x":400,"y":400},{"x":800,"y":900}]},)"
           R"("battery":{"level":80,"charging":false,"threshold":20},"idle":600})"},
  };
  for (const DocumentCase& c : cases) {
    std::vector<std::string> args = {"--json"};
    // The flag goes ahead of the command here; other tests put it after, and both places must
    // work.
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    expect_run(args, {c.out + "\n", "", 0});
  }
}

TEST_F(Json, StandardOutputHoldsTheDocumentAloneWhenTracing) {
  scenario(kLancehead);
  // Trace lines go to standard error, so the document is compared whole while the trace is merely
  // searched for one known line. Its exact text may grow without breaking this test.
  const auto run = mirel({"dpi", "-vvv", "--json"});
  EXPECT_EQ(run.out, "{\"dpi\":{\"x\":800,\"y\":800}}\n");
  EXPECT_NE(run.err.find("[TRACE mirel_hid::transport] TX class=04 cmd=85"), std::string::npos) << run.err;
  EXPECT_EQ(run.status, 0);
}

TEST_F(Json, ModelWithoutACapabilityHasNoKeyForIt) {
  // Viper Mini: one zone, stages, no battery and no idle.
  scenario("device 1532:008a serial=PM1\nreply 00:82 \"PM1\" 00\n");
  // A missing capability is shown by a missing key, not by null or an empty object, so a reader of
  // the document has to test for the key.
  expect_run({"--json", "info"},
             {std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
                  R"(","name":"Razer Viper Mini","id":"1532:008a","firmware":{"major":1,"minor":2},)"
                  R"("serial":"PM1","dpi":{"x":800,"y":800},"poll":1000,"brightness":{"logo":255},)"
                  R"("stages":)" + kStages + "}\n",
              "", 0});
  // Orochi 2011: no capability at all.
  scenario("device 1532:0013\n");
  // Without capabilities the document stops after the serial: even dpi and poll are absent.
  expect_run({"--json", "info"},
             {std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
                  R"(","name":"Razer Orochi 2011","id":"1532:0013","firmware":{"major":1,"minor":2},)"
                  R"("serial":"PM2134H12345678"})" "\n",
              "", 0});
}

TEST_F(Json, FailedReadsLeaveTheirKeysOut) {
  // These are the faults the text report is tested with. There the failing Scroll zone prints as
  // 0; here its key is dropped, so a reader can tell a failed read from a zone that is really at
  // 0.
  scenario(kLancehead +
           "fault status on=0f:84:01 0x03\n"
           "fault status on=07:84 0x03\n"
           "fault status on=04:86 0x04\n");
  expect_run({"--json", "info"},
             {std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
                  R"(","name":"Razer Lancehead Wireless 2018 (Receiver)" ")" R"(","id":"1532:006f",)"
                  R"("firmware":{"major":1,"minor":2},"serial":"PM2134H12345678","dpi":{"x":800,"y":800},)"
                  R"("poll":1000,"brightness":{"logo":255,"left":255,"right":255},"idle":300})" "\n",
              "", 0});
  // Every zone failing leaves out the brightness key itself.
  scenario("device 1532:008a\nfault status on=0f:84 0x03\n");
  // The fault names no LED, so it hits the model's single zone. The key must go entirely, since an
  // empty "brightness" object would add a second way to say the same thing. The status stays 0, as
  // for other tolerated reads.
  const auto run = mirel({"--json", "info"});
  EXPECT_EQ(run.out.find("brightness"), std::string::npos) << run.out;
  EXPECT_EQ(run.status, 0);
}

TEST_F(Json, FailuresPrintNoDocumentAndTheTextsError) {
  struct Case {
    std::string scenario;
    std::vector<std::string> args;
    std::string err;
  };
  // The rows cover different points of failure: opening the mouse, a capability the model lacks, a
  // bad zone, a value out of range, a bad colour and a failed read.
  const Case cases[] = {
      {"", {"info"}, "Error: no Razer device with VID:PID 1532:0000 found on this system\n"},
      {"device 1532:008a\n", {"battery"}, "Error: device reports the command is not supported\n"},
      {"device 1532:008a\n", {"brightness", "wheel"}, "Error: unknown zone \"wheel\"\n"},
      {"device 1532:008a\n", {"dpi", "9000"}, "Error: invalid argument: DPI out of range for this device\n"},
      {"device 1532:008a\n", {"effect", "static", "red"}, "Error: expected 6 hex digits or r,g,b; got \"red\"\n"},
      // A fatal read after identity: the text keeps its first lines, the
      // document is all or nothing.
      {"device 1532:008a\nfault status on=00:85 0x04\n", {"info"},
       "Error: device timed out responding to command\n"},
      {"device 1532:008a\nfault status on=00:81 0x04\n", {"info"},
       "Error: device timed out responding to command\n"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--json"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SCOPED_TRACE(::testing::PrintToString(args));
    scenario(c.scenario);
    // The command runs first without the flag, and its error and status become the expectation for
    // the JSON run. The two modes are thus compared with each other as well as with the table.
    // Text output is not compared, because a failed info may already have printed its first lines.
    const auto text = mirel(c.args);
    EXPECT_EQ(text.err, c.err);
    expect_run(args, {"", text.err, text.status});
    EXPECT_EQ(text.status, 1);
  }
}

TEST_F(Json, ListHasOneObjectPerDeviceNode) {
  // With no device the list is an empty array and the status is 0, so finding nothing is not an
  // error for this command.
  expect_run({"--json", "list"}, {"[]\n", "", 0});
  // hidraw lists a node twice; a serial that is not text is left out.
  scenario(
      "device 1532:007d iface=0 path=/dev/hidraw0 serial=empty\n"
      "device 1532:007d iface=0 path=/dev/hidraw0 serial=empty\n"
      "device 1532:007d iface=1 path=/dev/hidraw1 serial=empty\n"
      "device 1532:008a iface=0 path=/dev/hidraw2 serial=invalid\n"
      "device 1532:008a iface=0 path=/dev/hidraw3 serial=absent\n"
      "device 046d:c31c iface=0 path=/dev/hidraw4 serial=empty\n");
  // The text keeps the repeated hidraw0 entry. Interface 1 of the first model and the device of
  // vendor 046d are left out. An empty serial prints as nothing, while an invalid and an absent
  // one both print as "?".
  expect_run({"list"},
             {"Razer DeathAdder V2 Pro (Wireless) (1532:007d) iface=0 serial=\n"
              "Razer DeathAdder V2 Pro (Wireless) (1532:007d) iface=0 serial=\n"
              "Razer Viper Mini (1532:008a) iface=0 serial=?\n"
              "Razer Viper Mini (1532:008a) iface=0 serial=?\n",
              "", 0});
  // Entries with the same path merge into one object, so four text lines become three objects. The
  // empty serial stays as "", since it was read; the invalid and absent ones lose the key.
  expect_run({"--json", "list"},
             {R"([{"name":"Razer DeathAdder V2 Pro (Wireless)" ")" R"(","id":"1532:007d","interface":0,"serial":"",)"
              R"("path":"/dev/hidraw0"},)"
              R"({"name":"Razer Viper Mini","id":"1532:008a","interface":0,"path":"/dev/hidraw2"},)"
              R"({"name":"Razer Viper Mini","id":"1532:008a","interface":0,"path":"/dev/hidraw3"}])" "\n",
              "", 0});
}

// A device's text is written as JSON strings are: control characters
// escaped, quotes and backslashes too, bytes that are not UTF-8 as U+FFFD;
// on a terminal and into a pipe alike.
TEST_F(Json, DeviceTextStaysValidJson) {
  struct Case {
    const char* name;
    std::string reply;  // the serial's bytes, as a reply line gives them
    std::string serial;  // as the document shows it
  };
  // Control bytes below 20 are escaped, with the short forms for line feed, carriage return and
  // tab. DEL, U+009B and U+202E pass through unchanged, as JSON allows. The bytes ff, fe and the
  // unfinished c3 each become one U+FFFD. In the third row the device sends a real backslash
  // followed by x1b, which must not be read as an escape. Expected strings are split before "B"
  // because a C++ hex escape would otherwise take that letter as another digit.
  const Case cases[] = {
      {"ESC and BEL", "41 1b 5b 32 4a 07 42", R"(A\u001b[2J\u0007B)"},
      {"line breaks and TAB", "41 0a 44 50 49 0d 09 42", R"(A\nDPI\r\tB)"},
      {"quote and backslash", "22 5c 78 31 62", R"(\"\\x1b)"},
      {"DEL and C1", "41 7f c2 9b 42", "A\x7f\xc2\x9b" "B"},
      {"bytes that are not UTF-8", "41 ff fe 42 c3", "A\xef\xbf\xbd\xef\xbf\xbd" "B\xef\xbf\xbd"},
      {"right-to-left override", "41 e2 80 ae 42", "A\xe2\x80\xae" "B"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The added 00 ends the serial, so the row's bytes are exactly what the report has to show.
    scenario("device 1532:0013\nreply 00:82 " + c.reply + " 00\n");
    const std::string out = std::string(R"({"mirel":")") + MIREL_VERSION_STAMP +
                            R"(","name":"Razer Orochi 2011","id":"1532:0013","firmware":{"major":1,"minor":2},)"
                            R"("serial":")" + c.serial + "\"}\n";
    // Standard output is tried as a terminal and as a capture, and both must give identical bytes.
    // Escaping that depended on the output being a terminal would fail one of the two.
    for (const Sinks& sinks : {Sinks{Sink::Terminal, Sink::Captured}, Sinks{Sink::Captured, Sink::Captured}}) {
      const auto run = mirel({"--json", "info"}, {{"LC_ALL", "C.UTF-8"}}, mirel::testing::ProcessInput::empty(), sinks);
      EXPECT_EQ(run.out, out);
      EXPECT_EQ(run.err, "");
      EXPECT_EQ(run.status, 0);
    }
  }
  // The list's serials come from hidapi, as text.
  scenario("device 1532:008a serial=\"A\x1b]0;x\a\"\n");
  expect_run({"--json", "list"},
             {R"([{"name":"Razer Viper Mini","id":"1532:008a","interface":0,"serial":"A\u001b]0;x\u0007",)"
              R"("path":"/dev/hidraw0"}])" "\n",
              "", 0});
}

TEST_F(Json, CommandsWithoutADocumentAreUsageErrors) {
  struct Case {
    std::vector<std::string> args;
    std::string err;
  };
  // The message names the command or flag that has no document, and the usage line belongs to the
  // command being parsed: "dpi --help" blames --help but shows the usage of dpi. These are parser
  // errors, with a lower-case "error:" and status 2, unlike the "Error:" and status 1 of a command
  // that ran and failed.
  const Case cases[] = {
      {{"--json", "udev", "show"},
       "error: the argument '--json' cannot be used with 'udev show': it prints no JSON document\n\n"
       "Usage: mirel udev show [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {{"udev", "install", "--yes", "--json"},
       "error: the argument '--json' cannot be used with 'udev install': it prints no JSON document\n\n"
       "Usage: mirel udev install [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {{"--json", "check"},
       "error: the argument '--json' cannot be used with 'check': it prints no JSON document\n\n"
       "Usage: mirel check [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {{"--json", "apply", "-"},
       "error: the argument '--json' cannot be used with 'apply': it prints no JSON document\n\n"
       "Usage: mirel apply [OPTIONS] <FILE>\n\nFor more information, try '--help'.\n"},
      {{"save", "--json"},
       "error: the argument '--json' cannot be used with 'save': it prints no JSON document\n\n"
       "Usage: mirel save [OPTIONS]\n\nFor more information, try '--help'.\n"},
      {{"--json", "help"},
       "error: the argument '--json' cannot be used with 'help': it prints no JSON document\n\n"
       "Usage: mirel help [OPTIONS] [COMMAND]...\n\nFor more information, try '--help'.\n"},
      {{"--json", "help", "dpi"},
       "error: the argument '--json' cannot be used with 'help': it prints no JSON document\n\n"
       "Usage: mirel help [OPTIONS] [COMMAND]...\n\nFor more information, try '--help'.\n"},
      {{"--json", "dpi", "--help"},
       "error: the argument '--json' cannot be used with '--help': it prints no JSON document\n\n"
       "Usage: mirel dpi [OPTIONS] [DPI]\n\nFor more information, try '--help'.\n"},
      {{"--json", "--version"},
       "error: the argument '--json' cannot be used with '--version': it prints no JSON document\n\n"
       "Usage: mirel [OPTIONS] <COMMAND>\n\nFor more information, try '--help'.\n"},
  };
  // A working mouse is present, so the empty request log checked at the end shows that the
  // commands were refused before use, not that there was no device to talk to.
  scenario(kLancehead);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    expect_run(c.args, {"", c.err, 2});
  }
  EXPECT_TRUE(sent().empty());
}

}  // namespace
}  // namespace mirel::cli
