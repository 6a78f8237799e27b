/*
 * Converts text with one system call into a buffer sized for the worst case, then trims it to what
 * was written; a failed conversion returns an empty string, as empty input does.
 */
#include "backends/win32/win32_unicode.h"

#include <windows.h>
#include <shellapi.h>

#include <climits>

namespace backends::win32 {

std::string utf8_of(std::wstring_view text) {
  if (text.empty() || text.size() > INT_MAX / 3) return {};
  const int length = static_cast<int>(text.size());
  // A UTF-16 unit needs at most three UTF-8 bytes: one euro sign fills all 3, a surrogate pair 4
  // of 6.
  std::string converted(static_cast<std::size_t>(length) * 3, '\0');
  const int written = WideCharToMultiByte(CP_UTF8, 0, text.data(), length, converted.data(),
                                          static_cast<int>(converted.size()), nullptr, nullptr);
  converted.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return converted;
}

std::wstring utf16_of(std::string_view text) {
  if (text.empty() || text.size() > INT_MAX) return {};
  const int length = static_cast<int>(text.size());
  // UTF-8 never yields more units than it has bytes.
  std::wstring converted(static_cast<std::size_t>(length), L'\0');
  const int written =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), length, converted.data(), length);
  converted.resize(written > 0 ? static_cast<std::size_t>(written) : 0);
  return converted;
}

std::vector<std::string> command_line_arguments() {
  std::vector<std::string> arguments;
  int count = 0;
  wchar_t** words = CommandLineToArgvW(GetCommandLineW(), &count);
  if (words == nullptr) return arguments;
  for (int i = 1; i < count; ++i) arguments.push_back(utf8_of(words[i]));
  // One block holds the array and its strings, so it goes after the copying.
  LocalFree(words);
  return arguments;
}

}  // namespace backends::win32
