// The face the drawing benchmarks' cairo peers write their texts in, loaded once per run of a
// benchmark, and the file our own controls take the same face from.
#pragma once

#include <cairo-ft.h>
#include <ft2build.h>
#include FT_FREETYPE_H

namespace kwbench {

inline const char* const kBenchFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

struct TCairoFont {
  FT_Library Library = nullptr;
  FT_Face Face = nullptr;
  cairo_font_face_t* CairoFace = nullptr;
  TCairoFont() {
    FT_Init_FreeType(&Library);
    FT_New_Face(Library, kBenchFontFile, 0, &Face);
    CairoFace = cairo_ft_font_face_create_for_ft_face(Face, 0);
  }
  ~TCairoFont() {
    cairo_font_face_destroy(CairoFace);
    FT_Done_Face(Face);
    FT_Done_FreeType(Library);
  }
  TCairoFont(const TCairoFont&) = delete;
  TCairoFont& operator=(const TCairoFont&) = delete;
};

}  // namespace kwbench
