/*
 * Starts other programs from a list of words, without a shell, so no word is split or expanded.
 * One path spawns a child and turns its wait status into success or a message; the other replaces
 * the process and comes back only with an error.
 */
#include "udev/child_process.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace mirel::cli {
namespace {

// The argument vector that exec and spawn take, pointing into `words`.
std::vector<char*> c_argv(const std::vector<std::string>& words) {
  // The pointers stay valid only while `words` lives unchanged; the closing null marks the end of
  // the vector.
  std::vector<char*> pointers;
  for (const std::string& word : words) pointers.push_back(const_cast<char*>(word.c_str()));
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

Expected<void, std::string> run_program(const std::vector<std::string>& argv) {
  const std::vector<char*> pointers = c_argv(argv);
  std::fflush(stdout);
  pid_t child = 0;
  const int spawned =
      ::posix_spawnp(&child, pointers[0], nullptr, nullptr, pointers.data(), environ);
  // posix_spawnp returns the error number itself, so errno is not consulted here.
  if (spawned != 0) return fmt::format("cannot run {}: {}", argv[0], std::strerror(spawned));
  int status = 0;
  while (::waitpid(child, &status, 0) < 0) {
    // An interrupted wait is repeated, since the child is still to be reaped.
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

CliError exec_through_sudo(const std::vector<std::string>& args) {
  std::error_code error;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return CliError{fmt::format("/proc/self/exe: {}", error.message()), {}};

  // The `--` ends sudo's own options, so what follows is taken as the command.
  std::vector<std::string> words = {"sudo", "--", exe.string()};
  words.insert(words.end(), args.begin(), args.end());
  // A successful exec discards unwritten stdio buffers, so both streams are flushed first.
  std::fflush(stdout);
  std::fflush(stderr);
  ::execvp("sudo", c_argv(words).data());
  return CliError{fmt::format("cannot run sudo: {}", std::strerror(errno)), {}};
}

}  // namespace mirel::cli
