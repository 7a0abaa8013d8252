/*
 * Builds and runs the editor frame over one curve or one sample; attaching either sets the edit
 * kind, scroller modes and layout, then zooms to the whole content. The two scrollers hold the
 * view, and their change handlers turn position and page into the scale that drags and drawing
 * use, so code that zooms moves a scroller and then calls its handler. A mouse press picks a drag
 * state, which moves and the release act on until it is -1 again. Content changes run between
 * BeginUpdate and EndUpdate, with load and reset saving an undo step first. Requests to the owner
 * go through Dispatch.
 */
#include "ui/sampleeditor/MEnvEditor.h"

#include <algorithm>
#include <cmath>

#include "audio/CustomMEnvelope.h"
#include "audio/MEnvelope.h"
#include "audio/MLFO.h"
#include "audio/MMap.h"
#include "audio/SmpLoader.h"
#include "audio/WAVFiles.h"
#include "audio/WAVSample.h"
#include "core/ColorTools.h"
#include "core/MsgForm.h"
#include "core/QuickRegIniFile.h"
#include "core/Stream.h"
#include "engine/PluginHostHooks.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickFont.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickScroller.h"
#include "gui/controls/NoPaintSelector.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/WAVScope.h"
#include "gui/vcl/Form.h"
#include "platform/LargeBlocks.h"
#include "platform/MessageBox.h"
#include "platform/TempFolder.h"
#include "platform/WinInput.h"

