// The udev actions on Linux. The tool carries one rule (udev_rule.h) that
// gives the user at the local seat access to the HID nodes of Razer mice;
// `install` writes it into the rules folder, `uninstall` removes it, `show`
// prints it and says whether it is in place. After a change udev is told to
// reload its rules and to apply them to the mice already plugged in.
// Without root the tool runs itself again through sudo, after asking.

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "handlers.h"
#include "udev_host.h"
#include "udev_rule.h"

extern char** environ;

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kRuleFileName = "70-mirel.rules";

// Owns one open file descriptor.
class UniqueFd {
 public:
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() {
    if (fd_ >= 0) ::close(fd_);
  }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Closes now, so that the caller sees a failure that close reports.
  int close() {
    const int result = ::close(fd_);
    fd_ = -1;
    return result;
  }

 private:
  int fd_;
};

// `path: reason`, the report of a file or folder that could not be changed.
CliError path_error(const fs::path& path, int error) {
  return CliError{fmt::format("{}: {}", path.string(), std::strerror(error)), {}};
}

enum class RuleState { Installed, Absent, Different };

// Installed means a readable regular file under the rule's name holding
// exactly the carried text; anything else there is a different version.
RuleState rule_state(const fs::path& file) {
  // A link under the name is not the file we write, so it is not followed;
  // O_NONBLOCK keeps a FIFO under the name from stalling the check.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    return errno == ENOENT || errno == ENOTDIR ? RuleState::Absent : RuleState::Different;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return RuleState::Different;
  // One byte more than the rule, so that a longer file is seen to differ.
  std::string content(kUdevRule.size() + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RuleState::Different;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  return content == kUdevRule ? RuleState::Installed : RuleState::Different;
}

// Creates `dir` and any missing parent with mode 0755, whatever the umask.
CliResult<void> create_folder(const fs::path& dir) {
  struct stat status {};
  if (::stat(dir.c_str(), &status) == 0) return {};
  if (errno != ENOENT) return path_error(dir, errno);
  if (dir.has_parent_path() && dir.parent_path() != dir) {
    if (auto parent = create_folder(dir.parent_path()); !parent) return parent;
  }
  if (::mkdir(dir.c_str(), 0755) != 0) {
    if (errno == EEXIST) return {};
    return path_error(dir, errno);
  }
  if (::chmod(dir.c_str(), 0755) != 0) return path_error(dir, errno);
  return {};
}

CliResult<void> sync_folder(const fs::path& dir) {
  UniqueFd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd.valid() || ::fsync(fd.get()) != 0) return path_error(dir, errno);
  return {};
}

// A name for the temporary file beside `file`. It starts with a dot and does
// not end in ".rules", so udev never reads a half-written rule.
fs::path temporary_name(const fs::path& file) {
  static constexpr std::string_view kLetters =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kLetters.size() - 1);
  std::string name = "." + file.filename().string() + ".";
  for (int i = 0; i < 8; ++i) name += kLetters[pick(random)];
  return file.parent_path() / name;
}

// Replaces `file` with `content` so that readers see the old file or the new
// one, never a part: a fresh temporary file in the same folder, written and
// synced, renamed over `file` (which replaces a link there rather than
// writing through it), then the folder synced. On failure the temporary file
// is removed and `file` is left as it was. Errors name `file`: the
// temporary name means nothing to the user.
CliResult<void> replace_file(const fs::path& file, std::string_view content) {
  fs::path temporary;
  int fd = -1;
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = temporary_name(file);
    fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0 && errno != EEXIST) return path_error(file, errno);
  }
  if (fd < 0) return path_error(file, EEXIST);
  UniqueFd owned(fd);

  const auto fail = [&](int error) {
    ::unlink(temporary.c_str());
    return path_error(file, error);
  };
  // Set the mode explicitly: the umask only ever narrows what open grants.
  if (::fchmod(owned.get(), 0644) != 0) return fail(errno);
  std::size_t written = 0;
  while (written < content.size()) {
    const ssize_t n = ::write(owned.get(), content.data() + written, content.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(errno);
    written += static_cast<std::size_t>(n);
  }
  if (::fsync(owned.get()) != 0) return fail(errno);
  if (owned.close() != 0) return fail(errno);
  if (::rename(temporary.c_str(), file.c_str()) != 0) return fail(errno);
  return sync_folder(file.parent_path());
}

// Removes whatever is under `file`: a link itself rather than its target, an
// empty folder, anything else.
CliResult<void> remove_entry(const fs::path& file, const struct stat& status) {
  const int result = S_ISDIR(status.st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str());
  if (result != 0) return path_error(file, errno);
  return sync_folder(file.parent_path());
}

// Runs `argv` (found through PATH, no shell) and waits for it. Fails with
// the reason it could not run or did not succeed.
Expected<void, std::string> run_program(const std::vector<std::string>& argv) {
  std::vector<char*> pointers;
  for (const std::string& word : argv) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);

  // What the program writes must come after what the tool printed so far.
  std::fflush(stdout);
  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
  if (spawned != 0) return fmt::format("cannot run {}: {}", argv[0], std::strerror(spawned));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    if (errno != EINTR) return fmt::format("cannot wait for {}: {}", argv[0], std::strerror(errno));
  }

  std::string command;
  for (const std::string& word : argv) command += (command.empty() ? "" : " ") + word;
  if (WIFEXITED(status)) {
    if (WEXITSTATUS(status) == 0) return {};
    return fmt::format("`{}` exited with status {}", command, WEXITSTATUS(status));
  }
  return fmt::format("`{}` was killed by signal {}", command, WTERMSIG(status));
}

enum class Change { Installed, Removed };

