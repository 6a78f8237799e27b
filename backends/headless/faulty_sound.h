#pragma once
// The sound device as a test sees it: every call recorded and any of them made to fail by
// the hooks (FaultsAndCalls) before it reaches the device underneath.
#include <cstddef>
#include <span>

#include "backends/headless/calls.h"
#include "platform/sound_output.h"

namespace backends::headless {

class FaultySound final : public platform::SoundOutput {
 public:
  FaultySound(platform::SoundOutput& device, CallHooks& hooks) : device_(device), hooks_(hooks) {}

  // A failing one reports no device, or a format refused, as the system would.
  bool device_present() override;
  bool takes_show_format() override;
  bool open(std::span<const platform::SoundBuffer> ring, platform::FinishedBuffers& finished,
            std::size_t& ready) override;
  bool queue(int number) override;
  bool reset() override;
  bool close() override;

 private:
  platform::SoundOutput& device_;
  CallHooks& hooks_;
};

}  // namespace backends::headless