namespace kw {

namespace {

constexpr int32_t kEnvEditorBarHeight = 24;
// The bar under the view (platform colours): its ground; a plain button's outline; a switch's
// glyph and outline while on, and its glyph while off (the transport's switch colours).
constexpr uint32_t kBarColour = 0x3B3731, kBarButtonColour = 0x4F4A42, kBarOnColour = 0x5AB4FF,
                   kBarOffColour = 0xC3BFB9;
constexpr float kBarGlyphHeight = 16;
constexpr double kScrollerMaximum = 3600000.0;

template <class T>
T* EnvEditorPart(TWinControl* parent, TComponent* owner, const char* name, TAlign align) {
  auto* c = new T(owner);
  c->SetName(name);
  c->SetParent(parent);
  c->SetAlign(align);
  return c;
}

// One value for the whole program: the last frame to call SetEditorDataFolder decides it, while
// each frame keeps the paths it was given in its own members.
std::string gEditorDataFolder;

float FrameScale(const TControl* c) {
  const TDispMetrics* m = GetControlDispMetrics(c);
  return m ? m->Scale : 1.f;
}

}  // namespace

const std::string& EditorDataFolder() { return gEditorDataFolder; }

// The height is about a tenth of the room, held between 19 and 31 scaled pixels. With 301 rows at
// scale 1 the tenth is 31, which leaves an even 270, so the result is 30 and the view gets 271.
// The last step can go one below the lower limit: 101 rows give 18.
int32_t AudioScrollerHeight(int32_t panelTop, float scale) {
  int32_t d = std::min(std::max(int32_t(19 * scale), (panelTop / 10) | 1), int32_t(31 * scale));
  // An odd remainder keeps the view's centre row on a whole pixel.
  if ((panelTop - d) % 2 == 0) --d;
  return d;
}

TMEnvEditor::TMEnvEditor(TComponent* owner) : TWPFrame(owner) {
  SetName("MEnvEditor");
  GlobalPanel = EnvEditorPart<TWPControl>(this, this, "GlobalPanel", TAlign::alBottom);
  GlobalPanel->SetHeight(kEnvEditorBarHeight);
  // A dark bar, its buttons glyphs of the program's glyph font: without a ground and a look of
  // their own the panel showed white and the buttons black squares.
  GlobalPanel->SetColor(TColor(kBarColour));
  // The loop fills the frame's button members through Field, so code that uses a button by its
  // member has to come after it. The order of the rows is the order from left to right, until
  // Relayout moves the buttons that belong at the right edge.
  struct TBarButton {
    TQuickBtn** Field;
    const char* Name;
    const char* Hint;
    const char* Glyph;
    bool Switch;
  } buttons[] = {
      {&MenuBtn, "MenuBtn", "|Options", "\xEF\x95\x9B", false},
      {&UndoBtn, "UndoBtn", "|Undo", "\xEF\x95\xB0", false},
      {&VisModeBtn, "VisModeBtn", "|Visualization mode", "\xEF\x95\xB1", true},
      {&ViewNoiseBtn, "ViewNoiseBtn", "|View noise", "\xEF\x95\xB2", true},
      {&ViewPointsBtn, "ViewPointsBtn", "|View points", "\xEF\x95\xB3", true},
      {&FreezeBtn, "FreezeBtn", "|Freeze", "\xEF\x95\xB4", true},
      {&CFEditingBtn, "CFEditingBtn", "|Crossfade editing", "\xEF\x95\xB5", true},
      {&StepBtn, "StepBtn", "|Step editing", "\xEF\x95\xB6", true},
      {&SnapBtn, "SnapBtn", "|Snap", "\xEF\x91\xAB", true},
      {&SlideBtn, "SlideBtn", "|Slide", "\xEF\x95\xB7", true},
  };
  int32_t x = 0;
  for (const TBarButton& b : buttons) {
    auto* btn = new TQuickBtn(this);
    btn->SetName(b.Name);
    btn->SetHint(b.Hint);
    btn->SetOptions((btn->Options() & ~tbAutoSize) | tbTransparent);
    // A switch shows its state as the transport's do: lit glyph and outline while on.
    btn->SetStyle(b.Switch ? FS_SoberOutlineSwitch : FS_SoberOutlineTransparent);
    btn->SetAllCorners(BC_Rounded_Medium);
    btn->SetColor(TColor(b.Switch ? kBarOnColour : kBarButtonColour));
    btn->QuickFont().SetName("P_QmGlyphs");
    btn->QuickFont().SetHeight(kBarGlyphHeight);
    btn->QuickFont().SetColor(TColor(kBarOffColour));
    btn->SetCaption(b.Glyph);
    btn->SetBounds(x, 0, kEnvEditorBarHeight, kEnvEditorBarHeight);
    btn->SetParent(GlobalPanel);
    *b.Field = btn;
    x += kEnvEditorBarHeight;
  }
  TimeScroller = EnvEditorPart<TQuickScroller>(this, this, "TimeScroller", TAlign::alBottom);
  LevelScroller = EnvEditorPart<TQuickScroller>(this, this, "LevelScroller", TAlign::alRight);
  for (TQuickScroller* s : {TimeScroller, LevelScroller}) {
    s->SetOptions(nbCanSelect | nbSlideKnob | nbPaint_Arrows | nbPaint_Handle);
    s->SetMax(kScrollerMaximum);
  }
  // Positions on this scroller are negated levels, so 0 to -1 stands for levels 0 to 1.
  // LevelScrollerChange turns the sign back.
  LevelScroller->SetRange(0, 0, -1);
  TimeScroller->OnChange = MakeNotify<&TMEnvEditor::TimeScrollerChange>(this);
  LevelScroller->OnChange = MakeNotify<&TMEnvEditor::LevelScrollerChange>(this);
  LFOPanel = EnvEditorPart<TWPControl>(this, this, "LFOPanel", TAlign::alTop);
  EnvPanel = EnvEditorPart<TWPControl>(this, this, "EnvPanel", TAlign::alTop);
  LFOPanel->SetVisible(false);
  EnvPanel->SetVisible(false);
  CreateCurvePanels();
  // Above the bar, with the line between them left open; a sample's view fills the frame.
  EnvVisual = EnvEditorPart<TQuickPaintBox>(this, this, "EnvVisual", TAlign::alTop);
  EnvVisual->Tag = 12;
  EnvVisual->OnPaint = MakeNotify<&TMEnvEditor::PaintVisual>(this);
  EnvVisual->OnMouseDown = MakeEvent<&TMEnvEditor::VisualMouseDown>(this);
  EnvVisual->OnMouseMove = MakeEvent<&TMEnvEditor::VisualMouseMove>(this);
  EnvVisual->OnMouseUp = MakeEvent<&TMEnvEditor::VisualMouseUp>(this);
  EnvVisual->OnResize = MakeNotify<&TMEnvEditor::FrameResized>(this);
  EnvVisual->OnMouseWheel = MakeEvent<&TMEnvEditor::VisualMouseWheel>(this);
  EnvVisual->OnGesture = MakeEvent<&TMEnvEditor::EnvVisualGesture>(this);
  // The handler converts the screen position to the view's coordinates, so a wheel turn over the
  // scroller zooms around the same column as one over the view.
  TimeScroller->OnMouseWheel = MakeEvent<&TMEnvEditor::VisualMouseWheel>(this);
  SlideBtn->SetDown(true);
  UndoBtn->OnClick = MakeNotify<&TMEnvEditor::UndoBtnClick>(this);
  for (TQuickBtn* b : {StepBtn, SnapBtn, SlideBtn, FreezeBtn}) {
    b->SetStayDown(true);
    b->OnClick = MakeNotify<&TMEnvEditor::ModeBtnClick>(this);
  }

  // Undo audio can reach hundreds of MB: it goes to the run's folder on disk.
  TempFolder = RunDiskTempFolder();
  SetUndoLevels(kUndoLevels);
  ComputeColours();
  SetupAxis(0, kAxisPlain, kGridOff, 0, 4, 0.0625, 0);
  SetupAxis(1, kAxisPlain, kGridOff, 0, 4, 0.0625, 0);
  TimeScrollerMode = LevelScrollerMode = 0;
  UpdateTimeBase();
  BuildOptionsMenus();
}

TMEnvEditor::~TMEnvEditor() {
  *fAlive = false;
  // The flag above goes false first, so that code still holding it can tell that the frame is
  // going away.
  StopAutoScroll();
  // The entries delete their temporary files.
  fUndo.clear();
}

// ---- attachment and protocol ---------------------------------------------------------------

void TMEnvEditor::SetEnvelope(TCustomMEnvelope* envelope) {
  // The steps belong to the curve being left, so they go before the new one is attached.
  // AttachEnvelope alone keeps them, which is what a switch between an owner's curves and a
  // reattach after a load need.
  ResetUndo();
  AttachEnvelope(envelope);
}

// Derives the edit kind from the curve's class and fits the view to the curve. While a sample is
// attached, the scroller modes, snap mode and panels stay the sample's, and a null curve leaves
// the edit kind as it is.
void TMEnvEditor::AttachEnvelope(TCustomMEnvelope* envelope) {
  fEnvelope = envelope;
  if (envelope) {
    if (dynamic_cast<TMLFO*>(envelope)) EditKind = 1;
    else if (dynamic_cast<TMMap*>(envelope)) EditKind = 2;
    else EditKind = 0;
  }
  if (!fSample) {
    if (!envelope) EditKind = 0;
    UpdateMetrics();
    SnapMode = 0;
    if (envelope) {
      // Mode 2 is the one Relayout shows a scroller for, so these two flag bits decide whether the
      // curve can be scrolled in time and in level.
      TimeScrollerMode = (envelope->Flags & 0x20) ? 2 : 0;
      LevelScrollerMode = (envelope->Flags & 0x40) ? 2 : 0;
      LoadPanels();
    }
  }
  // The layout comes before the zoom because ZoomAll works from the view's width, which a scroller
  // or panel coming or going can change.
  Relayout();
  ZoomAll();
  InvalidateViews();
}

void TMEnvEditor::SetEnvelopeOwner(TMEnvOwnerLink* link) {
  ResetUndo();
  fOwnerLink = link;
  SetEditKind(EditKind);
}

void TMEnvEditor::SetEditKind(int32_t kind) {
  EditKind = kind;
  // The attached curve's class sets the edit kind again, so the class wins over the kind asked
  // for. Without an owner link only the number changes.
  if (fOwnerLink) AttachEnvelope(kind == 1 ? fOwnerLink->LFOCurve() : fOwnerLink->EnvelopeCurve());
}

void TMEnvEditor::SetSample(TWAVSample* sample) {
  // The frame and the scope hold bare pointers, so an owner calls this with null before it frees
  // the sample. The scope itself is kept for the next one.
  if (!sample) {
    fSample = nullptr;
    VolMaps.Clear();
    if (fScope) fScope->Sample = nullptr;
    InvalidateViews();
    return;
  }
  fSample = sample;
  // Bind does nothing when the maps exist, so replacing one sample by another without null in
  // between keeps the curves.
  VolMaps.Bind(ContentLength);
  // The scope and the two menus are made once, with the first sample; a frame that edits only
  // curves never pays for them.
  if (!fScope) {
    fScope = std::make_unique<THQWAVScope>(nullptr);
    fScope->SetStereo(true);
    // Spectrum columns are analysed on the shared GUI thread bank (this thread alone without it).
    fScope->SetThreading(uint8_t(fScope->ThreadFlags | 1));
    // A spectrum that takes longer than a frame to analyse fills in after the paint that asked
    // for it (about 4M frames of analysis: a few milliseconds on the bank).
    fScope->DeferAbove = int64_t(2048) * 2048;
    fScope->OnSpectrumReady = MakeNotify<&TMEnvEditor::SpectrumReady>(this);
    ApplyScopeSettings();
    BuildScriptsMenu();
    BuildGradientMenu();
    LoadGradient();
  }
  BeginUpdate(MEUpdate_Selection);
  SelStart = SelEnd = -1;
  // A kind of -1 means that no curve is chosen: mouse presses then select audio instead of editing
  // an amp envelope.
  EditKind = -1;
  fScope->Sample = sample;
  TimeScrollerMode = 2;
  LevelScrollerMode = 0;
  Relayout();
  ContentLength = 2.0;
  SetTimeFormat(TimeFormat);
  UpdateTimeBase();
  ZoomAll();
  SetViewMode(ViewMode);
  SelectAmpEnvelope(SelectedAmp);
  EndUpdate(false);
  UpdateScrollRanges();
  InvalidateViews();
}

void TMEnvEditor::BeginUpdate(TMEUpdate flags) {
  // The stack lets updates nest, and each EndUpdate closes the innermost one with the flags it was
  // opened with. Every call needs its EndUpdate, or later ones act on the wrong flags.
  fUpdateStack.push_back(flags);
  // Set when the update opens, not when it ends, so a command that leaves the audio unmodified,
  // such as a load, has to clear the mark after its BeginUpdate.
  if (flags & (MEUpdate_Waveform | MEUpdate_Format | MEUpdate_Regions)) AudioModified = true;
  if (OnBeginUpdate) OnBeginUpdate(this, flags);
}

void TMEnvEditor::EndUpdate(bool invalidate) {
  // An EndUpdate without an open update does nothing, not even a redraw.
  if (fUpdateStack.empty()) return;
  const TMEUpdate flags = fUpdateStack.back();
  fUpdateStack.pop_back();
  if (flags & MEUpdate_Format) SetViewMode(ViewMode);
  if (flags & MEUpdate_Points) UpdateDecayWheelStops();
  if (flags & MEUpdate_Regions) UpdateGridOrigin();
  // The owner hears of every closed update, nested ones and mere selection changes included.
  if (fOwnerLink) fOwnerLink->CurveChanged(fEnvelope);
  if (OnEndUpdate) OnEndUpdate(this, flags);
  if (invalidate) InvalidateViews();
}

void TMEnvEditor::DoShowHint(const std::string& text) {
  if (OnShowHint) OnShowHint(this, text);
}

namespace {

struct THintBarSink {
  void Show(TObject*, const std::string& text) { PluginHostHooks().SetHintBarTextNow(text); }
};
// An event needs an object to call. This one has static storage, so handlers made from it stay
// valid however long a frame lives.
THintBarSink gHintBarSink;

}  // namespace

TOnMEShowHint HintBarShowHint() { return MakeEvent<&THintBarSink::Show>(&gHintBarSink); }

int32_t TMEnvEditor::Dispatch(int32_t id, int32_t index, intptr_t value) {
  // The answer stays 0 when nobody handles requests, and callers read that as not taken.
  int32_t answer = 0;
  if (OnDispatcher) OnDispatcher(this, id, index, value, answer);
  return answer;
}

// Hands the preview over to the owner. A non-zero answer means that the owner keeps and frees it;
// with 0 it is deleted here, so the caller must not use the pointer afterwards. Null asks the
// owner to end the present preview.
void TMEnvEditor::PreviewSample(TWAVSample* preview) {
  if (!preview) {
    Dispatch(9, 0, 0);
    return;
  }
  if (Dispatch(9, 0, reinterpret_cast<intptr_t>(preview)) == 0) delete preview;
}

void TMEnvEditor::SetStyle(TMEStyle style) {
  fStyle = style;
  // Stand alone the editor shows the curve and its bar only: no sample to scroll over, no
  // channel panels.
  const bool full = style != TMEStyle::MES_Alone;
  // The condition groups as (full and time scroller) ? time mode : (full and level mode), so
  // standing alone hides both scrollers whatever their modes.
  for (TControl* c : {static_cast<TControl*>(TimeScroller), static_cast<TControl*>(LevelScroller)})
    c->SetVisible(full && c == TimeScroller ? TimeScrollerMode == 2 : full && LevelScrollerMode == 2);
  Relayout();
}

void TMEnvEditor::InvalidateViews() {
  // Marked stale even while redraws are held, so the first redraw after the hold knows that the
  // stored picture is out of date.
  fViewValid = false;
  if (!fRedrawHeld) {
    EnvVisual->Invalidate();
    if (fSample) TimeScroller->Invalidate();
  }
}

void TMEnvEditor::InvalidateView() { InvalidateViews(); }

void TMEnvEditor::SpectrumReady(TObject*) { InvalidateViews(); }

// ---- layout --------------------------------------------------------------------------------

int32_t TMEnvEditor::TimeScrollerHeight() const {
  // The bar's top equals the room above it, which the view and the scroller share.
  return AudioScrollerHeight(GlobalPanel->Top(), FrameScale(this));
}

// Brings visibility, alignment, menus and button places in line with what is attached. It changes
// no curve or sample, so it can be called again after any change of style, mode or content.
void TMEnvEditor::Relayout() {
  const bool panels = ShowPanels && fStyle != TMEStyle::MES_Alone;
  EnvPanel->SetVisible(panels && !fSample && fEnvelope && EditKind == 0 && (PanelSet & 1));
  LFOPanel->SetVisible(panels && !fSample && fEnvelope && EditKind == 1 && (PanelSet & 2));
  TimeScroller->SetVisible(fStyle != TMEStyle::MES_Alone && TimeScrollerMode == 2);
  LevelScroller->SetVisible(fStyle != TMEStyle::MES_Alone && LevelScrollerMode == 2);
  for (TQuickBtn* b : {ViewPointsBtn, ViewNoiseBtn, CFEditingBtn, VisModeBtn}) b->SetVisible(fSample != nullptr);
  if (EditVolSel) EditVolSel->SetVisible(fSample != nullptr);
  EnvVisual->SetAlign(fSample ? TAlign::alClient : TAlign::alTop);
  // The audio options menu serves a sample (the time scroller's right button opens it then
  // instead of zooming); a curve has its own options on the menu button only.
  if (WAVOptionsMenu) {
    TimeScroller->SetPopupMenu(fSample ? WAVOptionsMenu : nullptr);
    MenuBtn->SetPopupMenu(fSample ? WAVOptionsMenu : fEnvelope ? EnvOptionsMenu : nullptr);
  }
  if (fSample) {
    TimeScroller->SetAlign(ScrollerAbove ? TAlign::alTop : TAlign::alBottom);
    TimeScroller->SetHeight(TimeScrollerHeight());
  }
  // The buttons from the right edge, invisible ones taking no room.
  int32_t x = GlobalPanel->Width();
  // Room for the menu and undo buttons and the envelope selector. In a narrow bar the right-hand
  // buttons stop at this edge and overlap each other rather than cover those.
  const int32_t leftmost = 2 * MenuBtn->Width() + (EditVolSel && EditVolSel->Visible() ? EditVolSel->Width() : 0);
  for (TQuickBtn* b : {SlideBtn, SnapBtn, StepBtn, CFEditingBtn, FreezeBtn, ViewPointsBtn, ViewNoiseBtn, VisModeBtn}) {
    if (!b->Visible()) continue;
    // With a curve in a bar 300 wide and buttons of 24, Slide lands at 276, Snap at 252, Step at
    // 228 and Freeze at 204, the sample's buttons being skipped.
    x -= b->Width();
    b->SetLeft(std::max(x, leftmost));
  }
}

void TMEnvEditor::AlignControls(TControl* control, TRect& rect) {
  // A sample's time scroller takes its height from the room above the bar before the parts are
  // placed: changed while the view is being placed (its resize), it grew down over the bar.
  if (fSample && TimeScroller && GlobalPanel && TimeScroller->Visible()) {
    // The bar's own top is not yet placed for the new size, so the room is worked out from the
    // rectangle instead of through TimeScrollerHeight.
    const int32_t h = AudioScrollerHeight(rect.Bottom - GlobalPanel->Height(), FrameScale(this));
    // Set only when it differs, as new bounds can ask for another alignment.
    if (h != TimeScroller->Height()) {
      // Its bottom edge stays, so that it keeps its place above the bar.
      const bool below = TimeScroller->Align() == TAlign::alBottom;
      TimeScroller->SetBounds(TimeScroller->Left(), below ? TimeScroller->Top() + TimeScroller->Height() - h : TimeScroller->Top(),
                              TimeScroller->Width(), h);
    }
  }
  TWPFrame::AlignControls(control, rect);
}

// The scrollers' pages stay the same when the view's size changes, so both handlers run again to
// spread them over the new number of pixels.
void TMEnvEditor::FrameResized(TObject*) {
  UpdateScrollRanges();
  TimeScrollerChange(nullptr);
  LevelScrollerChange(nullptr);
  ComputeGrid();
  InvalidateViews();
  UpdateScopeSettings(0);
}

// ---- scrolling and zoom --------------------------------------------------------------------

double TMEnvEditor::TimeWidth() const {
  double w = EnvVisual->Width() - Margins[0] - Margins[2];
  // A curve of fixed length has its end on the last column: with 101 columns and no margins, a
  // length of 1 spreads over 100 steps and time 1 falls on column 100.
  if (!fSample && fEnvelope && fEnvelope->Length != kFreeLength) w -= 1;
  return w;
}

// Turns the scroller's position and page into the time scale. A page of 2 over 800 pixels gives
// 0.0025 per pixel and 400 pixels per unit, and position 0.5 then scrolls by 200 pixels, less the
// left margin.
void TMEnvEditor::TimeScrollerChange(TObject*) {
  const double w = TimeWidth();
  const double page = TimeScroller->SelLength();
  // A view not laid out yet has no width. Leaving here keeps the last scale and avoids a division
  // by zero.
  if (w <= 0 || page <= 0) return;
  const double pos = TimeScroller->Position();
  ViewStart = pos;
  const int64_t oldScroll = TimeScroll;
  // The tolerance keeps rounding noise in the page from counting as a zoom, which would recompute
  // the grid and redraw everything on a plain scroll.
  const bool pageChanged = std::fabs(TimePerPixel - page / w) > 1e-15 * std::max(1.0, page / w);
  if (pageChanged) {
    // A zoom by dragging the scroller is drawn fast until its release.
    const TControl* held = MouseCaptureControl();
    if (held && (held == TimeScroller || held == TimeScroller->Knob())) SetDraftDrawing(true);
    TimePerPixel = page / w;
    PixelsPerTime = 1 / TimePerPixel;
    ComputeGrid();
    // A line step is an eighth of the view and a page step half of it, at any zoom.
    TimeScroller->LineSize = w * TimePerPixel / 8;
    TimeScroller->PageSize = TimeScroller->LineSize * 4;
    // The time of one frame; where that is not positive, one frame per pixel stands in.
    const double one = FramesToTime(1);
    FramesPerPixel = one > 0 ? TimePerPixel / one : 1;
  }
  // Rounded to whole pixels, so two positions differ by a whole shift, which is what ScrollView
  // gets below.
  TimeScroll = std::llround(ViewStart * PixelsPerTime) - Margins[0];
  if (pageChanged) {
    InvalidateViews();
  } else if (TimeScroll != oldScroll) {
    ScrollView(TimeScroll - oldScroll);
    if (DragState != 6) RefreshMouse();
  }
}

void TMEnvEditor::LevelScrollerChange(TObject*) {
  const double h = EnvVisual->Height() - Margins[1] - Margins[3];
  const double page = LevelScroller->SelLength();
  if (h <= 1 || page <= 0) return;
  LevelOffset = -LevelScroller->Position();
  // The first and last rows are both levels, so 101 rows have 100 steps and a page of 1 gives 0.01
  // per row.
  LevelPerPixel = page / (h - 1);
  PixelsPerLevel = 1 / LevelPerPixel;
  // The scroller's position belongs to the first row below the top margin; adding the margin's
  // worth of level moves the offset up to row 0.
  LevelOffset += LevelPerPixel * Margins[1];
  LevelOrigin = LevelOffset * PixelsPerLevel;
  LevelScroller->LineSize = h * LevelPerPixel / 8;
  LevelScroller->PageSize = LevelScroller->LineSize * 4;
  ComputeGrid();
  InvalidateViews();
}

void TMEnvEditor::UpdateScrollRanges() {
  if (fSample) {
    // The smallest page shows 16 pixels per frame: a view 800 wide can be zoomed in to 50 frames.
    TimeScroller->SetRange(FramesToTime(1) * std::max(EnvVisual->Width(), 1) / 16, ContentLength, 0);
    LevelScroller->SetRange(0, 0, -1);
  } else if (fEnvelope) {
    double max = fEnvelope->Length != kFreeLength ? fEnvelope->Length : 7200;
    TimeScroller->SetRange(TimeAxis.BaseStep > 0 ? TimeAxis.BaseStep : 0, max, 0);
    if (fEnvelope->Length == kFreeLength) {
      const double end = fEnvelope->GetLength() + (EditKind == 1 ? 1 : 0);
      // Scrolling by hand is limited to a little beyond the curve's end. An end at 10 allows
      // max(12.5, 11, 2) = 12.5, and an end at 0.5 allows 2, so there is room to add points even
      // on a short curve.
      TimeScroller->SetMoveRange(std::min(max, std::max({1.25 * end, end + 1, 2.0})), 0);
    }
    // Negated for the upside-down scroller; the highest level becomes the smallest position, at
    // the top.
    LevelScroller->SetRange(0, -fEnvelope->MinValue, -fEnvelope->MaxValue);
  }
  TimeScrollerChange(nullptr);
}

void TMEnvEditor::ZoomTime(double a, double b) {
  // The pair -1, -1 asks for the whole range; otherwise the two ends may come in either order.
  if (a == -1 && b == -1) {
    TimeScroller->SetViewRange(0, TimeScroller->Min(), TimeScroller->Max());
  } else {
    TimeScroller->SetViewRange(0, std::min(a, b), std::max(a, b));
  }
  TimeScrollerChange(nullptr);
}

void TMEnvEditor::ZoomLevel(double a, double b) {
  if (a == -1 && b == -1) {
    LevelScroller->SetViewRange(0, LevelScroller->Min(), LevelScroller->Max());
  } else {
    // Negating swaps the order, so the larger level gives the first end.
    LevelScroller->SetViewRange(0, -std::max(a, b), -std::min(a, b));
  }
  LevelScrollerChange(nullptr);
}

void TMEnvEditor::ZoomAll() {
  if (fSample) {
    UpdateScrollRanges();
    ZoomTime(-1, -1);
  } else if (fEnvelope && TimeScrollerMode != 2) {
    const double w = TimeWidth();
    // A curve that cannot be scrolled gets a range one pixel wider than its content, so that its
    // end stays visible. Content of 1 over 100 pixels gives 100/99, which puts time 1 on pixel 99.
    const double right = w > 1 ? ContentLength * w / (w - 1) : ContentLength;
    // The small lower limit keeps the page positive for an empty curve, as the change handler
    // ignores a page of 0.
    TimeScroller->SetRange(0, std::max(right, 1e-9), 0);
    ZoomTime(0, right);
  } else {
    UpdateScrollRanges();
    ZoomTime(-1, -1);
  }
  ZoomLevel(-1, -1);
}

void TMEnvEditor::ZoomCommand(int32_t tag, double anchor) {
  switch (tag) {
    case 0:
    case 1:
      // Tag 0 gives a factor of about 0.86 and tag 1 about 1.17. They are reciprocals, so one step
      // undoes the other.
      TimeScroller->ZoomAround(anchor, std::exp2((2 * tag - 1) * 0.225));
      break;
    case 2:
      ZoomTime(-1, -1);
      return;
    case 3: {
      if (SelStart < 0) return;
      const double c = (SelStart + SelEnd) / 2;
      // Half the page is not let below half the scroller's smallest one, so a tiny selection still
      // ends up in the middle of the view.
      const double h = std::max((SelEnd - SelStart) / 2, TimeScroller->SelMin() / 2);
      ZoomTime(c - h, c + h);
      return;
    }
    case 4:
    case 5: {
      if (SelStart < 0) return;
      // The view becomes half as many frames as it has pixels, centred on the edge: 800 pixels
      // show 200 frames on either side, two pixels each.
      const double q = FramesToTime(EnvVisual->Width()) / 4;
      const double e = tag == 4 ? SelStart : SelEnd;
      ZoomTime(e - q, e + q);
      return;
    }
    default:
      return;
  }
  TimeScrollerChange(nullptr);
}

bool TMEnvEditor::FrameMouseWheel(TShiftState shift, int32_t delta, int32_t x, int32_t y) {
  const double k = (shift & ssCtrl) ? 0.01875 : 0.075;
  // One wheel notch is 120: a turn up gives 2^-0.225, about 0.86, and with Ctrl a quarter of that
  // step, about 0.96.
  const double factor = std::exp2(3.0 * (-double(delta) / 120) * k);
  const bool timeZoom = TimeAxis.Kind != kAxisOwnerPainted;
  const bool levelZoom = timeZoom && !fSample;
  // On a curve, Shift zooms both axes, Alt the level alone and neither key time alone. On a sample
  // the level is fixed, so Alt does nothing.
  if ((shift & (ssShift | ssAlt)) && levelZoom) {
    const double h = std::max(EnvVisual->Height(), 1);
    LevelScroller->ZoomAround(double(y) / h, factor);
    LevelScrollerChange(nullptr);
  }
  if (!(shift & ssAlt) && timeZoom) {
    const double w = std::max(EnvVisual->Width(), 1);
    TimeScroller->ZoomAround(double(x) / w, factor);
    TimeScrollerChange(nullptr);
  }
  return true;
}

// ---- selection and mouse -------------------------------------------------------------------

void TMEnvEditor::SetSelection(double a, double b) {
  // -1 in both ends means no selection, and an empty range counts as none. Tests elsewhere look
  // only at SelStart, so the two must change together.
  if (!fSample || fSample->Length < 1 || a == b) {
    SelStart = SelEnd = -1;
  } else {
    SelStart = std::min(a, b);
    SelEnd = std::max(a, b);
  }
  InvalidateViews();
}

// Alt turns snapping round for as long as it is held: off when it is on, on when it is off.
bool TMEnvEditor::EffectiveSnap(TShiftState shift) const { return Snap != ((shift & ssAlt) != 0); }

double TMEnvEditor::SnappedTime(double t, TShiftState shift) const {
  return EffectiveSnap(shift) ? SnapTime(t) : t;
}

void TMEnvEditor::VisualMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A press on the view takes the keys to the editor's window (its undo and zoom keys).
  if (TCustomForm* form = GetParentForm(this); form && form->CanFocus()) form->SetFocus();
  ViewMouseDown(button, shift, x, y);
}
void TMEnvEditor::VisualMouseWheel(TObject* sender, TShiftState shift, int32_t delta, TPoint at, bool& handled) {
  const TPoint p = EnvVisual->ScreenToClient(at);
  handled = FrameMouseWheel(shift, delta, p.X, p.Y);
}
void TMEnvEditor::VisualMouseMove(TObject*, TShiftState shift, int32_t x, int32_t y) { ViewMouseMove(shift, x, y); }
void TMEnvEditor::VisualMouseUp(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  ViewMouseUp(button, shift, x, y);
}

