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

# The metronome's four click sounds, synthesized into the program's system data folder.
set(KW_METRONOME_SOUNDS)
foreach(_name Metronome.wav Metronome2.wav Metronome3.wav Metronome4.wav)
  list(APPEND KW_METRONOME_SOUNDS ${KW_PROGRAM_DIR}/Data/System/${_name})
endforeach()
add_custom_command(
  OUTPUT ${KW_METRONOME_SOUNDS}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/metronome/make-metronome.py ${KW_PROGRAM_DIR}/Data/System
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/metronome/make-metronome.py
  COMMENT "Synthesizing the metronome sounds"
  VERBATIM)
add_custom_target(kw_metronome_sounds ALL DEPENDS ${KW_METRONOME_SOUNDS})
