// `mirel udev` on Linux, run as a process: the real files, processes and
// terminal behind the decisions that udev_actions_test.cc checks in-process.
// The test build takes its rules folders and effective user id from the
// environment (udev_host_virtual.cc), and finds `sudo` and `udevadm` on a
// PATH holding only recording stand-ins, so nothing here touches the
// machine's udev or runs the real sudo.

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "cli_fixture.h"
#include "udev/udev_rule.h"

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;
using testing::CliTest;
using testing::ProcessInput;
using testing::ProcessResult;
using testing::expect_outcome;

const std::string kReloadCalls[] = {"udevadm control --reload-rules",
                                    "udevadm trigger --action=change --subsystem-match=hidraw"};

// A file that cannot be opened reads as an empty string, so a comparison with empty text would not
// show that the file exists.
std::string read_file(const fs::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

// The unnamed stream is closed at the end of the statement, so the text is on disk before a test
// starts the tool. The parent folder has to exist already; opening a file does not create it.
void write_file(const fs::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

class Udev : public CliTest {
 protected:
  fs::path rule_path() const { return rules_dir() / "70-mirel.rules"; }
  std::string rule() const { return rule_path().string(); }
  // Ends in a blank rather than a line break, so an error printed after the question continues on
  // the same line; expected texts are built as prompt() + "Error: ...".
  std::string prompt() const {
    return "mirel needs root to change " + rules_dir().string() +
           ". Run it again with sudo? [y/N] ";
  }
  // The running executable as the kernel names it, which is what sudo must get.
  static std::string exe() { return fs::canonical(MIREL_VIRTUAL_EXE).string(); }

  // Puts a stand-in for the program `name` on PATH. It appends one line to
  // calls(), its name and its arguments separated by blanks, then runs the
  // shell text `finish`, which chooses its exit status.
  void stand_in(const std::string& name, const std::string& finish) {
    // Needed on each call because FailedReloadIsReportedAndTheChangeKept deletes this folder
    // between cases. Creating a folder that exists is not an error.
    fs::create_directories(bin_dir());
    const fs::path path = bin_dir() / name;
    // `name` goes into the script unquoted, so it must be a plain word. Arguments are joined with
    // single blanks: `udevadm control --reload-rules` is recorded as exactly that text, and one
    // argument containing a blank would look like two.
    const std::string record = "{ printf '%s' " + name +
                               "; for word in \"$@\"; do printf ' %s' \"$word\"; done; echo; }";
    write_file(path, "#!/bin/sh\n" + record + " >> '" + (directory_ / "calls").string() + "'\n" +
                         finish + "\n");
    fs::permissions(path, fs::perms::owner_all);
  }
  // The exit status depends on the first argument: udevadm(3) makes `control` exit with 3 and
  // `trigger` with 0. Another first argument matches no branch, and the script then ends with 0.
  void udevadm(int control_status = 0, int trigger_status = 0) {
    stand_in("udevadm", "case \"$1\" in control) exit " + std::to_string(control_status) +
                            ";; trigger) exit " + std::to_string(trigger_status) + ";; esac");
  }
  // Records the command it was given but does not run it, so after consent the rules folder stays
  // as it was, even with status 0.
  void sudo(int status = 0) { stand_in("sudo", "exit " + std::to_string(status)); }

  std::vector<std::string> calls() const {
    std::vector<std::string> lines;
    std::ifstream file(directory_ / "calls");
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
  }

  // The names in the rules folder, sorted; a temporary file left behind shows here.
  std::vector<std::string> folder() const {
    // directory_iterator throws when the folder is missing, so a test calls this only where the
    // folder must exist by then.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(rules_dir())) {
      names.push_back(entry.path().filename().string());
    }
    // Directory order is unspecified; sorting makes the comparison with a fixed list repeatable.
    std::sort(names.begin(), names.end());
    return names;
  }

  void put_rule(const std::string& text) {
    fs::create_directories(rules_dir());
    write_file(rule_path(), text);
  }

  // The user id is simulated through the environment alone. The process keeps its real one, so
  // real file permissions still apply and these runs need no privileges.
  ProcessResult as_root(const std::vector<std::string>& args) {
    return mirel(args, {{"MIREL_VIRTUAL_EUID", "0"}});
  }
  // The default input ends at once, so an unexpected question is declined instead of leaving the
  // test waiting for an answer.
  ProcessResult as_user(const std::vector<std::string>& args,
                        const ProcessInput& input = ProcessInput::empty()) {
    return mirel(args, {{"MIREL_VIRTUAL_EUID", "1000"}}, input);
  }

  // Runs the tool as root in a private mount namespace. `setup` (shell, run
  // with the system's PATH) mounts something over the rules folder, named $1;
  // `after` runs once the tool has exited, while the mount still exists, and
  // may write what it finds into the folder named $2. The script exits with
  // 125 when `setup` fails, otherwise with the tool's status.
  ProcessResult in_mount_namespace(const std::string& setup, const std::string& after,
                                   const std::vector<std::string>& args) {
    const std::string script =
        "dir=$1; after=$2; shift 2\n"
        "tool_path=$PATH\n"
        "PATH=/usr/sbin:/usr/bin:/sbin:/bin\n" +
        setup + " || exit 125\n" +
        "PATH=$tool_path \"$@\"\n"
        "status=$?\n" +
        after + "\nexit $status\n";
    // Private propagation keeps the mounts out of the machine's own namespace, and they disappear
    // when its last process exits, so no unmount is needed. The word "sh" after the script becomes
    // $0, which makes the rules folder $1 and the test's directory $2.
    std::vector<std::string> words = {"--mount", "--propagation", "private", "/bin/sh", "-c",
                                      script,    "sh",            rules_dir().string(),
                                      directory_.string(),        MIREL_VIRTUAL_EXE};
    words.insert(words.end(), args.begin(), args.end());
    return testing::run_process("/usr/bin/unshare", words,
                                environment({{"MIREL_VIRTUAL_EUID", "0"}}));
  }
  // Why mount namespaces cannot be used here, or empty when they can.
  static std::string mount_namespace_problem() {
    // This asks for the real user id, not the simulated one, because the kernel checks real
    // privileges when mounting.
    if (::geteuid() != 0) return "mounting needs root";
    if (!fs::exists("/usr/bin/unshare")) return "no /usr/bin/unshare";
    // Being root is not enough in some containers, so a trial mount decides. It covers /mnt only
    // inside the new namespace, and its error text ends up in the skip message.
    const ProcessResult probe = testing::run_process(
        "/usr/bin/unshare",
        {"--mount", "--propagation", "private", "/bin/sh", "-c", "mount -t tmpfs tmpfs /mnt"},
        {{"PATH", "/usr/sbin:/usr/bin:/sbin:/bin"}});
    return probe.status == 0 ? "" : "cannot mount in a private namespace: " + probe.err;
  }
};

// The local folder and the package's, each with no rule, the carried rule
// or another version, as root: what each action prints, writes and removes,
// and that the package's folder is never changed.
TEST_F(Udev, ActionsFollowTheFileThatUdevApplies) {
  // Describes a file both before and after an action. The values also index the `copies` names
  // used in the trace, so the two lists must keep the same order.
  enum class Copy { None, Same, Other };
  // There is an expected state after the action for the local file only; the packaged one must
  // equal its starting state in every case.
  struct Case {
    const char* action;
    Copy local;
    Copy packaged;
    std::string out;
    std::string err;
    int status;
    Copy local_after;
    bool reloads;
  };
  const std::string local = rule();
  const std::string packaged = (system_rules_dir() / "70-mirel.rules").string();
  const std::string body = udev_rule();
  const std::string installed = "Installed the udev rule at " + local + "\n";
  const std::string removed = "Removed the udev rule " + local + "\n";
  // Follows the removal message when a local copy was deleted but the package still has one. That
  // run succeeds, whereas uninstalling with a packaged copy alone fails with `belongs` and status
  // 1.
  const std::string still = "The packaged udev rule " + packaged +
                            " still grants access; remove the mirel package to take it away\n";
  const std::string belongs = "Error: " + packaged +
                              " belongs to the mirel package; remove the package to take the "
                              "access away\n";
  // A local file hides the packaged one of the same name. So `show` with another version locally
  // and the right rule in the package reports a different version at the local path, and `install`
  // then replaces the local file. With only an outdated packaged copy, `install` adds a local file
  // that overrides it.
  const Case cases[] = {
      {"show", Copy::None, Copy::None, body + "Installed: no\n", "", 0, Copy::None, false},
      {"show", Copy::Same, Copy::None, body + "Installed: yes, " + local + "\n", "", 0,
       Copy::Same, false},
      {"show", Copy::None, Copy::Same, body + "Installed: yes, " + packaged + "\n", "", 0,
       Copy::None, false},
      {"show", Copy::None, Copy::Other, body + "Installed: a different version, " + packaged + "\n",
       "", 0, Copy::None, false},
      {"show", Copy::Other, Copy::Same, body + "Installed: a different version, " + local + "\n",
       "", 0, Copy::Other, false},
      {"show", Copy::Same, Copy::Same, body + "Installed: yes, " + local + "\n", "", 0,
       Copy::Same, false},
      {"install", Copy::None, Copy::None, installed, "", 0, Copy::Same, true},
      {"install", Copy::Same, Copy::None,
       "The udev rule is already installed at " + local + "\n", "", 0, Copy::Same, false},
      {"install", Copy::None, Copy::Same,
       "The udev rule is already installed at " + packaged + "\n", "", 0, Copy::None, false},
      {"install", Copy::None, Copy::Other, installed, "", 0, Copy::Same, true},
      {"install", Copy::Other, Copy::Same, installed, "", 0, Copy::Same, true},
      {"uninstall", Copy::None, Copy::None, "The udev rule is not installed\n", "", 0, Copy::None,
       false},
      {"uninstall", Copy::Same, Copy::None, removed, "", 0, Copy::None, true},
      {"uninstall", Copy::None, Copy::Same, "", belongs, 1, Copy::None, false},
      {"uninstall", Copy::None, Copy::Other, "", belongs, 1, Copy::None, false},
      {"uninstall", Copy::Same, Copy::Same, removed + still, "", 0, Copy::None, true},
      {"uninstall", Copy::Other, Copy::Other, removed + still, "", 0, Copy::None, true},
  };
  // Called for copies that exist; Copy::None would also yield the older text, so callers test for
  // it first.
  const auto text = [&](Copy copy) { return copy == Copy::Same ? body : "# an older rule\n"; };
  const auto state = [&](const fs::path& file) {
    if (!fs::exists(file)) return Copy::None;
    return read_file(file) == body ? Copy::Same : Copy::Other;
  };
  udevadm();
  sudo();
  for (const Case& c : cases) {
    const char* const copies[] = {"none", "the rule", "another version"};
    SCOPED_TRACE(std::string(c.action) + ", local: " + copies[static_cast<int>(c.local)] +
                 ", packaged: " + copies[static_cast<int>(c.packaged)]);
    // The local folder stays missing when the case has no local copy, so `install` has to create
    // it. The package's folder is recreated even when empty, because it is listed at the end of
    // the pass.
    fs::remove_all(rules_dir());
    fs::remove_all(system_rules_dir());
    fs::remove(directory_ / "calls");
    fs::create_directories(system_rules_dir());
    if (c.local != Copy::None) put_rule(text(c.local));
    if (c.packaged != Copy::None) write_file(packaged, text(c.packaged));
    // Zeroed so that a case without a packaged file, where both stat calls fail, compares zero
    // with zero.
    struct stat before {};
    ::stat(packaged.c_str(), &before);

    expect_outcome(as_root({"udev", c.action}), {c.out, c.err, c.status});
    EXPECT_EQ(state(rule_path()), c.local_after);
    EXPECT_EQ(calls(), c.reloads ? std::vector<std::string>(std::begin(kReloadCalls),
                                                            std::end(kReloadCalls))
                                 : std::vector<std::string>{});
    struct stat after {};
    ::stat(packaged.c_str(), &after);
    EXPECT_EQ(state(packaged), c.packaged);
    // A replacement by rename gives a new inode even when the text is the same; a rewrite in place
    // keeps the inode but changes the modification time. Together they catch changes that
    // comparing text would miss.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    // Lists the package's folder to catch a temporary file left there. At most one name is
    // expected, so no sorting is needed.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(system_rules_dir())) {
      names.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(names, c.packaged == Copy::None ? std::vector<std::string>{}
                                              : std::vector<std::string>{"70-mirel.rules"});
  }
}

TEST_F(Udev, ShowPrintsTheRuleAndWhetherItIsInstalled) {
  struct Case {
    const char* name;
    std::function<void()> setup;
    std::string state;
  };
  const std::string yes = "yes, " + rule();
  const std::string different = "a different version, " + rule();
  const std::string body(udev_rule());
  // The text must match to the byte: one line break more or one byte less makes it a different
  // version. Whatever occupies the name without being a regular file, such as a folder or a link
  // to identical text, is also a different version, not an absent rule.
  const Case cases[] = {
      {"no folder", [] {}, "no"},
      {"empty folder", [&] { fs::create_directories(rules_dir()); }, "no"},
      {"folder is a file", [&] { write_file(rules_dir(), body); }, "no"},
      {"the rule", [&] { put_rule(body); }, yes},
      {"longer text", [&] { put_rule(body + "\n"); }, different},
      {"shorter text", [&] { put_rule(body.substr(0, body.size() - 1)); }, different},
      {"empty file", [&] { put_rule(""); }, different},
      {"a folder", [&] { fs::create_directories(rule_path()); }, different},
      {"a link to the same text",
       [&] {
         fs::create_directories(rules_dir());
         // The link's target lies outside the rules folder, so clearing that folder does not
         // remove it and the loop deletes it separately.
         write_file(directory_ / "elsewhere", body);
         fs::create_symlink(directory_ / "elsewhere", rule_path());
       },
       different},
      {"a dangling link",
       [&] {
         fs::create_directories(rules_dir());
         // A check that follows links would find nothing here and answer "no"; the expected answer
         // requires looking at the link itself.
         fs::create_symlink(directory_ / "nothing", rule_path());
       },
       different},
      // Must not wait for a writer.
      {"a FIFO",
       [&] {
         fs::create_directories(rules_dir());
         // ASSERT_EQ leaves just this lambda, not the test. If the FIFO could not be made, the
         // case would go on and fail in the comparison of output as well.
         ASSERT_EQ(::mkfifo(rule_path().c_str(), 0644), 0);
       },
       different},
  };
  udevadm();
  sudo();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Also works after the case where the rules folder is a regular file, since remove_all deletes
    // whatever has that name.
    fs::remove_all(rules_dir());
    fs::remove(directory_ / "elsewhere");
    c.setup();
    expect_outcome(as_user({"udev", "show"}), {body + "Installed: " + c.state + "\n", "", 0});
  }
  // `calls` is not cleared in the loop, so this one check covers all cases: showing the rule needs
  // neither sudo nor udevadm.
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, InstallAsRootWritesTheRuleAtomicallyAndReloads) {
  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  // The link case checks that the tool replaces the link itself. Writing through it would change
  // the target, which is compared after the loop.
  const Case cases[] = {
      {"no folder", [] {}},
      {"empty folder", [&] { fs::create_directories(rules_dir()); }},
      {"another version", [&] { put_rule("# an older rule\n"); }},
      {"a link",
       [&] {
         fs::create_directories(rules_dir());
         write_file(directory_ / "elsewhere", "left alone\n");
         fs::create_symlink(directory_ / "elsewhere", rule_path());
       }},
  };
  udevadm();
  // The modes must not depend on the umask the tool inherits.
  const mode_t umask_before = ::umask(077);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(rules_dir());
    fs::remove(directory_ / "calls");
    c.setup();
    expect_outcome(as_root({"udev", "install"}),
                   {"Installed the udev rule at " + rule() + "\n", "", 0});
    EXPECT_EQ(read_file(rule_path()), udev_rule());
    // read_file follows links, so the text alone would also match if the rule had been written
    // through the link.
    EXPECT_FALSE(fs::is_symlink(rule_path()));
    // With umask 077 a file created with 0644 comes out as 0600, so this mode is reached only if
    // the tool sets it explicitly.
    EXPECT_EQ(fs::status(rule_path()).permissions(), static_cast<fs::perms>(0644));
    // Checked only where the tool creates the folder. In the other cases the setup creates it
    // under umask 077, and its mode says nothing about the tool.
    if (std::string(c.name) == "no folder") {
      EXPECT_EQ(fs::status(rules_dir()).permissions(), static_cast<fs::perms>(0755));
    }
    EXPECT_EQ(folder(), std::vector<std::string>{"70-mirel.rules"});
    EXPECT_EQ(calls(), std::vector<std::string>(std::begin(kReloadCalls), std::end(kReloadCalls)));
  }
  ::umask(umask_before);
  EXPECT_EQ(read_file(directory_ / "elsewhere"), "left alone\n");
}

