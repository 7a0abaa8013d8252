// The plugin window's sample page: the sample file row, its loading options, the loop,
// declicking, time stretching and pitch shifting, and the precomputed effects of a sample-playing
// channel. These controls write the channel's and the sample's fields directly: each change is
// an undo step of the channel (merged while the same control turns) and marks the project.
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <system_error>

#include "audio/SoundProcs.h"
#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "core/GUIUpdate.h"
#include "core/HintBar.h"
#include "engine/ChanWAVSample.h"
#include "engine/ChannelCommands.h"
#include "engine/FileLocator.h"
#include "engine/MixVoice.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/FileDropSource.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickFont.h"
#include "gui/base/WinTools.h"
#include "gui/controls/WAVScope.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorWheel.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "song/ValueTexts.h"
#include "ui/main/PluginMenu.h"
#include "ui/main/Skin.h"
#include "ui/main/TarlomixMainForm.h"
#include "ui/rack/ChannelPageRules.h"
#include "gui/base/SysBtn.h"
#include "ui/rack/PluginForm.h"

namespace kw {
namespace {

// The sample view's background and waveform (platform order: red in the low byte).
constexpr uint32_t kSampleViewColour = 0x231F19, kSampleWaveColour = 0xD8C9B4;
// The sample types' texts (16-bit integer, 32-bit and 64-bit float).
const char* const kSampleTypeTexts[3] = {"16", "32", "64"};

}  // namespace

// Builds the page's controls once on the psSmp sheet. The local helpers take unscaled coordinates
// and hand them to PlaceScaled. No channel value is read here; RefreshSamplePage fills the
// controls in later. Several controls share one handler, which reads its whole group back and uses
// the sender only to tell which control moved.
void TPluginForm::CreateSamplePage() {
  TVectorSheet* page = Sheets[psSmp];
  auto label = [&](const char* name, const char* text, int32_t x, int32_t y, int32_t w) {
    auto* l = new TQuickLabel(this);
    l->SetName(name);
    l->SetCaption(text);
    PlaceScaled(this, l, x, y, w, 14);
    l->SetParent(page);
    return l;
  };
  auto button = [&](const char* name, const char* caption, const char* hint, int32_t x, TNotifyEvent click) {
    auto* b = new TQuickBtn(this);
    b->SetName(name);
    b->SetCaption(caption);
    b->SetHint(hint);
    StyleChannelButton(this, b, false);
    PlaceScaled(this, b, x, 4, 22, 16);
    b->OnClick = click;
    b->SetParent(page);
    return b;
  };
  auto box = [&](const char* name, const char* caption, const char* hint, int32_t x, int32_t y, TNotifyEvent click) {
    auto* b = new TVectorCheckBox(this);
    b->SetName(name);
    b->SetCaption(caption);
    b->SetHint(hint);
    PlaceScaled(this, b, x, y, 130, 16);
    b->OnClick = click;
    b->SetParent(page);
    return b;
  };
  // Builds a 30-unit knob with its caption underneath. The caption starts 12 units left of the
  // knob and is 54 wide, so 12 + 30 + 12 centres it: PITCH at x 318 spans 318 to 348 and its
  // caption 306 to 360, just where the caption of MUL begins.
  auto wheel = [&](const char* name, const char* caption, int32_t min, int32_t max, int32_t def, bool centred,
                   int32_t x, int32_t y) {
    auto* k = new TVectorWheel(this);
    k->SetName(name);
    // Auto-sizing is cleared because PlaceScaled gives the size; the other default options stay.
    // Centred wheels are those whose neutral value lies mid-range, such as PITCH with 0 in -1200
    // to 1200 or POGO with 256 in 0 to 512.
    k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing | (centred ? wwCentered : 0));
    k->SetRange(0, min);
    k->SetRange(1, max);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->SetDefaultValue(def);
    k->SetValueProp(def);
    k->SetColorByIndex(0, 0x40BCFF);
    k->SetKnobColor(0x4F4A41);
    k->SetHint(std::string("|") + caption);
    PlaceScaled(this, k, x, y, 30, 30);
    k->SetParent(page);
    MakeKnobCaption(this, page, caption, x - 12, y + 30, 54, 12);
    return k;
  };

