// The audio editor's destructive commands: clipboard edits, trimming, silence and noise
// ("&Edit"), the processing of the selection or the whole sample ("&Tools"), the per-region
// de-clicking and loudness matching ("&Regions") and the format change ("F&ormat"). Each saves
// one undo step, runs inside an update of the frame and, with click-free editing on, joins the
// changed audio to the untouched audio over 24 ms at every seam it makes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "audio/WAVFiles.h"
#include "audio/WAVFloatJoin.h"
#include "audio/WAVSample.h"
#include "core/UserQuestions.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/vcl/Menus.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// The values are Windows virtual-key codes, which ShortCut combines with the shift-state flags
// when the menus are built.
constexpr uint16_t kEdKeyInsert = 0x2D, kEdKeyDelete = 0x2E, kEdKeyLeft = 0x25;
constexpr double kSeamMs = 24.0;

// Item kinds in the high half of the item's Tag, the command's own tag in the low half.
enum : int32_t { kEdit = 1, kProcess, kRegionDeclick, kRegionNormalize, kFormat, kClickFree };
// A command travels as one integer in the menu item's Tag: kind kProcess with tag 15 is stored as
// (2 << 16) | 15 = 131087, and EditMenuItemClick splits it again. Kind 0 stands for headings and
// separators, which get no handler.
constexpr intptr_t kEditKindShift = 16;

// Indexed by the tag that EditCommand receives, so the order must match the cases of its switch
// and the tags in BuildEditCommandMenus. The entry for copy only holds its place, since copying
// saves no undo step.
const char* const kEditUndo[] = {"cut", "copy", "paste insert", "paste replace", "paste mix", "trim",
                                 "insert silence", "delete part after loop", "delete", "clear", "generate noise",
                                 "paste mix (envelope)"};
// Indexed by the tag of ProcessCommand, 0 to 15. A new command goes at the end, together with a
// wider range check there, or the existing tags would pick the wrong name.
const char* const kProcessUndo[] = {"center", "normalize", "reverse", "reverse polarity", "swap channels",
                                    "gate noise", "trim all noise & slice up", "trim side noise", "fade in",
                                    "fade out", "convert mono signal to mono format", "declick in",
                                    "declick out", "left to mono", "right to mono", "lossy normalize"};
const char* const kRegionUndo[] = {"declick in all regions", "declick out all regions", "perfect all regions"};

// Click-free flags: the mode in the low bits, then the edges and what happens to them.
constexpr uint32_t kCFFinish = 0, kCFSave = 1, kCFRestore = 2, kCFSkipBoundary = 0x40, kCFBoundaryFade = 0x80,
                   kCFCrossfade = 0x100, kCFStart = 0x200, kCFEnd = 0x400, kCFAtMostRange = 0x800;

// The raised-cosine ramp at step k of n (0 < gain < 1), as the sample's fades shape it.
double SeamGain(int32_t k, int32_t n) { return (1 - std::cos(std::numbers::pi * (k + 1.0) / (n + 1.0))) * 0.5; }

// Frames first..last (inside the sample) as 32-bit floats in `part`, converted as the whole
// sample would be.
void FloatCopyOfFrames(TWAVSample& s, int32_t first, int32_t last, TWAVSample& part) {
  // The format is set before the frames are attached, so the attached block is read as 32-bit
  // floats with the source's channel count. If the conversion returns null, the part keeps its
  // format but holds no audio.
  part.Clear(false);
  part.SetFormatInfo(s.Channels, kSampleFloat32);
  part.SampleRate = s.SampleRate;
  // Converted into a block of its own (large pages for a long range): no zeroed frames first.
  if (void* frames = ConvertFrames(s.GetFramePtr(first), nullptr, last - first + 1, false, kSampleFloat32,
                                   s.SampleType, s.Channels, s.Channels))
    part.AttachData(frames, last - first + 1);
}

// Frames outside the sample read as silence, so the edge buffer can be filled near either end of
// the audio without reading past it. A channel beyond the last one falls back to the last, so a
// mono sample answers for both sides.
float EdgeFrameValue(const TWAVSample& s, int32_t frame, int channel) {
  if (frame < 0 || frame >= s.Length || !s.Data) return 0;
  return s.GetValue(frame, std::min(channel, s.Channels - 1));
}

}  // namespace

// The one frame above the rounded seam length keeps the undo ranges at least as wide as the
// crossfades. At 44100 Hz, 24 ms is 1058.4 frames, which rounds to 1058 and gives 1059.
int32_t TMEnvEditor::SeamFrames() const {
  return fSample ? int32_t(std::lround(fSample->MsToSamples(kSeamMs))) + 1 : 0;
}

// Yields an inclusive frame range and tells whether it came from a selection. Without one the
// range is the whole sample and the result is false; for an empty sample that leaves last at -1,
// below first, which callers must expect.
bool TMEnvEditor::GetSelectionFrames(int32_t& first, int32_t& last) const {
  first = last = 0;
  if (!fSample) return false;
  const int32_t frames = fSample->Length;
  if (!HasSelection()) {
    last = frames - 1;
    return false;
  }
  // Selection times are rounded to frames, and the end is exclusive, hence the minus one below. A
  // selection that converts to 100.4 and 200.6 gives frames 100 to 200. The lower bound on last
  // keeps at least one frame when both ends round to the same position.
  first = int32_t(std::clamp<double>(std::round(TimeToFrames(SelStart)), 0, std::max(frames - 1, 0)));
  last = int32_t(std::clamp<double>(std::round(TimeToFrames(SelEnd)) - 1, first, std::max(frames - 1, first)));
  return true;
}

