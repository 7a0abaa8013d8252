/*
 * Loads the library before making the styles; clean-up frees the styles.
 */
#include "gui/base/FontCacheLibrary.h"

#include "gui/base/QuickFont.h"

namespace kw {

void InitQuickFont() {
  LoadVorirArevUdaru();
  InitQuickFontStyles();
}

void DoneQuickFont() { FreeQuickFontStyles(); }

}  // namespace kw