TEST_F(Udev, InstallOverAFolderFailsAndLeavesNoTemporaryFile) {
  udevadm();
  // A folder takes the rule's name. On Linux a file cannot be renamed onto a folder, and the
  // expected message carries the system's text for that error.
  fs::create_directories(rule_path());
  expect_outcome(as_root({"udev", "install"}), {"", "Error: " + rule() + ": Is a directory\n", 1});
  // One name means that the temporary file was cleaned up after the failure. As nothing changed,
  // no reload is expected either.
  EXPECT_EQ(folder(), std::vector<std::string>{"70-mirel.rules"});
  EXPECT_TRUE(fs::is_directory(rule_path()));
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, InstallAsRootLeavesAnInstalledRuleAndDoesNotReload) {
  udevadm();
  put_rule(udev_rule());
  // Differs from the 0644 that a fresh install gives, so a rewrite or a mode correction by the
  // tool would show.
  fs::permissions(rule_path(), static_cast<fs::perms>(0640));
  struct stat before {};
  ASSERT_EQ(::stat(rule_path().c_str(), &before), 0);

  expect_outcome(as_root({"udev", "install", "--yes"}),
                 {"The udev rule is already installed at " + rule() + "\n", "", 0});
  struct stat after {};
  ASSERT_EQ(::stat(rule_path().c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  // The mask drops the file type bits that st_mode also holds, leaving the permission bits to
  // compare.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, UninstallAsRootRemovesWhateverIsUnderTheName) {
  struct Case {
    const char* name;
    std::function<void()> setup;
  };
  // Uninstall goes by the name and does not compare the text, so an older version, an empty folder
  // and a link are removed like the rule itself.
  const Case cases[] = {
      {"the rule", [&] { put_rule(udev_rule()); }},
      {"another version", [&] { put_rule("# an older rule\n"); }},
      {"an empty folder", [&] { fs::create_directories(rule_path()); }},
      {"a link",
       [&] {
         fs::create_directories(rules_dir());
         write_file(directory_ / "elsewhere", "left alone\n");
         fs::create_symlink(directory_ / "elsewhere", rule_path());
       }},
  };
  udevadm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(rules_dir());
    fs::remove(directory_ / "calls");
    c.setup();
    expect_outcome(as_root({"udev", "uninstall"}), {"Removed the udev rule " + rule() + "\n", "", 0});
    // The listing throws if the rules folder is gone, so this also checks that uninstall removes
    // the entry and keeps the folder.
    EXPECT_EQ(folder(), std::vector<std::string>{});
    EXPECT_EQ(calls(), std::vector<std::string>(std::begin(kReloadCalls), std::end(kReloadCalls)));
  }
  EXPECT_EQ(read_file(directory_ / "elsewhere"), "left alone\n");
}

TEST_F(Udev, UninstallWithNothingThereDoesNotReload) {
  udevadm();
  // The order matters: the first pass finds no rules folder, the second an empty one. Both must
  // count as "not installed" rather than as an error.
  for (const bool folder_exists : {false, true}) {
    if (folder_exists) fs::create_directories(rules_dir());
    expect_outcome(as_root({"udev", "uninstall", "-y"}), {"The udev rule is not installed\n", "", 0});
  }
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, FailedReloadIsReportedAndTheChangeKept) {
  struct Case {
    const char* action;
    int control_status;  // -1: no udevadm at all
    int trigger_status;
    std::vector<std::string> calls;
    std::string reason;
  };
  const std::string control = kReloadCalls[0];
  // A failing `control` ends the reload, so one call is recorded; a failing `trigger` comes
  // second, so both are. Without udevadm nothing is recorded and the reason is the error from
  // starting it.
  const Case cases[] = {
      {"install", 3, 0, {control}, "`udevadm control --reload-rules` exited with status 3"},
      {"install",
       0,
       1,
       {control, kReloadCalls[1]},
       "`udevadm trigger --action=change --subsystem-match=hidraw` exited with status 1"},
      {"install", -1, 0, {}, "cannot run udevadm: No such file or directory"},
      {"uninstall", 3, 0, {control}, "`udevadm control --reload-rules` exited with status 3"},
      {"uninstall", -1, 0, {}, "cannot run udevadm: No such file or directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.action) + " " + std::to_string(c.control_status) + " " +
                 std::to_string(c.trigger_status));
    fs::remove_all(bin_dir());
    fs::remove(directory_ / "calls");
    const bool install = std::string(c.action) == "install";
    fs::remove_all(rules_dir());
    if (!install) put_rule(udev_rule());
    if (c.control_status >= 0) udevadm(c.control_status, c.trigger_status);

    const ProcessResult run = as_root({"udev", c.action});
    EXPECT_EQ(run.out, install ? "Installed the udev rule at " + rule() + "\n"
                               : "Removed the udev rule " + rule() + "\n");
    EXPECT_EQ(run.err, std::string("Error: the rule is ") + (install ? "installed" : "removed") +
                           ", but udev could not be reloaded: " + c.reason + "\n");
    // The tool's own failure status, whatever udevadm returned: 3 from `control` also ends as 1.
    EXPECT_EQ(run.status, 1);
    // The change is not rolled back: after a failed reload the rule exists following an install
    // and is gone following an uninstall.
    EXPECT_EQ(fs::exists(rule_path()), install);
    EXPECT_EQ(calls(), c.calls);
  }
}

TEST_F(Udev, UserIsAskedBeforeSudoRuns) {
  struct Case {
    const char* name;
    ProcessInput input;
    bool consents;
  };
  // The first line decides, after blanks, tabs and a carriage return around it are dropped and
  // letter case is ignored. It must then be exactly y or yes: "y y" and "yess" decline, and in
  // "no\nyes\n" the second line has no effect.
  const Case cases[] = {
      {"n", ProcessInput::of("n\n"), false},
      {"empty line", ProcessInput::of("\n"), false},
      {"end of input", ProcessInput::empty(), false},
      {"no standard input", ProcessInput::closed(), false},
      {"yess", ProcessInput::of("yess\n"), false},
      {"y y", ProcessInput::of("y y\n"), false},
      {"no then yes", ProcessInput::of("no\nyes\n"), false},
      {" YES ", ProcessInput::of(" YES \n"), true},
      {"y without a line break", ProcessInput::of("y"), true},
      {"Yes with CR LF", ProcessInput::of("Yes\r\n"), true},
      {"tabs around y", ProcessInput::of("\tY\t\n"), true},
  };
  sudo();
  udevadm();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(directory_ / "calls");
    const ProcessResult run = as_user({"udev", "install"}, c.input);
    EXPECT_EQ(run.out, "");
    if (c.consents) {
      EXPECT_EQ(run.err, prompt());
      EXPECT_EQ(run.status, 0);
      // `--yes` keeps the process under sudo from asking again, and `--` ends sudo's own options
      // so that what follows is taken as the command.
      EXPECT_EQ(calls(), std::vector<std::string>{"sudo -- " + exe() + " udev install --yes"});
    } else {
      EXPECT_EQ(run.err, prompt() + "Error: cancelled: the udev rule was not changed\n");
      EXPECT_EQ(run.status, 1);
      EXPECT_EQ(calls(), std::vector<std::string>{});
    }
  }
  EXPECT_FALSE(fs::exists(rules_dir()));
}