// The button and the menu item both switch the mode through here, so the flag and the button's
// state stay in step. The menu's check mark follows when UpdateEditCommandMenus next runs.
void TMEnvEditor::SetClickFree(bool on) {
  ClickFree = on;
  if (CFEditingBtn) CFEditingBtn->SetDown(on);
  Dispatch(4, 0, 0);
}

// Works in two calls around an edit that share EdgeBuffer: a save keeps the audio at both edges of
// the range, then a finish blends it into the edited audio, or a restore writes it back unchanged.
// The range given to the finish is the one after the edit, which may differ from the saved one.
// With click-free editing off the calls do nothing, so callers need not test the mode.
void TMEnvEditor::ClickFreeEdges(uint32_t flags, TWAVSample* sample, int32_t first, int32_t last,
                                 TWAVSample* fadedCopy) {
  if (!ClickFree) return;
  if (!sample) sample = fSample;
  if (!sample) return;
  if (first < 0) GetSelectionFrames(first, last);
  TWAVSample& s = *sample;
  if (!s.LoadMappedData()) return;
  if (!EdgeBuffer) EdgeBuffer = std::make_unique<TWAVSample>();
  TWAVSample& buf = *EdgeBuffer;
  const bool skip = flags & kCFSkipBoundary;
  // An edge that lies on the sample's own start or end has no neighbouring audio to join, so the
  // skip flag drops it. The test uses the sample's length at the time of the call, so a finish
  // judges the edited audio, not the audio that was saved.
  const bool startDropped = skip && first <= 0, endDropped = skip && last >= s.Length - 1;
  const int channels = s.Channels;
  switch (flags & 7) {
    case kCFSave: {
      // Each half of the buffer holds d frames, 24 ms or, with kCFAtMostRange, no more than the
      // range itself. Commands that insert at a point leave that flag out, because their range is
      // empty and would cut d down to one frame.
      int32_t d = int32_t(std::lround(s.MsToSamples(kSeamMs)));
      if (flags & kCFAtMostRange) d = std::clamp(d, 1, std::max(last - first + 1, 1));
      d = std::max(d, 1);
      buf.Clear(false);
      buf.SetFormatInfo(s.Channels, kSampleFloat32);
      buf.SampleRate = s.SampleRate;
      if (!buf.SetLength(2 * d, true)) return;
      for (int32_t k = 0; k < d; ++k)
        for (int c = 0; c < channels; ++c) {
          // The first half takes the audio from the range's start onwards, the second half the
          // audio leading up to its last frame. With d = 4 and a range of 100 to 199, buffer
          // frames 0 to 3 hold 100 to 103 and frames 4 to 7 hold 196 to 199.
          buf.SetValue(k, c, EdgeFrameValue(s, first + k, c));
          buf.SetValue(d + k, c, EdgeFrameValue(s, last - d + 1 + k, c));
        }
      // This runs after the buffer is filled, so the buffer keeps the audio as it was before the
      // fades. Copying relies on that to restore the sample afterwards.
      if ((flags & kCFCrossfade) && s.Length > 0) {
        // A copy taken now (the tools' previews, the clipboard) starts and ends without a step.
        TWAVSample& faded = fadedCopy ? *fadedCopy : s;
        // A separate copy begins at the range's first frame, so positions in the sample are
        // shifted by that amount before they address the copy.
        const int32_t origin = fadedCopy ? first : 0;
        if ((flags & kCFStart) && !startDropped) {
          // The fade stays inside both the range and the sample, so audio next to a short range is
          // not touched.
          const int32_t a = std::max(first, 0), b = std::min({first + d - 1, last, s.Length - 1});
          if (a <= b) faded.Fade(a - origin, b - origin, 0, 4, 1, 0);
        }
        if ((flags & kCFEnd) && !endDropped) {
          const int32_t a = std::max({last - d + 1, first, 0}), b = std::min(last, s.Length - 1);
          if (a <= b) faded.Fade(a - origin, b - origin, 0, 4, 0, 1);
        }
      }
      s.InvalidateCache();
      return;
    }
    case kCFFinish:
    case kCFRestore: {
      // The length of the blend comes from what was saved, not from the current range. With an
      // empty buffer d is 0 and the audio stays as it is.
      const int32_t d = buf.Length / 2;
      const bool restore = (flags & 7) == kCFRestore;
      if (d > 0 && s.Length > 0) {
        const bool fade = flags & kCFCrossfade;
        // Start edge: the audio that ran on past the seam fades out as the new audio fades in.
        if ((flags & kCFStart) && (restore || !startDropped)) {
          // If fewer than d frames follow the seam, the ramp is shortened to fit and still runs
          // its full course. When nothing follows, as after deleting the end of the sample, n is 0
          // and the loop does not run.
          const int32_t n = std::min(d, s.Length - first);
          for (int32_t k = std::max(0, -first); k < n; ++k) {
            const double g = SeamGain(k, n);
            for (int c = 0; c < channels; ++c) {
              // The buffer may have fewer channels than the sample by now, so its last channel
              // stands in for a missing one.
              const double old = buf.GetValue(k, std::min(c, buf.Channels - 1));
              // The two gains add up to 1, so audio that did not change passes through at its own
              // level. With n = 3 the gains are about 0.15, 0.5 and 0.85, so new 1.0 against old
              // -1.0 gives -0.71, 0 and 0.71. Without kCFCrossfade the new audio enters at full
              // level and the old is added on top.
              const double v = restore ? old : s.GetValue(first + k, c) * (fade ? g : 1.0) + old * (1 - g);
              s.SetValue(first + k, c, float(v));
            }
          }
        } else if (!restore && (flags & kCFBoundaryFade) && first <= 0) {
          // Nothing lies before the sample's first frame, so the audio rises from near silence
          // here instead of being blended with the buffer.
          const int32_t n = std::min(d, s.Length);
          for (int32_t k = 0; k < n; ++k)
            for (int c = 0; c < channels; ++c) s.SetValue(k, c, float(s.GetValue(k, c) * SeamGain(k, n)));
        }
        // End edge: the audio that led into the seam fades out as the following audio fades in.
        if ((flags & kCFEnd) && (restore || !endDropped)) {
          // When the range ends closer to the sample's start than d frames, only the tail of the
          // saved end half is used. The index 2 * d - n + k keeps the last saved frame aligned
          // with last: for d = 4 and n = 3 it reads buffer frames 5, 6 and 7.
          const int32_t n = std::min(d, last + 1);
          for (int32_t k = 0; k < n; ++k) {
            const int32_t f = last - n + 1 + k;
            if (f < 0 || f >= s.Length) continue;
            const double g = SeamGain(k, n);
            for (int c = 0; c < channels; ++c) {
              const double old = buf.GetValue(2 * d - n + k, std::min(c, buf.Channels - 1));
              // The mirror image of the start edge: the saved audio grows to nearly full level at
              // last, so it leads into the following frame as it did before the edit.
              const double v = restore ? old : s.GetValue(f, c) * (fade ? 1 - g : 1.0) + old * g;
              s.SetValue(f, c, float(v));
            }
          }
        } else if (!restore && (flags & kCFBoundaryFade) && last >= s.Length - 1) {
          const int32_t n = std::min(d, s.Length);
          for (int32_t k = 0; k < n; ++k) {
            const int32_t f = s.Length - n + k;
            for (int c = 0; c < channels; ++c) s.SetValue(f, c, float(s.GetValue(f, c) * (1 - SeamGain(k, n))));
          }
        }
      }
      s.InvalidateCache();
      // A finish uses the buffer up, so the saved edges cannot be blended in twice. A restore
      // leaves it in place, and the next save clears and refills it.
      if (!restore) EdgeBuffer.reset();
      return;
    }
    default: return;
  }
}

