/*
 * Lists the start and finish routines of the model, engine and MIDI units as one constant table
 * and hands it out with its length. Nothing runs here; the routines are only pointed to.
 */
#include "song/ModelUnits.h"

#include <iterator>

#include "engine/ChanWAVSample.h"
#include "engine/MixThread.h"
#include "midi/GenericMidiMapping.h"
#include "song/MidiStream.h"
#include "song/ScoreExport.h"
#include "song/Patterns.h"
#include "song/SSGrid.h"
#include "song/Undo.h"

namespace kw {

namespace {

// Pattern slot 0 and the colours of the note parameter lanes.
void InitializePatternsUnit() {
  InitializePatterns();
  InitNoteParamColours();
}

// Each row holds a number, a name, a start routine and a finish routine, with nullptr where a unit
// has none. The numbers rise down the table.
const TUnitInitRow kModelRows[] = {
    {26, "MIDIFileParser", InitMidiFileParser, nullptr},
    {29, "Instruments", InitInstruments, DoneInstruments},
    {32, "ASIO sample writers", nullptr, nullptr},
    {40, "Undo", InitUndo, DoneUndo},
    {42, "MIDIInput", nullptr, FreeGenericMapping},
    {44, "MixThread", InitMixThreadUnit, DoneMixThreadUnit},
    {45, "LocalRenderer", nullptr, nullptr},
    {47, "LiveRec", nullptr, nullptr},
    {48, "Patterns", InitializePatternsUnit, nullptr},
    {49, "Lilypond", InitLilypond, DoneLilypond},
    {50, "TechUnit", nullptr, nullptr},
    {51, "TP_Host, DSP_Plugins", nullptr, nullptr},
};

}  // namespace

// The count comes from the array itself, so an added row is included automatically.
TUnitRows ModelUnitRows() { return {kModelRows, static_cast<int>(std::size(kModelRows))}; }

}  // namespace kw
