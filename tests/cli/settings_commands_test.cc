// apply and save, run as a user runs it against virtual mice that keep what was
// written from one run to the next.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "process.h"

namespace mirel::cli {
namespace {

using mirel::testing::Outcome;
using mirel::testing::ProcessInput;

// The tests write a settings file, run `apply` on it against a virtual mouse, and then read the
// settings back with further runs, which works because the mouse keeps its state between runs.
// Exit status 2 means that the file was refused before anything was sent; status 1 means that the
// mouse could not be opened or that single lines failed while the others ran. The Save tests go
// the other way: they compare the text that `save` prints, then feed it to `apply` to see that it
// brings the settings back. The order of runs within a test therefore matters, since a later run
// sees what an earlier one wrote.
class Apply : public mirel::testing::CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    scenario("device 1532:008a\n");  // Viper Mini: DPI, polling, logo; no battery, no idle
  }

  // Writes `text` to a file of the test's own and returns its path.
  std::string file(const std::string& text, const std::string& name = "settings") {
    // Calls that use the same name overwrite one file, so a test that needs two files at once must
    // name them apart.
    const std::filesystem::path path = directory_ / name;
    // Binary mode keeps "\r\n" and NUL bytes as given. The temporary stream closes at the end of
    // the statement, so the text is on disk before the program runs.
    std::ofstream(path, std::ios::binary) << text;
    return path.string();
  }
};

TEST_F(Apply, RunsEachLineInOrderAsItsOwnCommandWould) {
  // The text mixes what the reader must accept: blank lines, a CRLF ending, tabs and blanks around
  // words, an indented comment, and a last line without a newline. The # in #ff8000 is part of a
  // value and must not start a comment.
  const std::string path = file(
      "# after a replug\n"
      "\n"
      "dpi 1600\r\n"
      "\t poll\t500  \n"
      "   # an indented comment\n"
      "brightness logo 40\n"
      "effect static #ff8000\n"
      "stages --active 2 800 1600x1600");
  // Five settings give four lines of output, because `effect` prints nothing when it succeeds.
  expect_run({"apply", path},
             {"DPI set to 1600\nPolling rate set to 500 Hz\nBrightness set to 40\n"
              "DPI stages updated, active = stage 2\n",
              "", 0});
  expect_run({"dpi"}, {"1600x1600\n", "", 0});
  expect_run({"poll"}, {"500 Hz\n", "", 0});
  expect_run({"brightness"}, {"40\n", "", 0});
  // A stage given as one number sets both axes, so 800 reads back as 800x800.
  expect_run({"stages"}, {"Active: stage 2\n   1: 800x800\n * 2: 1600x1600\n", "", 0});
}

TEST_F(Apply, OpensTheMouseOnceForTheWholeFile) {
  // The Viper Mini has no idle setting, so the last line fails. The exit status is left unchecked,
  // as only the number of openings matters here.
  const std::string path = file("dpi 1600\npoll 500\nidle 300\n");
  const auto run = mirel({"-vv", "apply", path});
  std::size_t openings = 0;
  // Each search starts one character past the last match, so the loop ends when no further opening
  // is logged.
  for (std::size_t at = run.err.find("opening Razer device"); at != std::string::npos;
       at = run.err.find("opening Razer device", at + 1)) {
    ++openings;
  }
  EXPECT_EQ(openings, 1u) << run.err;
}

TEST_F(Apply, AFileWithoutSettingsOpensNoMouse) {
  // With no mouse attached, an attempt to open one would end in an error and status 1, so a silent
  // success proves that none was made.
  scenario("");  // no mouse at all
  expect_run({"apply", file("# nothing yet\n\n")}, {"", "", 0});
  expect_run({"apply", file("")}, {"", "", 0});
}

TEST_F(Apply, ALineTheModelCannotDoFailsAloneAndTheOthersRun) {
  const std::string path = file("dpi 1600\nthreshold 15\npoll 500\neffect reactive ff0000 9 scroll\n");
  // Errors carry the line's number in the file, here 2 and 4, and one failed line is enough for
  // status 1 even though the others took effect.
  expect_run({"apply", path},
             {"DPI set to 1600\nPolling rate set to 500 Hz\n",
              "Error: " + path + ":2: device reports the command is not supported\n" + "Error: " + path +
                  ":4: unknown zone \"scroll\"\n",
              1});
  expect_run({"dpi"}, {"1600x1600\n", "", 0});
  expect_run({"poll"}, {"500 Hz\n", "", 0});
}