// Makes udev read its rules again, then replays the "change" event of every
// hidraw node so that mice already plugged in get the new access at once.
// The rules folder keeps the change either way.
CliResult<void> reload_udev(Change change) {
  const auto failed = [change](const std::string& reason) {
    return CliError{fmt::format("the rule is {}, but udev could not be reloaded: {}",
                                change == Change::Installed ? "installed" : "removed", reason),
                    {}};
  };
  if (auto reload = run_program({"udevadm", "control", "--reload-rules"}); !reload) {
    return failed(reload.error());
  }
  if (auto trigger =
          run_program({"udevadm", "trigger", "--action=change", "--subsystem-match=hidraw"});
      !trigger) {
    return failed(trigger.error());
  }
  return {};
}

CliResult<void> install_as_root(const fs::path& dir, const fs::path& file) {
  if (rule_state(file) == RuleState::Installed) {
    fmt::print("The udev rule is already installed at {}\n", file.string());
    return reload_udev(Change::Installed);
  }
  if (auto created = create_folder(dir); !created) return created;
  if (auto written = replace_file(file, kUdevRule); !written) return written;
  fmt::print("Installed the udev rule at {}\n", file.string());
  return reload_udev(Change::Installed);
}

// True when the rule's name holds nothing, not even a dangling link, or
// the rules folder does not exist.
bool nothing_under(const fs::path& file) {
  struct stat status {};
  return ::lstat(file.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

CliResult<void> uninstall_as_root(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) {
    if (errno != ENOENT && errno != ENOTDIR) return path_error(file, errno);
    fmt::print("The udev rule is not installed\n");
    return {};
  }
  if (auto removed = remove_entry(file, status); !removed) return removed;
  fmt::print("Removed the udev rule {}\n", file.string());
  return reload_udev(Change::Removed);
}

// One line of standard input, without its line break; a last line without
// one counts. Read a byte at a time so that nothing after the line is taken
// from sudo, which inherits standard input. Nothing at all (end of input, a
// closed or failing stream) gives no line; so does a line too long to be an
// answer.
std::optional<std::string> read_answer() {
  constexpr std::size_t kLongest = 256;
  std::string line;
  for (;;) {
    char c = 0;
    const ssize_t n = ::read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return line.empty() ? std::nullopt : std::optional(line);
    if (c == '\n') return line;
    if (line.size() == kLongest) return std::nullopt;
    line += c;
  }
}

// "y" or "yes" in any letter case, blanks, tabs and carriage returns around.
bool consents(std::string_view answer) {
  constexpr std::string_view kBlanks = " \t\r";
  const std::size_t first = answer.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return false;
  answer = answer.substr(first, answer.find_last_not_of(kBlanks) - first + 1);
  std::string lower(answer);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "y" || lower == "yes";
}

// Asks (unless `yes`), then replaces this process with
// `sudo -- EXE [-v...] udev ACTION --yes`. EXE is what the kernel says is
// running, never argv[0] or a PATH search, so that sudo runs this very
// binary. Returns only on refusal or when sudo cannot be run.
CliResult<void> rerun_with_sudo(const fs::path& dir, std::string_view action, bool yes,
                                std::uint8_t verbose) {
  if (!yes) {
    fmt::print(stderr, "mirel needs root to change {}. Run it again with sudo? [y/N] ",
               dir.string());
    std::fflush(stderr);
    const std::optional<std::string> answer = read_answer();
    if (!answer || !consents(*answer)) {
      return CliError{"cancelled: the udev rule was not changed", {}};
    }
  }

  std::error_code error;
  const fs::path exe = fs::read_symlink("/proc/self/exe", error);
  if (error) return CliError{fmt::format("/proc/self/exe: {}", error.message()), {}};

  std::vector<std::string> words = {"sudo", "--", exe.string()};
  words.insert(words.end(), verbose, std::string("-v"));
  words.insert(words.end(), {"udev", std::string(action), "--yes"});
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  std::fflush(stdout);
  std::fflush(stderr);
  ::execvp("sudo", argv.data());
  return CliError{fmt::format("cannot run sudo: {}", std::strerror(errno)), {}};
}

void show_rule(const fs::path& file) {
  std::string status;
  switch (rule_state(file)) {
    case RuleState::Installed:
      status = "yes, " + file.string();
      break;
    case RuleState::Absent:
      status = "no";
      break;
    case RuleState::Different:
      status = "a different version, " + file.string();
      break;
  }
  fmt::print("{}Installed: {}\n", kUdevRule, status);
}

}  // namespace

UdevHost system_udev_host() { return UdevHost{"/etc/udev/rules.d", ::geteuid()}; }

CliResult<void> run_udev(const UdevArgs& args, std::uint8_t verbose) {
  const UdevHost host = udev_host();
  const fs::path file = host.rules_dir / kRuleFileName;
  switch (args.action) {
    case UdevAction::Show:
      show_rule(file);
      return {};
    case UdevAction::Install:
      if (host.effective_uid == 0) return install_as_root(host.rules_dir, file);
      // Nothing to do needs no rights.
      if (rule_state(file) == RuleState::Installed) {
        fmt::print("The udev rule is already installed at {}\n", file.string());
        return {};
      }
      return rerun_with_sudo(host.rules_dir, "install", args.yes, verbose);
    case UdevAction::Uninstall:
      if (host.effective_uid == 0) return uninstall_as_root(file);
      if (nothing_under(file)) {
        fmt::print("The udev rule is not installed\n");
        return {};
      }
      return rerun_with_sudo(host.rules_dir, "uninstall", args.yes, verbose);
  }
  return {};
}

}  // namespace mirel::cli