// ---- edit commands -------------------------------------------------------------------------

void TMEnvEditor::EditCommand(int32_t t) {
  // The upper bound matches the last entry of kEditUndo, which is indexed with this tag further
  // down.
  if (!fSample || t < 0 || t > 11) return;
  TWAVSample& s = *fSample;
  // Commands on frames need frames (and the loop for its tail); none saves a step then.
  if (s.Length < 1 && t != 2 && t != 6) return;
  if (t == 7 && (s.Loop.RegionStart < 0 || s.GetRegionEnd(-1) >= s.Length - 1)) return;
  std::unique_ptr<TWAVSample> clip;
  // The clipboard is read before the undo step and before the sample is touched. A missing,
  // unreadable or empty clip leaves the pointer null, which the paste cases test before they
  // change the audio.
  if ((t >= 2 && t <= 4) || t == 11) {
    clip = std::make_unique<TWAVSample>();
    if (!TWAVSample::ClipboardHasAudio() || clip->PasteFromClipboard() != 0 || clip->Length < 1) clip.reset();
  }
  int32_t first = 0, last = 0;
  bool selected = GetSelectionFrames(first, last);
  if (t != 1) {
    // The step keeps what the command changes, the seams' crossfades included. Pastes may
    // change the sample's format: they keep it all, and the envelope mix keeps the scratch /
    // mix envelope as drawn.
    const int32_t seam = SeamFrames();
    // The saved range reaches one seam length beyond the edit on both sides, because the joining
    // crossfades rewrite frames there too. Deleting the part after the loop makes no seams and
    // needs only the frames it removes.
    if (t == 0 || t == 8) SaveAudioUndoRange(kEditUndo[t], 0, first - seam, last + seam);
    else if (t == 7) SaveAudioUndoRange(kEditUndo[t], 0, s.GetRegionEnd(-1) + 1, s.Length - 1);
    else if (t == 6) SaveAudioUndoRange(kEditUndo[t], 0, (selected ? first : s.Length) - seam, (selected ? first : s.Length) + seam - 1);
    else if (t == 9 || t == 10) SaveAudioUndoRange(kEditUndo[t], 0, first - seam, last + seam);
    else SaveAudioUndo(kEditUndo[t], t == 11 ? 0x4010 : 0);
    selected = GetSelectionFrames(first, last);
  }
  // Without a selection, insertion happens at the end of the sample. For silence the range then
  // has the sample's own length, so 1000 frames give 1000 to 1999 and the sample doubles. Pasting
  // works out its own range later.
  if ((t == 2 || t == 6) && !selected) {
    first = s.Length;
    last = 2 * s.Length - 1;
  }
  // A plain copy leaves the sample alone and needs no update. With click-free editing on, the copy
  // fades the sample's edges for a moment and then restores them, so it has to run inside one.
  const bool update = !(t == 1 && !ClickFree);
  if (update) BeginUpdate(MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection | MEUpdate_Regions);
  BeginWaitCursor();
  constexpr uint32_t kSaveRange = kCFSave | kCFSkipBoundary | kCFStart | kCFEnd | kCFAtMostRange;
  constexpr uint32_t kSeams = kCFFinish | kCFSkipBoundary | kCFCrossfade | kCFStart | kCFEnd;
  bool widen = false;
  switch (t) {
    case 0:
    case 7:
    case 8: {
      // The part after the loop is cut without fades: neither a save nor a finish is made for it.
      if (t == 7) {
        first = s.GetRegionEnd(-1) + 1;
        last = s.Length - 1;
        s.DeleteFrames(first, last, false);
      } else if (ClickFree && s.SampleType == kSampleInt16 && (first > 0 || last < s.Length - 1) &&
                 s.LoadMappedData()) {
        // The range's faded edges make 16-bit frames float. Only the frames that stay are
        // converted, once they are joined, and the clipboard's frames are faded as a float copy.
        TWAVSample part;
        // Only a cut needs the faded copy. It is taken before the edges are saved, and the fades
        // then go to the copy while the sample's own frames stay unfaded.
        if (t == 0) {
          FloatCopyOfFrames(s, first, last, part);
          ClickFreeEdges(kSaveRange | kCFCrossfade, &s, first, last, &part);
          CopyWAVToClipboard(s, first, last, 0, &part);
        } else {
          ClickFreeEdges(kSaveRange, &s, first, last);
        }
        DeleteFramesToFloat(s, first, last);
      } else {
        ClickFreeEdges(kSaveRange | kCFCrossfade, &s, first, last);
        s.DeleteFrames(first, last, t == 0);
      }
      // The audio before the cut runs on into what follows it.
      if (t != 7) ClickFreeEdges(kCFFinish | kCFSkipBoundary | kCFBoundaryFade | kCFCrossfade | kCFStart, &s, first, first);
      SetSelection(-1, -1);
      break;
    }
    case 1:
      // The save fades the sample itself so that the clipboard gets smooth edges, and the restore
      // puts the original frames back. The copy must stay between these two calls.
      ClickFreeEdges(kSaveRange | kCFCrossfade, &s, first, last);
      s.CopyToClipboard(first, last);
      ClickFreeEdges(kCFRestore | kCFSkipBoundary | kCFStart | kCFEnd, &s, first, last);
      break;
    case 5:
      ClickFreeEdges(kSaveRange, &s, first, last);
      s.Crop(first, last);
      SetSelection(-1, -1);
      // After the crop the range is the whole sample, so both edges are boundaries and get plain
      // fades. The earlier save matters here only for the fade length it leaves in the buffer,
      // which is at most the number of frames kept.
      ClickFreeEdges(kCFFinish | kCFSkipBoundary | kCFBoundaryFade | kCFStart | kCFEnd, &s, 0, s.Length - 1);
      break;
    case 6: {
      // This applies when the sample was empty, as the range is then 0 to -1. It becomes one
      // second of silence, frames 0 to 44099 at 44100 Hz.
      if (last < first) last = first + std::max<int32_t>(int32_t(std::lround(s.MsToSamples(1000))), 1) - 1;
      // The empty range first to first - 1 marks the insertion point: the start half saves the
      // audio after it and the end half the audio before it. Once the silence is in, the audio
      // before the point runs on into it and fades out, and the audio after it is led in by a fade
      // of what used to precede it.
      ClickFreeEdges(kCFSave | kCFSkipBoundary | kCFStart | kCFEnd, &s, first, first - 1);
      s.InsertSilence(first, last);
      ClickFreeEdges(kSeams, &s, first, last);
      break;
    }
    case 9:
      // The original edges must be saved before the range is silenced. The finish then lets the
      // old audio die away into the silence and rise again before its end.
      ClickFreeEdges(kSaveRange, &s, first, last);
      s.Silence(first, last);
      ClickFreeEdges(kSeams, &s, first, last);
      break;
    case 10: {
      // Noise is wanted at full scale up to its edges: no seams here.
      std::random_device device;
      // The mask keeps the random seed within 30 bits, so it stays non-negative as an int32_t.
      s.FillNoise(first, last, int32_t(device() & 0x3FFFFFFF), true, 1.0f);
      s.Normalize(first, last, false, false, 1.0f);
      break;
    }
    case 2:
    case 3:
    case 4: {
      if (!clip) break;
      // Both get a common rate, channel count and precision first; the range follows the rate.
      s.MatchFormat(*clip, 7);
      clip->MatchFormat(s, 7);
      // The range is read again because matching the formats can change the sample's rate and with
      // it the frame numbers. Inserting without a selection appends at the end, while replacing
      // and mixing start at frame 0.
      if (!GetSelectionFrames(first, last) && t == 2) first = s.Length;
      if (t == 2) ClickFreeEdges(kCFSave | kCFSkipBoundary | kCFStart | kCFEnd, &s, first, first - 1);
      // Saves the frames the clip will cover, up to the sample's end. A 500-frame clip placed at
      // 800 in a sample of 1000 frames covers 800 to 999.
      if (t == 3) ClickFreeEdges(kSaveRange, &s, first, std::min(first + clip->Length - 1, s.Length - 1));
      // InsertSample reports the last frame it filled through this variable. If it stays at -1,
      // the tests below leave the selection and the view as they are.
      last = -1;
      // The tag minus 2 gives the mode: 0 inserts, 1 replaces and 2 mixes. Mixing gets no seams.
      s.InsertSample(*clip, first, t - 2, last);
      if (t != 4) ClickFreeEdges(kSeams, &s, first, last);
      if (last >= first) SetSelection(FramesToTime(first), FramesToTime(double(last) + 1));
      DoShowHint("");
      widen = t != 4 && last >= first;
      break;
    }
    case 11: {
      if (!clip) break;
      s.MatchFormat(*clip, 7);
      clip->MatchFormat(s, 7);
      GetSelectionFrames(first, last);
      last = -1;
      MixByEnvelope(*clip, first, last);
      if (last >= first) SetSelection(FramesToTime(first), FramesToTime(double(last) + 1));
      DoShowHint("");
      break;
    }
    default: break;
  }
  EndWaitCursor();
  if (!update) return;
  RefreshMetrics();
  EndUpdate(false);
  if (widen) {
    // The view only grows, to the union of what is shown and what was pasted. With 2 to 5 s in
    // view and a paste from 4 to 9 s, it becomes 2 to 9 s. This waits until the update has ended.
    const double a = std::min(FramesToTime(first), ViewStart);
    const double b = std::max(FramesToTime(double(last) + 1), ViewStart + TimeScroller->SelLength());
    ZoomTime(a, b);
  }
  InvalidateViews();
}

