// The project reader: one file of the project format into the song, or a state file into
// the channel, holder, mixer track or container it is given. Every index and length read
// from the file is checked before it is used; a record naming something that does not exist
// is passed over. This unit holds the read loop and the header checks; the records are read in
// ProjectReadSong, ProjectReadChannels, ProjectReadPlugins and ProjectReadMixer, and
// ProjectAfterLoad brings the song in line once they are read.
#include <algorithm>
#include <cstring>
#include <optional>

#include "core/AllTools.h"
#include "core/DebugLog.h"
#include "core/EngineState.h"
#include "core/MsgForm.h"
#include "core/Stream.h"
#include "core/SysTools.h"
#include "engine/EngineServices.h"
#include "engine/FXTrack.h"
#include "engine/MixerParams.h"
#include "online/OnlineServices.h"
#include "song/EventIDs.h"
#include "song/FileTools.h"
#include "song/Patterns.h"
#include "song/ProjectFile.h"
#include "song/ProjectReaderInternal.h"
#include "song/SongClock.h"
#include "song/SongContainers.h"
#include "song/SongReset.h"

namespace kw {

namespace kwp_read {
namespace {

void ReadEvents(TReadState& st, TEventsHandler_Read& r) {
  if (st.Kind == kwpProject) {
    SetPPQ(FilePPQ);
    FilePPQ = SongPPQ;
    ClearProject();
    WalkFlags = kWalkReading;
  } else if (st.Kind == kwpMixerTrackState) {
    ResetMixerTrack(st.Track);
    UpdateTrackControls(st.Track, 17);
  }
  FileVersion = 0;
  if (SongPlaylist) SongPlaylist->InitEvent(&st.DefaultPLItem);
  st.DefaultPLItem.SetId(static_cast<int32_t>(kPatternBlockRef));
  while (!st.Ended && !r.AtEnd()) {
    if (!r.Next()) break;
    if (r.ID < 240 && !HandleSongEvent(st, r) && !HandlePatternEvent(st, r) && !HandleChannelEvent(st, r) &&
        !HandlePluginEvent(st, r))
      HandleMixerEvent(st, r);
    r.SkipPayload();
  }
}

// The newer-version question; false when the user declines.
bool AskNewerVersion(const std::string& fileVersionText) {
  const int32_t answer = MsgBoxEx(
      "Warning|This project has been created using a more recent version of Veldane (|" + fileVersionText +
          "|) than yours (|" + ProgramVersionText + "|), and is likely not to open correctly.\r\r"
          "You should update to the latest Veldane version.\r\r"
          "Do you want to continue loading this project anyway?",
      MB_YESNO | MB_ICONQUESTION, {"&Get latest version"}, 0, SetMsgTextHighlighted);
  if (answer == kMsgExtraButton) OpenNewReleasesPage();
  return answer == IDYES;
}

// Looks ahead through the events for a version newer than this program and asks about the
// first one, so that a file the user declines never touches the song. The read position is
// left where it was.
bool AcceptVersion(TEventsHandler_Read& r) {
  const int64_t start = r.Pos;
  const int32_t own = VersionStrToInt(ProgramVersionText);
  std::string newer;
  while (newer.empty() && !r.AtEnd() && r.Next()) {
    if (r.ID == evVersion) {
      const std::string text = r.GetText();
      if (own < VersionStrToInt(text)) newer = text;
    }
    r.SkipPayload();
  }
  r.Pos = start;
  return newer.empty() || AskNewerVersion(newer);
}

// Held over a read: GUI updates wait while the events are read, and song-wide walks visit
// every part again once the read ends, also when an error raises through it.
struct TReadFlagsScope {
  TReadFlagsScope() { GUIUpdatesSuspended = true; }
  void ResumeGUIUpdates() { GUIUpdatesSuspended = false; }
  ~TReadFlagsScope() {
    GUIUpdatesSuspended = false;
    WalkFlags = 31;
  }
  TReadFlagsScope(const TReadFlagsScope&) = delete;
  TReadFlagsScope& operator=(const TReadFlagsScope&) = delete;
};

// The message names the file when the stream is one.
void ReportDamagedFile(TStream& stream) {
  const auto* file = dynamic_cast<const TFileStream*>(&stream);
  const std::string what = file ? "The file |" + file->FileName() + "|" : std::string("The project data");
  AddDebugLogLine("Damaged file refused: " + (file ? file->FileName() : std::string("stream")));
  MsgBox("Error|" + what + " is damaged and could not be loaded.\r\rNothing was changed.", MB_ICONHAND);
  KwPFailureReported = true;
}

}  // namespace
}  // namespace kwp_read

using namespace kwp_read;

int32_t KwPLoadFromStream(TStream& stream, int32_t kind, void* object) {
  ResetFPU();
  SetSSEFlushToZero();
  KwPFailureReported = false;
  TEventsHandler_Read r(stream);
  if (r.Size < kKwPMinFileSize || std::memcmp(r.Buffer(), kKwPHeaderMagic, 4) != 0) return kKwPNotThisFormat;
  uint32_t headerLength;
  uint16_t fileKind, ppq;
  std::memcpy(&headerLength, r.Buffer() + 4, 4);
  std::memcpy(&fileKind, r.Buffer() + 8, 2);
  std::memcpy(&ppq, r.Buffer() + 12, 2);
  LoadedFileFormat = fileKind;
  if (fileKind != kind && !(fileKind == kwpPluginState && kind == kwpChannelState)) {
    AddDebugLogLine("Project format is not compatible with target, aborting");
    return kKwPKindMismatch;
  }
  const int64_t dataPos = 8 + int64_t(headerLength);
  // A PPQ below the song clock's least cannot place a single step.
  const int32_t filePPQ = ppq == 16 ? SongPPQ : ppq;
  if (filePPQ < kMinPPQ) return kKwPNotThisFormat;
  if (dataPos + 8 > r.Size || std::memcmp(r.Buffer() + dataPos, kKwPDataMagic, 4) != 0) return kKwPNotThisFormat;
  uint32_t dataLength;
  std::memcpy(&dataLength, r.Buffer() + dataPos + 4, 4);
  r.Pos = dataPos + 8;
  r.DataEnd = r.Pos + dataLength;
  // The whole event stream is checked before anything is cleared: a damaged file never
  // replaces what is loaded. Reading then stops at the data chunk's end.
  if (r.DataEnd > r.Size || !r.CheckEvents(r.Pos, r.DataEnd)) {
    ReportDamagedFile(stream);
    return kKwPNotThisFormat;
  }
  r.StopAt(r.DataEnd);

  TReadState st;
  st.Kind = kind;
  st.Object = object;
  if (kind == kwpChannelState) {
    st.GivenChannel = static_cast<TPublicChannel*>(object);
    if (!st.GivenChannel) return kKwPKindMismatch;
  }
  if (kind == kwpMixerTrackState) {
    st.Track = object ? *static_cast<int32_t*>(object) : -1;
    if (st.Track < 0 || st.Track >= kMixerTrackCount) return kKwPKindMismatch;
  }
  if (kind == kwpPluginState && !object) return kKwPKindMismatch;
  if (!AcceptVersion(r)) {
    AddDebugLogLine("Loading declined: the file is of a newer version");
    return kKwPDeclined;
  }
  FilePPQ = filePPQ;
  MissingPluginNames.clear();
  MissingFileNames.clear();
  TReadFlagsScope flags;
  {
    // A whole project brings its own channels and links: what a channel's kind change would
    // clear of the old song's is not the new one's.
    std::optional<TLoadingProjectScope> loading;
    if (kind == kwpProject) loading.emplace();
    ReadEvents(st, r);
  }
  flags.ResumeGUIUpdates();
  AddDebugLogLine("---");
  switch (kind) {
    case kwpProject: AfterProject(st); break;
    case kwpChannelState: AfterChannelState(st); break;
    case kwpPluginState:
      ValidateChannelLinks();
      RebuildMixerThreadingMap();
      break;
    case kwpMixerTrackState: AfterMixerTrackState(st); break;
    default: break;
  }
  return st.Result;
}

}  // namespace kw
