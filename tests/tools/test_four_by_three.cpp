// The README's pictures widen the frame as the presenters do: make-pictures.sh writes its
// sizes out for ImageMagick, and they must be the ones backends/widening gives.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <string>

#include "backends/widening/widening.h"
#include "platform/display_mode.h"

namespace {

struct Size {
  int width = 0;
  int height = 0;
};

// The one WxH! size that follows `option` in the script.
Size size_after(const std::string& script, const std::string& option) {
  const std::regex pattern(option + " '([0-9]+)x([0-9]+)!'");
  auto found = std::sregex_iterator(script.begin(), script.end(), pattern);
  const auto end = std::sregex_iterator();
  EXPECT_EQ(std::distance(found, end), 1) << option << " once in make-pictures.sh";
  if (found == end) return {};
  return {std::stoi((*found)[1]), std::stoi((*found)[2])};
}

TEST(FourByThree, ThePicturesAreWidenedAsThePresentersWidenTheFrame) {
  std::ifstream in(std::string(INTRO_SOURCE_DIR) + "/scripts/make-pictures.sh");
  ASSERT_TRUE(in) << "scripts/make-pictures.sh";
  const std::string script{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Size picture = size_after(script, "-interpolative-resize");
  const Size widened = size_after(script, "-sample");

  const backends::widening::Area area =
      backends::widening::four_by_three_area(picture.width, picture.height);
  EXPECT_EQ(area, (backends::widening::Area{0, 0, picture.width, picture.height}))
      << "the pictures are 4:3 throughout";
  const backends::widening::Factors factors = backends::widening::widening_factors(area, 0, 0);
  EXPECT_EQ(widened.width, platform::screen_width * factors.x) << "widened nearest across";
  EXPECT_EQ(widened.height, platform::screen_height * factors.y) << "widened nearest down";
}

}  // namespace
