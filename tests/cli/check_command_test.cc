// `mirel check` against the virtual mouse: its table, messages and exit
// status, what it leaves in the trace, and that every setting it changed is
// set back, whichever way it ends.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;
using mirel::testing::Outcome;
using mirel::testing::ProcessResult;

const std::string kWireless = "device 1532:007d iface=0 path=/dev/hidraw0\n";

// The table's lines for the reads of a fresh DeathAdder V2 Pro.
const std::string kFreshReads =
    "read info              ok       Razer DeathAdder V2 Pro (Wireless), firmware v1.2\n"
    "read dpi               ok       800x800\n"
    "read poll              ok       1000 Hz\n"
    "read stages            ok       3 stages, stage 1 active\n"
    "read brightness Logo   ok       255\n"
    "read battery           ok       80%, not charging\n"
    "read threshold         ok       15%\n"
    "read idle              ok       300 s\n";

const std::string kFreshSets =
    "set dpi                ok       800x800 -> 700x700 -> 800x800\n"
    "set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz\n"
    "set stages             ok       stage 1: 800x800 -> 700x700 -> 800x800\n"
    "set brightness Logo    ok       255 -> 254 -> 255\n"
    "set threshold          ok       15% -> 14% -> 15%\n"
    "set idle               ok       300 s -> 240 s -> 300 s\n";

// What a fresh mouse holds, as mirel writes it back.
const std::vector<std::string> kFreshWritten = {
    "/dev/hidraw0 00:05 01",
    "/dev/hidraw0 04:05 01 03 20 03 20 00 00",
    "/dev/hidraw0 04:06 01 01 03 00 03 20 03 20 00 00 01 06 40 06 40 00 00 02 0c 80 0c 80 00 00 00 00 "
    "00 00 00 00 00 00 00 00 00 00 00 00",
    "/dev/hidraw0 07:01 26",
    "/dev/hidraw0 07:03 01 2c",
    "/dev/hidraw0 0f:04:04 01 04 ff",
};

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The lines of `lines` that contain `part`.
std::vector<std::string> matching(const std::vector<std::string>& lines, const std::string& part) {
  std::vector<std::string> found;
  for (const std::string& line : lines) {
    if (line.find(part) != std::string::npos) found.push_back(line);
  }
  return found;
}

class Check : public mirel::testing::CliTest {
 protected:
  fs::path trace_path(const std::string& name = "mirel-check.log") const { return directory_ / name; }
  std::string trace(const std::string& name = "mirel-check.log") const {
    return read_file(trace_path(name));
  }

  // What was written to the mouse, one line per setting.
  std::vector<std::string> written() const {
    return lines_of(read_file(scenario_path_.string() + ".state"));
  }

  // The steps of the trace: its lines that start with "> ".
  std::vector<std::string> steps(const std::string& name = "mirel-check.log") const {
    std::vector<std::string> found;
    for (const std::string& line : lines_of(trace(name))) {
      if (line.rfind("> ", 0) == 0) found.push_back(line.substr(2));
    }
    return found;
  }
};

