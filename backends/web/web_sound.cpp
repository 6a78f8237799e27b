#include "backends/web/web_sound.h"

namespace backends::web {

std::uint64_t WebSound::take(platform::SoundBuffer& samples) {
  if (virtual_audio_) return 0;
  const int number = hand_out();
  if (number == 0) return 0;
  samples = buffer(number);
  return next_ticket_++;
}

void WebSound::played(std::uint64_t ticket) {
  if (ticket != oldest_ || ticket >= next_ticket_) return;
  if (handed_played()) ++oldest_;
}

void WebSound::taken_back() {
  // Everything handed over is gone: none of its tickets counts any more.
  oldest_ = kept_from_ = next_ticket_;
}

}  // namespace backends::web