TEST_F(Apply, ReadsStandardInput) {
  expect_run({"apply", "-"}, {"", "", 0});
  auto run = mirel({"apply", "-"}, {}, ProcessInput::of("dpi 1200\nidle 300\n"));
  expect_outcome(run, {"DPI set to 1200\n",
                       "Error: <stdin>:2: device reports the command is not supported\n", 1});
  // After `--` a lone "-" still means standard input, not a file of that name.
  run = mirel({"apply", "--", "-"}, {}, ProcessInput::of("dpi\n"));
  expect_outcome(run, {"",
                       "Error: <stdin>:1: 'dpi' without a value only reads the setting; give the value "
                       "to set\n",
                       2});
  // A closed descriptor is an error, unlike the empty input in the first run, which counts as a
  // file without settings.
  run = mirel({"apply", "-"}, {}, ProcessInput::closed());
  expect_outcome(run, {"", "Error: cannot read <stdin>: Bad file descriptor\n", 2});
  // The value comes from the second run: its failing idle line did not undo the DPI, and the two
  // refused runs changed nothing.
  expect_run({"dpi"}, {"1200x1200\n", "", 0});
}

TEST_F(Apply, WhereTheOpeningFailsNothingRuns) {
  scenario("");
  // The message names no file or line, because the opening fails for the whole run and not for one
  // setting. The status is 1, as the file itself has no mistake.
  expect_run({"apply", file("dpi 1600\n")},
             {"", "Error: no Razer device with VID:PID 1532:0000 found on this system\n", 1});
  scenario("device 1532:008a\n");
  expect_run({"--device", "1532:ffff", "apply", file("dpi 1600\n")},
             {"", "Error: device 1532:ffff is not yet supported by mirel-hid\n", 1});
}

struct BadFile {
  std::string text;
  std::string errors;  // each after "Error: FILE"
};

