#pragma once
// A whole show on the headless backend.
#include <gtest/gtest.h>

#include <memory>

#include "backends/headless/headless.h"
#include "shell/show.h"
#include "tests/shell/test_access.h"

namespace test {

struct HeadlessShow {
  explicit HeadlessShow(const backends::headless::Options& options = {}) : headless(padded(options)) {}

  // Rows padded, so that a frame assuming 320 or 640 bytes per row goes wrong here.
  static backends::headless::Options padded(backends::headless::Options options) {
    options.row_padding = 64;
    return options;
  }

  backends::headless::Headless headless;
  std::unique_ptr<shell::Show> show = std::make_unique<shell::Show>(headless.platform());

  backends::headless::FaultsAndCalls& hooks() { return headless.hooks(); }
  std::uint64_t frames() const { return headless.frames_presented(); }
  // Runs passes until the quit message or the pass limit; returns whether the quit came.
  bool run_passes(int limit) {
    for (int i = 0; i < limit; ++i) {
      if (!show->pass()) return true;
    }
    return false;
  }
  // Runs passes until the given number of frames has been presented or the show ends. Every
  // pass presents at least one frame, so more passes than frames means none are shown (a
  // broken opening, say): that fails the test instead of running for ever.
  void run_frames(std::uint64_t count) {
    const std::uint64_t target = frames() + count;
    for (std::uint64_t passes = 0; frames() < target; ++passes) {
      if (passes == count) {
        ADD_FAILURE() << count << " passes presented only " << count - (target - frames())
                      << " frames";
        return;
      }
      if (!show->pass()) return;
    }
  }
};

}  // namespace test
