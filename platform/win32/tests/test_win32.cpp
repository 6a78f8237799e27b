// The Windows backend on the real system calls (run under Wine on Linux).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/win32/win32_display.h"
#include "platform/win32/win32_system.h"
#include "platform/win32/win32_wave_output.h"
#include "platform/win32/win32_windowing.h"

namespace platform::win32 {
namespace {

// Reads a whole file; one that cannot be opened gives an empty vector, which the caller has to
// check for.
std::vector<std::uint8_t> file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

TEST(Win32System, TheTuneIsTheExecutablesResource) {
  // The null module name means the running executable, so the tune must be linked into this test
  // as a resource.
  Win32System system(GetModuleHandleA(nullptr));
  std::span<const std::uint8_t> bytes;
  ASSERT_TRUE(system.find_resource("MOD1", "MODS", bytes));
  const std::vector<std::uint8_t> tune = file_bytes(INTRO_SOURCE_DIR "/assets/tune.mod");
  ASSERT_FALSE(tune.empty());
  // The four-iterator form also compares the lengths, so a truncated or padded resource fails.
  EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), tune.begin(), tune.end()));

  // Type and name must both match: each call here gets one of them wrong.
  EXPECT_FALSE(system.find_resource("MOD1", "NONE", bytes));
  EXPECT_FALSE(system.find_resource("MOD2", "MODS", bytes));
}

TEST(Win32System, ModuleFileLivesInTheTemporaryDirectory) {
  Win32System system;
  char temporary[MAX_PATH + 1] = {};
  ASSERT_GT(GetTempPathA(sizeof temporary, temporary), 0u);
  std::string expected = temporary;
  if (expected.back() != '\\') expected += '\\';
  EXPECT_EQ(system.module_file_path(), expected + "aa.mod");
}

TEST(Win32System, FileRoundTripWithSeeksAndShortReads) {
  Win32System system;
  // The suffix keeps the test off the file the show itself uses.
  const std::string path = system.module_file_path() + ".test";
  const std::vector<std::uint8_t> data = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};

  // Creating replaces an earlier, longer file.
  for (std::size_t length : {std::size_t{20}, data.size()}) {
    File file = File::none;
    ASSERT_TRUE(system.create_file(path, file));
    // The first pass leaves 20 bytes, the second 10. Were the old tail kept, the read at offset 9
    // below would return 11 bytes instead of 1.
    std::vector<std::uint8_t> bytes(length, 0xEE);
    std::copy(data.begin(), data.end(), bytes.begin());
    EXPECT_EQ(system.write_file(file, bytes.data(), bytes.size()), length);
    system.close_file(file);
  }

  File file = File::none;
  ASSERT_TRUE(system.open_file(path, file));
  std::uint8_t buffer[16] = {};
  ASSERT_TRUE(system.seek_file(file, 6));
  EXPECT_EQ(system.read_file(file, buffer, 3), 3u);
  EXPECT_EQ(buffer[0], 7);
  EXPECT_EQ(buffer[2], 9);
  // A read past the end moves what is there.
  EXPECT_EQ(system.read_file(file, buffer, 16), 1u);
  EXPECT_EQ(buffer[0], 10);
  // Seeking beyond the end succeeds; only the read shows that nothing is there.
  ASSERT_TRUE(system.seek_file(file, 100));
  EXPECT_EQ(system.read_file(file, buffer, 4), 0u);
  system.close_file(file);

  EXPECT_TRUE(system.delete_file(path));
  // A second delete and an open both fail, which shows that the first delete removed the file.
  EXPECT_FALSE(system.delete_file(path));
  EXPECT_FALSE(system.open_file(path, file));
}

TEST(Win32System, BadFilesAreRefusedNotCrashed) {
  Win32System system;
  File file = File::none;
  EXPECT_FALSE(system.create_file("Z:\\no\\such\\directory\\aa.mod", file));
  std::uint8_t byte = 0;
  // File::none must be refused by each call without a crash; close_file has no result, so
  // returning at all is its test.
  EXPECT_EQ(system.read_file(File::none, &byte, 1), 0u);
  EXPECT_EQ(system.write_file(File::none, &byte, 1), 0u);
  EXPECT_FALSE(system.seek_file(File::none, 0));
  system.close_file(File::none);
}