// ---- processing ----------------------------------------------------------------------------

void TMEnvEditor::ProcessCommand(int32_t t) {
  if (!fSample || t < 0 || t > 15) return;
  TWAVSample& s = *fSample;
  if (s.Length < 1) return;
  // These commands need two channels, so they leave before an undo step is saved for any other
  // channel count.
  const bool stereoOnly = t == 4 || t == 10 || t == 13 || t == 14;
  if (stereoOnly && s.Channels != 2) return;
  int32_t first = 0, last = 0;
  bool selected = GetSelectionFrames(first, last);
  // Commands that keep the channels and the length change the range and its seams only.
  const bool ranged = t <= 4 || t == 8 || t == 9 || t == 11 || t == 12 || t == 15;
  if (ranged) SaveAudioUndoRange(kProcessUndo[t], 0, first - SeamFrames(), last + SeamFrames());
  else SaveAudioUndo(kProcessUndo[t], 0);
  selected = GetSelectionFrames(first, last);
  BeginUpdate(MEUpdate_Points | MEUpdate_Tensions | MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection |
              MEUpdate_Regions);
  BeginWaitCursor();
  constexpr uint32_t kSaveRange = kCFSave | kCFSkipBoundary | kCFStart | kCFEnd | kCFAtMostRange;
  constexpr uint32_t kSeams = kCFFinish | kCFSkipBoundary | kCFCrossfade | kCFStart | kCFEnd;
  // These commands can change the level at the range's edges, so the edges are saved before the
  // switch and joined after it. The fades handle a single edge of their own, and the noise and
  // declick commands get no seams.
  const bool seams = t <= 4 || t == 13 || t == 14 || t == 15;
  if (seams) ClickFreeEdges(kSaveRange, &s, first, last);
  switch (t) {
    case 0: s.RemoveDC(first, last); break;
    case 1: s.Normalize(first, last, false, false, 1.0f); break;
    case 2: {
      // Regions and the loop inside the range are mirrored with the audio.
      const bool locked = s.LockRegions;
      s.LockRegions = false;
      s.Reverse(first, last);
      s.LockRegions = locked;
      s.CheckRegions(false, false, kCheckAllRegions);
      break;
    }
    case 3: s.Invert(first, last); break;
    case 4: s.SwapChannels(first, last); break;
    case 5:
    case 6:
    case 7: {
      const int32_t end = s.RemoveSilence(first, last, t == 7, t == 6, -1, NoiseThreshold);
      // RemoveSilence returns the last frame of the range as it stands after the removal. The
      // selection's end is exclusive, hence the extra frame.
      if (selected) SelEnd = FramesToTime(double(end) + 1);
      RefreshMetrics();
      break;
    }
    case 8:
    case 9: {
      // Only the silent side of a fade would meet its neighbour with a step: the start of a fade
      // in, the end of a fade out. The finish below joins that side alone, using the frames saved
      // before the fade.
      ClickFreeEdges(kCFSave | kCFSkipBoundary | kCFAtMostRange | (t == 8 ? kCFStart : kCFEnd), &s, first, last);
      // Short fades are raised cosines, longer ones bend by the tension.
      if (t == 8) s.Fade(first, last, 0.999999f, 0x100 | 3, 1, 0);
      else s.Fade(first, last, 0.9999f, 0x100 | 3, 0, 1);
      ClickFreeEdges(kCFFinish | kCFSkipBoundary | kCFCrossfade | (t == 8 ? kCFStart : kCFEnd), &s, first, last);
      break;
    }
    case 10:
      // The sample becomes mono only if both channels match; otherwise its format stays as it was.
      if (s.IsDualMono()) s.ConvertFormat(1, s.SampleType, false, false);
      RefreshMetrics();
      break;
    case 11:
    case 12: s.Declick(first, last, 1.0f, t == 12); break;
    case 13:
    case 14: s.ExtractChannel(first, last, t - 13); break;
    case 15: {
      float gain = 1;
      // Ranges longer than 30 seconds are only scaled to a peak of 1, while shorter ones go
      // through MinimizePeak. A silent long range is left alone and reported with a gain of 0.
      if (s.SamplesToMs(double(last) - first + 1) > 30000) {
        const float peak = s.GetPeak(first, last);
        gain = peak > 0 ? 1.0f / peak : 0.0f;
        if (peak > 0) s.Amplify(first, last, gain);
      } else {
        gain = s.MinimizePeak(first, last, true);
      }
      ClickFreeEdges(kSeams, &s, first, last);
      RefreshMetrics();
      // The decibels use the size of the gain, while the plain number keeps its sign. A gain of 2
      // reads 6.0dB and 2.00, and a gain of 0 reads -INF, since its logarithm has no finite value.
      const double a = std::fabs(double(gain));
      char db[32];
      if (a > 0) std::snprintf(db, sizeof db, "%.1f", 20 * std::log10(a));
      else std::snprintf(db, sizeof db, "-INF");
      char text[96];
      std::snprintf(text, sizeof text, "Gain: %sdB  %.2f", db, double(gain));
      DoShowHint(text);
      break;
    }
    default: break;
  }
  // Lossy normalizing has already joined its edges inside the switch, so it is left out here.
  if (seams && t != 15) ClickFreeEdges(kSeams, &s, first, last);
  // Releases saved edges that are still held, for instance when the finish returned early, so they
  // do not outlast the command.
  EdgeBuffer.reset();
  EndWaitCursor();
  RefreshMetrics();
  EndUpdate(true);
  InvalidateViews();
}