TEST_F(Apply, MistakesInTheFileAreUsageErrorsAndSendNothing) {
  // Four characters and 1021 zeros make 1025 bytes before the newline, one more than a line may
  // hold.
  const std::string long_line = "dpi " + std::string(1021, '0') + "\n";
  // Several files begin with a valid `dpi 1600`, so a program that ran lines as it read them would
  // print something and fail the comparison. The NUL case passes its length, 9 + 9 = 18 bytes,
  // because a plain literal would end at the NUL. The last file is 1048577 newlines, one byte over
  // the limit, and is refused as a whole, without a line number.
  const BadFile cases[] = {
      {"dpi 1600\ndpi\n", ":2: 'dpi' without a value only reads the setting; give the value to set\n"},
      {"brightness scroll\n",
       ":1: 'brightness' without a value only reads the setting; give the value to set\n"},
      {"stages\n", ":1: 'stages' without a value only reads the setting; give the value to set\n"},
      {"threshold\n", ":1: 'threshold' without a value only reads the setting; give the value to set\n"},
      {"list\n", ":1: 'list' is not a setting; a settings file holds commands that set a value, such as "
                 "'dpi 1600'\n"},
      {"udev install --yes\n", ":1: 'udev' is not a setting; a settings file holds commands that set a "
                               "value, such as 'dpi 1600'\n"},
      {"check -o trace.log\n", ":1: 'check' is not a setting; a settings file holds commands that set a "
                                "value, such as 'dpi 1600'\n"},
      {"apply settings\n", ":1: 'apply' is not a setting; a settings file holds commands that set a "
                           "value, such as 'dpi 1600'\n"},
      {"help dpi\n", ":1: help and version are not settings\n"},
      {"dpi 1600 --help\n", ":1: help and version are not settings\n"},
      {"--version\n", ":1: help and version are not settings\n"},
      {"-v dpi 1600\n", ":1: -v belongs on mirel's own command line, not in a settings file\n"},
      {"dpi 1600 --device 1532:008a\n",
       ":1: --device belongs on mirel's own command line, not in a settings file\n"},
      {"dpi 70000\n", ":1: invalid value \"70000\" for '[DPI]': number too large to fit in target type\n"},
      {"dip 1600\n", ":1: unrecognized subcommand \"dip\"\n  tip: a similar subcommand exists: 'dpi'\n"},
      {"mirel dpi 1600\n", ":1: unrecognized subcommand \"mirel\"\n"},
      {"dpi 1600 800\n", ":1: unexpected argument \"800\" found\n"},
      {"dpi \"1600\"\n", ":1: invalid value \"\\\"1600\\\"\" for '[DPI]': invalid digit found in string\n"},
      {"effect\n", ":1: 'mirel effect' requires a subcommand but one was not provided\n"
                   "  [subcommands: none, spectrum, breath-random, static, breath-single, breath-dual, "
                   "reactive, help]\n"},
      {"effect static\n", ":1: the following required arguments were not provided:\n  <COLOR>\n"},
      // Every mistake is reported, not only the first.
      {"poll\ndpi 1600\nidle x\n",
       ":1: 'poll' without a value only reads the setting; give the value to set\n"
       "Error: FILE:3: invalid value \"x\" for '[SECONDS]': invalid digit found in string\n"},
      {std::string("dpi 1600\ndpi 800\0\n", 18), ":2: holds a NUL byte; a settings file is text\n"},
      {"dpi 1600\neffect static \xff\n", ":2: not valid UTF-8 text\n"},
      {long_line, ":1: line longer than 1024 bytes\n"},
      {std::string(1024 * 1024 + 1, '\n'), ": larger than 1048576 bytes, too large for a settings file\n"},
  };
  for (const BadFile& c : cases) {
    const std::string path = file(c.text);
    std::string errors = "Error: " + path + c.errors;
    // The first error gets its path from the prefix above; later ones carry the placeholder FILE.
    // The search goes on after the inserted path, so the replacement itself is not scanned again.
    for (std::size_t at = errors.find("FILE"); at != std::string::npos; at = errors.find("FILE", at + path.size())) {
      errors.replace(at, 4, path);
    }
    expect_run({"apply", path}, {"", errors, 2});
  }
  EXPECT_TRUE(sent().empty());
  // A fresh mouse holds 800, so this read confirms that the leading `dpi 1600` lines were held
  // back.
  expect_run({"dpi"}, {"800x800\n", "", 0});
}