TEST(Win32System, TimeOfDayIsMicrosecondsSince1970) {
  Win32System system;
  // The bounds also check the unit: a count in milliseconds would fall below the lower one, and a
  // count in 100-nanosecond steps would exceed the upper.
  const std::uint64_t now = system.time_of_day();
  // Between 2020 and 2100.
  EXPECT_GT(now, 1'577'836'800'000'000ull);
  EXPECT_LT(now, 4'102'444'800'000'000ull);
}

// Records what reaches the window procedure; WM_CREATE answers with a chosen value.
class Recorder final : public WindowProcedure {
 public:
  // An answer of 0 lets the creation go on, -1 makes the system abandon it. windowing is kept by
  // reference and must outlive the recorder.
  Recorder(Windowing& windowing, std::intptr_t create_answer)
      : windowing_(windowing), create_answer_(create_answer) {}
  std::intptr_t window_procedure(WindowHandle window, std::uint32_t message,
                                 std::uintptr_t wparam, std::intptr_t lparam) override {
    seen.push_back(message);
    if (message == wm_create) {
      // WM_CREATE arrives before create_window returns, so the handle is stored here for
      // comparison with the returned one.
      created_window = window;
      return create_answer_;
    }
    if (message == wm_keydown) {
      keys.push_back(wparam);
      return 0;
    }
    return windowing_.default_window_procedure(window, message, wparam, lparam);
  }
  bool saw(std::uint32_t message) const {
    return std::find(seen.begin(), seen.end(), message) != seen.end();
  }

  std::vector<std::uint32_t> seen;
  std::vector<std::uintptr_t> keys;
  WindowHandle created_window = WindowHandle::none;

 private:
  Windowing& windowing_;
  std::intptr_t create_answer_;
};

// Passes on only a pointer to the procedure, so the recorder must live as long as windows of the
// class.
WindowClass class_for(WindowProcedure& procedure, const char* name) {
  WindowClass window_class;
  window_class.style = cs_hredraw | cs_vredraw;
  window_class.procedure = &procedure;
  window_class.icon_name = "MainIcon";  // the emblem, a resource of this test too
  window_class.background_brush = 4;
  window_class.class_name = name;
  return window_class;
}

WindowCreation popup(const char* class_name) {
  WindowCreation creation;
  creation.class_name = class_name;
  creation.title = "Desktop Window";
  creation.style = ws_popup;
  creation.width = 320;
  creation.height = 200;
  return creation;
}

TEST(Win32Windowing, CreationRunsTheProcedureAndMessagesReachIt) {
  Win32Windowing windowing(GetModuleHandleA(nullptr));
  Recorder recorder(windowing, 0);
  ASSERT_TRUE(windowing.register_class(class_for(recorder, "intro test class 1")));
  const WindowHandle window = windowing.create_window(popup("intro test class 1"));
  ASSERT_NE(window, WindowHandle::none);
  EXPECT_EQ(recorder.created_window, window);
  EXPECT_NE(GetClassLongPtrA(Win32Windowing::native(window), GCLP_HICON), 0)
      << "the class carries the MainIcon resource";

  // Drain what the system queued for the new window, then a key and the quit message.
  Message message;
  while (windowing.peek_message(message)) windowing.dispatch_message(message);
  PostMessageA(Win32Windowing::native(window), WM_KEYDOWN, VK_ESCAPE, 0);
  windowing.post_quit_message(7);
  // The system hands out WM_QUIT only once no posted messages remain, so the key comes first.
  ASSERT_TRUE(windowing.peek_message(message));
  EXPECT_EQ(message.id, wm_keydown);
  EXPECT_EQ(message.window, window);
  windowing.translate_message(message);
  windowing.dispatch_message(message);
  EXPECT_EQ(recorder.keys, std::vector<std::uintptr_t>{vk_escape});
  // translate_message may have posted a WM_CHAR for the key, so anything before the quit message
  // is skipped.
  while (windowing.peek_message(message) && message.id != wm_quit) {
  }
  EXPECT_EQ(message.id, wm_quit);
  EXPECT_EQ(message.wparam, 7u);

  // Destruction runs the procedure synchronously, so wm_destroy is recorded without another round
  // of dispatching.
  EXPECT_TRUE(windowing.destroy_window(window));
  EXPECT_TRUE(recorder.saw(wm_destroy));
  EXPECT_FALSE(windowing.peek_message(message));
}

TEST(Win32Windowing, RefusedCreationGivesNoWindow) {
  Win32Windowing windowing(GetModuleHandleA(nullptr));
  Recorder recorder(windowing, -1);
  ASSERT_TRUE(windowing.register_class(class_for(recorder, "intro test class 2")));
  EXPECT_EQ(windowing.create_window(popup("intro test class 2")), WindowHandle::none);
  // The procedure did run, so the refusal came from its answer rather than from an unknown class.
  EXPECT_TRUE(recorder.saw(wm_create));
  // Registering the same class twice fails, as on the system.
  EXPECT_FALSE(windowing.register_class(class_for(recorder, "intro test class 2")));
}

TEST(FramePacer, DeadlinesFollowTheRefreshAndResyncAfterAStall) {
  FramePacer pacer(70);
  const std::int64_t second = pacer.ticks_per_second();
  const std::int64_t start = 1000;
  // The first call sets the base and is due at once.
  EXPECT_EQ(pacer.next_deadline(start), start);
  // On time: every deadline is base + n/70 s, with no drift after a whole second.
  std::int64_t deadline = 0;
  // Deadlines must come from the frame count, not from adding a rounded period: at 10,000,000
  // ticks a second, 70 steps of 142,857 would end 10 ticks short.
  for (int frame = 1; frame <= 70; ++frame) deadline = pacer.next_deadline(start);
  EXPECT_EQ(deadline, start + second);
  // Late by more than a frame: start again from now instead of racing.
  const std::int64_t late = start + 10 * second;
  EXPECT_EQ(pacer.next_deadline(late), late);
  // The count restarts at the late frame, so the next deadline is one period after it.
  EXPECT_EQ(pacer.next_deadline(late), late + second / 70);
}

TEST(Win32WaveOutput, CallsWithoutAnOpenDeviceFail) {
  Win32WaveOutput wave;
  WaveHeader header;
  std::uint8_t samples[16] = {};
  // The header describes a real buffer, so the refusals come from the handle and not from empty
  // data.
  header.data = samples;
  header.buffer_length = sizeof samples;
  const WaveOut none = WaveOut::none;
  EXPECT_NE(wave.prepare_header(none, header), ok);
  EXPECT_NE(wave.write(none, header), ok);
  EXPECT_NE(wave.unprepare_header(none, header), ok);
  EXPECT_NE(wave.reset(none), ok);
  EXPECT_NE(wave.close(none), ok);
}

}  // namespace
}  // namespace platform::win32
