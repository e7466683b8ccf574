#include "output/standard_streams.h"

#include <fmt/format.h>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include "utf8.h"

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace mirel::cli {

void reserve_standard_descriptors() {
#ifndef _WIN32
  for (int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF) continue;
    // open() takes the lowest free number, which is this one since the
    // lower ones are open by now. If even /dev/null cannot be opened there
    // is nothing better to do than to go on.
    const int flags = descriptor == STDIN_FILENO ? O_WRONLY : O_RDONLY;
    const int opened = open("/dev/null", flags);
    if (opened != -1 && opened != descriptor) close(opened);
  }
#else
  // Nothing to reserve: Windows gives a process without a console no
  // descriptors 0 to 2 to hand out to files; its C library reports writes to
  // them as failures.
#endif
}

bool is_terminal(std::FILE* stream) {
#ifdef _WIN32
  return _isatty(_fileno(stream)) != 0;
#else
  return isatty(fileno(stream)) != 0;
#endif
}

std::string device_text(std::string_view text, std::FILE* stream) {
  return is_terminal(stream) ? escape_device_text(text) : escape_line_breaks(text);
}

CliError output_error(int error_number) {
  return CliError{fmt::format("cannot write to standard output: {}",
                              std::generic_category().message(error_number)),
                  {}};
}

CliResult<void> write_standard_output(std::string_view text) {
  if (text.empty()) return {};
  errno = 0;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size()) {
    return output_error(errno != 0 ? errno : EIO);
  }
  return {};
}

CliResult<void> close_standard_output() {
  // An error flag that is already set comes from a write whose reason was
  // not kept; the flush below usually fails again and says why.
  const bool failed_before = std::ferror(stdout) != 0;
  errno = 0;
  if (std::fflush(stdout) != 0) {
    const int reason = errno != 0 ? errno : EIO;
    std::fclose(stdout);
    return output_error(reason);
  }
  errno = 0;
  if (std::fclose(stdout) != 0) return output_error(errno != 0 ? errno : EIO);
  if (failed_before) return output_error(EIO);
  return {};
}

}  // namespace mirel::cli