// Chooses what a press starts; the order of the tests decides when several fit. Of the drag
// states, 1 selects, 2 pans, 3 moves the selection, 4 and 5 drag a region edge, 6 tunes the tempo
// and 12 zooms. State -1 means idle.
void TMEnvEditor::ViewMouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // A second button pressed during a drag must not replace the anchor and the saved view that drag
  // works from.
  if (DragState != -1) return;
  const bool scrollable = TimeAxis.Kind != kAxisOwnerPainted;
  DragAnchor = {x, y};
  // Pans and zooms are worked out from the view at the press, not from the last move, so rounding
  // does not add up and returning the mouse returns the view.
  SavedTimePos = TimeScroller->Position();
  SavedTimePage = TimeScroller->SelLength();
  SavedLevelPos = LevelScroller->Position();
  SavedLevelPage = LevelScroller->SelLength();
  AnchorTime = XToTime(x);
  AnchorLevel = YToLevel(y);
  // Shift with a double click zooms by dragging up and down; Shift alone, the middle button
  // or Alt pans.
  if (button == TMouseButton::mbLeft && (shift & ssShift) && (shift & ssDouble) && scrollable) {
    DragState = 12;
    return;
  }
  if (!fSample) {
    EnvVisualMouseDown(button, shift, x, y);
    return;
  }
  if (fSample->Length < 1) return;
  // With an amp envelope chosen the presses edit it as any curve.
  if (EditKind >= 0 && fEnvelope) {
    EnvVisualMouseDown(button, shift, x, y);
    return;
  }
  if (button == TMouseButton::mbLeft && (shift & ssShift) && GetKeyState(VK_RSHIFT) < 0 && HitTestRegions(x, y) == -2) {
    StartTempoTuning(x);
    return;
  }
  int32_t edge = 0;
  // A result of -2 means that no region handle is under the mouse; the checks below depend on that
  // value.
  const int32_t region = HitTestRegions(x, y, &edge);
  // Shift on a region handle moves the whole region (with the right Shift it drags only that
  // edge, zoomed in); elsewhere it pans or moves the selection.
  const bool onHandle = button == TMouseButton::mbLeft && region != -2;
  if (button == TMouseButton::mbMiddle || (button == TMouseButton::mbLeft && (shift & ssAlt)) ||
      (button == TMouseButton::mbLeft && (shift & ssShift) && !(shift & ssCtrl) && !onHandle)) {
    if (scrollable) DragState = 2;
    return;
  }
  if (button == TMouseButton::mbLeft && (shift & ssShift) && (shift & ssCtrl) && SelStart >= 0 && !onHandle) {
    // Saved before the first move; the drag itself adds no further steps, so one undo takes back
    // all of it.
    SaveUndo("shift selection", kUndoView);
    SelAnchor = SelStart;
    DragState = 3;
    return;
  }
  if (button == TMouseButton::mbRight) {
    // A region handle has its own menu; elsewhere the options menu opens at the mouse.
    const TPoint screen = EnvVisual->ClientToScreen({x, y});
    if (region != -2) PopupRegionMenu(region, screen);
    else if (WAVOptionsMenu) PopupOptionsMenu(screen, nullptr, EnvVisual);
    return;
  }
  if (button != TMouseButton::mbLeft) return;
  if (region != -2) {
    StartRegionDrag(region, edge, shift, x);
    return;
  }
  SaveUndo("select", kUndoView);
  DragState = 1;
  const double t = std::clamp(SnappedTime(XToTime(x), shift), 0.0, ContentLength);
  // A plain press on an existing selection adjusts it. With 2 to 5 selected and a press at 3, the
  // end at 2 is nearer, so 5 stays and the selection becomes 3 to 5. Ctrl starts a new one
  // instead.
  if (!(shift & (ssCtrl | ssDouble)) && SelStart >= 0) {
    // The end farther from the mouse stays; the near one follows at once.
    SelAnchor = std::fabs(t - SelStart) > std::fabs(t - SelEnd) ? SelStart : SelEnd;
    BeginUpdate(MEUpdate_Selection);
    SetSelection(SelAnchor, t);
    EndUpdate(false);
    ShowSelectionHint();
    return;
  }
  if ((shift & ssDouble) && SelStart >= 0 && t >= SelStart && t <= SelEnd) {
    BeginUpdate(MEUpdate_Selection);
    SetSelection(-1, -1);
    EndUpdate(false);
    // The drag ends here, or the next move would begin a new selection from an old anchor.
    DragState = -1;
    return;
  }
  // Only the anchor is set; the selection itself appears with the first move that leaves it.
  SelAnchor = t;
}

