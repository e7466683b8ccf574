/*
 * Builds the tool's errors from library errors and renders them in two shapes: a report over
 * several lines for standard error, and a single line to go among other output. Both take the
 * message first and then the causes in their stored order.
 */
#include "output/cli_error.h"

#include <fmt/format.h>

#include <cstdio>

namespace mirel::cli {
namespace {

// `text` with every line after the first indented by `indent` blanks.
std::string indent_continuations(const std::string& text, std::size_t indent) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    out += c;
    if (c == '\n') out.append(indent, ' ');
  }
  return out;
}

}  // namespace

CliError CliError::from(const hid::Error& error) {
  CliError result{error.message(), {}};
  if (const hid::HidFailure* cause = error.cause()) result.causes.push_back(cause->text);
  return result;
}

std::string render_error_report(const CliError& error) {
  std::string report = "Error: " + error.message + "\n";
  if (error.causes.empty()) return report;
  report += "\nCaused by:\n";
  if (error.causes.size() == 1) {
    report += "    " + indent_continuations(error.causes.front(), 4) + "\n";
    return report;
  }
  for (std::size_t i = 0; i < error.causes.size(); ++i) {
    // The number, padded to five columns, and ": " fill seven columns, hence the indent of 7 for
    // continuation lines.
    report += fmt::format("{:>5}: {}\n", i, indent_continuations(error.causes[i], 7));
  }
  return report;
}

std::string render_error_line(const CliError& error) {
  std::string line;
  line.reserve(error.message.size());
  for (const char c : error.message) line += c == '\n' ? ' ' : c;
  for (const std::string& cause : error.causes) {
    // Tested against the line built so far, so a cause that repeats the end of the one before it
    // is dropped too.
    if (line.ends_with(cause)) continue;
    line += ": ";
    for (const char c : cause) line += c == '\n' ? ' ' : c;
  }
  return line;
}

void report_error(const CliError& error) {
  if (error.reported) return;
  std::fputs(render_error_report(error).c_str(), stderr);
}

}  // namespace mirel::cli
