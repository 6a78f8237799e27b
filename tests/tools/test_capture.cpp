// intro-capture: its options, the files it writes, and the show it records from end to end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "backends/headless/headless.h"
#include "platform/display_mode.h"
#include "shell/show.h"
#include "tests/backends/emulated/test_access.h"
#include "tests/music/test_access.h"
#include "tests/shell/test_access.h"
#include "tools/capture_files.h"
#include "tools/capture_options.h"
#include "tools/capture_run.h"

namespace {

namespace fs = std::filesystem;

// Reads a whole file as raw bytes. A file that cannot be opened gives an empty vector and no
// error, so the callers' checks of size or content are what catch it.
std::vector<std::uint8_t> slurp(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Gives a test a scratch folder named after the seed and the running test. Build it inside a test
// body, since current_test_info() is null outside one. The folder goes when the object does, also
// when an ASSERT leaves the test early.
struct TempDir {
  TempDir() {
    path = fs::temp_directory_path() /
           ("intro-capture-test-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
            "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Leftovers under the same name go first, as stale pictures would spoil the checks on which
    // frames exist. Removing a path that is not there is no error.
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~TempDir() { fs::remove_all(path); }
  fs::path path;
};

TEST(CaptureOptions, ParsesEveryOptionAndRefusesBadOnes) {
  std::string error;
  const auto request = command_line::parse(
      capture::program,
      {"--frames", "70", "--png-dir", "d", "--every", "3", "--wav", "w.wav", "--escape-at",
       "10,20", "--close-at", "30", "--seed", "42", "--refresh", "60", "--module", "m.mod",
       "--video=v.mp4", "--escape-at=40", "--dump-tables", "t"},
      error);
  ASSERT_TRUE(request) << error;
  const capture::Options& options = request->options;
  EXPECT_EQ(options.frames, 70u);
  EXPECT_EQ(options.png_dir, "d");
  EXPECT_EQ(options.every, 3u);
  EXPECT_EQ(options.wav, "w.wav");
  EXPECT_EQ(options.video, "v.mp4");
  // --escape-at adds to the list each time it is given: "10,20" and then "=40" leave 10, 20 and
  // 40.
  EXPECT_EQ(options.escape_at, (std::vector<std::uint64_t>{10, 20, 40}));
  EXPECT_EQ(options.close_at, 30u);
  EXPECT_EQ(options.seed, 42u);
  EXPECT_EQ(options.refresh, 60);
  EXPECT_EQ(options.module, "m.mod");
  EXPECT_EQ(options.dump_tables, "t");

  struct Bad {
    std::vector<std::string> arguments;
    const char* error;
  };
  // An argument that starts with two dashes is not taken as a value, so --wav before --frames is
  // missing one, while -1 is taken and then refused as a number. Refresh 1001 is just past the
  // limit; a sound test below runs at 1000.
  const Bad bad[] = {
      {{"--frames"}, "missing value for --frames"},
      {{"--frames", "0"}, "bad value for --frames: 0"},
      {{"--frames", "-1"}, "bad value for --frames: -1"},
      {{"--frames", "99999999999999999999999"}, "bad value for --frames: 99999999999999999999999"},
      {{"--every", "x"}, "bad value for --every: x"},
      {{"--escape-at", "5,"}, "bad value for --escape-at: 5,"},
      {{"--escape-at", ",5"}, "bad value for --escape-at: ,5"},
      {{"--escape-at", "5,0"}, "bad value for --escape-at: 5,0"},
      {{"--close-at", "0"}, "bad value for --close-at: 0"},
      {{"--refresh", "0"}, "bad value for --refresh: 0"},
      {{"--refresh", "1001"}, "bad value for --refresh: 1001"},
      {{"--wav", "--frames", "10"}, "missing value for --wav"},
      {{"--window"}, "unknown option --window"},  // intro-show's, not intro-capture's
      {{"--bogus", "1"}, "unknown option --bogus"},
      {{"stray"}, "unexpected argument stray"},
  };
  for (const Bad& b : bad) {
    EXPECT_FALSE(command_line::parse(capture::program, b.arguments, error)) << b.error;
    // The rows share one error string, so a refusal that left it untouched would show the previous
    // row's message and fail here.
    EXPECT_EQ(error, b.error);
  }
}

// Seventy frames are one second, or 22050 samples. That is 21.5 buffers of 1024, and only whole
// ones are written: 44 bytes of header and 21504 of sound, 21548 in all.
TEST(Capture, TheFirstSecondGivesSeventyFramesAndTwentyOneBuffersTheSameEveryTime) {
  TempDir dir;
  std::vector<std::uint8_t> first_wav;
  for (int run = 0; run < 2; ++run) {
    const fs::path frames = dir.path / ("frames" + std::to_string(run));
    fs::create_directories(frames);
    capture::Options options;
    options.frames = 70;
    options.png_dir = frames.string();
    options.wav = (dir.path / ("sound" + std::to_string(run) + ".wav")).string();
    std::ostringstream err;
    ASSERT_EQ(capture::run_capture(options, err), 0) << err.str();
    EXPECT_TRUE(fs::exists(frames / "frame-000070.png"));
    EXPECT_FALSE(fs::exists(frames / "frame-000071.png"));
    const auto wav = slurp(options.wav);
    ASSERT_EQ(wav.size(), 44u + 21u * 1024u);
    // Silence in unsigned 8-bit sound is 128, not 0. ASSERT ends the test at the first wrong byte,
    // where EXPECT could print thousands of failures.
    for (std::size_t i = 44; i < 44 + 8 * 1024; ++i) ASSERT_EQ(wav[i], 128) << i;
    if (run == 0) {
      first_wav = wav;
    } else {
      EXPECT_EQ(wav, first_wav);
      EXPECT_EQ(slurp(frames / "frame-000070.png"), slurp(dir.path / "frames0" / "frame-000070.png"));
    }
  }
}

// A pass that takes a key press draws two frames; when the first is the last asked for, the
// frames and the sound stop with it, as they do where the pass draws one.
TEST(Capture, StopsAtTheFrameLimitWhenAPassDrawsTwoFrames) {
  TempDir dir;
  // At 70 Hz a frame lasts 22050 / 70 = 315 samples. One frame too many would show in the sound at
  // limit 3, where 945 samples hold no whole buffer but 1260 hold one, and at limit 6, where 1890
  // hold one but 2205 hold two. At the other limits only the count of pictures would tell.
  for (std::uint64_t limit = 1; limit <= 8; ++limit) {
    std::vector<std::uint8_t> wav[2];
    for (int escape = 0; escape < 2; ++escape) {
      capture::Options options;
      options.frames = limit;
      if (escape == 1) options.escape_at = {limit};
      const fs::path frames = dir.path / ("frames-" + std::to_string(limit) + "-" + std::to_string(escape));
      options.png_dir = frames.string();
      // Each run writes over the same sound file, so its bytes are kept in wav before the next run
      // starts. The frame folders have names of their own because their files are counted.
      options.wav = (dir.path / "sound.wav").string();
      std::ostringstream err;
      ASSERT_EQ(capture::run_capture(options, err), 0) << err.str();
      wav[escape] = slurp(options.wav);
      EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), limit);
    }
    EXPECT_EQ(wav[1], wav[0]) << "--frames " << limit << " --escape-at " << limit;
  }
}

// The sound tracks the audio clock, not the frames: whatever the refresh rate, a capture of
// T seconds holds every whole buffer of those T seconds, the same bytes as at 70 Hz.
TEST(Capture, TheSoundLastsAsLongAsThePicturesAtAnyRefreshRate) {
  TempDir dir;
  struct Case {
    int refresh;
    std::uint64_t frames;
  };
  // The first case must last at least as long as the others, since its sound is the reference: 210
  // frames at 70 Hz are 66150 samples, 64 whole buffers. {2, 5} is 55125 samples, 53 buffers.
  // {1000, 1} is 22 samples, so the file is just the header.
  const Case cases[] = {{70, 210}, {1, 3}, {2, 5}, {3, 1}, {7, 20}, {1000, 100}, {1000, 1}};
  std::vector<std::uint8_t> reference;
  for (const Case& c : cases) {
    capture::Options options;
    options.refresh = c.refresh;
    options.frames = c.frames;
    options.wav = (dir.path / ("sound-" + std::to_string(c.refresh) + ".wav")).string();
    std::ostringstream err;
    ASSERT_EQ(capture::run_capture(options, err), 0) << err.str();
    const auto wav = slurp(options.wav);
    // Multiplying first keeps the fractions of a second: 100 frames at 1000 Hz give 2205000 / 1000
    // = 2205, where 100 / 1000 would already be 0.
    const std::uint64_t samples = c.frames * 22050 / static_cast<std::uint64_t>(c.refresh);
    ASSERT_EQ(wav.size(), 44 + samples / 1024 * 1024) << c.refresh << " Hz, " << c.frames << " frames";
    if (reference.empty()) reference = wav;
    // Starts after the header, whose size fields change with the length. This form of std::equal
    // does not check where the reference ends, so the reference must not be the shorter one.
    EXPECT_TRUE(std::equal(wav.begin() + 44, wav.end(), reference.begin() + 44))
        << c.refresh << " Hz plays other sound";
  }
}

TEST(Capture, ReportsWhatItCannotDo) {
  TempDir dir;
  capture::Options options;
  options.module = (dir.path / "missing.mod").string();
  std::ostringstream err;
  EXPECT_NE(capture::run_capture(options, err), 0);
  EXPECT_NE(err.str().find("missing.mod"), std::string::npos);

  // Output folders are made with their parents; a file in the way is refused.
  capture::Options nested;
  nested.frames = 1;
  nested.png_dir = (dir.path / "new" / "sub" / "dir").string();
  std::ostringstream err2;
  EXPECT_EQ(capture::run_capture(nested, err2), 0) << err2.str();
  EXPECT_TRUE(fs::exists(dir.path / "new" / "sub" / "dir" / "frame-000001.png"));
  // The stream is a temporary, so the file is written and closed before the run meets it.
  std::ofstream(dir.path / "plain") << "x";
  nested.png_dir = (dir.path / "plain" / "sub").string();
  std::ostringstream err3;
  EXPECT_EQ(capture::run_capture(nested, err3), 1);
  EXPECT_NE(err3.str().find("plain"), std::string::npos) << err3.str();

  // A name that fits, in a folder that exists, but whose temporary name beside it, 10 bytes
  // longer, would not: refused before the run, not at its end.
  fs::path deep = dir.path;
  while (deep.string().size() < PATH_MAX - 300) deep /= std::string(200, 'd');
  fs::create_directories(deep);
  // Folder, separator and name come to PATH_MAX - 5 bytes; the 10 more of the temporary name make
  // PATH_MAX + 5, hence ENAMETOOLONG.
  const std::string name(PATH_MAX - 5 - deep.string().size() - 1, 'w');
  std::string error;
  EXPECT_FALSE(capture::check_output_file((deep / name).string(), error));
  EXPECT_NE(error.find(std::strerror(ENAMETOOLONG)), std::string::npos) << error;
}

// Which frames are 16-bit, which 8-bit and which black, over the whole show.
TEST(WholeShow, EndsByItselfAfterFiveThousandOneHundredAndThirtyNineFrames) {
  backends::headless::Headless headless;
  std::vector<int> depth;
  bool frame_1805_black = false;
  headless.on_frame([&](const backends::memory::FrameView& frame, std::uint64_t number) {
    depth.push_back(frame.bits_per_pixel);
    if (number == 1805) {
      // Set only when frame 1805 arrives, then cleared by any pixel that is not 0, so a show that
      // ends sooner fails too.
      frame_1805_black = true;
      for (int y = 0; y < platform::screen_height; ++y)
        for (int x = 0; x < platform::screen_width; ++x) frame_1805_black &= frame.pixels[y * frame.pitch + x] == 0;
    }
  });
  shell::Show show(headless.platform());
  ASSERT_TRUE(show.start());
  std::size_t music_stopped_at = 0;
  while (show.pass()) {
    // Keeps the frame count after the first pass that finds the sequencer stopped; 0 means not
    // yet. The expected 1805 + 2094 + 1002 = 4901 is 238 frames before the end.
    if (music_stopped_at == 0 && !music::TestAccess::running(shell::TestAccess::sequencer(show))) music_stopped_at = depth.size();
  }
  EXPECT_EQ(show.finish(), 0);
  ASSERT_EQ(depth.size(), 5139u) << "1805 frames of scene 1, 2094 of scene 2, 1240 of scene 3";
  // Frames count from 1 and depth from 0, so depth[1803] is frame 1804. Frame 1805, the last of
  // scene 1, is already 8-bit.
  EXPECT_EQ(depth[1803], 16);
  EXPECT_EQ(depth[1804], 8);
  EXPECT_TRUE(frame_1805_black);
  EXPECT_EQ(depth[1805], 8);
  EXPECT_EQ(music_stopped_at, 1805u + 2094u + 1002u) << "the music stops as the emblem starts to sink";
  EXPECT_TRUE(backends::emulated::TestAccess::exists(headless.files(), "aa.mod"));
}

// Three Escapes, one for each scene, end the show early. The last is timed at frame 30 and its
// pass draws one frame more, which makes 31.
TEST(WholeShow, EscapeLandsBetweenTheFramesItWasTimedFor) {
  backends::headless::Headless headless;
  std::vector<int> depth;
  headless.on_frame([&](const backends::memory::FrameView& frame, std::uint64_t) {
    depth.push_back(frame.bits_per_pixel);
  });
  headless.post_at_frame(10, platform::WindowEvent::escape);
  headless.post_at_frame(20, platform::WindowEvent::escape);
  headless.post_at_frame(30, platform::WindowEvent::escape);
  shell::Show show(headless.platform());
  ASSERT_TRUE(show.start());
  while (show.pass()) {
  }
  EXPECT_EQ(show.finish(), 0);
  ASSERT_EQ(depth.size(), 31u) << "the pass that takes the last Escape still draws its second frame";
  EXPECT_EQ(depth[9], 16) << "frame 10 shows the old scene";
  EXPECT_EQ(depth[10], 8) << "frame 11 the new one";
}

}  // namespace
