#include "udev/rule_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace mirel::cli {
namespace {

namespace fs = std::filesystem;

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

}  // namespace

RuleState rule_state(const fs::path& file, std::string_view expected) {
  // O_NONBLOCK keeps a FIFO under the name from stalling the check.
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd.valid()) {
    return errno == ENOENT || errno == ENOTDIR ? RuleState::Absent : RuleState::Different;
  }
  struct stat status {};
  if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode)) return RuleState::Different;
  // One byte more than expected, so that a longer file is seen to differ.
  std::string content(expected.size() + 1, '\0');
  std::size_t filled = 0;
  while (filled < content.size()) {
    const ssize_t n = ::read(fd.get(), content.data() + filled, content.size() - filled);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return RuleState::Different;
    if (n == 0) break;
    filled += static_cast<std::size_t>(n);
  }
  content.resize(filled);
  return content == expected ? RuleState::Installed : RuleState::Different;
}

// A fresh temporary file in the same folder, written and synced, renamed over
// `file` (which replaces a link there rather than writing through it), then
// the folder synced. Errors name `file`: the temporary name means nothing to
// the user.
CliResult<void> replace_file(const fs::path& file, std::string_view content) {
  if (auto created = create_folder(file.parent_path()); !created) return created;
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

CliResult<void> remove_entry(const fs::path& file) {
  struct stat status {};
  if (::lstat(file.c_str(), &status) != 0) return path_error(file, errno);
  const int result = S_ISDIR(status.st_mode) ? ::rmdir(file.c_str()) : ::unlink(file.c_str());
  if (result != 0) return path_error(file, errno);
  return sync_folder(file.parent_path());
}

}  // namespace mirel::cli
