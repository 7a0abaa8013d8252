// The exports of VorirArevUdaru.so (glyph cache, shared animation timer, shared thread bank)
// as the program binds them by name. Shared by the library and its binding.
#pragma once

#include <cstdint>

// Parameters of a font handle, 36 bytes.
struct TQFFontParams {
  uint32_t Reserved;  // 0
  float Height;       // pixels
  float Aspect;
  float Weight;
  float WeightAspect;
  float Italic;
  float Sharpness;
  uint16_t Filter;
  uint16_t Hinting;
  uint32_t Flags;     // 0x20: the glyph style of the program's own glyph fonts
};
static_assert(sizeof(TQFFontParams) == 36, "font parameters are 36 bytes");

extern "C" {
// A font handle for a font file (8-bit path) and parameters.
typedef void* (*TFontCache_AcquireFont)(const char* fontFile, const TQFFontParams* params);
// Drops every cached glyph.
typedef void (*TFontCache_CleanUp)(void);
// Four words: fonts in use, released fonts, bytes held, reserved.
typedef void (*TFontCache_GetStats)(uint32_t* stats);
// The shared thread bank of a kind (0 audio, 1 GUI); null when unavailable.
typedef void* (*TAcquireSharedThreadBank)(int32_t kind);
// The process-wide animation timer; never released.
typedef void* (*TAcquireSharedAnimTimer)(void);
}
