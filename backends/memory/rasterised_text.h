#pragma once
// The memory screen's text in the rasteriser's font: the one font of every backend but the
// Windows one, which brings the system's.
#include "backends/memory/screen_text.h"
#include "backends/text/rasteriser.h"

namespace backends::memory {

class RasterisedText final : public ScreenText {
 public:
  explicit RasterisedText(const text::Rasteriser& rasteriser);

  bool begin(const TextFrame& frame) override;
  void draw(const char* text, const platform::Rect& rect, platform::ColourRef colour,
            platform::TextAlignment alignment) override;
  void end(const TextFrame&) override {}

 private:
  const text::Rasteriser& rasteriser_;
  TextFrame frame_;
};

}  // namespace backends::memory
