// A project of the mobile app ("Kw Mobile", ".kwm") turned into a new song: from the template
// song of the data folder, every track with a known instrument becomes a channel with a
// pattern and a playlist track holding its notes and pitch bends; the mobile effects become
// presets in prepared mixer tracks with their parameters, the mobile automation becomes
// filter parameter events, and missing sample content is offered for download. Runs on the
// GUI thread; problems are reported in message boxes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/AbcStringlist.h"
#include "song/KwMobileFile.h"
#include "song/KwMobileInstruments.h"

namespace kw {

class TDSPPlugin;
class TPublicChannel;

// What became of an import: the user kept the open project, the file did not load or was
// damaged (the open project stays as it was), or the song was imported.
enum class TMobileImportResult { Cancelled, Failed, Imported };
TMobileImportResult ImportMobileProject(const std::string& fileName);

// The instruments found for the imports; made on first use, freed at unload.
TKwMobileInstrumentList& MobileInstruments();
// The preset names of the ten effect kinds.
extern const char* const MobileEffectNames[10];
// The entries of the Settings dialog's PPQ selector.
extern const int32_t kPPQSelectorEntries[11];

// One import's work, open for tests of its steps.
class TMobileImport {
 public:
  explicit TMobileImport(const TKwMobileFileReader& reader, std::string projectFolder)
      : Reader(reader), ProjectFolder(std::move(projectFolder)) {}

  // File ticks to song ticks: p x SongPPQ / the file's time base.
  int32_t MobileTicks(int64_t position) const;
  // Routing 1: track 3; 2: min(index + 5, 99); 0 (and any other): track 4.
  static int32_t MobileTrackMixerTrack(int32_t index, const TKwMobileTrack& track);
  // A track above 4 sends to track 3 at unity.
  static void RouteMobileMixerTrack(int32_t mixerTrack);
  // The limiter goes to track 1; others by bus: 0 to 2, 1 and 3 to 3, 2 to 4, an insert to
  // its index + 5. -1 when that is not an insert track.
  static int32_t EffectTargetTrack(const TKwMEffect& effect);
  // The highest slot (9 down to 0) of a mixer track holding a plugin; null when none.
  static TDSPPlugin* LastOccupiedSlot(int32_t mixerTrack);
  // The effect kind (reverb 0 .. limiter 9) of a type code.
  static int32_t EffectKind(int32_t typeCode);
  static void SetMobileEffectParams(TDSPPlugin& plugin, const TKwMEffect& effect);
  // The first entry of the PPQ selector nearer to v than to the next entry; 0 for none.
  static int32_t NearestPPQIndex(int32_t v);
  // The "Shared data" folder of the shared paths; empty when not set.
  static std::string SharedDataFolder();

  // The file an audio track's name stands for: only a sample file type, searched in the
  // project's folder and the mobile sample folders; empty when it is not found there.
  std::string ResolveAudioFile(const std::string& name) const;
  // The channel's notes and pitch bends in the current pattern, then its envelope settings.
  void ImportMobileTrackNotes(TPublicChannel& channel, const TKwMobileTrack& track, const std::string& stateFile);
  void ApplyMobileEnvelopeInfo(TPublicChannel& channel, const TKwMobileTrack& track, const std::string& stateFile);
  // Loads the state and program files of track i into its channel and names it.
  void ImportTrack(int32_t index, const TKwMobileTrack& track, const TKwMobileInstrument& instrument);
  void ImportMobileEffects();
  void ImportMobileAutomation();
  // The current pattern on its playlist track at 0; with a channel the track takes the
  // channel's name and colour.
  void PlaceMobilePattern(TPublicChannel* channel, const std::string& name);

  const TKwMobileFileReader& Reader;
  std::string ProjectFolder;
  TAbcStringlist ChannelNames;            // names given so far, compared ignoring case
  std::vector<std::string> MissingFiles;  // names the loaders did not find
  TDSPPlugin* FilterEffect = nullptr;     // where automation goes

 private:
  void TakeMissingFiles();
};

}  // namespace kw
