// Files dropped on the editors, and the MIDI import into an editor: a score or automation
// file fills the piano roll's channel, a MIDI file imports into the editor, samples dropped
// on the playlist become audio clips on consecutive tracks.
#pragma once

#include <string>

#include "engine/MIDIImport.h"

namespace kw {

class TEventEditForm;

// What a MIDI import into the editor takes from it: its kind, channel and lane.
TMIDIImportEditor MIDIImportTargetOf(const TEventEditForm& editor);
// Imports a MIDI file into the editor (an empty name: the clipboard's MIDI data); the
// editor menu's import and paste items call this. True when something was imported.
bool ImportMIDIIntoEditor(TEventEditForm& editor, const std::string& fileName);

// The undo name of clips added by a drop on the playlist.
std::string DroppedClipsUndoName(const TEventEditForm& editor);

}  // namespace kw
