// The project format KwP on streams and files: whole projects and the state files of
// scores, automation clips, channels, plugin holders and mixer tracks (layout in
// song/ProjectFileLayout.h). The writer walks the song model in a fixed order; the reader
// clears the song for a project, builds channels, plugins, patterns, mixer tracks and the
// playlist while it reads, converts what older versions stored differently, and brings the
// engine and the views in line afterwards.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/Stream.h"
#include "song/ProjectFileLayout.h"
#include "song/TimeMarkerChan.h"

namespace kw {

class TEventsHandler_Write;
class TRecChannel;
class TCtrlRecChannel;
class TDSPPlugin;
class TPublicChannel;
struct TTimeMarker;

// Result codes.
enum : int32_t {
  kKwPDone = 0,
  kKwPDeclined = 1,       // the user declined to load a file of a newer version: nothing changed
  kKwPNotThisFormat = 2,  // too short, a chunk magic wrong, or no usable PPQ
  kKwPException = 3,      // the file could not be created, opened, written or read
  kKwPPluginFailed = 4,   // a plugin raised an error or could not be loaded
  kKwPKindMismatch = 5,   // the kind does not fit; LoadedFileFormat says what the file holds
  kKwPReplaceFailed = 6,  // the temporary file could not take the target's place
};

// The version text this program writes into its files.
extern std::string ProgramVersionText;
// The last file read: its version (a * 1000000 + b * 1000 + c; 0 until event 199), its PPQ,
// and the format kind it held (49, 50 or 80 after a plugin record that did not fit).
extern int32_t FileVersion;
extern int32_t FilePPQ;
extern int32_t LoadedFileFormat;
// Set when the last read refused its file with a message of its own (a damaged file).
extern bool KwPFailureReported;
// Set by a channel's own state loader: the channel keeps its mixer track (event 22).
extern bool KeepChannelMixerTrack;

// Objects by kind: 16 a TNoteRecChannel, 24 a TCtrlRecChannel, 32 a TPublicChannel, 48 a
// TDSPPlugin, 64 an int32_t holding the mixer track number; none for projects.
int32_t KwPSaveToStream(TStream& stream, int32_t kind, void* object);
int32_t KwPLoadFromStream(TStream& stream, int32_t kind, void* object);
// Writes a file; with throughTemp into a new file beside it, flushed and then renamed over
// the target, so a failed save never damages an existing file.
int32_t KwPSaveToFile(const std::string& fileName, int32_t kind, void* object, bool throughTemp);
int32_t KwPLoadFromFile(const std::string& fileName, int32_t kind, void* object);

// Asks whether the content library should find the files a load missed (the first ten
// listed), saying where they may come from, and the note after; yes hands them to the
// download front end. Nothing for an empty list.
void OfferMissingContent(const std::vector<std::string>& names, const std::string& source, const std::string& note);

// Scales the positions (and note lengths) of a container by SongPPQ / FilePPQ.
void KwPRetimeContainer(TRecChannel* container);

// Sub-writers.
void KwPWriteChannel(TEventsHandler_Write& writer, TPublicChannel* channel, bool projectParts);
// Returns false when the plugin raised an error while saving its state.
bool KwPWritePluginRecord(TEventsHandler_Write& writer, TDSPPlugin* holder);
void KwPWriteMixerTrack(TEventsHandler_Write& writer, int32_t track, TCtrlRecChannel& values, bool projectParts);
void KwPWriteMarkers(TEventsHandler_Write& writer, const TTimeMarkerChan& markers);
void KwPCollectValue(TCtrlRecChannel& values, int32_t eventID);

// Conversions of files of older versions.
int32_t KwPScaleLegacy(int32_t v, int32_t a);
int32_t KwPLegacyModY(int32_t a);
// A value of event 71 or 83 (precomputed filter cutoff and resonance) as current files hold it.
int32_t KwPConvertFXCutoff(int32_t v, int32_t version);
int32_t KwPConvertFXResonance(int32_t v, int32_t version);
// A step value of lanes 3, 4 and 6 (events 88, 87, 92) as current files hold it.
int32_t KwPConvertStepValue(uint8_t eventId, int32_t value, int32_t channelKind, int32_t version);
// The channel block (event 215) and the channel around it converted from version on.
void KwPConvertChannelBlock(TPublicChannel* channel, int32_t version);
// Song-wide conversions after a project was read; for mixer-track files only the value
// container's.
void KwPConvertSongEvents(int32_t version);
void KwPConvertValueContainer(TCtrlRecChannel& values, int32_t version);

}  // namespace kw
