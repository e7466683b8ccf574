#pragma once

#include <string_view>

#include "lighting.h"
#include "output/cli_error.h"

namespace mirel::cli {

// A colour as typed: "ff8000", "#FF8000" (any number of "#"), or decimal
// "255,128,0"; white space around it is ignored. The errors are the ones the
// user reads after "Error: ".
CliResult<hid::Rgb> parse_color(std::string_view text);

}  // namespace mirel::cli
