#pragma once
// The sound device of the web page. The page's audio thread keeps its own store of sound
// ahead of the clock: the page hands it each queued buffer once, as soon as it is queued,
// under a ticket, and tells the device when that thread has played it; only then is the
// buffer reported, on the page's thread between frames. A reset takes back everything handed
// over: the tickets from then on start at kept_from(), and the page's audio thread drops
// those before. With virtual audio nothing is handed over: the frames' clock plays the queue.
#include <cstdint>

#include "backends/sound/queued_sound.h"

namespace backends::web {

class WebSound final : public sound::QueuedSound {
 public:
  explicit WebSound(bool virtual_audio)
      : QueuedSound(QueuedAtClose::refuse), virtual_audio_(virtual_audio) {}

  // Hands over the oldest queued buffer: its ticket (from 1, one more each time), or 0 when
  // none is queued. Its samples stay valid until it is reported.
  std::uint64_t take(platform::SoundBuffer& samples);
  // The page's audio thread has played the buffer of this ticket: it is reported when it is
  // the oldest one handed over; a ticket a reset took back is let be.
  void played(std::uint64_t ticket);
  // The first ticket not taken back by a reset.
  std::uint64_t kept_from() const { return kept_from_; }

 private:
  void taken_back() override;

  const bool virtual_audio_;
  std::uint64_t next_ticket_ = 1;
  std::uint64_t oldest_ = 1;  // the oldest ticket still with the page
  std::uint64_t kept_from_ = 1;
};

}  // namespace backends::web
