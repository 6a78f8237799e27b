// The Windows backend on the real system calls (run under Wine on Linux).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "backends/emulated/emulated_files.h"
#include "backends/memory/memory_screen.h"
#include "backends/pacing/frame_pacer.h"
#include "backends/win32/direct_draw/direct_draw_screen.h"
#include "backends/win32/surface_context.h"
#include "backends/win32/win32_display.h"
#include "backends/win32/win32_platform.h"
#include "backends/win32/win32_system.h"
#include "backends/win32/win32_text.h"
#include "backends/win32/win32_unicode.h"
#include "backends/win32/win32_mute.h"
#include "backends/win32/win32_wave_output.h"
#include "backends/win32/win32_windowing.h"
#include "music/loadermod.h"
#include "shell/show.h"
#include "tests/backends/memory/test_access.h"
#include "tests/backends/win32/test_access.h"

namespace backends::win32 {
namespace {

// Runs the Windows backend against the real system: resources, files, windows, wave output and a
// start-up that fails halfway. The frame pacer is tested here too, on made-up times scaled by the
// real counter frequency. Recorder and Reports are handed to the system as callback targets and
// log what arrives, so a test can check order, threads and counts afterwards. SilentWave replaces
// the sound device in the start-up test, which therefore needs no audio hardware. The helper below
// returns an empty vector for a file it cannot open, so tests that load the tune check its size
// first.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32System, TheTuneIsTheExecutablesResource) {
  Win32System system(GetModuleHandleA(nullptr));
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(system.find_resource("MOD1", "MODS", bytes));
  const std::vector<std::uint8_t> tune = file_bytes(INTRO_SOURCE_DIR "/assets/tune.mod");
  ASSERT_FALSE(tune.empty());
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), tune.begin(), tune.end()));

  // Each failing lookup changes just one of the two names, so both have to match.
  EXPECT_FALSE(system.find_resource("MOD1", "NONE", bytes));
  EXPECT_FALSE(system.find_resource("MOD2", "MODS", bytes));
}

// Two shows at once: the first ends, deleting its module file, before the second has read
// its own back. Each has a folder of its own in the temporary directory, gone with it; one
// left by a show that ended otherwise is cleared by a later show, never one still running.
TEST(Win32System, EachShowHasAModuleFileOfItsOwnInTheTemporaryDirectory) {
  char temporary[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof temporary, temporary), 0u);
  std::string expected = temporary;
  if (expected.back() != '\\') expected += '\\';
  auto write = [](Win32System& system, const std::string& text) {
    std::string written;
    platform::File file = platform::File::none;
    ASSERT_TRUE(system.create_temporary_file(system.module_file_path(), written, file));
    EXPECT_EQ(system.write_file(file, text.data(), text.size()), text.size());
    system.close_file(file);
    ASSERT_TRUE(system.replace_file(written, system.module_file_path()));
  };
  std::string second_folder;
  {
    Win32System second;
    const std::string path = second.module_file_path();
    second_folder = path.substr(0, path.rfind('\\'));
    EXPECT_EQ(path.substr(0, expected.size()), expected);
    EXPECT_EQ(path.substr(path.rfind('\\')), "\\aa.mod");
    EXPECT_EQ(second.module_file_path(), path) << "the same file all through a show";
    {
      Win32System first;
      EXPECT_NE(first.module_file_path(), path);
      write(first, "first");
      write(second, "second");
      EXPECT_TRUE(first.delete_file(first.module_file_path()));
    }
    std::string left;
    {
      Win32System left_behind;  // ended by Escape: its file stays
      write(left_behind, "left");
      left = left_behind.module_file_path();
    }
    ASSERT_NE(GetFileAttributesA(left.c_str()), INVALID_FILE_ATTRIBUTES);
    {
      Win32System third;
      write(third, "third");
      EXPECT_EQ(GetFileAttributesA(left.c_str()), INVALID_FILE_ATTRIBUTES) << "left over";
      EXPECT_TRUE(third.delete_file(third.module_file_path()));
    }
    platform::File file = platform::File::none;
    ASSERT_TRUE(second.open_file(path, file)) << "deleted by another show";
    char bytes[8] = {};
    EXPECT_EQ(second.read_file(file, bytes, sizeof bytes), 6u);
    second.close_file(file);
    EXPECT_EQ(std::string(bytes, 6), "second");
    EXPECT_TRUE(second.delete_file(path));
  }
  EXPECT_EQ(GetFileAttributesA(second_folder.c_str()), INVALID_FILE_ATTRIBUTES)
      << "the folder goes with its show";
}

