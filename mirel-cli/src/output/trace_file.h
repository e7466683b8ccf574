#pragma once

// The trace that `mirel check` writes for a problem report: a file of its
// own, created anew and readable by its owner alone, since it holds the
// mouse's serial number; and the library's log records written into it.

#include <spdlog/logger.h>

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "output/cli_error.h"

namespace mirel::cli {

class TraceFile {
 public:
  // Creates the file at `path` for writing, mode 0600. A regular file under
  // that name is removed first; a symbolic link, or anything else, is
  // refused, and the new file is never created through a link that appears
  // meanwhile.
  static CliResult<TraceFile> create(const std::string& path);

  TraceFile(TraceFile&& other) noexcept : file_(other.file_) { other.file_ = nullptr; }
  TraceFile& operator=(TraceFile&&) = delete;
  TraceFile(const TraceFile&) = delete;
  TraceFile& operator=(const TraceFile&) = delete;
  ~TraceFile();

  // Writes `text` as it is, and hands it to the system at once, so that
  // what was written stays whatever ends the run.
  void write(std::string_view text);

  // The stream, for text that is written as it would be to a file
  // (device_text).
  std::FILE* stream() const { return file_; }

  // A logger for the library's transport target that writes every record,
  // down to trace, into this file in the log lines' layout without colour,
  // and the records that `also` lets pass (may be null) to where `also`
  // writes them. The file must outlive the logger.
  std::shared_ptr<spdlog::logger> logger(const std::shared_ptr<spdlog::logger>& also);

  // Closes the file; false when a write to it failed on the way.
  bool close();

 private:
  explicit TraceFile(std::FILE* file) : file_(file) {}

  std::FILE* file_;
};

}  // namespace mirel::cli
