// The decisions of `mirel udev show`, `install` and `uninstall`, read back
// in-process from a fake machine that records what the actions wrote,
// removed, ran and asked. udev_test.cc runs the real machine as a process.

#include "udev/udev_actions.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "udev/udev_rule.h"

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;

// Both paths end in the same file name, and of files with one name udev reads only the one in the
// folder that ranks higher. A file at kLocal therefore hides the one at kPackaged, which is what
// the cases below turn on.
const std::string kLocal = "/etc/udev/rules.d/70-mirel.rules";
const std::string kPackaged = "/usr/lib/udev/rules.d/70-mirel.rules";

// Rules folders as the tool sees them: a map from file to text, with every
// change and every program run, question and line printed appended to
// `events` in order.
class RecordingMachine final : public UdevMachine {
 public:
  // Tests fill this directly before the action runs, so the starting files leave no trace in
  // `events`.
  std::map<fs::path, std::string> files;
  bool root = false;
  std::optional<std::string> answer;  // what the user answers, if anything
  // Both commands start with `udevadm`, so the second word tells them apart: "control" fails the
  // reload, "trigger" the replay of device events.
  std::string failing_program;        // run() of this argv[1] fails
  std::vector<std::string> events;
  std::string out;

  const std::vector<fs::path>& rules_dirs() const override { return dirs_; }
  bool is_root() const override { return root; }
  // The comparison is exact, so one differing byte makes a file Different. Lookups are not
  // recorded, which keeps `events` to changes, commands and questions.
  RuleState state_of(const fs::path& file, std::string_view expected) override {
    const auto found = files.find(file);
    if (found == files.end()) return RuleState::Absent;
    return found->second == expected ? RuleState::Installed : RuleState::Different;
  }
  // Rights are not checked here: a write attempted without root would succeed and show up only as
  // an event that the case did not expect.
  CliResult<void> write(const fs::path& file, std::string_view content) override {
    events.push_back("write " + file.string());
    files[file] = content;
    return {};
  }
  CliResult<void> remove(const fs::path& file) override {
    events.push_back("remove " + file.string());
    files.erase(file);
    return {};
  }
  Expected<void, std::string> run(const std::vector<std::string>& argv) override {
    std::string line = "run";
    for (const std::string& word : argv) line += " " + word;
    events.push_back(line);
    // The event is already recorded at this point, so a failing command still appears in `events`.
    // The size check keeps a command of a single word from being read past its end.
    if (argv.size() > 1 && argv[1] == failing_program) return std::string("it failed");
    return {};
  }
  std::optional<std::string> ask(std::string_view question) override {
    events.push_back("ask " + std::string(question));
    return answer;
  }
  // Only the request is recorded. Nothing runs as root, so `files` stays as it was and the event
  // is the last trace of the action.
  CliResult<void> run_again_as_root(const std::vector<std::string>& args) override {
    std::string line = "as root:";
    for (const std::string& word : args) line += " " + word;
    events.push_back(line);
    return {};
  }
  // Text is appended as it comes, so expected output has to carry its own newlines.
  void say(std::string_view text) override { out += text; }

 private:
  // Highest rank first: kLocal lies in the first folder and kPackaged in the third.
  std::vector<fs::path> dirs_ = {"/etc/udev/rules.d", "/run/udev/rules.d",
                                 "/usr/lib/udev/rules.d", "/lib/udev/rules.d"};
};

// These spell the commands as RecordingMachine::run joins them. The reload has to come before the
// trigger, because the replayed change events are what bring the new rules to mice already plugged
// in.
const std::string kReload = "run udevadm control --reload-rules";
const std::string kTrigger = "run udevadm trigger --action=change --subsystem-match=hidraw";
const std::string kAsk =
    "ask mirel needs root to change /etc/udev/rules.d. Run it again with sudo? [y/N] ";

// What a folder holds under the rule's name.
enum class Copy { None, Same, Other };

// One starting state and everything the action may do from it. `local` and `packaged` say what
// lies at kLocal and kPackaged before the run.
struct Case {
  const char* name;
  UdevArgs args;
  Copy local;
  Copy packaged;
  bool root;
  std::optional<std::string> answer;
  std::string out;                  // after the rule body for `show`
  std::string error;                // empty: success
  std::vector<std::string> events;  // in order
};

