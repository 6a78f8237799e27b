#pragma once
// Runs the unchanged show on the headless backend and writes what it showed and played.
#include <iosfwd>

#include "tools/capture_options.h"

namespace capture {

// Returns the show's exit status, having said on err in one line what was written; or
// non-zero after reporting a start-up error or a file that could not be written there.
int run_capture(const Options& options, std::ostream& err);

}  // namespace capture
