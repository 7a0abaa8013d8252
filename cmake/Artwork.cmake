# Pictures the program draws for itself at build time (artwork/): the title picture goes to
# the default skin's folder, where the title window finds it.
set(KW_TITLE_PICTURE ${KW_PROGRAM_DIR}/Artwork/Skins/Default/Title.png)
add_custom_command(
  OUTPUT ${KW_TITLE_PICTURE}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/title/make-title.py ${KW_TITLE_PICTURE}
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/title/make-title.py
  COMMENT "Drawing the title picture"
  VERBATIM)
add_custom_target(kw_title_picture ALL DEPENDS ${KW_TITLE_PICTURE})