// The words of `line`, between single blanks.
std::vector<std::string> words_of(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  // Extraction splits at whitespace and knows no quoting, which is enough because no line in the
  // table has a quoted or empty word.
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

struct BadValue {
  std::string line;
  std::string reason;  // as the command gives it on the command line
};

TEST_F(Apply, AValueThatNoModelTakesIsAUsageErrorAndSendsNothing) {
  // This model has the settings used below, so a refusal must come from the value and not from a
  // missing capability.
  scenario("device 1532:00aa\n");  // Basilisk V3 Pro (Wired): every setting, logo and scroll
  // Many values lie just past a limit: DPI 99 is below the least of 100, and idle 59 and 901
  // enclose the range of 60 to 900. Stage 3 of two is out of range too.
  const BadValue cases[] = {
      {"effect static zz", "expected 6 hex digits or r,g,b; got \"zz\""},
      {"effect breath-dual ff0000 1,2", "expected r,g,b"},
      {"effect reactive 256,0,0 3 scroll", "number too large to fit in target type"},
      {"stages --active 1 800x", "cannot parse integer from empty string"},
      {"stages --active 2 800 1600y", "invalid digit found in string"},
      {"stages --active 1", "at least one stage value (e.g. 800x800) is required"},
      {"stages 800", "--active is required when writing stages"},
      {"stages --active 3 800 1600", "invalid argument: active stage out of range"},
      {"stages --active 1 100 200 300 400 500 600", "invalid argument: stage count out of range"},
      {"stages --active 1 800x50000", "invalid argument: stage DPI out of range"},
      {"brightness nozone 3", "unknown zone \"nozone\""},
      {"effect spectrum nozone", "unknown zone \"nozone\""},
      {"dpi 99", "invalid argument: DPI out of range for this device"},
      {"dpi 45001", "invalid argument: DPI out of range for this device"},
      {"poll 250", "invalid argument: polling rate not supported by this device"},
      {"threshold 200", "invalid argument: threshold percent must be 0..=100"},
      {"idle 59", "invalid argument: idle seconds out of range"},
      {"idle 901", "invalid argument: idle seconds out of range"},
  };
  for (const BadValue& c : cases) {
    SCOPED_TRACE(c.line);
    const std::string path = file("dpi 1600\n" + c.line + "\n");
    expect_run({"apply", path}, {"", "Error: " + path + ":2: " + c.reason + "\n", 2});
    // The same words on the command line must give the same reason, but with status 1 and no file
    // position.
    expect_run(words_of(c.line), {"", "Error: " + c.reason + "\n", 1});
  }
  const std::string path = file("dpi 1600 --json\n");
  expect_run({"apply", path},
             {"", "Error: " + path + ":1: --json belongs on mirel's own command line, not in a settings file\n", 2});
  EXPECT_TRUE(sent().empty());
}

TEST_F(Apply, AValueThatOnlySomeModelsTakeFailsAloneOnTheOthers) {
  // The Viper Mini has no scroll wheel zone and goes up to 8500 DPI; other
  // models have both.
  const std::string path = file("dpi 1600\nbrightness scroll 40\ndpi 30000\npoll 500\n");
  // Both refusals depend on the model, so they cost only their own lines and give status 1.
  // Contrast `dpi 45001` above, which makes the whole file a usage error, while 30000 is within
  // the Basilisk V3 Pro's range.
  expect_run({"apply", path},
             {"DPI set to 1600\nPolling rate set to 500 Hz\n",
              "Error: " + path + ":2: unknown zone \"scroll\"\n" + "Error: " + path +
                  ":3: invalid argument: DPI out of range for this device\n",
              1});
  expect_run({"dpi"}, {"1600x1600\n", "", 0});
}

TEST_F(Apply, AFileThatCannotBeReadIsAUsageError) {
  const std::string missing = (directory_ / "missing").string();
  expect_run({"apply", missing}, {"", "Error: cannot read " + missing + ": No such file or directory\n", 2});
  // On Linux a directory can be opened for reading and fails only when it is read, so this covers
  // an error after a successful open.
  expect_run({"apply", directory_.string()},
             {"", "Error: cannot read " + directory_.string() + ": Is a directory\n", 2});
  // Reading a process's memory at address 0 fails, for root too.
  expect_run({"apply", "/proc/self/mem"}, {"", "Error: cannot read /proc/self/mem: Input/output error\n", 2});
  // Root may read a file whatever its permission bits say, so the case would fail there without
  // this check.
  if (geteuid() != 0) {
    const std::string locked = file("dpi 1600\n", "locked");
    ASSERT_EQ(chmod(locked.c_str(), 0), 0);
    expect_run({"apply", locked}, {"", "Error: cannot read " + locked + ": Permission denied\n", 2});
  }
  EXPECT_TRUE(sent().empty());
}

// Deriving from Apply gives these tests file(), which they need to feed saved text back to
// `apply`.
class Save : public Apply {
 protected:
  void SetUp() override {
    // Calls the base set-up directly and skips Apply's, whose Viper Mini scenario is not wanted
    // here.
    CliTest::SetUp();
    scenario("device 1532:00aa\n");  // Basilisk V3 Pro (Wired): every setting, logo and scroll
  }
};

const std::string kBasiliskHeader = "# Settings of the Razer Basilisk V3 Pro (Wired) (1532:00aa), for `mirel apply`.\n";
// Printed for models with lighting only. It starts with #, so `apply` skips it and a saved file
// can be applied unedited.
const std::string kEffectComment =
    "# The lighting effect cannot be read back from the mouse: add it by hand, such as `effect static ff8000`.\n";

TEST_F(Save, PrintsOneLinePerSettingTheModelHas) {
  // The order matters because `apply` runs lines from top to bottom: with `stages` before `dpi`,
  // the DPI line has the last word. Zoned settings give one line per zone, here logo and scroll.
  expect_run({"save"}, {kBasiliskHeader +
                            "stages --active 1 800 1600 3200\n"
                            "dpi 800\n"
                            "poll 1000\n"
                            "brightness logo 255\n"
                            "brightness scroll 255\n" +
                            kEffectComment +
                            "threshold 15\n"
                            "idle 300\n",
                        "", 0});
  scenario("device 1532:008a\n");  // Viper Mini: no battery, no idle
  expect_run({"save"}, {"# Settings of the Razer Viper Mini (1532:008a), for `mirel apply`.\n"
                        "stages --active 1 800 1600 3200\n"
                        "dpi 800\n"
                        "poll 1000\n"
                        "brightness logo 255\n" +
                            kEffectComment,
                        "", 0});
  // Without lighting, both the brightness lines and the comment about the effect disappear.
  scenario("device 1532:009c\n");  // DeathAdder V2 X HyperSpeed: no lighting
  expect_run({"save"}, {"# Settings of the Razer DeathAdder V2 X HyperSpeed (1532:009c), for `mirel apply`.\n"
                        "stages --active 1 800 1600 3200\n"
                        "dpi 800\n"
                        "poll 1000\n"
                        "threshold 15\n"
                        "idle 300\n",
                        "", 0});
}

TEST_F(Save, SaysWhereNoCommandWritesBackWhatTheMouseHolds) {
  // In the first reply 06 40 is 1600 for one axis and 03 20 is 800 for the other. In the second,
  // 04 is the active stage and 02 the count, followed by 800x800 and 1600x3200, since 0c 80 is
  // 0x0c80 = 3200.
  scenario(
      "device 1532:008a\n"
      "reply 04:85 01 06 40 03 20\n"  // 1600x800
      "reply 04:86 01 04 02 00 03 20 03 20 00 00 01 06 40 0c 80 00 00\n");  // stage 4 of 2 active
  // Each value that no command can write gets a comment with what was held, then the closest
  // command. A stage may differ between its axes, so 1600x3200 needs no such comment.
  expect_run({"save"},
             {"# Settings of the Razer Viper Mini (1532:008a), for `mirel apply`.\n"
              "# The mouse reports stage 4 active, which is none of these; stage 1 instead:\n"
              "stages --active 1 800 1600x3200\n"
              "# The DPI is 1600x800, but `dpi` sets both axes to one value; the nearest:\n"
              "dpi 1600\n"
              "poll 1000\n"
              "brightness logo 255\n" +
                  kEffectComment,
              "", 0});
  scenario(
      "device 1532:00aa\n"
      "reply 04:85 01 00 32 00 32\n"  // 50 DPI, below the least
      "reply 04:86 01 01 00\n"        // no stages
      "reply 07:83 00 0a\n");         // 10 s
  // An empty stage list has no nearest value, so its comment stands without a command. The DPI of
  // 50 (0x0032) and the timeout of 10 s (0x000a) are moved up to the limits, 100 and 60.
  expect_run({"save"}, {kBasiliskHeader +
                            "# The mouse reports no DPI stages, and `stages` writes at least one.\n"
                            "# The DPI is 50, outside 100 to 30000, which `dpi` sets; the nearest:\n"
                            "dpi 100\n"
                            "poll 1000\n"
                            "brightness logo 255\n"
                            "brightness scroll 255\n" +
                            kEffectComment +
                            "threshold 15\n"
                            "# The idle timeout is 10 s, outside 60 to 900 s, which `idle` sets; the nearest:\n"
                            "idle 60\n",
                        "", 0});
}

struct HeldThreshold {
  std::string raw;    // the byte the mouse holds
  std::string lines;  // what save prints for it
};

TEST_F(Save, AThresholdOutsideWhatTheMouseKeepsSavesTheNearestAndStaysPut) {
  const std::string before = kBasiliskHeader +
                             "stages --active 1 800 1600 3200\n"
                             "dpi 800\n"
                             "poll 1000\n"
                             "brightness logo 255\n"
                             "brightness scroll 255\n" +
                             kEffectComment;
  // The raw byte runs from 0 to 255 for 0 to 100 %: 0x80 is 128, and 128 / 255 is about 50 %. The
  // expected command is the nearer end of 5 to 25 %.
  const HeldThreshold cases[] = {
      {"00", "# The low-battery threshold is 0%, outside 5 to 25%, which `threshold` sets; the nearest:\n"
             "threshold 5\n"},
      {"80", "# The low-battery threshold is 50%, outside 5 to 25%, which `threshold` sets; the nearest:\n"
             "threshold 25\n"},
      {"ff", "# The low-battery threshold is 100%, outside 5 to 25%, which `threshold` sets; the nearest:\n"
             "threshold 25\n"},
  };
  for (const HeldThreshold& c : cases) {
    SCOPED_TRACE(c.raw);
    // The state file carries what earlier runs wrote. Without removing it, the threshold applied
    // in the previous case could hide the byte this case is about.
    std::filesystem::remove(scenario_path_.string() + ".state");
    scenario("device 1532:00aa\nreply 07:81 " + c.raw + "\n");
    const std::string saved = before + c.lines + "idle 300\n";
    expect_run({"save"}, {saved, "", 0});
    ASSERT_EQ(mirel({"apply", file(saved)}).status, 0);
    // The same commands, now without the comment: the mouse holds what they set.
    const std::string again = before + c.lines.substr(c.lines.find('\n') + 1) + "idle 300\n";
    // Dropping the text up to the first newline removes the comment and leaves only the command,
    // such as `threshold 5`.
    expect_run({"save"}, {again, "", 0});
    ASSERT_EQ(mirel({"apply", file(again)}).status, 0);
    // A second round must change nothing: if the conversion between percent and byte lost a little
    // each time, the saved value would drift.
    expect_run({"save"}, {again, "", 0});
  }
}

TEST_F(Save, AFailedReadPrintsNothing) {
  // The other settings have been read by the time this one fails, so the empty output shows that
  // `save` prints nothing until its reads have succeeded. A partial file could otherwise pass for
  // a complete one.
  scenario("device 1532:00aa\nfault status on=07:83 0x03\n");  // the idle read, the last one
  expect_run({"save"}, {"", "Error: device reported the command failed\n", 1});
  // This read fails in the middle of the sequence, and at the transport instead of by a status
  // from the mouse, with the same empty output.
  scenario("device 1532:00aa\nfault read-fails on=0f:84:01\n");  // the scroll wheel's brightness
  expect_run({"save"}, {"", "Error: HID I/O error: hidapi error: ioctl (GFEATURE): Broken pipe\n\nCaused by:\n"
                            "    hidapi error: ioctl (GFEATURE): Broken pipe\n", 1});
}

TEST_F(Save, ApplyingWhatWasSavedRestoresEverySetting) {
  const auto saved = mirel({"save"});
  ASSERT_EQ(saved.status, 0) << saved.err;
  // The name keeps this file apart from "changes" below, as both are needed before the test ends.
  const std::string path = file(saved.out, "saved");

  // The values differ from the saved ones for each setting that `save` can write, so a setting
  // that `apply` failed to restore would show at the end. The effect line prints nothing.
  expect_run({"apply", file("stages --active 2 400 500x600\ndpi 1200\npoll 125\nbrightness logo 10\n"
                            "brightness scroll 20\nthreshold 25\nidle 900\neffect spectrum scroll\n",
                            "changes")},
             {"DPI stages updated, active = stage 2\nDPI set to 1200\nPolling rate set to 125 Hz\n"
              "Brightness set to 10\nBrightness set to 20\nLow-battery threshold set to 25%\n"
              "Idle timeout set to 900 s\n",
              "", 0});
  // Confirms that the changes reached the mouse; otherwise the final comparison would also pass if
  // `apply` did nothing.
  expect_run({"save"}, {kBasiliskHeader +
                            "stages --active 2 400 500x600\n"
                            "dpi 1200\n"
                            "poll 125\n"
                            "brightness logo 10\n"
                            "brightness scroll 20\n" +
                            kEffectComment +
                            "threshold 25\n"
                            "idle 900\n",
                        "", 0});

  expect_run({"apply", path},
             {"DPI stages updated, active = stage 1\nDPI set to 800\nPolling rate set to 1000 Hz\n"
              "Brightness set to 255\nBrightness set to 255\nLow-battery threshold set to 15%\n"
              "Idle timeout set to 300 s\n",
              "", 0});
  // The text must match the first save exactly, comments included.
  expect_run({"save"}, {saved.out, "", 0});
}

}  // namespace
}  // namespace mirel::cli
