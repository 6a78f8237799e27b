#pragma once
// Writes every computed table of the show to a directory, for checking them from outside.
#include <string>

namespace capture {

// Writes the eleven table files into directory (created if missing). False with a one-line
// reason in error when the directory cannot be made or a file cannot be written.
bool dump_tables(const std::string& directory, std::string& error);

}  // namespace capture
