#pragma once

// Everything the udev actions do to the machine, behind one interface, so
// that tests can put a recording fake in its place and read back what was
// written, removed, run and asked. The real one (udev_linux.cc) changes the
// rules folders, runs udevadm and sudo and talks to the terminal.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "output/cli_error.h"
#include "udev/rule_files.h"

namespace mirel::cli {

class UdevMachine {
 public:
  virtual ~UdevMachine() = default;

  // The folders udev reads rules from, in its order: of the files with one
  // name, udev applies the one in the first folder. The first folder is the
  // local one, the only one the tool ever changes; the others belong to the
  // system and its package manager.
  virtual const std::vector<std::filesystem::path>& rules_dirs() const = 0;

  // Whether the tool may change the local folder itself.
  virtual bool is_root() const = 0;

  // What is under `file`, compared with `expected`.
  virtual RuleState state_of(const std::filesystem::path& file, std::string_view expected) = 0;

  // Writes `content` to `file` in one step, creating its folder if needed.
  virtual CliResult<void> write(const std::filesystem::path& file, std::string_view content) = 0;

  // Removes whatever is under `file`.
  virtual CliResult<void> remove(const std::filesystem::path& file) = 0;

  // Runs a program to completion; fails with the reason.
  virtual Expected<void, std::string> run(const std::vector<std::string>& argv) = 0;

  // Shows `question` to the user and returns the line answered, or nothing
  // when no answer came.
  virtual std::optional<std::string> ask(std::string_view question) = 0;

  // Runs the tool again with root rights and `args`, in place of this run.
  // Returns an error when that cannot be done.
  virtual CliResult<void> run_again_as_root(const std::vector<std::string>& args) = 0;

  // Writes `text` to standard output.
  virtual void say(std::string_view text) = 0;
};

}  // namespace mirel::cli
