/*
 * Builds the glyph set from the font embedded in the program.
 */
#include "platform/resources.h"
#include "platform/text/glyph_set.h"

namespace platform::text {

GlyphSet load_glyph_set() { return make_glyph_set(embedded_font()); }

}  // namespace platform::text