// Every read and set works on a fresh DeathAdder V2 Pro; each setting ends
// as it began, written back with the bytes it was read with.
TEST_F(Check, EveryCheckPassesAndLeavesTheMouseAsItWas) {
  scenario(kWireless);
  const std::string before = mirel({"info"}).out;
  expect_run({"check"}, {kFreshReads + kFreshSets + "\nAll 14 checks passed. The trace is in mirel-check.log.\n",
                         "", 0});
  EXPECT_EQ(mirel({"info"}).out, before);
  EXPECT_EQ(written(), kFreshWritten);

  EXPECT_EQ(steps(), (std::vector<std::string>{
                         "open the first supported mouse",
                         "read info",
                         "read dpi",
                         "read poll",
                         "read stages",
                         "read brightness Logo",
                         "read battery",
                         "read threshold",
                         "read idle",
                         "set dpi to 700x700",
                         "read back dpi",
                         "set dpi back to 800x800",
                         "read back dpi",
                         "set poll to 500 Hz",
                         "read back poll",
                         "set poll back to 1000 Hz",
                         "read back poll",
                         "set stages to 700x700, 1600x1600, 3200x3200 (stage 1 active)",
                         "read back stages",
                         "set stages back to 800x800, 1600x1600, 3200x3200 (stage 1 active)",
                         "read back stages",
                         "set brightness Logo to 254",
                         "read back brightness Logo",
                         "set brightness Logo back to 255",
                         "read back brightness Logo",
                         "set threshold to 14%",
                         "read back threshold",
                         "set threshold back to 15%",
                         "read back threshold",
                         "set idle to 240 s",
                         "read back idle",
                         "set idle back to 300 s",
                         "read back idle",
                     }));
  // Each step with its exchanges, as -vvv shows them, its result and row.
  const std::string text = trace();
  EXPECT_EQ(text.rfind("mirel check trace, ", 0), 0u) << text;
  EXPECT_NE(text.find("> open the first supported mouse\n"
                      "[DEBUG mirel_hid::transport] opening Razer device 1532:007d interface 0 path "
                      "\"/dev/hidraw0\"\n"
                      "< Razer DeathAdder V2 Pro (Wireless) (1532:007d)\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("> read idle\n"
                      "[TRACE mirel_hid::transport] TX class=07 cmd=83 txn=ff size=2 args=[00, 00]\n"
                      "[TRACE mirel_hid::transport] RX status=02 args=[01, 2c]\n"
                      "< 300 s\n\n"
                      "= read idle              ok       300 s\n\n"),
            std::string::npos)
      << text;
  // It holds the serial number, so only its owner may read it.
  EXPECT_NE(text.find("< serial PM2134H12345678\n"), std::string::npos) << text;
  EXPECT_EQ(fs::status(trace_path()).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
}

// -o names the trace file; a file already there is replaced by a new one.
TEST_F(Check, OutputNamesTheTraceAndReplacesAFile) {
  scenario(kWireless);
  std::ofstream(trace_path("mine.log")) << "an earlier trace\n";
  fs::permissions(trace_path("mine.log"), fs::perms::all);
  const ProcessResult run = mirel({"check", "-o", "mine.log"});
  EXPECT_EQ(lines_of(run.out).back(), "All 14 checks passed. The trace is in mine.log.");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(trace("mine.log").find("an earlier trace"), std::string::npos);
  EXPECT_EQ(steps("mine.log").size(), 33u);
  EXPECT_EQ(fs::status(trace_path("mine.log")).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_FALSE(fs::exists(trace_path()));
}

// The trace is never written through a link, nor into anything but a new
// file; nothing is sent to the mouse then.
TEST_F(Check, TraceIsNeverWrittenThroughALink) {
  scenario(kWireless);
  std::ofstream(directory_ / "target") << "keep\n";
  fs::create_symlink(directory_ / "target", trace_path());
  fs::create_symlink(directory_ / "missing", trace_path("dangling.log"));
  fs::create_directory(trace_path("folder.log"));
  expect_run({"check"},
             {"", "Error: the trace file \"mirel-check.log\" is a symbolic link; not writing through it\n", 1});
  expect_run({"check", "-o", "dangling.log"},
             {"", "Error: the trace file \"dangling.log\" is a symbolic link; not writing through it\n", 1});
  expect_run({"check", "-o", "folder.log"},
             {"", "Error: the trace file \"folder.log\" is not a regular file\n", 1});
  expect_run({"check", "-o", "nowhere/x.log"},
             {"",
              "Error: cannot write the trace file \"nowhere/x.log\"\n\nCaused by:\n    No such file or "
              "directory\n",
              1});
  EXPECT_EQ(read_file(directory_ / "target"), "keep\n");
  EXPECT_FALSE(fs::exists(directory_ / "missing"));
  EXPECT_TRUE(sent().empty());
}

// --device picks the second of two mice, a Viper Mini, which has neither
// battery nor idle timeout: those reads are no failure. The first mouse is
// left alone.
TEST_F(Check, OtherMouseWithoutPowerSettings) {
  scenario(kWireless + "device 1532:008a iface=0 path=/dev/hidraw2\n");
  expect_run({"--device", "1532:008a", "check"},
             {"read info              ok       Razer Viper Mini, firmware v1.2\n"
              "read dpi               ok       800x800\n"
              "read poll              ok       1000 Hz\n"
              "read stages            ok       3 stages, stage 1 active\n"
              "read brightness Logo   ok       255\n"
              "read battery           no       this model has no such setting\n"
              "read threshold         no       this model has no such setting\n"
              "read idle              no       this model has no such setting\n"
              "set dpi                ok       800x800 -> 700x700 -> 800x800\n"
              "set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz\n"
              "set stages             ok       stage 1: 800x800 -> 700x700 -> 800x800\n"
              "set brightness Logo    ok       255 -> 254 -> 255\n"
              "\n"
              "All 9 checks passed. The trace is in mirel-check.log.\n",
              "", 0});
  std::vector<std::string> expected;
  for (std::string line : kFreshWritten) {
    if (line.find(" 07:") != std::string::npos) continue;
    expected.push_back(line.replace(line.find("hidraw0"), 7, "hidraw2"));
  }
  EXPECT_EQ(written(), expected);
  EXPECT_EQ(steps().front(), "open 1532:008a");
}

// A read that fails is a failed check, and its setting is not changed; a
// read the mouse answers as not supported is none.
TEST_F(Check, FailingReads) {
  scenario(kWireless +
           "fault status on=07:83 0x03\n"
           "fault read-fails on=0f:84:04\n"
           "fault status on=04:86 0x05\n");
  expect_run({"check"},
             {"read info              ok       Razer DeathAdder V2 Pro (Wireless), firmware v1.2\n"
              "read dpi               ok       800x800\n"
              "read poll              ok       1000 Hz\n"
              "read stages            no       the mouse answers that it has no such setting\n"
              "read brightness Logo   FAILED   HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe\n"
              "read battery           ok       80%, not charging\n"
              "read threshold         ok       15%\n"
              "read idle              FAILED   device reported the command failed\n"
              "set dpi                ok       800x800 -> 700x700 -> 800x800\n"
              "set poll               ok       1000 Hz -> 500 Hz -> 1000 Hz\n"
              "set threshold          ok       15% -> 14% -> 15%\n",
              "Error: 2 of 10 checks failed. Please attach mirel-check.log to your problem report.\n", 1});
  EXPECT_EQ(written(), (std::vector<std::string>{kFreshWritten[0], kFreshWritten[1], kFreshWritten[3]}));

  // A four-zone model whose identity cannot be read: the rest goes on.
  scenario("device 1532:0086 iface=0 path=/dev/hidraw0\nfault status on=00:81 0x03\n");
  const ProcessResult run = mirel({"check"});
  const std::vector<std::string> lines = lines_of(run.out);
  ASSERT_GE(lines.size(), 8u) << run.out;
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 8),
            (std::vector<std::string>{
                "read info              FAILED   device reported the command failed",
                "read dpi               ok       800x800",
                "read poll              ok       1000 Hz",
                "read stages            ok       3 stages, stage 1 active",
                "read brightness Logo   ok       255",
                "read brightness Scroll ok       255",
                "read brightness Left   ok       255",
                "read brightness Right  ok       255",
            }));
  EXPECT_EQ(run.status, 1);
}