void TMEnvEditor::ViewMouseMove(TShiftState shift, int32_t x, int32_t y) {
  UpdateViewCursor(x, y);
  switch (DragState) {
    case 1: {
      const double t = std::clamp(SnappedTime(XToTime(x), shift), 0.0, ContentLength);
      // Keeps a press without movement from running updates over an empty selection. Once
      // something is selected, going back to the anchor has to clear it.
      if (t != SelAnchor || SelStart >= 0 || (shift & (ssCtrl | ssDouble))) {
        BeginUpdate(MEUpdate_Selection);
        SetSelection(SelAnchor, t);
        EndUpdate(false);
        ShowSelectionHint();
      }
      AutoScrollAt(shift, x, y);
      break;
    }
    case 2:
      // The content follows the mouse: moving right shows earlier times.
      TimeScroller->ScrollTo(0, SavedTimePos + (DragAnchor.X - x) * TimePerPixel);
      TimeScrollerChange(nullptr);
      if (!fSample) {
        LevelScroller->ScrollTo(0, SavedLevelPos + (DragAnchor.Y - y) * LevelPerPixel);
        LevelScrollerChange(nullptr);
      }
      break;
    case 3: {
      // Pulled above or below the view, the selection leaves the frame as a file; it goes back
      // where it was grabbed.
      if (y < 0 || y >= EnvVisual->Height()) {
        const double length = SelEnd - SelStart;
        BeginUpdate(MEUpdate_Selection);
        SetSelection(SelAnchor, SelAnchor + length);
        EndUpdate(true);
        DragState = -1;
        DragWAV();
        break;
      }
      double offset = (DragAnchor.X - x) * TimePerPixel;
      // The distance is snapped, not the new start, so a selection that began off the grid keeps
      // its offset from it.
      if (EffectiveSnap(shift) && (SnapMode == 0 || SnapMode == 2 || SnapMode == 4)) offset = SnapTime(offset);
      const double length = SelEnd - SelStart;
      // The start is limited so that the whole selection fits; its length does not shrink at
      // either end.
      const double start = std::clamp(SelAnchor - offset, 0.0, std::max(ContentLength - length, 0.0));
      BeginUpdate(MEUpdate_Selection);
      SetSelection(start, start + length);
      EndUpdate(false);
      ShowSelectionHint();
      break;
    }
    case 6: DragTempo(x); break;
    case 4:
    case 5:
      DragRegionEdge(shift, x);
      AutoScrollAt(shift, x, y);
      break;
    case 12: {
      // Dragging 100 pixels up halves the page and 100 down doubles it.
      const double factor = std::exp2(-double(DragAnchor.Y - y) / 100);
      const double w = std::max(TimeWidth(), 1.0);
      const double rel = (DragAnchor.X - Margins[0]) / w;
      const double page = SavedTimePage * factor;
      // The time under the mouse at the press stays under that column: it keeps the same share of
      // the page to its left.
      TimeScroller->SetViewRange(0, AnchorTime - rel * page, AnchorTime - rel * page + page);
      TimeScrollerChange(nullptr);
      if (!fSample) {
        const double h = std::max(EnvVisual->Height() - 1.0, 1.0);
        const double lrel = DragAnchor.Y / h;
        const double lpage = SavedLevelPage * factor;
        // Negated to the scroller's own coordinates before the same anchoring is done in level.
        const double at = -AnchorLevel;
        LevelScroller->SetViewRange(0, at - lrel * lpage, at - lrel * lpage + lpage);
        LevelScrollerChange(nullptr);
      }
      break;
    }
    default:
      if ((!fSample || (EditKind >= 0 && fEnvelope)) && DragState == -1) EnvVisualMouseMove(shift, x, y);
      else if (fSample && DragState == -1) DoShowHint(FormatPointHint(" ", YToLevel(y), XToTime(x)));
      break;
  }
}

