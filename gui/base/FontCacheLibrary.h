// The glyph cache's side of the QuickFont row: VorirArevUdaru.so is bound in core
// (core/VorirArevUdaruLibrary), loaded here before the program's font styles are made.
#pragma once

#include "core/VorirArevUdaruLibrary.h"

namespace kw {

// Load-time set-up and clean-up (row 9): the library, then the font folders and styles; at
// the end the styles go, then the library.
void InitQuickFont();
void DoneQuickFont();

}  // namespace kw
