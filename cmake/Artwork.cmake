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

# The default skin's settings and the drawn wallpaper's description.
foreach(_f Skins/Default/config.txt Wallpapers/Default.txt)
  configure_file(${CMAKE_SOURCE_DIR}/artwork/${_f} ${KW_PROGRAM_DIR}/Artwork/${_f} COPYONLY)
endforeach()

# The program's icon, in the title picture's letters and colours; the desktop shows it for the
# program's windows.
set(KW_PROGRAM_ICON ${KW_PROGRAM_DIR}/Artwork/Icons/Veldane.png)
add_custom_command(
  OUTPUT ${KW_PROGRAM_ICON}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KW_PROGRAM_DIR}/Artwork/Icons
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/icon/make-icon.py ${KW_PROGRAM_ICON}
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/icon/make-icon.py ${CMAKE_SOURCE_DIR}/artwork/title/make-title.py
  COMMENT "Drawing the program's icon"
  VERBATIM)
add_custom_target(kw_program_icon ALL DEPENDS ${KW_PROGRAM_ICON})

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

# The drum kit of the shipped templates, synthesized into the program's sample folder.
set(KW_DRUMKIT_DIR "${KW_PROGRAM_DIR}/Data/Patches/Samples/Drum kit")
set(KW_DRUMKIT_SOUNDS)
foreach(_name Kick.wav Snare.wav Clap.wav Hat.wav "Open hat.wav")
  list(APPEND KW_DRUMKIT_SOUNDS "${KW_DRUMKIT_DIR}/${_name}")
endforeach()
add_custom_command(
  OUTPUT ${KW_DRUMKIT_SOUNDS}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/drumkit/make-drumkit.py ${KW_DRUMKIT_DIR}
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/drumkit/make-drumkit.py ${CMAKE_SOURCE_DIR}/artwork/metronome/make-metronome.py
  COMMENT "Synthesizing the templates' drum kit"
  VERBATIM)
add_custom_target(kw_drumkit_sounds ALL DEPENDS ${KW_DRUMKIT_SOUNDS})

# The projects the program folder ships: the empty project New opens and the templates, written
# by the program's own project writer (projects/MakeProjectsMain.cpp, a tool of the build that
# stands on the model's layer and is not part of the program).
set(KW_SHIPPED_PROJECTS ${KW_PROGRAM_DIR}/Data/System/Empty.kwp ${KW_PROGRAM_DIR}/Data/System/RecAudioTrack.tst
  ${KW_PROGRAM_DIR}/Data/System/AutoTrack.tst ${KW_PROGRAM_DIR}/Data/System/AudioTrack.tst
  ${KW_PROGRAM_DIR}/Data/System/MIDITrack.tst)
list(APPEND KW_SHIPPED_PROJECTS "${KW_PROGRAM_DIR}/Data/Patches/Scores/Quantization/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Chopping/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Arpeggiator/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Arpeggiator/Tessaly/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Chopping/Tessaly step 1/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Chopping/Tessaly step 2/Default.tsc"
  "${KW_PROGRAM_DIR}/Data/Patches/Scores/Quantization/Tessaly/Default.tsc")
foreach(_t "Basic/Drum kit/Drum kit" "Basic/Synth/Synth" "Basic/Drums and synth/Drums and synth")
  list(APPEND KW_SHIPPED_PROJECTS "${KW_PROGRAM_DIR}/Data/Projects/Templates/${_t}.kwp"
    "${KW_PROGRAM_DIR}/Data/Projects/Templates/${_t}.nfo")
endforeach()
add_executable(kw_make_projects ${CMAKE_SOURCE_DIR}/projects/MakeProjectsMain.cpp)
target_include_directories(kw_make_projects PRIVATE ${KW_LAYER_ROOT_kw_model})
target_link_libraries(kw_make_projects PRIVATE kw_model kw_common)
set_target_properties(kw_make_projects PROPERTIES OUTPUT_NAME MakeProjects
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
add_custom_command(
  OUTPUT ${KW_SHIPPED_PROJECTS}
  COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=0 $<TARGET_FILE:kw_make_projects> ${KW_PROGRAM_DIR}
  DEPENDS kw_make_projects kw_midi_out ${KW_DRUMKIT_SOUNDS}
  COMMENT "Writing the empty project, the templates, the default scores and the channel templates"
  VERBATIM)
add_custom_target(kw_shipped_projects ALL DEPENDS ${KW_SHIPPED_PROJECTS})

# The default skin's start-up sound, synthesized and written as WavPack by a tool of the build
# (artwork/startsound), and the About page's floating logo, drawn like the program's icon.
add_executable(kw_make_start_sound ${CMAKE_SOURCE_DIR}/artwork/startsound/MakeStartSound.cpp)
target_link_libraries(kw_make_start_sound PRIVATE PkgConfig::KW_WAVPACK)
set_target_properties(kw_make_start_sound PROPERTIES OUTPUT_NAME MakeStartSound
  RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools)
set(KW_START_SOUND ${KW_PROGRAM_DIR}/Artwork/Skins/Default/StartSnd.wv)
add_custom_command(
  OUTPUT ${KW_START_SOUND}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${KW_PROGRAM_DIR}/Artwork/Skins/Default
  COMMAND $<TARGET_FILE:kw_make_start_sound> ${KW_START_SOUND}
  DEPENDS kw_make_start_sound
  COMMENT "Synthesizing the start-up sound"
  VERBATIM)
add_custom_target(kw_start_sound ALL DEPENDS ${KW_START_SOUND})
set(KW_ABOUT_LOGO ${KW_PROGRAM_DIR}/Artwork/Skins/Default/AboutLogo.png)
add_custom_command(
  OUTPUT ${KW_ABOUT_LOGO}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/icon/make-icon.py ${KW_ABOUT_LOGO}
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/icon/make-icon.py ${CMAKE_SOURCE_DIR}/artwork/title/make-title.py
  COMMENT "Drawing the About page's logo"
  VERBATIM)
add_custom_target(kw_about_logo ALL DEPENDS ${KW_ABOUT_LOGO})

# The colour gradient of the channel window's sample view in its spectrum mode, in the default
# skin's folder, where the view finds it.
set(KW_SCOPE_GRADIENT ${KW_PROGRAM_DIR}/Artwork/Skins/Default/ScopeGradient.bmp)
add_custom_command(
  OUTPUT ${KW_SCOPE_GRADIENT}
  COMMAND ${KW_PYTHON} ${CMAKE_SOURCE_DIR}/artwork/scope/make-scope-gradient.py ${KW_SCOPE_GRADIENT}
  DEPENDS ${CMAKE_SOURCE_DIR}/artwork/scope/make-scope-gradient.py
  COMMENT "Drawing the sample view's spectrum gradient"
  VERBATIM)
add_custom_target(kw_scope_gradient ALL DEPENDS ${KW_SCOPE_GRADIENT})