void TMEnvEditor::ViewMouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // Comes before the state is reset: a curve edit leaves the drag state at -1, and after the reset
  // the release of a pan would look like one too.
  if ((!fSample || (EditKind >= 0 && fEnvelope)) && DragState == -1) EnvVisualMouseUp(button, shift, x, y);
  const int32_t state = DragState;
  DragState = -1;
  // The owner is told once, at the end of the drag, not for each move.
  if (RegionsDragged) Dispatch(7, 0, 0);
  RegionsDragged = false;
  StopAutoScroll();
  // Full drawing is back on before the redraws below, so the picture left after a zoom is not the
  // draft.
  SetDraftDrawing(false);
  // The zoomed edge drag gives the view back as it was before the press.
  if (state == 5) ZoomTime(SavedTimePos, SavedTimePos + SavedTimePage);
  if (state < 1 || state > 3) InvalidateViews();
}

// ---- files ---------------------------------------------------------------------------------

bool TMEnvEditor::LoadFile(const std::string& fileName) {
  // Refused before the undo step and before the old audio is touched, so a file of an unknown type
  // changes nothing.
  if (!fSample || GetSampleFileType(fileName) < 0) return false;
  // "a/b/Kick 1.wav" gives "Kick 1". Without a slash the search result plus one wraps to 0, so the
  // whole name is taken.
  std::string title = fileName.substr(fileName.find_last_of('/') + 1);
  title = title.substr(0, title.find_last_of('.'));
  // The step must hold the old audio, so it is saved before the load overwrites the sample in
  // place.
  SaveAudioUndo("load " + title, 0x6010);
  BeginUpdate(MEUpdate_All);
  // Envelopes drawn for the old audio would otherwise shape the new one.
  VolMaps.Reset(kAmpAllMaps, ContentLength);
  bool ok = false;
  int result = -1;
  try {
    result = LoadSampleFile(*fSample, fileName);
    // A loader error still counts as success when some frames were read; an exception does not,
    // whatever was read.
    ok = result == 0 || fSample->Length > 0;
  } catch (const std::exception&) {
    ok = false;
  }
  const bool wav = GetSampleFileType(fileName) == sftWAV;
  if (!ok) {
    fSample->Clear(true);
    DoShowHint("Error while loading the file.");
    if (wav && result == kWAVBadFormat)
      MsgBox("Error|The file |" + fileName + "| is damaged: its format names no audio.", MB_ICONHAND);
  } else {
    // What a damaged file still held is there to work on, and the user knows it is not whole.
    if (fSample->Flags & kSampleDataCut)
      MsgBox("Warning|The file |" + fileName + "| is damaged: its audio ends before its header says.\r\r"
             "What could be read is loaded.",
             MB_ICONEXCLAMATION);
    fSample->FileName = fileName;
    AudioModified = false;
    // The first edit with seams turns 16-bit frames into floats: the block for them is made
    // ready while the user selects, as fresh memory is slow to write the first time.
    if (fSample->SampleType == kSampleInt16 && fSample->IsInMemory())
      PrepareLargeBlock(size_t(fSample->Length) * fSample->Channels * sizeof(float));
  }
  // Held over the reattach and the owner's answer, so that a load repaints once, at the end.
  fRedrawHeld = true;
  ReattachAndEndUpdate();
  Dispatch(5, 0, 0);
  fRedrawHeld = false;
  // Cleared again because updates made by the owner in answer to the request could have set it.
  if (ok) AudioModified = false;
  AddRecentFile(fileName);
  InvalidateViews();
  return ok;
}

