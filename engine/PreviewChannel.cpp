/*
 * Loads a file or a range of frames into one shared preview channel and sounds it there; a
 * channel's source also passes through it on the way to the work sample. PreviewFile notes the
 * asking channel and the file's stored name in PreviewSource and PreviewFileAlias, and a request
 * that matches both is answered without reading the disk. ResetPreviewChannel drops that note
 * together with the settings, so it belongs before a load and not after it. Opening a file in an
 * editor plugin resets the preview too, then searches the mixer for a slot.
 */
#include "engine/PreviewChannel.h"

#include <fstream>
#include <iterator>
#include <sstream>

#include "audio/WAVSample.h"
#include "core/HintBar.h"
#include "engine/ChanList.h"
#include "engine/ChannelLoad.h"
#include "engine/EngineServices.h"
#include "engine/FileLocator.h"
#include "engine/FXTrack.h"
#include "engine/HolderPresets.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "engine/TransportHooks.h"
#include "platform/CodePage.h"
#include "song/ModelHooks.h"
#include "song/SongReset.h"
#include "online/RtfParser.h"

namespace kw {

TChannel* PreviewSource = nullptr;
std::string PreviewFileAlias;

namespace {

// Both live for the whole run: voices and file mappings may refer to them until the end.
TChannel* OwnPreview = nullptr;

// The load options the preview reads a file with: another channel's, or its own for a
// browser preview (nothing that changes the sound's length or pitch).
void RefreshPreviewLoadOptions(TChannel& preview, TChannel& channel) {
  TChanWAVSample& s = *preview.Sample;
  if (&channel != &preview) {
    s.CopyFrom(*channel.Sample, kCopyInstrument | kCopyLoadOptions | kCopyPlayMode);
    return;
  }
  s.StreamFromDisk = ChannelLoadOptions.FastPreview;
  s.LoadRegions = true;
  s.LoadSlices = false;
  s.LoopType = 0;
  s.LoopOn = false;
  s.ResampleToMixRate = false;
}

}  // namespace

// Made on the first call and never freed. Each reload overwrites the same object, so a caller has
// to take what it needs before the next one.
TChanWAVSample& WorkSample() {
  static TChanWAVSample* work = new TChanWAVSample();
  return *work;
}

TChannel& PreviewChannel() {
  TChannel*& preview = ChanList().PreviewChannel;
  // When the list's pointer is null but OwnPreview already exists, the same object is hooked in
  // again instead of a second one being made.
  if (!preview) {
    if (!OwnPreview) OwnPreview = new TChannel();
    preview = OwnPreview;
  }
  return *preview;
}

void ResetPreviewChannel() {
  TChannel& preview = PreviewChannel();
  preview.ResetSettings();
  PreviewSource = nullptr;
  PreviewFileAlias.clear();
}

// The source is known by its address alone. Without this call a later channel created at the same
// address would pass for the old one.
void ForgetPreviewSource(const TChannel* channel) {
  if (PreviewSource == channel) {
    PreviewSource = nullptr;
    PreviewFileAlias.clear();
  }
}

void PreviewFile(TChannel& channel, const std::string& fileName) {
  TChannel& preview = PreviewChannel();
  // The name may match as it is or after being expanded and shortened again, so a full path and
  // its stored form count as one file. An empty name is never held.
  const bool held = !fileName.empty() && (PreviewFileAlias == fileName || PreviewFileAlias == UnexpandPath(ExpandStoredPath(fileName)));
  // Both must match: another channel asking for the same file gets a full load, because the riff
  // and drum settings come from the channel.
  if (&channel == PreviewSource && held) {
    RefreshPreviewLoadOptions(preview, channel);
    return;
  }
  ResetPreviewChannel();
  RefreshPreviewLoadOptions(preview, channel);
  int32_t mode = lfPreview;
  if (&channel != &preview) {
    preview.Block.RiffNumber = channel.Block.RiffNumber;
    preview.Block.RiffTempo = channel.Block.RiffTempo;
    preview.Block.UseRiff = channel.Block.UseRiff;
    preview.Block.DrumP0 = channel.Block.DrumP0;
    std::copy(std::begin(channel.Block.DrumP), std::end(channel.Block.DrumP), std::begin(preview.Block.DrumP));
    mode = 0;
  }
  preview.LoadFile(fileName, mode);
  // Read back from the sample, so that later requests are compared with the form the load left
  // there.
  PreviewFileAlias = preview.Sample->FileName;
  // Copied a second time after the load, so that the channel's instrument settings win over what
  // the load put there.
  if (&channel != &preview) preview.Sample->CopyFrom(*channel.Sample, kCopyInstrument);
  // The preview never joins a cut group of the song's channels.
  preview.CutGroup = preview.CutByGroup = 0x20020;
  preview.Block.MainPitchOn = 0;
  preview.RecalcSettings();
  PreviewSource = &channel;
}

// True means the work sample holds the channel's source under its expanded file name. The preview
// keeps the source as well, unless the frames were mapped.
bool ReloadSourceIntoWorkSample(TChannel& channel) {
  // A sample made in memory has no source to read again: it stays as it is.
  if (!channel.Sample || channel.Sample->FileName.empty()) return false;
  PreviewFile(channel, channel.Sample->FileName);
  TChannel& preview = PreviewChannel();
  // A source that cannot be read again leaves the channel's sample as it is.
  if (preview.Sample->Length <= 0 && channel.Sample->Length > 0) return false;
  TChanWAVSample& w = WorkSample();
  // Asked before the copy, which takes mapped frames away from the preview. Frames in memory are
  // copied in full, so the preview can serve the next reload.
  const bool mapped = !preview.Sample->IsInMemory();
  w.Clear(true);
  w.CopyFrom(*preview.Sample, mapped ? kCopyAllButFrames | kCopyTakeFrames : kCopyEverything);
  w.FileName = ExpandStoredPath(channel.Sample->FileName);
  // The file mapping has one owner: the work sample took it.
  if (mapped) ResetPreviewChannel();
  return true;
}

void PlayPreviewSample(TWAVSample& source, int32_t first, int32_t last, bool loop) {
  if (source.Length < 1) return;
  source.ClampRange(first, last);
  if (last < first) return;
  // The copy is made before the reset, which would empty the source if that is the preview's own
  // sample.
  TWAVSample part(source, true);
  part.Crop(first, last);
  ResetPreviewChannel();
  TChannel& preview = PreviewChannel();
  preview.Sample->CopyFrom(part, kCopyEverything);
  preview.Sample->ClearRegions(0xFF);
  // Both loop ends are inclusive and -1 means none: a part of 100 frames loops over 0 to 99.
  preview.Sample->SetLoop(loop ? 0 : -1, loop ? part.Length - 1 : -1);
  preview.Sample->LoopOn = loop;
  preview.CutGroup = preview.CutByGroup = 0x20020;
  preview.Block.MainPitchOn = 0;
  preview.RecalcSettings();
  PlayChannelPreviewNote(&preview, -1);
}

void SetPreviewLoop(bool loop) {
  TChannel& preview = PreviewChannel();
  if (!preview.Sample || preview.Sample->Length < 1) return;
  preview.Sample->SetLoop(loop ? 0 : -1, loop ? preview.Sample->Length - 1 : -1);
  // This lasts until the next load or refresh: playing the same file again through PlayPreviewFile
  // runs RefreshPreviewLoadOptions, which turns the loop off.
  preview.Sample->LoopOn = loop;
  preview.RecalcSettings();
}

void PlayPreviewFile(const std::string& fileName) {
  // Passing the preview as its own channel selects the browser's load options and the lfPreview
  // mode.
  PreviewFile(PreviewChannel(), fileName);
  PlayChannelPreviewNote(&PreviewChannel(), -1);
}

void ShowTextFileHint(const std::string& fileName) {
  // The start of the file is enough for six lines.
  constexpr size_t kMaxBytes = 65536;
  std::ifstream in(fileName, std::ios::binary);
  if (!in) return;
  std::string text(kMaxBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // A shorter file ends the read early; gcount gives the bytes that arrived and the unused rest is
  // cut off.
  text.resize(static_cast<size_t>(in.gcount()));
  try {
    if (text.rfind("{\\rtf", 0) == 0) text = RtfToText(text);
  } catch (const std::exception&) {
    return;
  }
  std::istringstream lines(text);
  std::string line, shown;
  int count = 0;
  // Only lines with text raise count, so blank ones do not use up the six.
  while (count < 6 && std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    shown += (count++ ? "\r" : "") + line;
  }
  ShowHintBarText("^`" + shown + "^");
}

namespace {

// Returns 2 when the external editor took the file, 1 when the audio editor or the wanted plugin
// did, and 0 when no slot was usable or the slot does not hold that plugin after loading.
int32_t OpenInEditorSlot(bool reuse, const std::string& fileName, int32_t track, const std::string& pluginName,
                         const std::string& stateFile, bool external) {
  ModelHooks().AddRecentFile(fileName);
  ResetPreviewChannel();
  if (external && TransportHooks().OpenInExternalAudioEditor(fileName)) return 2;
  // The audio editor is the program's own window: it takes the file when it can.
  if (pluginName == "Sondrel" && stateFile == "AudioEditorTrack.tst" &&
      PluginHostHooks().OpenInAudioEditor(reuse, fileName))
    return 1;
  if (track < 0) track = PreviewChannel().MixerTrack;
  // Plain % keeps the sign, so the second step is needed for negative numbers: with 10 tracks, -3
  // becomes 7.
  track = ((track % kMixerTrackCount) + kMixerTrackCount) % kMixerTrackCount;
  TPluginRack* empty = nullptr;
  TPluginRack* found = nullptr;
  for (int32_t k = 0; k < kMixerTrackCount && !found; ++k) {
    const int32_t t = (track + k) % kMixerTrackCount;
    for (int32_t slot = 0; slot < kMixerSlots && !found; ++slot) {
      TPluginRack* rack = MixerSlot(t, slot);
      if (!rack) continue;
      // The first empty slot is only remembered. With reuse the search goes on over all tracks for
      // a slot that already holds the plugin; without it, it ends after the track with the empty
      // slot.
      if (!rack->Plugin && !empty) empty = rack;
      else if (reuse && rack->Plugin && rack->PluginName == pluginName) found = rack;
    }
    if (!reuse && empty) break;
  }
  TPluginRack* rack = found ? found : empty;
  if (!rack) return 0;
  if (!found) LoadPreset(*rack, -1, DataSystemPath(stateFile), std::string());
  int32_t result = 0;
  if (rack->Plugin && rack->PluginName == pluginName) {
    // Without a file the plugin only opens (the mixer's shortcuts): it is handed nothing.
    if (!fileName.empty()) {
      const std::string ansi = Utf8ToAnsi(fileName);
      // The pointer is valid only during this call, as ansi dies with the block.
      rack->Plugin->Dispatch(18, 0, reinterpret_cast<intptr_t>(ansi.c_str()));
    }
    result = 1;
  }
  if (!rack->EditorVisible()) rack->SetEditorVisible(1);
  return result;
}

}  // namespace

int32_t OpenInEditorPlugin(bool reuse, const std::string& fileName, int32_t track, const std::string& pluginName,
                           const std::string& stateFile) {
  return OpenInEditorSlot(reuse, fileName, track, pluginName, stateFile, true);
}

int32_t OpenInPitchCorrector(bool reuse, const std::string& fileName, int32_t track) {
  return OpenInEditorSlot(reuse, fileName, track, kPitchCorrectorPlugin, kPitchCorrectorState, false);
}

}  // namespace kw
