#include "run/out_of_memory.h"

#include <cstdio>
#include <cstdlib>
#include <new>

namespace mirel::cli {

void end_when_out_of_memory() {
  std::set_new_handler([] {
    // What was printed stays printed, as after any other error; flushing
    // writes out a buffer that exists already.
    std::fflush(stdout);
    std::fputs("Error: out of memory\n", stderr);
    std::_Exit(1);
  });
}

}  // namespace mirel::cli
