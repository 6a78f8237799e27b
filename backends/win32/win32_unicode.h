#pragma once
// Text between the system's UTF-16 and the UTF-8 that the rest of the program speaks, and
// the command line read as the user typed it, whatever the code page.
#include <string>
#include <string_view>
#include <vector>

namespace backends::win32 {

// Unpaired surrogates and bytes that are not UTF-8 become U+FFFD.
std::string utf8_of(std::wstring_view text);
std::wstring utf16_of(std::string_view text);

// The process's arguments after the program's name, in UTF-8.
std::vector<std::string> command_line_arguments();

}  // namespace backends::win32