  FileLabel = label("FileLabel", "File", 6, 5, 30);
  FileNameLabel = label("FileNameLabel", "(none)", 36, 5, 420);
  // With auto-sizing off the label keeps its 420 units and ends at 456, short of the first button
  // at 470; a long path is shortened with an ellipsis instead of running under the buttons.
  FileNameLabel->SetOptions((FileNameLabel->Options() & ~(loAutoSize | loAutoWidth)) | loPathEllipsis);
  RemoveBtn = button("RemoveBtn", "x", "|Remove sample", 470, MakeNotify<&TPluginForm::RemoveBtnClick>(this));
  FindInBrowserBtn = button("FindInBrowserBtn", "?", "|Locate sample in browser", 496,
                            MakeNotify<&TPluginForm::FindInBrowserBtnClick>(this));
  OpenBtn = button("OpenBtn", "...", "|Load sample file...", 522, MakeNotify<&TPluginForm::OpenBtnClick>(this));

  const TNotifyEvent content = MakeNotify<&TPluginForm::KeepOnDiskBoxClick>(this);
  label("WavePanel", "Content", 6, 26, 130);
  KeepOnDiskBox = box("KeepOnDiskBox", "Keep on disk", "|Stream sample from hard disk when possible", 6, 42, content);
  ResampleBox = box("ResampleBox", "Resample", "|Upsample to mixing frequency", 6, 58, content);
  LoadRegionsBox = box("LoadRegionsBox", "Load regions", "|Load sample regions and REX / ZGR beat markers", 6, 74,
                       content);
  LoadACIDMarkersBox = box("LoadACIDMarkersBox", "Load ACID markers",
                           "|Load ACID\xE2\x84\xA2 and Apple Loops beat markers", 6, 90, content);

  LoopPanel = label("LoopPanel", "Loop", 146, 26, 130);
  LoopBox = box("LoopBox", "Use loop points", "|Use loop points", 146, 42, MakeNotify<&TPluginForm::LoopBoxClick>(this));
  PingPongBox = box("PingPongBox", "Ping pong loop", "|Loop forward / backward", 146, 58,
                    MakeNotify<&TPluginForm::PingPongBoxClick>(this));

  label("DeclickPanel", "Declicking", 146, 80, 130);
  DeclickModeSelect = new TQuickCombo(this);
  DeclickModeSelect->SetName("DeclickModeSelect");
  for (const char* row : kDeclickModeRows) DeclickModeSelect->Items().Add(row);
  DeclickModeSelect->SetHint("|Declicking method");
  PlaceScaled(this, DeclickModeSelect, 146, 96, 150, 18);
  DeclickModeSelect->OnChange = MakeNotify<&TPluginForm::DeclickModeSelectChange>(this);
  DeclickModeSelect->SetParent(page);

