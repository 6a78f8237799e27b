#pragma once
// Standard input, output and error that were closed when the program started.

namespace backends::posix {

// Puts /dev/null, opened the other way round, in each of descriptors 0 to 2 that is closed:
// the next file or socket opened (the display's connection) can no longer take one of them
// and receive what the program prints, and printing there still fails, with EBADF, as on a
// closed one. Call first thing in main.
void hold_standard_descriptors();

}  // namespace backends::posix