// ---- regions -------------------------------------------------------------------------------

void TMEnvEditor::DeclickRegionsCommand(int32_t t) {
  if (!fSample || t < 0 || t > 2 || fSample->Regions.empty()) return;
  TWAVSample& s = *fSample;
  SaveAudioUndo(kRegionUndo[t], 0);
  BeginUpdate(MEUpdate_Points | MEUpdate_Tensions | MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection |
              MEUpdate_Regions);
  BeginWaitCursor();
  for (int32_t i = 0; i < int32_t(s.Regions.size()); ++i) {
    if (s.IsDuplicateRegion(i)) continue;
    TWAVRegion& r = s.Regions[size_t(i)];
    // The bounds move to zero crossings before the range is read, so the declicking works on the
    // new edges. An open end has no frame of its own to move and stays open.
    if (t == 2) {
      r.RegionStart = s.FindNearestZeroCrossing(r.RegionStart);
      if (r.RegionEnd != kRegionNoEnd) r.RegionEnd = s.FindNearestZeroCrossing(r.RegionEnd);
    }
    const int32_t start = r.RegionStart, end = std::min(s.GetRegionEnd(i), s.Length - 1);
    // Tag 0 treats the starts, tag 1 the ends and tag 2 both.
    if (t != 1) s.Declick(start, end, 1.0f, false);
    if (t != 0) s.Declick(start, end, 1.0f, true);
  }
  s.CheckRegions(false, false, kCheckAllRegions);
  s.InvalidateCache();
  EndWaitCursor();
  EndUpdate(true);
  InvalidateViews();
}