void TMEnvEditor::NewSample() {
  if (!fSample) return;
  SaveAudioUndo("new", 0);
  BeginUpdate(MEUpdate_All);
  fSample->Clear(true);
  fSample->SetFormatInfo(2, kSampleFloat32);
  fSample->LoadSlices = true;
  AudioModified = false;
  RefreshMetrics();
  BeginUpdate(MEUpdate_Selection);
  SetSelection(-1, -1);
  EndUpdate(false);
  EndUpdate(false);
  // The mark is cleared a second time once both updates are closed, so a new sample does not ask
  // to be saved.
  AudioModified = false;
}

void TMEnvEditor::RefreshMetrics() {
  // The cache goes first, so that nothing after this measures the sample by its former frames.
  if (fSample) fSample->InvalidateCache();
  UpdateTimeBase();
  UpdateScrollRanges();
  // A selection that reaches past the new end is dropped whole rather than cut to fit.
  if (fSample && (SelStart > ContentLength || SelEnd > ContentLength)) SetSelection(-1, -1);
  InvalidateViews();
}

// Ends an update in which the content was replaced, so the caller must have opened one. It goes
// through AttachEnvelope rather than SetEnvelope, which would throw away the undo step just saved.
void TMEnvEditor::ReattachAndEndUpdate() {
  const bool held = fRedrawHeld;
  fRedrawHeld = true;
  if (fEnvelope && !fSample) AttachEnvelope(fEnvelope);
  if (fSample) {
    if (fScope) fScope->Sample = fSample;
    fSample->InvalidateCache();
    UpdateTimeBase();
    ZoomAll();
    VolMaps.Reset(0, ContentLength);
  }
  // Put back to the caller's value instead of false, as LoadFile keeps its own hold beyond this
  // call.
  fRedrawHeld = held;
  EndUpdate(false);
  InvalidateViews();
}

