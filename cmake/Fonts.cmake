# Fonts in the program folder.
#
# Font folder 0 (<program>/Fonts/) holds the face files the program names, linked to Debian's
# fonts (fonts-liberation2, fonts-dejavu-core, fonts-open-sans, fonts-roboto-unhinted). A link whose font is not
# installed is left dangling: the glyph cache then falls back to DejaVu Sans.
set(KW_FONT_LINKS
  "arial.ttf=/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf"
  "tahoma.ttf=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"
  "consola.ttf=/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf"
  "lucon.ttf=/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf"
  "OpenSans-CondLight.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-CondLight.ttf"
  "OpenSans-Regular.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-Regular.ttf"
  "Cuprum.ttf=/usr/share/fonts/truetype/open-sans/OpenSans-CondBold.ttf"
  "Share-Regular.ttf=/usr/share/fonts/truetype/roboto/unhinted/RobotoCondensed-Regular.ttf"
)
file(MAKE_DIRECTORY ${KW_PROGRAM_DIR}/Fonts)
foreach(entry ${KW_FONT_LINKS})
  string(REPLACE "=" ";" _pair ${entry})
  list(GET _pair 0 _name)
  list(GET _pair 1 _target)
  file(REMOVE ${KW_PROGRAM_DIR}/Fonts/${_name})
  file(CREATE_LINK ${_target} ${KW_PROGRAM_DIR}/Fonts/${_name} SYMBOLIC)
endforeach()

# The program's own glyph fonts, built from the outlines in artwork/fonts into the shared
# folder's Artwork/Fonts/ (font folder 1), with Debian's Python and its fontTools.
find_program(KW_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH REQUIRED)
set(KW_GLYPH_OUTLINES ${CMAKE_SOURCE_DIR}/artwork/fonts/QmGlyphsEx.glyphs ${CMAKE_SOURCE_DIR}/artwork/fonts/QmCursors.glyphs)
set(KW_GLYPH_FONTS ${KW_PROGRAM_DIR}/Artwork/Fonts/QmGlyphsEx.ttf ${KW_PROGRAM_DIR}/Artwork/Fonts/QmCursors.ttf)
add_custom_command(
  OUTPUT ${KW_GLYPH_FONTS}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/scripts/make-glyph-fonts.py ${KW_GLYPH_OUTLINES} ${KW_PROGRAM_DIR}/Artwork/Fonts
  DEPENDS ${CMAKE_SOURCE_DIR}/scripts/make-glyph-fonts.py ${KW_GLYPH_OUTLINES}
  COMMENT "Building the glyph fonts"
  VERBATIM)
add_custom_target(kw_glyph_fonts ALL DEPENDS ${KW_GLYPH_FONTS})
if(TARGET VorirArevUdaru)
  add_dependencies(VorirArevUdaru kw_glyph_fonts)
endif()