// Works in two passes: the first measures the regions and derives their gains from the untouched
// audio, the second applies them. Measuring while applying would let one region's change affect
// the levels of another that overlaps it.
void TMEnvEditor::NormalizeRegionsCommand() {
  if (!fSample || fSample->Length < 1 || fSample->Regions.empty()) return;
  TWAVSample& s = *fSample;
  SaveAudioUndo("normalize regions", 0);
  const int32_t tail = int32_t(std::lround(s.MsToSamples(10)));
  const int32_t count = int32_t(s.Regions.size());
  const size_t n = static_cast<size_t>(count);
  std::vector<float> peaks(n), rms(n), gains(n);
  // With RMS 0.1 and peak 0.5 in one region and RMS 0.2 and peak 0.8 in another, the first could
  // rise by 2 but its peak allows only 1.6, so it gets 1.6 and the second keeps 1. A silent region
  // gets 0, which avoids dividing by its zero level.
  float maxPeak = 0, maxRms = 0;
  const auto endOf = [&](int32_t i) { return std::min(s.GetRegionEnd(i), s.Length - 1); };
  for (int32_t i = 0; i < count; ++i) {
    const int32_t start = s.Regions[size_t(i)].RegionStart, end = endOf(i);
    // The last 10 ms are left out of the measurement, because the second pass bends the gain
    // there. A region shorter than that is measured at its first frame.
    const int32_t measured = std::max(start, end - tail);
    peaks[size_t(i)] = s.GetPeak(start, measured);
    rms[size_t(i)] = s.GetRMS(start, measured);
    maxPeak = std::max(maxPeak, peaks[size_t(i)]);
    maxRms = std::max(maxRms, rms[size_t(i)]);
  }
  // Every region rises to the loudest RMS level, its peak never above the loudest peak.
  for (int32_t i = 0; i < count; ++i)
    gains[size_t(i)] = rms[size_t(i)] > 0 ? std::min(maxRms / rms[size_t(i)], maxPeak / peaks[size_t(i)]) : 0.0f;
  BeginUpdate(MEUpdate_Points | MEUpdate_Tensions | MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Selection |
              MEUpdate_Regions);
  BeginWaitCursor();
  s.LoadMappedData();
  // The loop below writes through a float pointer, so the sample must be 32-bit float by then. The
  // audio stays in that format afterwards.
  s.ConvertFormat(s.Channels, kSampleFloat32, false, false);
  for (int32_t i = 0; i < count && s.Data; ++i) {
    // A duplicate region covers audio that is already handled through its twin, and scaling it
    // again would apply the gain twice.
    if (s.IsDuplicateRegion(i)) continue;
    const int32_t start = s.Regions[size_t(i)].RegionStart, end = endOf(i);
    // Skipping regions of a single frame also keeps the ramp's divisor above zero, provided the
    // tail is at least one frame long.
    if (start >= end) continue;
    // With no region directly behind this one, the target is its own gain and the ramp stays flat.
    // A region that reaches the sample's end glides to the gain of the first region instead.
    double next = gains[size_t(i)];
    if (end >= s.Length - 1) {
      next = gains[0];
    } else {
      for (int32_t k = i + 1; k < count; ++k)
        if (s.Regions[size_t(k)].RegionStart == end + 1) {
          next = gains[size_t(k)];
          break;
        }
    }
    // The last 10 ms glide to the gain of the region that follows, so the joint has no step.
    const int32_t rampStart = std::max(start, end - tail);
    const double step = (next - gains[size_t(i)]) / double(end - rampStart);
    double gain = gains[size_t(i)];
    auto* data = reinterpret_cast<float*>(s.Data);
    for (int32_t j = start; j <= end; ++j) {
      for (int c = 0; c < s.Channels; ++c) data[size_t(j) * s.Channels + size_t(c)] *= float(gain);
      // The gain moves after the frame is scaled, so the ramp starts at the region's own gain and
      // reaches the target exactly on the last frame. With the end at 1000 and a tail of 441,
      // frame 559 still has the old gain and frame 1000, after 441 steps, has the new one.
      if (j >= rampStart) gain += step;
    }
  }
  s.InvalidateCache();
  EndWaitCursor();
  EndUpdate(true);
  InvalidateViews();
}