  StretchPanel = label("StretchPanel", "Time stretching", 306, 26, 250);
  StretchModeSelect = new TQuickCombo(this);
  StretchModeSelect->SetName("StretchModeSelect");
  // Texts and hints are added in step so that both lists share one index. That index is also the
  // value stored in Block.StretchMode, so reordering the rows would change the meaning of stored
  // modes.
  for (int32_t i = 0; i < kStretchModeRowCount; ++i) {
    StretchModeSelect->Items().Add(kStretchModeRows[i]);
    StretchModeSelect->Hints().Add(kStretchModeHints[i]);
  }
  StretchModeSelect->SetHint("|Stretching method");
  PlaceScaled(this, StretchModeSelect, 306, 42, 120, 18);
  StretchModeSelect->OnGetItemFlags = MakeEvent<&TPluginForm::StretchModeSelectGetItemFlags>(this);
  // A combo has no turning phase, so picking a mode goes straight to the handler that commits a
  // wheel on release.
  StretchModeSelect->OnChange = MakeNotify<&TPluginForm::StretchTimeWheelRelease>(this);
  StretchModeSelect->SetParent(page);
  PitchShiftWheel = wheel("PitchShiftWheel", "PITCH", -1200, 1200, 0, true, 318, 66);
  PitchShiftWheel->SetPauses(PitchShiftPauses());
  // While PITCH or MUL turns, only the hint bar follows; the channel's fields are written on
  // release. TIME differs: its change handler already writes the stretch time during the turn.
  PitchShiftWheel->OnChange = MakeNotify<&TPluginForm::PitchShiftWheelChange>(this);
  PitchShiftWheel->OnRelease = MakeNotify<&TPluginForm::StretchTimeWheelRelease>(this);
  StretchMulWheel = wheel("StretchMulWheel", "MUL", -20000, 20000, 0, true, 372, 66);
  StretchMulWheel->SetPauses({-10000, 0, 10000});
  StretchMulWheel->OnChange = MakeNotify<&TPluginForm::StretchMulWheelChange>(this);
  StretchMulWheel->OnRelease = MakeNotify<&TPluginForm::StretchTimeWheelRelease>(this);
  StretchTimeWheel = wheel("StretchTimeWheel", "TIME", 0, 36864, 0, false, 426, 66);
  // The pauses are derived from the wheel's maximum, so this has to follow the helper that sets
  // the range.
  StretchTimeWheel->SetPauses(StretchTimePauses(StretchTimeWheel->Max()));
  StretchTimeWheel->OnChange = MakeNotify<&TPluginForm::StretchTimeWheelChange>(this);
  StretchTimeWheel->OnRelease = MakeNotify<&TPluginForm::StretchTimeWheelRelease>(this);

  FXPanel = label("FXPanel", "Precomputed effects", 6, 124, 250);
  const TNotifyEvent effects = MakeNotify<&TPluginForm::ReverseSampleBoxClick>(this);
  CenterDCBox = box("CenterDCBox", "Remove DC offset", "|Remove DC offset", 6, 140, effects);
  NormalizeBox = box("NormalizeBox", "Normalize", "|Normalize", 6, 156, effects);
  FlipYBox = box("FlipYBox", "Reverse polarity", "|Reverse polarity", 6, 172, effects);
  FadeBox = box("FadeBox", "Fade stereo", "|Fade stereo", 146, 140, effects);
  ReverseSampleBox = box("ReverseSampleBox", "Reverse", "|Reverse", 146, 156, effects);
  ReverseStereoBox = box("ReverseStereoBox", "Swap stereo", "|Swap stereo", 146, 172, effects);
  const TNotifyEvent levels = MakeNotify<&TPluginForm::FXAttackWheelChange>(this);
  FXAttackWheel = wheel("FXAttackWheel", "IN", 0, 1024, 0, false, 300, 140);
  FXAttackWheel->OnChange = levels;
  FXDecayWheel = wheel("FXDecayWheel", "OUT", 0, 1024, 0, false, 350, 140);
  FXDecayWheel->OnChange = levels;
  FX3Wheel = wheel("FX3Wheel", "POGO", 0, 512, 256, true, 400, 140);
  // POGO has a handler of its own because its percentage counts from the middle of the range,
  // while the other four effect wheels count from zero.
  FX3Wheel->OnChange = MakeNotify<&TPluginForm::FX3WheelChange>(this);
  FXSmoothLoopWheel = wheel("FXSmoothLoopWheel", "CROSSFADE", 0, 1024, 0, false, 450, 140);
  FXSmoothLoopWheel->OnChange = levels;
  FXTrimWheel = wheel("FXTrimWheel", "TRIM", 0, 256, 0, false, 500, 140);
  FXTrimWheel->OnChange = levels;

