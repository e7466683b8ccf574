/*
 * Builds a file for trace output and turns log records into lines in it. The path is cleared and
 * opened through a raw descriptor, because the exclusive creation flags are given there, and the
 * descriptor is then wrapped in a C stream that the object owns. Records reach the stream through
 * a sink that formats each one and passes it to the same write call that plain text uses. Write
 * failures are not reported when they happen: the stream's error flag keeps them until the file is
 * closed.
 */
#include "output/trace_file.h"

#include <fcntl.h>
#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/formatter.h>
#include <spdlog/sinks/sink.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "log.h"
#include "output/logging.h"
#include "utf8.h"

namespace mirel::cli {
namespace {

#ifdef _WIN32
// Binary mode keeps each \n a single byte, where text mode would write \r\n.
constexpr int kCreateFlags = _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY;
constexpr int kOwnerOnly = _S_IREAD | _S_IWRITE;
int open_file(const char* path) { return _open(path, kCreateFlags, kOwnerOnly); }
std::FILE* stream_of(int descriptor) { return _fdopen(descriptor, "wb"); }
void close_descriptor(int descriptor) { _close(descriptor); }
#else
// O_EXCL already refuses a link in the final component; O_NOFOLLOW says so
// again for systems where that is not so for dangling links.
constexpr int kCreateFlags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
constexpr mode_t kOwnerOnly = S_IRUSR | S_IWUSR;
int open_file(const char* path) { return ::open(path, kCreateFlags, kOwnerOnly); }
std::FILE* stream_of(int descriptor) { return ::fdopen(descriptor, "w"); }
void close_descriptor(int descriptor) { ::close(descriptor); }
#endif

CliError cannot_write(const std::string& path, const std::string& reason) {
  return CliError{fmt::format("cannot write the trace file {}", debug_quoted(path)), {reason}};
}

// Writes each record as one log line without colour, control characters
// kept, as `-vvv` shows them on a pipe.
class TraceSink final : public spdlog::sinks::sink {
 public:
  explicit TraceSink(TraceFile& trace) : trace_(trace) {}

  void log(const spdlog::details::log_msg& msg) override {
    // The views point into the record's own buffers, which hold only for this call; the line is
    // built and written before it returns.
    trace_.write(format_log_line(
        msg.level, std::string_view(msg.logger_name.data(), msg.logger_name.size()),
        std::string_view(msg.payload.data(), msg.payload.size()), Colored::No));
  }
  // Nothing is left to flush, since every write flushes the stream itself.
  void flush() override {}
  // Patterns and formatters are ignored, so a logger cannot change the layout that format_log_line
  // gives.
  void set_pattern(const std::string&) override {}
  void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

 private:
  TraceFile& trace_;
};

}  // namespace

CliResult<TraceFile> TraceFile::create(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code error;
  // The link itself is examined, not its target. When the lookup fails, the status counts as not
  // existing, and the open below reports the reason.
  const fs::file_status status = fs::symlink_status(path, error);
  if (fs::is_symlink(status)) {
    return CliError{
        fmt::format("the trace file {} is a symbolic link; not writing through it", debug_quoted(path)),
        {}};
  }
  if (fs::exists(status)) {
    if (!fs::is_regular_file(status)) {
      return CliError{fmt::format("the trace file {} is not a regular file", debug_quoted(path)), {}};
    }
    // A false result without an error means that the file vanished in the meantime, which is no
    // obstacle.
    if (!fs::remove(path, error) && error) return cannot_write(path, error.message());
  }
  const int descriptor = open_file(path.c_str());
  if (descriptor < 0) return cannot_write(path, std::strerror(errno));
  std::FILE* file = stream_of(descriptor);
  if (file == nullptr) {
    // Closing the descriptor may overwrite errno, so the reason is saved first. After a failed
    // wrap the descriptor still belongs to this function.
    const int reason = errno;
    close_descriptor(descriptor);
    return cannot_write(path, std::strerror(reason));
  }
  return TraceFile(file);
}

TraceFile::~TraceFile() {
  if (file_ != nullptr) std::fclose(file_);
}

void TraceFile::write(std::string_view text) {
  if (file_ == nullptr) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fflush(file_);
}

std::shared_ptr<spdlog::logger> TraceFile::logger(const std::shared_ptr<spdlog::logger>& also) {
  std::vector<spdlog::sink_ptr> sinks = {std::make_shared<TraceSink>(*this)};
  if (also) {
    for (const spdlog::sink_ptr& sink : also->sinks()) {
      // The new logger passes everything, so the threshold moves to the sinks: with `also` at
      // warn, a debug record reaches the file alone. The sinks are shared, so the level stays set
      // on them.
      sink->set_level(also->level());
      sinks.push_back(sink);
    }
  }
  auto logger = std::make_shared<spdlog::logger>(std::string(hid::kTransportTarget),
                                                 sinks.begin(), sinks.end());
  logger->set_level(spdlog::level::trace);
  return logger;
}

bool TraceFile::close() {
  if (file_ == nullptr) return false;
  // The flag must be read before fclose, which ends the stream. Clearing the pointer afterwards
  // keeps the destructor from closing twice and turns later writes into no-ops.
  const bool written = std::ferror(file_) == 0;
  const bool closed = std::fclose(file_) == 0;
  file_ = nullptr;
  return written && closed;
}

}  // namespace mirel::cli