// Channel counts outside 1 to 2 are clamped. The undo step comes before the conversion and holds
// the audio in its old format.
void TMEnvEditor::FormatCommand(int32_t channels, bool asFloat) {
  if (!fSample) return;
  SaveAudioUndo("change format", 0);
  BeginUpdate(MEUpdate_Waveform | MEUpdate_Format);
  fSample->ConvertFormat(uint8_t(std::clamp(channels, 1, 2)), asFloat ? kSampleFloat32 : kSampleInt16, false, false);
  RefreshMetrics();
  EndUpdate(false);
  InvalidateViews();
}

// ---- menus ---------------------------------------------------------------------------------

void TMEnvEditor::BuildEditCommandMenus() {
  // The tag is narrowed to 16 bits before packing, so a negative one could not spill into the kind
  // above it; EditMenuItemClick restores the sign when it unpacks.
  const auto add = [this](TMenuItem* parent, const std::string& caption, int32_t kind, int32_t tag = 0,
                          TShortCut key = scNone) {
    return AddEditorMenuItem(WAVOptionsMenu, parent, caption,
                             (intptr_t(kind) << kEditKindShift) | intptr_t(uint16_t(int16_t(tag))), key,
                             kind ? MakeNotify<&TMEnvEditor::EditMenuItemClick>(this) : TNotifyEvent());
  };
  TMenuItem* root = WAVOptionsMenu->Items();
  // The new item is first appended to the root, then taken out and put back directly behind the
  // given menu. The order of the calls matters, as Regions is placed after Tools and Tools after
  // Edit.
  const auto sub = [&](const std::string& caption, TMenuItem* after) {
    TMenuItem* item = add(root, caption, 0);
    root->Remove(item);
    root->Insert(after->MenuIndex() + 1, item);
    return item;
  };
  FormatMenu = sub("F&ormat", FileMenu);
  ToolsMenu = sub("&Tools", EditMenu);
  RegionsMenu = sub("&Regions", ToolsMenu);

  WInt16Menu = add(FormatMenu, "16Bit int", kFormat, 0);
  WFloatMenu = add(FormatMenu, "32Bit float", kFormat, 1);
  add(FormatMenu, "-", 0);
  WMonoMenu = add(FormatMenu, "Mono", kFormat, 2);
  WStereoMenu = add(FormatMenu, "Stereo", kFormat, 3);
  // Precision and channel count are separate radio groups, so checking an item in one pair leaves
  // the other pair's mark alone.
  for (TMenuItem* m : {WInt16Menu, WFloatMenu}) {
    m->SetRadioItem(true);
    m->SetGroupIndex(1);
  }
  for (TMenuItem* m : {WMonoMenu, WStereoMenu}) {
    m->SetRadioItem(true);
    m->SetGroupIndex(2);
  }

  add(EditMenu, "-", 0);
  CFEditingMenu = add(EditMenu, "Click-free (smooth) editing", kClickFree);
  add(EditMenu, "-", 0);
  add(EditMenu, "Cu&t", kEdit, 0, ShortCut('X', ssCtrl))->SetDefault(true);
  add(EditMenu, "&Copy", kEdit, 1, ShortCut('C', ssCtrl));
  PasteMenus = {add(EditMenu, "&Paste insert", kEdit, 2, ShortCut('V', ssCtrl)),
                add(EditMenu, "&Paste replace", kEdit, 3, ShortCut('V', ssAlt)),
                add(EditMenu, "&Paste mix", kEdit, 4, ShortCut('V', ssShift)),
                add(EditMenu, "&Paste mix (envelope)", kEdit, 11, ShortCut('V', ssCtrl | ssShift))};
  add(EditMenu, "Cl&ear", kEdit, 9, ShortCut(kEdKeyDelete, ssShift));
  add(EditMenu, "&Delete", kEdit, 8, ShortCut(kEdKeyDelete, 0));
  WTrimMenu = add(EditMenu, "T&rim", kEdit, 5, ShortCut(kEdKeyDelete, ssCtrl));
  DelAfterLoopMenu = add(EditMenu, "Delete part after &loop", kEdit, 7, ShortCut(kEdKeyDelete, ssAlt));
  add(EditMenu, "&Insert silence", kEdit, 6, ShortCut(kEdKeyInsert, 0));

  add(ToolsMenu, "Center", kProcess, 0);
  add(ToolsMenu, "Normalize", kProcess, 1, ShortCut('N', ssCtrl));
  add(ToolsMenu, "Lossy normalize", kProcess, 15);
  add(ToolsMenu, "Reverse", kProcess, 2, ShortCut(kEdKeyLeft, ssAlt));
  add(ToolsMenu, "Reverse polarity", kProcess, 3);
  add(ToolsMenu, "Fade in", kProcess, 8, ShortCut('F', ssCtrl));
  add(ToolsMenu, "Fade out", kProcess, 9, ShortCut('F', ssAlt));
  add(ToolsMenu, "Declick in", kProcess, 11);
  add(ToolsMenu, "Declick out", kProcess, 12);
  add(ToolsMenu, "-Channels", 0);
  // The conversion to mono format must stay last in this list, because the hint below is given to
  // its final element.
  StereoOnlyMenus = {add(ToolsMenu, "Swap channels", kProcess, 4),
                     add(ToolsMenu, "Convert left channel to mono", kProcess, 13),
                     add(ToolsMenu, "Convert right channel to mono", kProcess, 14),
                     add(ToolsMenu, "Convert mono signal to mono format", kProcess, 10)};
  StereoOnlyMenus.back()->Hint = "|Turn to mono format if both channels are equal";
  add(ToolsMenu, "-Noise", 0);
  add(ToolsMenu, "Gate noise", kProcess, 5);
  add(ToolsMenu, "Trim all noise && slice up", kProcess, 6);
  add(ToolsMenu, "Trim side noise", kProcess, 7);
  add(ToolsMenu, "-Synthesis", 0);
  // Noise generation sits in the Tools menu but carries the edit kind, so a click reaches
  // EditCommand.
  add(ToolsMenu, "Generate noise", kEdit, 10);

  RegionProcessMenus = {add(RegionsMenu, "Normalize all regions", kRegionNormalize),
                        add(RegionsMenu, "Declick in all regions", kRegionDeclick, 0),
                        add(RegionsMenu, "Declick out all regions", kRegionDeclick, 1),
                        add(RegionsMenu, "Perfect all regions", kRegionDeclick, 2)};
  BuildToolMenus();
  BuildAmpEnvelopeMenus();
  // The button has to hold its state, since its click handler reads it to set the mode.
  CFEditingBtn->SetStayDown(true);
  CFEditingBtn->SetDown(ClickFree);
  CFEditingBtn->OnClick = MakeNotify<&TMEnvEditor::CFEditingBtnClick>(this);
}

