#pragma once

// The files a scenario keeps beside it, so that one run of the tool finds
// what the last one wrote: "<scenario>.state" (the settings written, one line
// each) and "<scenario>.sent" (every buffer sent, one line of hexadecimal).
// Nothing is kept for a machine set up in process.

#include <string>

#include "virtual_mouse.h"

namespace virtual_mouse {

// Rewrites the state file from what the devices were sent as writes.
void save_state();

// Appends `buffer` to the sent file.
void append_sent(const Buffer& buffer);

// Reads the settings of the state file `file`, if there is one, as written
// and as what the devices answer.
void load_state(const std::string& file);

}  // namespace virtual_mouse
