#include "backends/win32/win32_box.h"

#include <windows.h>

#include <atomic>
#include <vector>

namespace backends::win32 {

namespace {

// The thread whose box a console's event closes; 0 while none is shown.
std::atomic<DWORD> box_thread{0};

BOOL CALLBACK close_window(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

// Runs on a thread of its own: the box is closed as WM_CLOSE closes it, and the program
// ends as it would then. A console being closed ends the process when this returns, so
// it waits (within the system's few seconds) for the program to end first.
BOOL WINAPI console_event(DWORD event) {
  const DWORD thread = box_thread.load();
  if (thread == 0) return FALSE;
  EnumThreadWindows(thread, close_window, 0);
  if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
    Sleep(4000);
  return TRUE;
}

// While a box is up, on this thread.
class Showing {
 public:
  Showing() {
    box_thread.store(GetCurrentThreadId());
    SetConsoleCtrlHandler(console_event, TRUE);
  }
  ~Showing() {
    SetConsoleCtrlHandler(console_event, FALSE);
    box_thread.store(0);
  }
  Showing(const Showing&) = delete;
  Showing& operator=(const Showing&) = delete;
};

// A dialog template in memory: the layout in dialog units, so that it follows the font.
class Template {
 public:
  void dialog(DWORD style, WORD items, short width, short height, const std::wstring& title) {
    dword(style);
    dword(0);
    word(items);
    rectangle(0, 0, width, height);
    word(0);  // no menu
    word(0);  // the dialog class
    text(title);
    word(8);  // points
    text(L"MS Shell Dlg");
  }
  void item(DWORD style, short x, short y, short width, short height, WORD id, WORD kind,
            const std::wstring& title) {
    if (words_.size() % 2 != 0) word(0);  // each item on a DWORD
    dword(style | WS_CHILD | WS_VISIBLE);
    dword(0);
    rectangle(x, y, width, height);
    word(id);
    word(0xFFFF);
    word(kind);
    text(title);
    word(0);  // no creation data
  }
  const DLGTEMPLATE* data() const { return reinterpret_cast<const DLGTEMPLATE*>(words_.data()); }

 private:
  void word(WORD value) { words_.push_back(value); }
  void dword(DWORD value) {
    word(LOWORD(value));
    word(HIWORD(value));
  }
  void rectangle(short x, short y, short width, short height) {
    for (const short value : {x, y, width, height}) word(static_cast<WORD>(value));
  }
  void text(const std::wstring& value) {
    for (const wchar_t c : value) word(static_cast<WORD>(c));
    word(0);
  }
  std::vector<WORD> words_;
};

constexpr WORD button_class = 0x0080;
constexpr WORD static_class = 0x0082;
constexpr WORD icon_id = 100;
constexpr WORD no_id = 0xFFFF;  // a control nobody addresses

INT_PTR CALLBACK choice_procedure(HWND dialog, UINT message, WPARAM w, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(dialog, icon_id, STM_SETICON,
                          reinterpret_cast<WPARAM>(LoadIconA(nullptr, IDI_INFORMATION)), 0);
      // Nothing else of the program is on the screen: the box is what the viewer answers.
      SetForegroundWindow(dialog);
      return TRUE;
    case WM_COMMAND:
      if (LOWORD(w) == IDOK || LOWORD(w) == IDCANCEL) {
        EndDialog(dialog, LOWORD(w));
        return TRUE;
      }
      return FALSE;
    case WM_CLOSE:
      EndDialog(dialog, IDCANCEL);
      return TRUE;
    default:
      return FALSE;
  }
}

}  // namespace

void tell(const std::wstring& title, const std::wstring& text, bool warning) {
  const Showing showing;
  // A box with an OK button alone takes WM_CLOSE as OK.
  MessageBoxW(nullptr, text.c_str(), title.c_str(),
              MB_OK | MB_TASKMODAL | (warning ? MB_ICONWARNING : MB_ICONERROR));
}

bool ask(const std::wstring& title, const std::wstring& text, const std::wstring& yes,
         const std::wstring& no) {
  // Room for three lines of text beside the sign, the two buttons under it at the right.
  Template layout;
  layout.dialog(DS_MODALFRAME | DS_CENTER | DS_SETFONT | DS_SETFOREGROUND | WS_POPUP |
                    WS_CAPTION | WS_SYSMENU,
                4, 280, 72, title);
  layout.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 136, 50, 80, 14, IDOK, button_class, yes);
  layout.item(BS_PUSHBUTTON | WS_TABSTOP, 222, 50, 50, 14, IDCANCEL, button_class, no);
  layout.item(SS_ICON, 10, 10, 20, 20, icon_id, static_class, L"");
  layout.item(SS_LEFT, 40, 12, 232, 30, no_id, static_class, text);
  const Showing showing;
  const INT_PTR chosen =
      DialogBoxIndirectParamW(GetModuleHandleW(nullptr), layout.data(), nullptr, choice_procedure, 0);
  return chosen == IDOK;
}

}  // namespace backends::win32
