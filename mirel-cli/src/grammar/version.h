#pragma once

namespace mirel::cli {

// The version line's stamp, fixed at build time: the commit, the tree's hash
// and the build time.
const char* version_stamp();

}  // namespace mirel::cli