  WAVScope = new THQWAVScope(this);
  WAVScope->SetName("WAVScope");
  WAVScope->SetHint("|^dWaveform");
  WAVScope->SetLineColor(TColor(kSampleWaveColour));
  // The spectrum mode's colours by level, from the skin.
  WAVScope->LoadPaletteFromBitmap(FindSkinFile("ScopeGradient.bmp"));
  PlaceScaled(this, WAVScope, 6, 196, 538, 96);
  WAVScope->OnPaint = MakeNotify<&TPluginForm::WAVScopePaint>(this);
  WAVScope->OnMouseDown = MakeEvent<&TPluginForm::WAVScopeMouseDown>(this);
  WAVScope->OnMouseUp = MakeEvent<&TPluginForm::WAVScopeMouseUp>(this);
  WAVScope->OnMouseMove = MakeEvent<&TPluginForm::WAVScopeMouseMove>(this);
  WAVScope->SetParent(page);
}

void TPluginForm::StretchModeSelectGetItemFlags(TObject*, int32_t row, uint8_t& flags) {
  if (row == kStretchModeBreakRow) flags |= CIBreak;
}

// Copies the channel's and the sample's state into the controls. Without a channel or a sample it
// returns early and leaves the controls as they were. Down states are set even on disabled boxes,
// so a stored option stays visible when it can't be changed.
void TPluginForm::RefreshSamplePage() {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  const TChanWAVSample& s = *ch->Sample;
  const bool frames = s.Length > 0;
  // Resampling is offered only when the rates differ after rounding to whole hertz: 48000 against
  // a mixing rate of 44100 enables the box, while 44100.2 against 44100 does not.
  ResampleBox->SetEnabled(frames && std::lround(s.NominalRate) != std::lround(MixingRate));
  ResampleBox->SetDown(s.ResampleToMixRate);
  // Bits 1, 2 and 4 of Flags gate streaming, regions and beat markers in turn. The last two also
  // need loaded frames; streaming does not.
  KeepOnDiskBox->SetEnabled((s.Flags & 1) != 0);
  KeepOnDiskBox->SetDown(s.StreamFromDisk);
  LoadRegionsBox->SetEnabled(frames && (s.Flags & 2));
  LoadRegionsBox->SetDown(s.LoadRegions);
  LoadACIDMarkersBox->SetEnabled(frames && (s.Flags & 4));
  LoadACIDMarkersBox->SetDown(s.LoadSlices);
  // A negative RegionStart means there is no loop to use, while 0 is a valid start at the first
  // frame. The ping pong box copies this box's enabled state, so it must be set after it.
  LoopBox->SetEnabled(s.Loop.RegionStart >= 0);
  LoopBox->SetDown(s.LoopOn);
  PingPongBox->SetEnabled(LoopBox->Enabled());
  PingPongBox->SetDown(s.LoopType == 1);
  FileNameLabel->SetCaption(SampleFileCaption(s.FileName));
  RemoveBtn->SetEnabled(!s.FileName.empty());
  FindInBrowserBtn->SetEnabled(!s.FileName.empty());
  // The precomputed effects are split between two places: some live in the channel's Block, the
  // others (fades, reverse, swap, pogo) in the channel itself. The click and wheel handlers write
  // them back to the same split.
  const TChannelBlock& b = ch->Block;
  PitchShiftWheel->SetValueProp(b.PitchShift);
  StretchMulWheel->SetValueProp(b.StretchMultiplier);
  StretchTimeWheel->SetValueProp(b.StretchTime);
  StretchModeSelect->SetValueProp(b.StretchMode);
  DeclickModeSelect->SetValueProp(b.DeclickMode);
  CenterDCBox->SetDown(b.RemoveDC);
  NormalizeBox->SetDown(b.Normalize);
  FlipYBox->SetDown(b.ReversePolarity);
  FadeBox->SetDown(ch->FadeStereo);
  ReverseSampleBox->SetDown(ch->Reverse);
  ReverseStereoBox->SetDown(ch->SwapStereo);
  FXAttackWheel->SetValueProp(ch->FadeIn);
  FXDecayWheel->SetValueProp(ch->FadeOut);
  FX3Wheel->SetValueProp(ch->Pogo);
  FXSmoothLoopWheel->SetValueProp(b.CrossfadeLoop);
  FXTrimWheel->SetValueProp(b.TrimThreshold);
  const TChannelPanels panels = ChannelPanels(ch->Kind, IsClipSourceKind(ch->Kind));
  LoopPanel->SetVisible(panels.Loop);
  LoopBox->SetVisible(panels.Loop);
  PingPongBox->SetVisible(panels.Loop);
  // The scope only borrows the sample; the channel's pointer keeps ownership. This has to be set
  // again whenever the channel gets another sample object.
  WAVScope->Sample = ch->Sample.get();
  WAVScope->SetStereo(ch->Block.ViewStereo != 0);
  if (WAVScope->SpectrumView != ch->Block.ViewMode) WAVScope->SetSpectrumView(ch->Block.ViewMode);
  // The enabled state doubles as the "has frames" mark: PaintSampleView tests it to choose between
  // the full view and a plain fill.
  WAVScope->SetEnabled(frames);
  std::string info;
  s.GetInfoText(info, 0);
  WAVScope->SetHint(frames ? "|^d" + info + ", " + (s.MappingHandle ? "on disk" : "in RAM") : "|^dWaveform");
  WAVScope->Invalidate();
}

