// The toolkit's cursors drawn from the cursor font.
#pragma once

#include <cstdint>

namespace kw {

// Creates and installs every toolkit cursor (numbers 200..213 and -22..-1). The glyph cursors
// fill this in; until then the cursor table keeps the standard shapes and this answers false.
bool CreateToolkitCursors();

}  // namespace kw