TEST_F(Udev, SudoGetsTheExecutableAndEachVerboseFlagOnly) {
  struct Case {
    std::vector<std::string> args;
    std::string sudo_call;
  };
  // The command for sudo is rebuilt, not copied: `--device` and its value are dropped, -y becomes
  // --yes, and flags before and after `udev` are added up. In the last case -v and -vy give two,
  // passed on as `-v -v`.
  const Case cases[] = {
      {{"udev", "install", "--yes"}, "sudo -- " + exe() + " udev install --yes"},
      {{"-vv", "--device", "1532:00a3", "udev", "uninstall", "-y"},
       "sudo -- " + exe() + " -v -v udev uninstall --yes"},
      {{"udev", "-v", "uninstall", "-vy"}, "sudo -- " + exe() + " -v -v udev uninstall --yes"},
  };
  // An unusual status, to show that the tool returns what sudo returned.
  sudo(7);
  udevadm();
  // An older rule gives both install and uninstall something to do; otherwise the tool would
  // finish without calling sudo.
  put_rule("# an older rule\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    fs::remove(directory_ / "calls");
    // If the tool did ask, this answer would cancel the action and the case would fail.
    const ProcessResult run = as_user(c.args, ProcessInput::of("n\n"));
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "");  // --yes: no question
    EXPECT_EQ(run.status, 7);
    EXPECT_EQ(calls(), std::vector<std::string>{c.sudo_call});
  }
  EXPECT_EQ(read_file(rule_path()), "# an older rule\n");
}