// Draws the view into any bitmap at any size, taking the layout from width and height and not from
// the control. WAVScopePaint uses it at full size and DragSampleFile at half size for the carried
// picture.
void TPluginForm::PaintSampleView(TDIB& dib, int32_t width, int32_t height) {
  const TRect all{0, 0, width, height};
  if (!WAVScope->Enabled()) {
    dib.FillRect(all, SwapRBOpaque(ColorToRGB(Color())), 256);
    return;
  }
  const TDispMetrics& m = ControlDispMetrics(WAVScope);
  const int32_t b = std::max(1, m.ThinLineWidth);
  // Colours here have red in the low byte and are swapped for the bitmap: 0x231F19 (red 0x19, blue
  // 0x23) becomes 0x191F23 before the alpha is added.
  dib.FillFramedRect(all, SwapRBOpaque(ColorScale(ColorToRGB(Color()) & 0xFFFFFF, 200) & 0xFFFFFF),
                     SwapRBOpaque(kSampleViewColour), 256, b);
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  const TChanWAVSample& s = *ch->Sample;
  const TRect inner{b, b, width - b, height - b};
  // A view no wider or higher than its two borders has no inside: with a border of 1 and a width
  // of 2, left and right are both 1. Leaving here, before the clip is changed, means there is
  // nothing to restore.
  if (inner.Right <= inner.Left || inner.Bottom <= inner.Top) return;
  // The caller's clip is put back on the last line. An early return added between the two would
  // leave the bitmap clipped to the inner area.
  const TRect kept = dib.GetClipRect();
  dib.SetClipRect(inner);
  if (s.Length > 0) WAVScope->PaintToDIB(dib, inner, SwapRBOpaque(kSampleWaveColour));
  // The channel count as one or two rings, the sample type beside it.
  const float x = float(inner.Left) + 5 * m.Scale, y = float(inner.Top) + 6 * m.Scale, r = 3.5f * m.Scale;
  const uint32_t mark = FileLabel->QuickFont().GetARGBColor() | 0xFF000000u;
  // The count is clamped, so there is one ring at least and two at most. Centres lie 1.4 radii
  // apart, which makes two rings overlap: at scale 1 the radius is 3.5, the second centre sits 4.9
  // to the right, and the pair ends at 11.9, before the type text at 14.
  for (int32_t i = 0; i < std::clamp<int32_t>(s.Channels, 1, 2); ++i) {
    const float cx = x + r + float(i) * 1.4f * r, cy = y + r;
    dib.FillDiscAA(mark, cx, cy, 0.6f * r, r, 1);
  }
  const uint32_t typeColour = ColorAdd(FileNameLabel->QuickFont().GetARGBColor(), 32) | 0xFF000000u;
  dib.DrawTextAt(FileNameLabel->QuickFont(), kSampleTypeTexts[std::min<int32_t>(s.SampleType, 2)],
                 int32_t(x + 14 * m.Scale), int32_t(y), 0, typeColour, 256);
  WAVScope->DrawRegions(dib, inner);
  dib.SetClipRect(kept);
}

