// VorirArevUdaru.so: the glyph cache, the shared animation timer and the shared thread bank.
// The exports are in place so the program binds and loads the library as it will in full;
// the services not there yet answer "unavailable". The animation timer is in AnimTimer.cpp.
#include <cstring>
#include <type_traits>

#include "platform/shared/VorirArevUdaru/FontCacheApi.h"

#define KW_EXPORT extern "C" __attribute__((visibility("default")))

KW_EXPORT void* FontCache_AcquireFont(const char* fontFile, const TQFFontParams* params) { return nullptr; }

KW_EXPORT void FontCache_CleanUp(void) {}

KW_EXPORT void FontCache_GetStats(uint32_t* stats) {
  if (stats) std::memset(stats, 0, 4 * sizeof(uint32_t));
}

KW_EXPORT void* AcquireSharedThreadBank(int32_t kind) { return nullptr; }

static_assert(std::is_same_v<decltype(&FontCache_AcquireFont), TFontCache_AcquireFont>);
static_assert(std::is_same_v<decltype(&FontCache_CleanUp), TFontCache_CleanUp>);
static_assert(std::is_same_v<decltype(&FontCache_GetStats), TFontCache_GetStats>);
static_assert(std::is_same_v<decltype(&AcquireSharedThreadBank), TAcquireSharedThreadBank>);
