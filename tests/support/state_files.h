#pragma once

// The files a scenario keeps beside it, so that one run of the tool finds
// what the last one wrote: "<scenario>.state" (the settings written, one line
// each) and "<scenario>.sent" (every buffer sent, one line of hexadecimal).
// Nothing is kept for a machine set up in process.

#include <string>

#include "simulated_mouse.h"
#include "virtual_mouse.h"

namespace virtual_mouse {

// Rewrites the state file from what the devices were sent as writes.
void save_state();

// Appends `buffer` to the sent file.
void append_sent(const Buffer& buffer);

// Reads the settings of the state file `file`, if there is one, as what the
// devices were sent as writes, in place of those known so far.
void load_state(const std::string& file);

// While it lives, this process alone works on the files that the processes
// of one scenario share (the scenario file is locked), and the settings are
// those of the state file as it is now. Does nothing for a machine set up in
// process. Not to be nested.
class SharedFiles {
 public:
  SharedFiles();
  SharedFiles(const SharedFiles&) = delete;
  SharedFiles& operator=(const SharedFiles&) = delete;
  ~SharedFiles();

 private:
  int descriptor_ = -1;
};

// The request that the device at `path` last took and its answer: from the
// device's node file when there is a node directory, else from memory.
// Zeros before the first request.
Slot read_slot(const std::string& path);
void write_slot(const std::string& path, const Slot& slot);

}  // namespace virtual_mouse
