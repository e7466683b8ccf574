#pragma once

// The rule file on disk: what is under its name, replacing it so that udev
// never reads half a rule, and removing it. POSIX only.

#include <filesystem>
#include <string_view>

#include "output/cli_error.h"

namespace mirel::cli {

enum class RuleState {
  Absent,     // nothing under the name, not even a dangling link, or no folder
  Installed,  // a readable regular file holding exactly the expected text
  Different,  // anything else: another text, a link, a folder, a FIFO, unreadable
};

// What is under `file`, compared with `expected`. A link is not followed (it
// is not the file that `replace_file` writes) and a FIFO does not block.
RuleState rule_state(const std::filesystem::path& file, std::string_view expected);

// Creates `file`'s folder and its missing parents with mode 0755 whatever the
// umask, then replaces `file` with `content`, mode 0644, so that readers see
// the old file or the new one, never a part. On failure `file` is left as it
// was and no temporary file remains; the error names `file` (or the folder
// that could not be created) and the reason.
CliResult<void> replace_file(const std::filesystem::path& file, std::string_view content);

// Removes whatever is under `file`: a link itself rather than its target, an
// empty folder, anything else; then makes the removal durable.
CliResult<void> remove_entry(const std::filesystem::path& file);

}  // namespace mirel::cli