// Whether there is work is decided before asking for root, so neither the question nor sudo
// appears. The rules folder does not exist for the uninstall and holds the exact rule for the
// install.
TEST_F(Udev, UserWithNothingToDoRunsNothing) {
  sudo();
  udevadm();
  const ProcessResult uninstall = as_user({"udev", "uninstall"});
  EXPECT_EQ(uninstall.out, "The udev rule is not installed\n");
  EXPECT_EQ(uninstall.err, "");
  EXPECT_EQ(uninstall.status, 0);

  put_rule(udev_rule());
  const ProcessResult install = as_user({"udev", "install"});
  EXPECT_EQ(install.out, "The udev rule is already installed at " + rule() + "\n");
  EXPECT_EQ(install.err, "");
  EXPECT_EQ(install.status, 0);
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, MissingSudoIsReported) {
  expect_outcome(as_user({"udev", "install"}, ProcessInput::of("y\n")),
                 {"", prompt() + "Error: cannot run sudo: No such file or directory\n", 1});
}

TEST_F(Udev, ReadOnlyFolderLeavesTheOldRule) {
  if (const std::string problem = mount_namespace_problem(); !problem.empty()) {
    GTEST_SKIP() << problem;
  }
  udevadm();
  // Written before the mount makes the folder read-only. The bind mount shows the same files, so
  // the checks below can read them from outside the namespace.
  put_rule("# an older rule\n");
  for (const char* action : {"install", "uninstall"}) {
    SCOPED_TRACE(action);
    // Binding the folder onto itself turns it into a mount of its own, which can then be made
    // read-only without affecting the file system around it.
    const ProcessResult run = in_mount_namespace(
        R"(mount --bind "$dir" "$dir" && mount -o remount,bind,ro "$dir")", "", {"udev", action});
    // 125 means that the setup failed and the tool did not run, so the remaining checks would say
    // nothing about it.
    ASSERT_NE(run.status, 125) << run.err;
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Error: " + rule() + ": Read-only file system\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(folder(), std::vector<std::string>{"70-mirel.rules"});
    EXPECT_EQ(read_file(rule_path()), "# an older rule\n");
  }
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(Udev, FullFolderLeavesNoPartialRule) {
  if (const std::string problem = mount_namespace_problem(); !problem.empty()) {
    GTEST_SKIP() << problem;
  }
  udevadm();
  // The mount point has to exist before the namespace script can put a tmpfs over it.
  fs::create_directories(rules_dir());
  // Two pages: one for the old rule, one for a file that fills the rest.
  const ProcessResult run = in_mount_namespace(
      R"(mount -t tmpfs -o size=8k,mode=0755 tmpfs "$dir" &&
printf '# an older rule\n' > "$dir/70-mirel.rules" &&
{ cat /dev/zero > "$dir/filler" 2>/dev/null; true; })",
      R"(ls -A "$dir" > "$after/listing"; cat "$dir/70-mirel.rules" > "$after/old")",
      {"udev", "install"});
  // `cat` is expected to fail once the space is used up; the `true` after it keeps that from
  // counting as a failed setup.
  ASSERT_NE(run.status, 125) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "Error: " + rule() + ": No space left on device\n");
  EXPECT_EQ(run.status, 1);
  // The tmpfs vanishes with its namespace, so the script copied its findings out beforehand. `ls
  // -A` includes names that start with a dot, so a hidden temporary file would be listed too.
  EXPECT_EQ(read_file(directory_ / "listing"), "70-mirel.rules\nfiller\n");
  EXPECT_EQ(read_file(directory_ / "old"), "# an older rule\n");
  EXPECT_EQ(calls(), std::vector<std::string>{});
}

}  // namespace
}  // namespace mirel::cli
