#include "gui/base/GlyphCursors.h"

namespace kw {

bool CreateToolkitCursors() { return false; }

}  // namespace kw