// A write the mouse refuses and one it answers as done but does not keep
// both fail, and leave nothing to set back.
TEST_F(Check, IgnoredAndRefusedSets) {
  scenario(kWireless +
           "fault status on=00:05 0x03\n"
           "fault write-ignored on=04:05\n"
           "fault status on=04:06 0x04\n");
  expect_run({"check"},
             {kFreshReads +
                  "set dpi                FAILED   set 700x700, read back 800x800\n"
                  "set poll               FAILED   setting 500 Hz failed: device reported the command failed\n"
                  "set stages             FAILED   setting 700x700, 1600x1600, 3200x3200 (stage 1 active) "
                  "failed: device timed out responding to command\n"
                  "set brightness Logo    ok       255 -> 254 -> 255\n"
                  "set threshold          ok       15% -> 14% -> 15%\n"
                  "set idle               ok       300 s -> 240 s -> 300 s\n",
              "Error: 3 of 14 checks failed. Please attach mirel-check.log to your problem report.\n", 1});
  EXPECT_EQ(written(), (std::vector<std::string>{kFreshWritten[3], kFreshWritten[4], kFreshWritten[5]}));
  EXPECT_EQ(matching(steps(), "to 7"),
            (std::vector<std::string>{"set dpi to 700x700",
                                      "set stages to 700x700, 1600x1600, 3200x3200 (stage 1 active)"}));
}