void TPluginForm::WAVScopePaint(TObject*) {
  // Without a bitmap behind the canvas nothing is drawn.
  if (TDIB* dib = WAVScope->Canvas().DIB) PaintSampleView(*dib, WAVScope->Width(), WAVScope->Height());
}

void TPluginForm::WAVScopeMouseDown(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  // The flag pairs each preview start with one stop, so a second left press while the note sounds
  // does not start it again.
  if (button == TMouseButton::mbLeft && !fRootNoteOn) {
    ch->PreviewRootNoteOn();
    fRootNoteOn = true;
  }
  fScopePressed = true;
  // Kept in screen coordinates, because WAVScopeMouseMove tests the drag threshold in screen
  // coordinates too.
  const TPoint at = WAVScope->ClientToScreen({x, y});
  SetDragStartPoint(at.X, at.Y);
}

void TPluginForm::WAVScopeMouseUp(TObject*, TMouseButton button, TShiftState, int32_t x, int32_t y) {
  fScopePressed = false;
  TPublicChannel* ch = Channel();
  if (ch && button == TMouseButton::mbLeft && fRootNoteOn) ch->PreviewRootNoteOff();
  // Cleared even when the channel is gone, or the next left press would play nothing.
  if (button == TMouseButton::mbLeft) fRootNoteOn = false;
  // A right click opens the plugin menu with its sample sub-menu, for this window's holder.
  if (button == TMouseButton::mbRight && ch && Holder && MainForm && MainForm->PluginMenus) {
    // The holder is stored both globally and in the scope's Tag before the menu opens, so it is in
    // place when the menu starts.
    ActivePluginHolder = Holder;
    WAVScope->Tag = reinterpret_cast<intptr_t>(Holder);
    const TPoint at = WAVScope->ClientToScreen({x, y});
    MainForm->PluginMenus->Open(WAVScope, at.X, at.Y, MainForm->PluginMenus->SampleMenu);
  }
}

// Turns a press into a file drag once the pointer has moved beyond the threshold with a button
// still held. The press and the preview note are ended first: DragSampleFile returns only after
// the whole drag, and the note must not sound through it.
void TPluginForm::WAVScopeMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) {
  TPublicChannel* ch = Channel();
  if (!ch || !fScopePressed || fDraggingSample || !(shift & (ssLeft | ssRight | ssMiddle))) return;
  const TPoint at = WAVScope->ClientToScreen({x, y});
  if (!IsBeyondDragThreshold(at.X, at.Y, -2)) return;
  fScopePressed = false;
  if (fRootNoteOn) ch->PreviewRootNoteOff();
  fRootNoteOn = false;
  DragSampleFile(shift);
}

int32_t TPluginForm::DragSampleFile(TShiftState shift) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample || ch->Sample->FileName.empty() || fDraggingSample) return kDropEffectNone;
  const std::string file = LocateFile(ch->Sample->FileName);
  // The error code overload reports a file system failure as "not a file" instead of throwing.
  std::error_code ec;
  if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return kDropEffectNone;
  // The picture: the view at half its size (odd), held by the middle of its top edge.
  const int32_t w = std::max(1, WAVScope->Width() / 2) | 1, h = std::max(1, WAVScope->Height() / 2) | 1;
  TDIB image(w, h, 32);
  PaintSampleView(image, w, h);
  TFileDropSource source;
  source.Files = {file};
  // With Alt held only a link is offered, otherwise a copy or a link. Move is never offered, so a
  // target isn't invited to take the sample file away from its place.
  source.Offered = (shift & ssAlt) ? kDropEffectLink : kDropEffectCopy | kDropEffectLink;
  source.Image = &image;
  // The odd width gives an exact middle column: a 538 wide view makes a 269 wide picture, held at
  // 134 with 134 columns on each side. The source only points to the image, which therefore has to
  // live until Execute returns.
  source.Hotspot = {w / 2, 0};
  // The window folds to its caption bar while the file is carried, out of the way of targets.
  const bool folded = Captionized();
  if (!folded) SetCaptionized(true);
  // Blocks a second drag from WAVScopeMouseMove or a direct call while this one runs.
  fDraggingSample = true;
  int32_t effect = kDropEffectNone;
  // Any exception counts as "nothing dropped", so the lines below still run; otherwise the flag
  // would stay set and block every later drag.
  try {
    effect = source.Execute();
  } catch (...) {
    effect = kDropEffectNone;
  }
  fDraggingSample = false;
  // Unfolds only a window that was folded here; one the user had folded stays so. The holder is
  // checked and the channel fetched again because both may have changed during the drag.
  if (!folded && Holder) SetCaptionized(false);
  // A note the drag left sounding (the root note's preview at its default key) ends.
  if (TPublicChannel* c = Channel()) c->NoteOff(60, -1, -1);
  return effect;
}

