/*
 * Returns the version stamp; a build that defines the macro replaces the default.
 */
#include "grammar/version.h"

#ifndef MIREL_VERSION_STAMP
#define MIREL_VERSION_STAMP "0000000 (000000000000, built 1970-01-01T00:00:00+00:00)"
#endif

namespace mirel::cli {

const char* version_stamp() { return MIREL_VERSION_STAMP; }

}  // namespace mirel::cli