// A mouse that keeps no write: every set fails, and the mouse holds what
// it held.
TEST_F(Check, MouseThatIgnoresWritesFails) {
  scenario(kWireless + "fault write-ignored\n");
  expect_run({"check"},
             {kFreshReads +
                  "set dpi                FAILED   set 700x700, read back 800x800\n"
                  "set poll               FAILED   set 500 Hz, read back 1000 Hz\n"
                  "set stages             FAILED   set 700x700, 1600x1600, 3200x3200 (stage 1 active), read "
                  "back 800x800, 1600x1600, 3200x3200 (stage 1 active)\n"
                  "set brightness Logo    FAILED   set 254, read back 255\n"
                  "set threshold          FAILED   set 14%, read back 15%\n"
                  "set idle               FAILED   set 240 s, read back 300 s\n",
              "Error: 6 of 14 checks failed. Please attach mirel-check.log to your problem report.\n", 1});
  EXPECT_FALSE(fs::exists(scenario_path_.string() + ".state"));
}

// A setting that mirel could not write back as the mouse holds it is not
// touched.
TEST_F(Check, UnwritableValuesAreSkipped) {
  scenario(kWireless +
           "reply 04:85 01 03 20 06 40\n"
           "reply 07:81 27\n"
           "reply 07:83 03 e8\n");
  const ProcessResult run = mirel({"check"});
  EXPECT_EQ(matching(lines_of(run.out), "skipped"),
            (std::vector<std::string>{
                "set dpi                skipped  the axes differ (800x1600) and mirel sets both to one value",
                "set threshold          skipped  the mouse holds the byte 0x27, which mirel would write back "
                "as 0x26",
                "set idle               skipped  1000 s is outside the 60 to 900 s that mirel writes",
            }));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(matching(written(), " 04:05 ").empty());
  EXPECT_TRUE(matching(written(), " 07:0").empty());

  // Stage tables, by their reply: what the check says of each.
  struct Case {
    const char* reply;
    const char* says;
  };
  const Case cases[] = {
      {"01 01 00", "the mouse has no stages to write back"},
      {"01 03 02 00 03 20 03 20 00 00 01 06 40 06 40 00 00", "the active stage 3 is not one of the 2 stages"},
      {"01 00 01 00 03 20 03 20 00 00", "the active stage 0 is not one of the 1 stage"},
      {"01 01 06 00 00 64 00 64 00 00 01 00 c8 00 c8 00 00 02 01 2c 01 2c 00 00 03 01 90 01 90 00 00 04 01 "
       "f4 01 f4 00 00 05 02 58 02 58 00 00",
       "mirel writes at most 5 stages, the mouse has 6"},
      {"01 01 01 00 03 20 03 20 00 01", "the mouse's stage table holds bytes that mirel would not write back"},
      {"01 01 02 00 03 20 03 20 00 00 00 06 40 06 40 00 00",
       "the mouse's stage table holds bytes that mirel would not write back"},
      {"01 01 01 00 00 32 00 32 00 00", "the stage 50x50 is outside the 100 to 20000 DPI that mirel writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario(kWireless + "reply 04:86 " + c.reply + "\n");
    EXPECT_EQ(matching(lines_of(mirel({"check"}).out), "set stages"),
              (std::vector<std::string>{std::string("set stages             skipped  ") + c.says}));
    EXPECT_TRUE(matching(written(), " 04:06 ").empty());
  }
}

// The mouse goes away once a set has reached it: the check names that
// setting, with the command that sets it back by hand, and no other; the
// settings after it were never changed.
TEST_F(Check, MouseGoneNamesOnlyWhatItChanged) {
  scenario(kWireless + "device 1532:008a iface=0 path=/dev/hidraw2\nfault unplug on=04:05\n");
  const std::string gone = "Razer device disconnected";
  expect_run({"--device", "1532:007d", "check"},
             {kFreshReads + "set dpi                FAILED   reading back failed: " + gone +
                  "; could not set 800x800 back: " + gone + "\n" + "set poll               FAILED   setting 500 Hz failed: " +
                  gone + "; could not set 1000 Hz back: " + gone + "\n" +
                  "set stages             FAILED   setting 700x700, 1600x1600, 3200x3200 (stage 1 active) failed: " +
                  gone + "; could not set 800x800, 1600x1600, 3200x3200 (stage 1 active) back: " + gone + "\n" +
                  "set brightness Logo    FAILED   setting 254 failed: " + gone + "; could not set 255 back: " +
                  gone + "\n" + "set threshold          FAILED   setting 14% failed: " + gone +
                  "; could not set 15% back: " + gone + "\n" + "set idle               FAILED   setting 240 s failed: " +
                  gone + "; could not set 300 s back: " + gone + "\n",
              "Error: 6 of 14 checks failed. Please attach mirel-check.log to your problem report.\n"
              "Could not set a setting back; run: mirel --device 1532:007d dpi 800\n",
              1});
  EXPECT_EQ(written(), (std::vector<std::string>{"/dev/hidraw0 04:05 01 02 bc 02 bc 00 00"}));
}

// Of two identical mice, --device PATH checks the second: its trace names
// the path, and the advice that sets a setting back names it too, so that
// it cannot change the first mouse instead.
TEST_F(Check, DevicePathKeepsToThatMouse) {
  scenario(kWireless + "device 1532:007d iface=0 path=/dev/hidraw1\nfault unplug path=/dev/hidraw1 on=04:05\n");
  const ProcessResult run = mirel({"--device", "/dev/hidraw1", "check"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(lines_of(run.err), (std::vector<std::string>{
                                   "Error: 6 of 14 checks failed. Please attach mirel-check.log to your problem "
                                   "report.",
                                   "Could not set a setting back; run: mirel --device /dev/hidraw1 dpi 800",
                               }));
  EXPECT_EQ(steps().front(), "open /dev/hidraw1");
  EXPECT_NE(trace().find("opening Razer device 1532:007d interface 0 path \"/dev/hidraw1\"\n"), std::string::npos);
  EXPECT_EQ(written(), (std::vector<std::string>{"/dev/hidraw1 04:05 01 02 bc 02 bc 00 00"}));
}

// The mouse goes away after a set request reached it, before its answer
// came: the setting may have changed, and the check says so with the
// command that sets it back, whichever setting it was.
TEST_F(Check, AnswerLostNamesTheSettingThatMayHaveChanged) {
  struct Case {
    const char* on;       // the set request whose answer is lost
    const char* command;  // what sets the fresh value back
  };
  const Case cases[] = {
      {"04:05", "mirel dpi 800"},
      {"00:05", "mirel poll 1000"},
      {"04:06", "mirel stages --active 1 800x800 1600x1600 3200x3200"},
      {"0f:04", "mirel brightness Logo 255"},
      {"07:01", "mirel threshold 15"},
      {"07:03", "mirel idle 300"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.on);
    fs::remove(scenario_path_.string() + ".state");
    scenario(kWireless + "fault vanish on=" + c.on + "\n");
    const ProcessResult run = mirel({"check"});
    EXPECT_EQ(run.status, 1);
    const std::vector<std::string> err = lines_of(run.err);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(std::vector<std::string>(err.begin() + 1, err.end()),
              (std::vector<std::string>{std::string("A setting may have changed; run: ") + c.command}));
    // The mouse kept the value the lost request set.
    const std::string key = std::string(" ") + c.on;
    const std::vector<std::string> held = matching(written(), key);
    ASSERT_EQ(held.size(), 1U);
    EXPECT_EQ(matching(kFreshWritten, key).size(), 1U);
    EXPECT_NE(held, matching(kFreshWritten, key));
  }
}

// A stop signal while idle is away from its value (right after 240 s was
// set): idle is set back, the check says so and ends by the same signal.
// One that comes during the reads has nothing to set back.
TEST_F(Check, StopSignalSetsBackWhatWasAway) {
  struct Case {
    const char* name;
    int number;
  };
  for (const Case c : {Case{"INT", SIGINT}, Case{"TERM", SIGTERM}, Case{"HUP", SIGHUP}, Case{"QUIT", SIGQUIT}}) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario(kWireless + "fault signal on=07:03 " + c.name + "\n");
    const ProcessResult run = mirel({"check"});
    EXPECT_EQ(run.out, kFreshReads + kFreshSets.substr(0, kFreshSets.find("set idle")));
    EXPECT_EQ(run.err, "mirel check: interrupted; idle set back to what it was\n");
    EXPECT_EQ(run.signal, c.number);
    EXPECT_EQ(written(), kFreshWritten);
    const std::vector<std::string> all = steps();
    EXPECT_EQ(std::vector<std::string>(all.end() - 2, all.end()),
              (std::vector<std::string>{"set idle to 240 s", "set idle back"}));
    EXPECT_EQ(lines_of(trace()).back(), std::string("[interrupted by SIG") + c.name + "]");
  }

  std::filesystem::remove(scenario_path_.string() + ".state");
  scenario(kWireless + "fault signal on=04:85 TERM\n");
  const ProcessResult run = mirel({"check"});
  EXPECT_EQ(run.out, kFreshReads.substr(0, kFreshReads.find("read poll")));
  EXPECT_EQ(run.err, "mirel check: interrupted\n");
  EXPECT_EQ(run.signal, SIGTERM);
  EXPECT_FALSE(fs::exists(scenario_path_.string() + ".state"));
}

// No mouse to talk to, and a wrong command line.
TEST_F(Check, NoMouseAndUsage) {
  scenario("device 046d:c31c iface=0 path=/dev/hidraw0\n");
  expect_run({"check"}, {"", "Error: no Razer device with VID:PID 1532:0000 found on this system\n", 1});
  EXPECT_NE(trace().find("> open the first supported mouse\n< Error: no Razer device with VID:PID "
                         "1532:0000 found on this system\n"),
            std::string::npos);

  scenario(kWireless);
  expect_run({"--device", "1532:008a", "check"},
             {"", "Error: no Razer device with VID:PID 1532:008a found on this system\n", 1});
  scenario(kWireless + "refuse-open /dev/hidraw0\n");
  expect_run({"check"},
             {"",
              "Error: permission denied opening Razer HID node.\n"
              "Run `mirel udev install` to grant the local user access, or run with sudo.\n",
              1});
  EXPECT_TRUE(sent().empty());

  fs::remove(trace_path());
  for (const std::vector<std::string>& words :
       {std::vector<std::string>{"check", "dpi"}, std::vector<std::string>{"check", "-o"}}) {
    const ProcessResult run = mirel(words);
    EXPECT_EQ(run.status, 2) << words.back();
    EXPECT_EQ(run.out, "");
  }
  EXPECT_FALSE(fs::exists(trace_path()));
}

}  // namespace
}  // namespace mirel::cli