// A change a control makes is one undo step of the channel, named by the control.
void TPluginForm::SaveTweakUndo(TObject* sender) {
  // The control's hint supplies the step's name. Callers run this before writing their fields, so
  // that the step can hold the earlier values. A sender that is no control, or a missing channel,
  // records nothing.
  auto* c = dynamic_cast<TControl*>(sender);
  if (c && Channel()) PluginControlTweakUndo(c->Hint(), Channel());
}

void TPluginForm::RemoveBtnClick(TObject*) {
  if (TPublicChannel* ch = Channel()) ch->LoadFile(std::string(), 11);
  RefreshControls();
}

void TPluginForm::OpenBtnClick(TObject*) {
  if (TPublicChannel* ch = Channel()) PluginHostHooks().BrowseSample(ch);
}

void TPluginForm::FindInBrowserBtnClick(TObject*) {
  // The browser's locate action belongs to the browser window; until it offers one, the
  // button only stays disabled without a file.
}

void TPluginForm::KeepOnDiskBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  TChanWAVSample& s = *ch->Sample;
  // All four options are written whichever box was clicked, and before ReloadSample, so that the
  // reload finds the new values.
  s.ResampleToMixRate = ResampleBox->Down();
  s.StreamFromDisk = KeepOnDiskBox->Down();
  s.LoadRegions = LoadRegionsBox->Down();
  s.LoadSlices = LoadACIDMarkersBox->Down();
  auto* c = dynamic_cast<TControl*>(sender);
  if (c && c->Enabled()) ch->ReloadSample();
  SetProjectModified(true);
}

void TPluginForm::LoopBoxClick(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  {
    // The lock covers both steps: voices end before the loop flag flips, and the mixer can't run
    // between the two. It is released before the channel's cut setting is changed.
    TMixerLockScope lock;
    KillPluginVoices(ch);
    ch->Sample->LoopOn = LoopBox->Down();
  }
  // A looped sample would ring on under the next note: the channel cuts itself.
  if (LoopBox->Down()) SetCutBySelf(ch, true, false);
  SetProjectModified(true);
}

void TPluginForm::PingPongBoxClick(TObject*) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  ch->Sample->LoopType = PingPongBox->Down() ? 1 : 0;
  ch->ReloadSample();
  SetProjectModified(true);
}

void TPluginForm::DeclickModeSelectChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  // Clamping comes before the cast: a value of -1 for no selection would otherwise turn into 255.
  ch->Block.DeclickMode = uint8_t(std::clamp(DeclickModeSelect->Value(), 0, 5));
  SetProjectModified(true);
  RequestGUIUpdate(TRefresh::TempoLengths);
}

void TPluginForm::StretchTimeWheelChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  const int32_t time = StretchTimeWheel->Value();
  {
    TMixerLockScope lock;
    // False marks a turn in progress; StretchTimeWheelRelease makes the same call with true once
    // the wheel is let go.
    ch->SetStretchTime(time, false);
  }
  SetProjectModified(true);
  double length = 0;
  // Converts the length to frames at the mixing rate for the hint: 44100 frames at 22050 Hz become
  // 88200 at 44100 Hz. Without a sample or a valid rate the length stays 0, which also avoids a
  // division by zero.
  if (ch->Sample && ch->Sample->SampleRate > 0) length = ch->Sample->Length * MixingRate / ch->Sample->SampleRate;
  ShowHintBarText("^^" + StretchTimeHint(time, length, MixingRate) + "^" + FormatTimeMS(time));
}

