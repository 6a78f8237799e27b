#pragma once
// The boxes intro-show.exe shows, each closed as a click would close it by whatever asks the
// program to end while it waits: WM_CLOSE (Alt+F4, a task manager's "end task"), or a
// console's Ctrl+C, Ctrl+Break or closing when it was started from one.
#include <string>

namespace backends::win32 {

// A box that only tells; `warning` picks the sign beside the text.
void tell(const std::wstring& title, const std::wstring& text, bool warning);

// A box with two ways on: `yes` (the default, Return) or `no` (Escape, closing the box, and
// each of the ways above). True when `yes` was chosen.
bool ask(const std::wstring& title, const std::wstring& text, const std::wstring& yes,
         const std::wstring& no);

}  // namespace backends::win32