// Arguments and messages beyond the code page: one, two, three and four bytes of UTF-8, the
// last a pair of surrogates in UTF-16; what is not text becomes U+FFFD, never dropped.
TEST(Win32Unicode, TextCrossesBetweenUtf8AndUtf16AsGiven) {
  const std::string utf8 = "--window=\xC3\xBC\xE2\x82\xAC\xF0\x9F\x98\x80";
  const std::wstring utf16 = L"--window=\u00FC\u20AC\xD83D\xDE00";
  EXPECT_EQ(utf16_of(utf8), utf16);
  EXPECT_EQ(utf8_of(utf16), utf8);
  EXPECT_EQ(utf8_of(L""), "");
  EXPECT_EQ(utf8_of(std::wstring(L"a\xD83D" L"b")), "a\xEF\xBF\xBD" "b") << "a lone surrogate";
  EXPECT_EQ(utf16_of("a\xFC" "b"), L"a\xFFFD" L"b") << "a byte that is not UTF-8";
}

TEST(Win32System, FileRoundTripWithSeeksAndShortReads) {
  Win32System system;
  const std::string path = system.module_file_path() + ".test";
  const std::string linked = path + ".linked";
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  const std::vector<std::uint8_t> longer(20, 0xEE);

  // What stands at the name is replaced, never written through: there a longer file that
  // is also a hard link to another name, which must keep its bytes.
  DeleteFileA(path.c_str());
  DeleteFileA(linked.c_str());
  std::ofstream(linked, std::ios::binary)
      .write(reinterpret_cast<const char*>(longer.data()),
             static_cast<std::streamsize>(longer.size()));
  ASSERT_TRUE(CreateHardLinkA(path.c_str(), linked.c_str(), nullptr));

  platform::File file = platform::File::none;
  std::string temporary;
  ASSERT_TRUE(system.create_temporary_file(path, temporary, file));
  EXPECT_EQ(temporary.rfind(path + ".", 0), 0u) << temporary;
  EXPECT_EQ(system.write_file(file, data.data(), data.size()), data.size());
  system.close_file(file);
  ASSERT_TRUE(system.replace_file(temporary, path));
  EXPECT_EQ(file_bytes(path), data) << "the new bytes, and no more of the longer file";
  EXPECT_EQ(file_bytes(linked), longer) << "the link's other name was written through";
  // Nothing left beside the file but the other name made here.
  WIN32_FIND_DATAA found{};
  HANDLE search = FindFirstFileA((path + ".*").c_str(), &found);
  std::vector<std::string> left;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      // The pattern also matches the name without its last dot.
      if (std::string(found.cFileName) != "aa.mod.test") left.emplace_back(found.cFileName);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  EXPECT_EQ(left, std::vector<std::string>{"aa.mod.test.linked"});
  EXPECT_TRUE(system.delete_file(linked));

  ASSERT_TRUE(system.open_file(path, file));
  std::uint8_t buffer[16] = {};
  ASSERT_TRUE(system.seek_file(file, 6));
  EXPECT_EQ(system.read_file(file, buffer, 3), 3u);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[2], 9);
  // A read past the end moves what is there.
  EXPECT_EQ(system.read_file(file, buffer, 16), 1u);
  EXPECT_EQ(buffer[0], 10);
  ASSERT_TRUE(system.seek_file(file, 100));
  EXPECT_EQ(system.read_file(file, buffer, 4), 0u);
  system.close_file(file);

  EXPECT_TRUE(system.delete_file(path));
  EXPECT_FALSE(system.delete_file(path));
  EXPECT_FALSE(system.open_file(path, file));
}

