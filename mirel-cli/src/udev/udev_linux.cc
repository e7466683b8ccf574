// The udev actions on Linux: the machine they act on is this one, its rules
// folders (udev_host.h), udevadm, sudo and the terminal.

#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "grammar/commands.h"
#include "udev/child_process.h"
#include "udev/udev_actions.h"
#include "udev/udev_host.h"

namespace mirel::cli {
namespace {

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

class LinuxUdevMachine final : public UdevMachine {
 public:
  explicit LinuxUdevMachine(UdevHost host) : host_(std::move(host)) {}

  const std::vector<std::filesystem::path>& rules_dirs() const override {
    return host_.rules_dirs;
  }
  bool is_root() const override { return host_.effective_uid == 0; }
  RuleState state_of(const std::filesystem::path& file, std::string_view expected) override {
    return rule_state(file, expected);
  }
  CliResult<void> write(const std::filesystem::path& file, std::string_view content) override {
    return replace_file(file, content);
  }
  CliResult<void> remove(const std::filesystem::path& file) override {
    return remove_entry(file);
  }
  Expected<void, std::string> run(const std::vector<std::string>& argv) override {
    return run_program(argv);
  }
  std::optional<std::string> ask(std::string_view question) override {
    fmt::print(stderr, "{}", question);
    std::fflush(stderr);
    return read_answer();
  }
  CliResult<void> run_again_as_root(const std::vector<std::string>& args) override {
    return exec_through_sudo(args);
  }
  void say(std::string_view text) override { fmt::print("{}", text); }

 private:
  UdevHost host_;
};

}  // namespace

CliResult<void> run_command(const UdevArgs& args, std::uint8_t verbose) {
  LinuxUdevMachine machine(udev_host());
  return run_udev_action(args, verbose, machine);
}

}  // namespace mirel::cli