void TMEnvEditor::CFEditingBtnClick(TObject*) { SetClickFree(CFEditingBtn->Down()); }

void TMEnvEditor::UpdateEditCommandMenus() {
  // The menus may not be built yet, and the pointers below are set together with this one.
  if (!FormatMenu) return;
  const bool audio = fSample != nullptr;
  for (TMenuItem* m : {FormatMenu, ToolsMenu, RegionsMenu}) m->SetEnabled(audio);
  if (!audio) return;
  const TWAVSample& s = *fSample;
  // The float item is checked for every type other than 16-bit integer, the same test that
  // EditMenuItemClick uses to read the current state.
  WFloatMenu->SetChecked(s.SampleType != kSampleInt16);
  WInt16Menu->SetChecked(s.SampleType == kSampleInt16);
  WMonoMenu->SetChecked(s.Channels == 1);
  WStereoMenu->SetChecked(s.Channels == 2);
  CFEditingMenu->SetChecked(ClickFree);
  const bool clip = TWAVSample::ClipboardHasAudio();
  for (TMenuItem* m : PasteMenus) m->SetEnabled(clip);
  WTrimMenu->SetEnabled(HasSelection());
  DelAfterLoopMenu->SetEnabled(s.Loop.RegionStart >= 0);
  for (TMenuItem* m : StereoOnlyMenus) m->SetEnabled(s.Channels == 2);
  if (ClawMachineMenu) ClawMachineMenu->SetEnabled(s.Tempo > 0);
  for (TMenuItem* m : RegionProcessMenus) m->SetEnabled(!s.Regions.empty());
  UpdateAmpEnvelopeMenus();
  if (SelPrevRegionMenu) {
    SelPrevRegionMenu->SetEnabled(!s.Regions.empty());
    SelNextRegionMenu->SetEnabled(!s.Regions.empty());
  }
}

void TMEnvEditor::EditMenuItemClick(TObject* sender) {
  auto* item = static_cast<TMenuItem*>(sender);
  // The cast through int16_t restores the sign of the low half before the kind is read from the
  // high half.
  const int32_t tag = int32_t(int16_t(item->Tag & 0xFFFF));
  switch (int32_t(item->Tag >> kEditKindShift)) {
    case kEdit: EditCommand(tag); break;
    case kProcess: ProcessCommand(tag); break;
    case kRegionDeclick: DeclickRegionsCommand(tag); break;
    case kRegionNormalize: NormalizeRegionsCommand(); break;
    case kClickFree: SetClickFree(!ClickFree); break;
    case kFormat: {
      if (!fSample) break;
      // The clicked item wins in its pair; the other pair keeps the sample's state.
      int32_t channels = fSample->Channels;
      bool asFloat = fSample->SampleType != kSampleInt16;
      // Tags 0 and 1 choose the precision, 2 and 3 the channel count. Clicking the float item on a
      // 16-bit stereo sample gives two channels as float.
      if (tag <= 1) asFloat = tag == 1;
      else channels = tag == 3 ? 2 : 1;
      // Clicking the format the sample already has does nothing, so it leaves no empty undo step
      // behind.
      if (channels != fSample->Channels || asFloat != (fSample->SampleType != kSampleInt16))
        FormatCommand(channels, asFloat);
      break;
    }
    default: break;
  }
}

}  // namespace kw