// ---- the curve dialogs' interface ----------------------------------------------------------

void TMEnvEditor::SetFlatColors() {
  DrawColours[0] = 0xFFAEA89F;
  DrawColours[1] = ColorAdd(0xFF9FA8AD, 40);
  DrawColours[2] = 0xFFFFA830;
  // Colours 3 and 4 are derived from 1 and 2, so those are set first, and ComputeColours follows
  // when all are in place.
  DrawColours[3] = ColorAdd(DrawColours[1], 16);
  DrawColours[4] = ColorAdd(DrawColours[2], 16);
  AlternateColours = true;
  BaseColour = 0xFFAEA89F;
  ComputeColours();
}

bool TMEnvEditor::ViewSetting(const char* name) const {
  // An unknown name reads as off, and setting one changes no switch, so a misspelt name goes
  // unnoticed.
  for (const TMEnvViewSetting& s : ViewSettings)
    if (std::string(s.Name) == name) return s.Value;
  return false;
}

void TMEnvEditor::SetViewSetting(const char* name, bool on) {
  for (TMEnvViewSetting& s : ViewSettings)
    if (std::string(s.Name) == name) s.Value = on;
  GridStyle = ViewSetting("InvGrid") ? 1 : 0;
  ComputeColours();
  InvalidateViews();
}