TEST(Win32System, BadFilesAreRefusedNotCrashed) {
  Win32System system;
  platform::File file = platform::File::none;
  std::string temporary;
  EXPECT_FALSE(system.create_temporary_file("Z:\\no\\such\\directory\\aa.mod", temporary, file));
  EXPECT_FALSE(system.replace_file("Z:\\no\\such\\file", "Z:\\no\\such\\directory\\aa.mod"));
  std::uint8_t byte = 0;
  EXPECT_EQ(system.read_file(platform::File::none, &byte, 1), 0u);
  EXPECT_EQ(system.write_file(platform::File::none, &byte, 1), 0u);
  EXPECT_FALSE(system.seek_file(platform::File::none, 0));
  system.close_file(platform::File::none);
}

TEST(Win32System, TimeOfDayIsMicrosecondsSince1970) {
  Win32System system;
  // The bounds also catch a wrong unit or epoch: milliseconds would fall far below the lower one,
  // and microseconds counted from 1601, the Windows file time epoch, far above the upper one.
  const std::uint64_t now = system.time_of_day();
  // Between 2020 and 2100.
  EXPECT_GT(now, 1'577'836'800'000'000ull);
  EXPECT_LT(now, 4'102'444'800'000'000ull);
}

// The next event that is not the system's own chatter (paint, activation...), within a few
// hundred messages.
platform::WindowEvent next_of_note(platform::Windowing& windowing) {
  for (int i = 0; i < 500; ++i) {
    const platform::WindowEvent event = windowing.next_event();
    if (event != platform::WindowEvent::other) return event;
  }
  return platform::WindowEvent::other;
}

// The class and window the show has always had, its keys and its close, on the system.
TEST(Win32Windowing, TheShowsWindowTakesEscapeOtherKeysAndTheCloseCommand) {
  Win32Windowing windowing(GetModuleHandleA(nullptr));
  ASSERT_TRUE(windowing.open_window({"Desktop Window", "intro test class 1"}));
  HWND window = windowing.window();
  ASSERT_NE(window, nullptr);
  WNDCLASSA registered{};
  ASSERT_TRUE(GetClassInfoA(GetModuleHandleA(nullptr), "intro test class 1", &registered));
  EXPECT_EQ(registered.style, UINT{CS_HREDRAW | CS_VREDRAW});
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(registered.hbrBackground), 4u);
  EXPECT_EQ(registered.lpszMenuName, nullptr);
  EXPECT_EQ(registered.cbClsExtra, 0);
  EXPECT_EQ(registered.cbWndExtra, 0);
  EXPECT_NE(registered.hIcon, nullptr) << "the class carries the MainIcon resource";
  EXPECT_EQ(static_cast<DWORD>(GetWindowLongPtrA(window, GWL_STYLE)) & (WS_POPUP | WS_CAPTION),
            DWORD{WS_POPUP});
  EXPECT_TRUE(IsWindowVisible(window));
  RECT rect{};
  GetWindowRect(window, &rect);
  EXPECT_EQ(rect.right - rect.left, 320);
  EXPECT_EQ(rect.bottom - rect.top, 200);
  char title[32] = {};
  GetWindowTextA(window, title, sizeof title);
  EXPECT_STREQ(title, "Desktop Window");

  // Drain what the system queued for the new window, then the keys and a close.
  while (windowing.next_event() != platform::WindowEvent::none) {
  }
  PostMessageA(window, WM_KEYDOWN, 'A', 1);
  EXPECT_EQ(windowing.next_event(), platform::WindowEvent::other);
  PostMessageA(window, WM_KEYDOWN, VK_ESCAPE, 1);
  EXPECT_EQ(next_of_note(windowing), platform::WindowEvent::escape);
  PostMessageA(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  EXPECT_EQ(next_of_note(windowing), platform::WindowEvent::close);
  EXPECT_TRUE(IsWindow(window)) << "the show closes the window, not the default handling";
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(next_of_note(windowing), platform::WindowEvent::close) << "as \"end task\" sends it";

  EXPECT_TRUE(windowing.close_window());
  EXPECT_FALSE(IsWindow(window));
  EXPECT_FALSE(windowing.close_window());
  while (windowing.next_event() != platform::WindowEvent::none) {
  }
}

// A class the system refuses (here one another platform of the process holds) gives no
// window; once that one is gone, it is registered again.
TEST(Win32Windowing, AClassTheSystemRefusesGivesNoWindow) {
  {
    Win32Windowing first(GetModuleHandleA(nullptr));
    ASSERT_TRUE(first.open_window({"Desktop Window", "intro test class 2"}));
    Win32Windowing second(GetModuleHandleA(nullptr));
    EXPECT_FALSE(second.open_window({"Desktop Window", "intro test class 2"}));
    EXPECT_EQ(second.window(), nullptr);
  }
  Win32Windowing again(GetModuleHandleA(nullptr));
  EXPECT_TRUE(again.open_window({"Desktop Window", "intro test class 2"}));
}

TEST(FramePacer, TicksFollowTheRefreshAndRestartAfterAStall) {
  LARGE_INTEGER frequency{};
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  backends::pacing::FramePacer pacer(70, frequency.QuadPart);
  const std::int64_t second = pacer.ticks_per_second();
  const std::int64_t start = 1000;
  EXPECT_EQ(pacer.plan(start).present_at, start);
  // On time: every tick is base + n/70 s, with no drift after a whole second.
  backends::pacing::Plan plan;
  // The time passed in stays at start, so each plan lies ahead of it and is never late. With
  // 10,000,000 ticks a second, adding a rounded 142,857 seventy times would give 9,999,990; the
  // check after the loop demands the full second.
  for (int frame = 1; frame <= 70; ++frame) {
    plan = pacer.plan(start);
    pacer.presented(plan.present_at, plan.present_at);
  }
  EXPECT_TRUE(plan.show);
  EXPECT_EQ(plan.present_at, start + second);
  // Far behind: start again from now instead of racing.
  const std::int64_t late = start + 10 * second;
  // Ten seconds on, hundreds of ticks have been missed. They are dropped, and the next plan is one
  // step after the new base: 142,857 ticks later at 10,000,000 a second.
  plan = pacer.plan(late);
  EXPECT_TRUE(plan.show);
  EXPECT_EQ(plan.present_at, late);
  EXPECT_EQ(pacer.plan(late).present_at, late + second / 70);
}

TEST(Win32WaveOutput, CallsWithoutAnOpenDeviceFail) {
  Win32WaveOutput wave;
  EXPECT_FALSE(wave.queue(1));
  EXPECT_FALSE(wave.reset());
  EXPECT_FALSE(wave.close());
}

// Waits up to ten seconds for a condition that another thread makes true.
template <typename Condition>
bool eventually(Condition condition) {
  // The condition is called again after the last sleep, so a change during that sleep still
  // counts. It runs repeatedly while another thread works, so it should read atomics.
  for (int i = 0; i < 1000 && !condition(); ++i) Sleep(10);
  return condition();
}

// Records what the device reports and, while asked to, queues each finished buffer again
// from inside the report, as the show does.
struct Reports final : platform::FinishedBuffers {
  void on_buffer_finished(int number) override {
    inside = true;
    const int n = count.load();
    if (n < static_cast<int>(numbers.size())) {
      numbers[static_cast<std::size_t>(n)] = number;
      threads[static_cast<std::size_t>(n)] = GetCurrentThreadId();
    }
    if (slow) Sleep(200);
    if (requeue && sound->queue(number)) ++writes;
    count = n + 1;
    inside = false;
  }

  platform::SoundOutput* sound = nullptr;
  std::atomic<bool> requeue{true}, slow{false}, inside{false};
  std::atomic<int> count{0}, writes{0};
  std::array<int, 256> numbers{};
  std::array<DWORD, 256> threads{};
};

// Eight silent buffers of 1024 samples.
struct SilentRing {
  SilentRing() {
    for (std::size_t i = 0; i < views.size(); ++i) {
      samples[i].fill(128);
      views[i] = platform::SoundBuffer{samples[i].data(), samples[i].size()};
    }
  }
  std::array<std::array<std::uint8_t, 1024>, 8> samples{};
  std::array<platform::SoundBuffer, 8> views{};
};

TEST(Win32WaveOutput, ReportsFromAThreadOfItsOwnInOrderAndResetWaitsForAReportInFlight) {
  Win32WaveOutput wave;
  // Not skipped without one: a run that tests nothing must not pass.
  ASSERT_TRUE(wave.device_present())
      << "this test needs a wave-out device (check-windows starts a sound server for it)";
  ASSERT_TRUE(wave.takes_show_format());
  Reports reports;
  reports.sound = &wave;
  SilentRing ring;
  std::size_t ready = 0;
  ASSERT_TRUE(wave.open(ring.views, reports, ready));
  EXPECT_EQ(ready, 8u);
  const DWORD reporter = TestAccess::reporting_thread(wave);
  EXPECT_NE(reporter, 0u);
  EXPECT_NE(reporter, GetCurrentThreadId());

  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(wave.queue(n));
  ASSERT_TRUE(eventually([&] { return reports.count.load() >= 24; })) << reports.count.load();
  for (int i = 0; i < 24; ++i) {
    EXPECT_EQ(reports.numbers[static_cast<std::size_t>(i)], i % 8 + 1);
    EXPECT_EQ(reports.threads[static_cast<std::size_t>(i)], reporter) << "report " << i;
  }

  // A reset while a report is rendering: it returns only once that report is over, and
  // every buffer written has been reported once.
  reports.slow = true;
  ASSERT_TRUE(eventually([&] { return reports.inside.load(); }));
  reports.requeue = false;
  EXPECT_TRUE(wave.reset());
  EXPECT_FALSE(reports.inside.load()) << "a report still runs after the reset";
  const int after_reset = reports.count.load();
  EXPECT_EQ(after_reset, 8 + reports.writes.load());
  Sleep(300);
  EXPECT_EQ(reports.count.load(), after_reset) << "nothing is reported later";

  EXPECT_EQ(wave.refused(), 0u);
  EXPECT_TRUE(wave.close());
  EXPECT_EQ(TestAccess::reporting_thread(wave), 0u);
  EXPECT_FALSE(wave.queue(1)) << "closed";
}

// A buffer the system refuses to write leaves the ring: counted for the timing report, as
// the sound it held is lost (the report's row: tests/backends/sdl/test_sdl_backend.cpp).
TEST(Win32WaveOutput, ABufferTheSystemRefusesIsCountedAndReported) {
  Win32WaveOutput wave;
  ASSERT_TRUE(wave.device_present());
  Reports reports;
  reports.sound = &wave;
  reports.requeue = false;
  SilentRing ring;
  std::size_t ready = 0;
  ASSERT_TRUE(wave.open(ring.views, reports, ready));
  ASSERT_TRUE(wave.queue(1));
  EXPECT_FALSE(wave.queue(1)) << "still in the device: the system refuses it";
  EXPECT_EQ(wave.refused(), 1u);
  EXPECT_TRUE(wave.reset());
  EXPECT_TRUE(wave.close());
}

// --mute: the shared queue on a clock thread of the backend's own, at the show's rate of
// real time; reports from that thread in order, the reset's on the calling thread.
TEST(Win32Mute, PlaysAtTheShowsRealTimePaceOnAThreadOfItsOwn) {
  Win32Mute mute;
  EXPECT_TRUE(mute.device_present());
  EXPECT_TRUE(mute.takes_show_format());
  Reports reports;
  reports.sound = &mute;
  SilentRing ring;
  std::size_t ready = 0;
  ASSERT_TRUE(mute.open(ring.views, reports, ready));
  const DWORD start = GetTickCount();
  for (int n = 1; n <= 8; ++n) ASSERT_TRUE(mute.queue(n));
  ASSERT_TRUE(eventually([&] { return reports.count.load() >= 12; }));
  reports.requeue = false;
  const double seconds = (GetTickCount() - start) / 1000.0;
  const int played = reports.count.load();
  ASSERT_TRUE(mute.reset());
  EXPECT_LE(played, seconds * 22050 / 1024 + 2) << "never runs ahead";
  const int total = reports.count.load();
  EXPECT_EQ(total, 8 + reports.writes.load()) << "every buffer queued is reported once";
  for (int i = 0; i < total; ++i) EXPECT_EQ(reports.numbers[static_cast<std::size_t>(i)], i % 8 + 1) << i;
  for (int i = 0; i < played; ++i)
    EXPECT_NE(reports.threads[static_cast<std::size_t>(i)], GetCurrentThreadId()) << i;
  EXPECT_EQ(reports.threads[static_cast<std::size_t>(total - 1)], GetCurrentThreadId())
      << "the reset returns what is still queued";
  EXPECT_TRUE(mute.close());
  Sleep(100);
  EXPECT_EQ(reports.count.load(), total) << "nothing after the close";
}

// The window mode's text: the system's font written into the memory screen's frame, at both
// depths, in the text's colour over what was there, within its rectangle and the rows'
// pixels (the padding after them untouched).
TEST(SurfaceContext, TheSystemsTextReachesTheFrameAtBothDepths) {
  struct Refusal final : platform::OpeningRefusal {
    void on_display_failure() override { ++count; }
    int count = 0;
  } refusal;
  constexpr int padding = 64;
  SurfaceContext text;
  memory::MemoryScreen screen(text, padding);
  platform::PaletteEntries palette{};
  palette[200] = platform::PaletteEntry{255, 255, 0, 0};  // the only yellow
  for (const int bits : {16, 8}) {
    SCOPED_TRACE(bits);
    ASSERT_TRUE(screen.open_display(bits, nullptr, refusal));
    if (bits == 8) {
      ASSERT_TRUE(screen.attach_palette(palette));
    }
    screen.fill_frame(0);
    ASSERT_TRUE(screen.begin_text());
    screen.draw_text("Hello", platform::Rect{10, 10, 310, 60}, platform::rgb(255, 255, 0),
                     platform::TextAlignment::left);
    screen.end_text();
    const memory::FrameView frame = memory::TestAccess::front(screen);
    const std::uint32_t yellow = bits == 16 ? 0xFFE0u : 200u;
    const int row_bytes = platform::screen_width * bits / 8;
    int text_pixels = 0, others = 0, outside = 0, padded = 0;
    for (int y = 0; y < platform::screen_height; ++y) {
      const std::uint8_t* row = frame.pixels + static_cast<std::ptrdiff_t>(y) * frame.pitch;
      for (int x = 0; x < platform::screen_width; ++x) {
        const std::uint32_t pixel =
            bits == 16 ? static_cast<std::uint32_t>(row[2 * x] | (row[2 * x + 1] << 8)) : row[x];
        if (pixel == 0) continue;
        // Smoothed edges mix the yellow with the black under it: never any blue.
        if (x < 10 || y < 10 || y >= 60) ++outside;
        if (pixel == yellow) ++text_pixels;
        else if (bits == 8 || (pixel & 0x1F) != 0) ++others;
      }
      for (int i = row_bytes; i < frame.pitch; ++i) padded += row[i] != 0;
    }
    EXPECT_GT(text_pixels, 40);
    EXPECT_EQ(others, 0) << "the text is in its colour, with no background";
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(padded, 0);
    screen.close_display();
  }
  EXPECT_EQ(refusal.count, 0);
}

// A sound device that takes everything and plays nothing.
class SilentSound final : public platform::SoundOutput {
 public:
  bool device_present() override { return true; }
  bool takes_show_format() override { return true; }
  bool open(std::span<const platform::SoundBuffer> ring, platform::FinishedBuffers&,
            std::size_t& ready) override {
    ready = ring.size();
    open_ = true;
    return true;
  }
  bool queue(int) override { return true; }
  bool reset() override { return true; }
  bool close() override {
    open_ = false;
    return true;
  }
  bool open_ = false;
};

TEST(Win32StartUp, AnErrorAfterTheWindowExistsLetsGoOfEverythingBeforeTheReport) {
  // The tune cut short after its signature: the loader's read error ends the start-up.
  std::vector<std::uint8_t> cut = file_bytes(INTRO_SOURCE_DIR "/assets/tune.mod");
  ASSERT_GT(cut.size(), 2000u);
  cut.resize(2000);
  const int screen_width = GetSystemMetrics(SM_CXSCREEN);

  Win32Windowing windowing(GetModuleHandleA(nullptr));
  Win32Display display(windowing);
  Win32Text text;
  DirectDrawScreen screen(display, text);
  SilentSound wave;
  emulated::EmulatedFiles files(cut);
  {
    shell::Show show(platform::Platform{windowing, screen, wave, files});
    EXPECT_THROW(show.start(), music::ReadError);
    EXPECT_EQ(FindWindowA(shell::window_class_name, nullptr), nullptr) << "the window is gone";
    EXPECT_FALSE(wave.open_);
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), screen_width) << "the display mode is back";
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE))
        << "a quit message would close the report at once";
  }
}

}  // namespace
}  // namespace backends::win32