// Commits the stretch settings for the three wheels and the mode combo. TIME is left out of the
// undo call because its change handler has already recorded the step; the other senders have
// recorded nothing until now.
void TPluginForm::StretchTimeWheelRelease(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  if (sender && sender != StretchTimeWheel) SaveTweakUndo(sender);
  ch->Block.PitchShift = PitchShiftWheel->Value();
  ch->Block.StretchMultiplier = StretchMulWheel->Value();
  int32_t mode = StretchModeSelect->Value();
  // Releasing PITCH may call for another mode, so the result is stored and then shown in the combo
  // as well.
  if (sender == PitchShiftWheel) mode = StretchModeAfterPitchShift(mode);
  ch->Block.StretchMode = mode;
  if (StretchModeSelect->Value() != mode) StretchModeSelect->SetValueProp(mode);
  // Comes last, after pitch, multiplier and mode are in the Block. Senders other than TIME pass
  // the stored time again, so it stays the same while the other settings take effect.
  ch->SetStretchTime(sender == StretchTimeWheel ? StretchTimeWheel->Value() : ch->Block.StretchTime, true);
  SetProjectModified(true);
}

void TPluginForm::PitchShiftWheelChange(TObject*) { ShowHintBarText(FormatCents(PitchShiftWheel->Value())); }

void TPluginForm::StretchMulWheelChange(TObject*) {
  ShowHintBarText(StretchMultiplierText(StretchMulWheel->Value()));
}

void TPluginForm::ReverseSampleBoxClick(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  // All six boxes are copied whichever was clicked, and SampleChanged follows once at the end,
  // when the set is complete.
  ch->Block.RemoveDC = CenterDCBox->Down();
  ch->Block.Normalize = NormalizeBox->Down();
  ch->Block.ReversePolarity = FlipYBox->Down();
  ch->FadeStereo = FadeBox->Down();
  ch->Reverse = ReverseSampleBox->Down();
  ch->SwapStereo = ReverseStereoBox->Down();
  ch->SampleChanged();
}

// Serves IN, OUT, CROSSFADE and TRIM. The hint shows the moved wheel's share of its own range: 512
// of 1024 is 50%, and 64 of 256 is 25%.
void TPluginForm::FXAttackWheelChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  ch->FadeIn = FXAttackWheel->Value();
  ch->FadeOut = FXDecayWheel->Value();
  ch->Block.CrossfadeLoop = FXSmoothLoopWheel->Value();
  ch->Block.TrimThreshold = FXTrimWheel->Value();
  if (auto* k = dynamic_cast<TVectorWheel*>(sender))
    ShowHintBarText(FormatFixed(100.0 * k->Value() / std::max(1, k->Max()), 0) + "%");
  ch->SampleChanged();
  // Raising the crossfade also switches the loop on, but only where the loop box is enabled and
  // the channel is no clip source. The box is set down first because LoopBoxClick reads its state
  // from there.
  if (sender == FXSmoothLoopWheel) {
    if (Visible()) RefreshControls();
    // A crossfaded loop is only heard with the loop on.
    if (ch->Block.CrossfadeLoop > 0 && LoopBox->Enabled() && !IsClipSourceKind(ch->Kind) && !LoopBox->Down()) {
      LoopBox->SetDown(true);
      LoopBoxClick(LoopBox);
    }
  }
}

void TPluginForm::FX3WheelChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch) return;
  SaveTweakUndo(sender);
  ch->Pogo = FX3Wheel->Value();
  ch->SampleChanged();
  // The middle of the range is the neutral point: with a maximum of 512 half is 256, so 256 shows
  // 0%, 384 shows 50% and 0 shows -100%.
  const int32_t half = FX3Wheel->Max() / 2;
  ShowHintBarText(FormatFixed(100.0 * (ch->Pogo - half) / half, 0) + "%");
}

}  // namespace kw