void TMEnvEditor::SetEditorDataFolder(const std::string& folder) {
  gEditorDataFolder = folder;
  DataFolder = folder;
  // The names are simply appended, so the folder has to end with a slash.
  SamplesFolder = folder + "Samples/";
  EnvelopesFolder = folder + "Envelopes/";
  LFOFolder = folder + "LFO/";
  MapsFolder = folder + "Maps/";
  ReverbFolder = folder + "Reverb/";
}

void TMEnvEditor::LoadViewSettings() {
  LoadSaveSettings(false);
  // These members are copies of the switches just read, so they are refreshed after every load.
  GridStyle = ViewSetting("InvGrid") ? 1 : 0;
  ShowRegions = ViewSetting("ViewRegions");
  ShowLoop = ViewSetting("ViewLoop");
  ScrollerAbove = ViewSetting("ViewScrollerAbove");
  ComputeColours();
  InvalidateViews();
}

void TMEnvEditor::SaveViewSettings() { LoadSaveSettings(true); }

// Reads or writes the settings with the same code, so both directions share their names. A read
// passes the present value as the fallback, so a setting missing from the store stays as it is.
void TMEnvEditor::LoadSaveSettings(bool save) {
  if (!SettingsStore || SettingsSection.empty()) return;
  const std::string section = SettingsSection + "\\Environment";
  const auto flag = [&](const char* name, bool& value) {
    if (save) SettingsStore->WriteBool(section, name, value);
    else value = SettingsStore->ReadBool(section, name, value);
  };
  const auto number = [&](const char* name, int32_t& value) {
    if (save) SettingsStore->WriteInteger(section, name, value);
    else value = SettingsStore->ReadInteger(section, name, value);
  };
  try {
    for (TMEnvViewSetting& v : ViewSettings) flag(v.Name, v.Value);
    flag("NoAudioUndo", NoAudioUndo);
    flag("SpecNatView", SpecNaturalScale);
    flag("ScopeFancy", ScopeFancy);
    flag("SpecNatWeight", SpecNatWeight);
    flag("SpecReassigned", SpecEnhancedFreq);
    flag("SpecEnhancedTime", SpecEnhancedTime);
    flag("CFEditing", ClickFree);
    flag("DualVisMode", DualView);
    int32_t snap = SnapMode, mode = ViewMode, format = TimeFormat;
    number("ScopeStereo", ScopeChannels);
    if (!save) ScopeChannels = std::clamp(ScopeChannels, 0, 3);
    number("SpecMaxBands", SpecBands);
    number("SpecHQ", SpecQuality);
    if (!save) {
      // Only the menu's sizes: 64 to 8192.
      SpecBands = std::clamp(SpecBands, 64, 8192);
      // Brought to the nearest power of two on a log scale: a stored 3000 has a log2 of about
      // 11.55 and becomes 4096.
      SpecBands = 1 << int32_t(std::lround(std::log2(double(SpecBands))));
      SpecQuality = SpecQuality != 0 ? 1 : 0;
      ApplyScopeSettings();
    }
    if (save) {
      SettingsStore->WriteString(section, "SpecGradient", SpecGradient);
    } else {
      SpecGradient = SettingsStore->ReadString(section, "SpecGradient", SpecGradient);
      LoadGradient();
    }
    // Read into locals, because the modes take effect through their setters further down, once
    // everything else is loaded.
    number("SnapKind", snap);
    number("VisMode", mode);
    number("TimeFormat", format);
    // The bottom bar's switches, one value per button name.
    for (TQuickBtn* b : {SlideBtn, SnapBtn, StepBtn, CFEditingBtn, FreezeBtn, ViewPointsBtn, ViewNoiseBtn, VisModeBtn}) {
      bool down = b->Down();
      flag(b->Name().c_str(), down);
      if (!save) b->SetDown(down);
    }
    if (!save) {
      // The crossfade state is stored under two names; the flag read first wins over the button's
      // own value.
      CFEditingBtn->SetDown(ClickFree);
      NoiseMarkShown = ViewNoiseBtn->Down();
      ModeBtnClick(nullptr);
      // Stored numbers may lie outside the choices, so they are limited before use.
      SetTimeFormat(std::clamp(format, -1, 2));
      SetSnapMode(snap);
      SetViewMode(std::clamp(mode, 0, 1));
    }
  } catch (const std::exception&) {
    // Values of another type, or a store that cannot be written: the switches stay as they are.
  }
  // The owner may answer this request by saving. The audio editor window ignores it until its
  // first load is over, so that its defaults are not written as the user's choice.
  if (!save) Dispatch(4, 0, 0);
}

void TMEnvEditor::EnvResetMenuClick(TObject*) {
  if (!fEnvelope) return;
  // Saved before the reset, while the curve still has the points an undo must bring back.
  SaveEnvelopeUndo("reset");
  BeginUpdate(MEUpdate_All);
  fEnvelope->Reset();
  EnvelopeChanged();
  EndUpdate(true);
}

void TMEnvEditor::EnvelopeChanged() {
  // The curve's derived values are brought up to date before the redraw that reads them. Code that
  // changes points directly has to come through here.
  if (fEnvelope) fEnvelope->Recalculate();
  InvalidateViews();
}

}  // namespace kw
