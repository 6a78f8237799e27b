// The show with its sound notifications on a thread of their own, as on a real device.
#include <gtest/gtest.h>

#include "show_fixture.h"

namespace {

TEST(ShowThread, RunsThroughEveryTransitionWithTheAudioOnItsOwnThread) {
  platform::headless::Options options;
  options.audio_thread = true;
  test::HeadlessShow s(options);
  s.headless.post_at_frame(100, platform::wm_keydown, platform::vk_escape);
  s.headless.post_at_frame(200, platform::wm_keydown, platform::vk_escape);
  ASSERT_TRUE(s.show->start());
  s.run_frames(300);
  s.headless.wave().settle();
  // The closing scene stops the music on the main thread while the device keeps ticking.
  s.show->scene3.banner_left = -600;
  s.run_frames(20);
  s.headless.wave().settle();
  EXPECT_FALSE(s.show->sequencer.running());
  s.headless.windowing().post(platform::wm_syscommand, platform::sc_close);
  EXPECT_TRUE(s.run_passes(10));
  EXPECT_EQ(s.show->finish(), 0);
  EXPECT_FALSE(s.headless.wave().is_open());
  EXPECT_GT(s.headless.wave().played().size(), 8u * 1024u);
}

}  // namespace
