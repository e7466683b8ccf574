#pragma once

namespace mirel::cli {

// Makes every allocation that fails end the process at once with
// "Error: out of memory" on standard error and status 1, after flushing
// standard output. Without it a failed allocation throws std::bad_alloc, and
// when memory is so short that the exception itself cannot be allocated, the
// C++ runtime aborts instead (status 134). The run calls it before it does
// any work.
void end_when_out_of_memory();

}  // namespace mirel::cli
