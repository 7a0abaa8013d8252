// VorirArevUdaru.so: the glyph cache, the shared animation timer and the shared thread bank.
// The glyph cache renders text with FreeType from font files, finding faces by name through
// fontconfig. The animation timer is in AnimTimer.cpp, the thread bank in ThreadBank.cpp.
#include <cstring>
#include <string>
#include <type_traits>

#include "platform/shared/VorirArevUdaru/FontCacheApi.h"
#include "platform/shared/VorirArevUdaru/GlyphFont.h"

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

namespace qf {
void CleanUp();
void GetStats(uint32_t* stats);
}  // namespace qf

KW_EXPORT IQFFont* FontCache_AcquireFont(const char* fontFile, const TQFFontParams* params) {
  TQFFontParams p{};
  if (params) p = *params;
  else p.Height = 16, p.Aspect = 1, p.Sharpness = 1, p.Filter = QFF_Default, p.Hinting = QFH_Default;
  return qf::AcquireFont(fontFile ? fontFile : "", p);
}

KW_EXPORT void FontCache_CleanUp(void) { qf::CleanUp(); }

KW_EXPORT void FontCache_GetStats(uint32_t* stats) {
  if (stats) qf::GetStats(stats);
}


static_assert(std::is_same_v<decltype(&FontCache_AcquireFont), TFontCache_AcquireFont>);
static_assert(std::is_same_v<decltype(&FontCache_CleanUp), TFontCache_CleanUp>);
static_assert(std::is_same_v<decltype(&FontCache_GetStats), TFontCache_GetStats>);