TEST(UdevActions, DecideFromTheFileThatUdevApplies) {
  const UdevArgs show{UdevAction::Show, false};
  const UdevArgs install{UdevAction::Install, false};
  const UdevArgs install_yes{UdevAction::Install, true};
  const UdevArgs uninstall{UdevAction::Uninstall, false};
  const std::string installed_here = "Installed the udev rule at " + kLocal + "\n";
  const std::string removed_here = "Removed the udev rule " + kLocal + "\n";
  // Printed after a successful removal, so it ends in a newline; `belongs` below is compared with
  // an error message and has none.
  const std::string still_packaged = "The packaged udev rule " + kPackaged +
                                     " still grants access; remove the mirel package to take it "
                                     "away\n";
  const std::string belongs = kPackaged +
                              " belongs to the mirel package; remove the package to take the "
                              "access away";
  const std::string cancelled = "cancelled: the udev rule was not changed";
  // For example, "install as root over local other" has a matching packaged file, yet the
  // differing local one hides it, so the rule is still written, reloaded and triggered. As a user,
  // a "yes" leads to a second run that carries --yes, so that run has no need to ask again.
  const Case cases[] = {
      // show: the file in the first folder that has one.
      {"show, none", show, Copy::None, Copy::None, false, {}, "Installed: no\n", "", {}},
      {"show, local", show, Copy::Same, Copy::None, false, {}, "Installed: yes, " + kLocal + "\n",
       "", {}},
      {"show, packaged", show, Copy::None, Copy::Same, false, {},
       "Installed: yes, " + kPackaged + "\n", "", {}},
      {"show, packaged other", show, Copy::None, Copy::Other, false, {},
       "Installed: a different version, " + kPackaged + "\n", "", {}},
      {"show, local other over packaged", show, Copy::Other, Copy::Same, false, {},
       "Installed: a different version, " + kLocal + "\n", "", {}},

      // install: nothing to do needs no rights and no reload.
      {"install, packaged", install, Copy::None, Copy::Same, false, {},
       "The udev rule is already installed at " + kPackaged + "\n", "", {}},
      {"install as root, local", install, Copy::Same, Copy::Other, true, {},
       "The udev rule is already installed at " + kLocal + "\n", "", {}},
      {"install as root, none", install, Copy::None, Copy::None, true, {}, installed_here, "",
       {"write " + kLocal, kReload, kTrigger}},
      {"install as root over packaged other", install, Copy::None, Copy::Other, true, {},
       installed_here, "", {"write " + kLocal, kReload, kTrigger}},
      {"install as root over local other", install, Copy::Other, Copy::Same, true, {},
       installed_here, "", {"write " + kLocal, kReload, kTrigger}},
      {"install as user, yes", install, Copy::None, Copy::Other, false, "yes", "", "",
       {kAsk, "as root: udev install --yes"}},
      {"install as user, no", install, Copy::None, Copy::None, false, "no", "", cancelled, {kAsk}},
      {"install as user, no answer", install, Copy::None, Copy::None, false, std::nullopt, "",
       cancelled, {kAsk}},
      {"install as user, --yes", install_yes, Copy::Other, Copy::None, false, {}, "", "",
       {"as root: udev install --yes"}},

      // uninstall: the local copy only; the package's is the package manager's.
      {"uninstall, none", uninstall, Copy::None, Copy::None, false, {},
       "The udev rule is not installed\n", "", {}},
      {"uninstall, packaged only", uninstall, Copy::None, Copy::Same, false, {}, "", belongs, {}},
      {"uninstall as root, packaged other only", uninstall, Copy::None, Copy::Other, true, {}, "",
       belongs, {}},
      {"uninstall as root, local", uninstall, Copy::Other, Copy::None, true, {}, removed_here, "",
       {"remove " + kLocal, kReload, kTrigger}},
      {"uninstall as root, both", uninstall, Copy::Same, Copy::Same, true, {},
       removed_here + still_packaged, "", {"remove " + kLocal, kReload, kTrigger}},
      {"uninstall as user, y", uninstall, Copy::Same, Copy::Same, false, "y", "", "",
       {kAsk, "as root: udev uninstall --yes"}},
      {"uninstall as user, n", uninstall, Copy::Same, Copy::None, false, "n", "", cancelled,
       {kAsk}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingMachine machine;
    // None adds no entry, which state_of reports as Absent. The text used for Other differs from
    // udev_rule(), so it comes out as Different.
    const auto put = [&](const std::string& file, Copy copy) {
      if (copy != Copy::None) {
        machine.files[file] = copy == Copy::Same ? udev_rule() : "# an older rule\n";
      }
    };
    put(kLocal, c.local);
    put(kPackaged, c.packaged);
    // Kept to show below that no action touches the package's file. The count comes first because
    // operator[] on a missing key would insert an empty file, which state_of would then report as
    // Different.
    const std::string packaged_before =
        machine.files.count(kPackaged) != 0 ? machine.files[kPackaged] : "(none)";
    machine.root = c.root;
    machine.answer = c.answer;

    const CliResult<void> result = run_udev_action(c.args, 0, machine);
    // `show` prints the rule's full text before the status line, whether or not it is installed;
    // the other actions print only what the case lists.
    EXPECT_EQ(machine.out, (c.args.action == UdevAction::Show ? udev_rule() : "") + c.out);
    // Success maps to an empty message, so this one comparison catches both an unexpected error
    // and a missing one.
    EXPECT_EQ(result ? "" : result.error().message, c.error);
    // Order and number both count: an empty list proves that nothing was changed, run or asked.
    EXPECT_EQ(machine.events, c.events);
    EXPECT_EQ(machine.files.count(kPackaged) != 0 ? machine.files[kPackaged] : "(none)",
              packaged_before);
    // The write event holds only the path, so the text that was written is checked separately.
    if (c.events.size() >= 1 && c.events[0] == "write " + kLocal) {
      EXPECT_EQ(machine.files[kLocal], udev_rule());
    }
  }
}

// The machine starts without root and without files, so install must hand over to a root run. The
// flags go before the subcommand: 3 gives "as root: -v -v -v udev install --yes".
TEST(UdevActions, RunAgainAsRootWithEachVerboseFlag) {
  for (const std::uint8_t verbose : {0, 1, 3}) {
    // Cast because a std::uint8_t would be printed as a character.
    SCOPED_TRACE(static_cast<int>(verbose));
    RecordingMachine machine;
    ASSERT_TRUE(run_udev_action({UdevAction::Install, true}, verbose, machine));
    std::string expected = "as root:";
    for (int i = 0; i < verbose; ++i) expected += " -v";
    EXPECT_EQ(machine.events, std::vector<std::string>{expected + " udev install --yes"});
  }
}

TEST(UdevActions, FailedReloadKeepsTheChangeAndSaysSo) {
  struct ReloadCase {
    UdevAction action;
    const char* failing;
    std::vector<std::string> events;
    std::string error;
  };
  // A failed reload stops the sequence, so kTrigger is missing from those events; when the trigger
  // itself fails, both commands are listed.
  const ReloadCase cases[] = {
      {UdevAction::Install, "control", {"write " + kLocal, kReload},
       "the rule is installed, but udev could not be reloaded: it failed"},
      {UdevAction::Install, "trigger", {"write " + kLocal, kReload, kTrigger},
       "the rule is installed, but udev could not be reloaded: it failed"},
      {UdevAction::Uninstall, "control", {"remove " + kLocal, kReload},
       "the rule is removed, but udev could not be reloaded: it failed"},
  };
  for (const ReloadCase& c : cases) {
    SCOPED_TRACE(c.failing);
    RecordingMachine machine;
    machine.root = true;
    machine.failing_program = c.failing;
    // Without a local file, uninstall would have nothing to remove and would never reach the
    // reload.
    if (c.action == UdevAction::Uninstall) machine.files[kLocal] = udev_rule();
    const CliResult<void> result = run_udev_action({c.action, true}, 0, machine);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().message, c.error);
    EXPECT_EQ(machine.events, c.events);
    // The change is not rolled back: after the failure the file is still there for install and
    // still gone for uninstall.
    EXPECT_EQ(machine.files.count(kLocal) != 0, c.action == UdevAction::Install);
  }
}

TEST(UdevActions, ConsentIsYOrYesInAnyCaseWithBlanksAround) {
  // Blanks, tabs and a carriage return are dropped at the ends only, so "y y" is no consent. The
  // whole word must match, which rules out both "ye" and "yess".
  const std::pair<const char*, bool> cases[] = {
      {"y", true},     {"yes", true},  {" YES ", true}, {"Yes\r", true}, {"\tY\t", true},
      {"", false},     {" ", false},   {"n", false},    {"yess", false}, {"y y", false},
      {"ye", false},   {"no", false},
  };
  for (const auto& [answer, expected] : cases) {
    EXPECT_EQ(consents(answer), expected) << '"' << answer << '"';
  }
}

}  // namespace
}  // namespace mirel::cli
