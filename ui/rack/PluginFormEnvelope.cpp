// The plugin window's envelope / instrument page: a target selector picks one of the sample's
// five envelope/LFO sets (panning, volume, modulation X and Y, pitch), whose envelope and LFO
// the panels below edit with drawn views of both shapes; and the filter. The knobs go through
// the event-ID dispatch, the boxes and the LFO shape write the set under the mixer lock.
#include <algorithm>
#include <cmath>

#include "core/ColorTools.h"
#include "core/EngineLocks.h"
#include "engine/ChanWAVSample.h"
#include "engine/MixVoice.h"
#include "engine/PublicChannel.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickControl.h"
#include "gui/base/VectorRenderer.h"
#include "gui/controls/QuickBorderedControl.h"
#include "gui/controls/QuickCombo.h"
#include "gui/controls/QuickLabel.h"
#include "gui/controls/QuickPaintBox.h"
#include "gui/controls/QuickTabSelector.h"
#include "gui/controls/VectorSheet.h"
#include "gui/controls/VectorWheel.h"
#include "gui/vcl/Graphics.h"
#include "song/EventIDs.h"
#include "song/ProjectSettings.h"
#include "song/SSGrid.h"
#include "ui/rack/ChannelPageRules.h"
#include "gui/base/SysBtn.h"
#include "ui/rack/PluginForm.h"

namespace kw {

namespace {

// Modes handed to ProcessEventValue: the first goes with a knob's new value when it is turned, the
// second with a value of 0 when a stored parameter is read back into its shared record.
constexpr uint32_t kEnvModeChange = 973, kEnvModeReload = 26;
// The views' background and the other targets' shapes (platform order: red in the low byte).
constexpr uint32_t kViewColour = 0x231F19, kOtherShapeColour = 0x4D483F;
// Envelope/LFO knob offsets: the LFO's own run 4105..4109.
constexpr int32_t kFirstLFOOffset = 4105, kLastLFOOffset = 4109;

// A colour with red in the low byte scaled (256: unchanged), opaque.
// Words on a tinted tab (platform colour, dark).
constexpr uint32_t kEnvTabTextColour = 0x2E2920;

// An amount of 340 is about 1.33 times the colour, 280 about 1.09 and 200 about 0.78. The top byte
// is cleared on the way in and on the way out, so callers can add their own alpha or swap the
// bytes afterwards.
uint32_t Tinted(uint32_t colour, int32_t amount) { return ColorScale(colour & 0xFFFFFF, amount) & 0xFFFFFF; }

// A press on a view handed over to a knob: the knob takes the mouse, a right press arrives as a
// left one (dragging turns the knob), a middle press as itself (the knob's reset).
void HandPressTo(TControl* view, TControl* knob, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  // The knob expects the press in its own coordinates, so the point goes by way of the screen. It
  // usually lies outside the knob and may be negative.
  const TPoint at = knob->ScreenToClient(view->ClientToScreen({x, y}));
  // The capture is set before the press is sent, so the moves and the release that follow reach
  // the knob although the cursor is still over the view.
  SetMouseCaptureControl(knob);
  const bool middle = button == TMouseButton::mbMiddle;
  uintptr_t keys = middle ? MK_MBUTTON : MK_LBUTTON;
  if (shift & ssCtrl) keys |= MK_CONTROL;
  if (shift & ssShift) keys |= MK_SHIFT;
  // Each coordinate is cut to 16 bits, as mouse messages pack them, which keeps a negative one
  // intact in two's complement: an X of -150 travels as 0xFF6A. Without the masks its sign bits
  // would overwrite Y.
  knob->Perform(middle ? WM_MBUTTONDOWN : WM_LBUTTONDOWN, keys,
                intptr_t((uint32_t(at.X) & 0xFFFF) | ((uint32_t(at.Y) & 0xFFFF) << 16)));
}

}  // namespace

// Builds the page once, on its sheet. The records in Values must exist beforehand, since each knob
// takes its range, default and hint from one, and the closing call to EnvTargetSelectChange needs
// the panels, knobs and views already in place.
void TPluginForm::CreateEnvelopePage() {
  TVectorSheet* page = Sheets[psIns];
  auto container = [&](const char* name, int32_t x, int32_t y, int32_t w, int32_t h) {
    auto* c = new TQuickContainer(this);
    c->SetName(name);
    c->SetColor(Color());
    PlaceScaled(this, c, x, y, w, h);
    c->SetParent(page);
    return c;
  };
  auto caption = [&](TWinControl* parent, const char* text, int32_t x, int32_t y, int32_t w) {
    return MakeKnobCaption(this, parent, text, x, y, w, 12);
  };
  auto box = [&](TWinControl* parent, const char* name, const char* text, const char* hint, int32_t x, int32_t y) {
    auto* b = new TVectorCheckBox(this);
    b->SetName(name);
    b->SetCaption(text);
    b->SetHint(hint);
    PlaceScaled(this, b, x, y, 64, 16);
    // The boxes share one handler with the LFO shape selector, because it rereads them all
    // whichever was clicked.
    b->OnClick = MakeNotify<&TPluginForm::LFOShapeSelectChange>(this);
    b->SetParent(parent);
    return b;
  };
  // A knob of the set: its Tag is the parameter's offset, its record the shared control.
  auto knob = [&](TWinControl* parent, const char* name, const char* text, int32_t offset, int32_t x, int32_t y,
                  bool centred, TQuickLabel** label = nullptr) {
    const TValueControl& r = *Values.Control(offset);
    auto* k = new TVectorWheel(this);
    k->SetName(name);
    k->SetOptions((k->Options() & ~wwAutoSize) | wwSmoothing | (centred ? wwCentered : 0));
    // Both ends of the range are set before the drag speed, the default and the value.
    // EnvTargetSelectChange keeps the same order of range then speed when it changes a range
    // later.
    k->SetRange(0, r.Min);
    k->SetRange(1, r.Max);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->SetDefaultValue(r.Default);
    k->SetValueProp(r.Default);
    // EnvPWheelChange learns which parameter was turned from this Tag alone, so it must stay the
    // offset of the record bound below.
    k->Tag = offset;
    k->SetHint(r.Hint);
    PlaceScaled(this, k, x, y, 30, 30);
    // Attached only after the default has been set as the value, so building the page cannot run
    // the handler and write to a set.
    k->OnChange = MakeNotify<&TPluginForm::EnvPWheelChange>(this);
    k->SetParent(parent);
    Bind(k, offset);
    // The caption is 6 wider than the knob on both sides: 6 + 30 + 6 = 42. Knobs in a row also
    // stand 42 apart, as at 206 and 248, so neighbouring captions touch without overlapping.
    TQuickLabel* l = caption(parent, text, x - 6, y + 30, 42);
    if (label) *label = l;
    return k;
  };

  EnvTargetSelect = new TQuickTabSelector(this);
  EnvTargetSelect->SetName("EnvTargetSelect");
  EnvTargetSelect->SetOptions(EnvTargetSelect->Options() | tsStayDown);
  PlaceScaled(this, EnvTargetSelect, 6, 4, 320, 18);
  EnvTargetSelect->SetParent(page);
  for (const char* tab : kEnvTargetTabs) EnvTargetSelect->Tabs().Add(tab);
  // The second tab is chosen before OnChange is attached, as the handler would use panels that are
  // not created yet. The last line of this function makes up for the skipped call.
  EnvTargetSelect->SetTabIndex(1);
  EnvTargetSelect->OnChange = MakeNotify<&TPluginForm::EnvTargetSelectChange>(this);

  // The envelope: the view, then the time and level knobs with the three tensions below.
  EnvPanel = container("EnvPanel", 6, 26, 548, 112);
  UseEnvBox = box(EnvPanel, "UseEnvBox", "Envelope", "|Use envelope", 0, 0);
  UseEnvBox->SetDown(true);
  PlaceScaled(this, UseEnvBox, 0, 0, 82, 16);  // its caption whole beside the check
  EnvTempoBox = box(EnvPanel, "EnvTempoBox", "Tempo", "|Tempo-based time", 84, 0);
  EnvVisual = new TQuickPaintBox(this);
  EnvVisual->SetName("EnvVisual");
  PlaceScaled(this, EnvVisual, 0, 18, 190, 92);
  EnvVisual->OnPaint = MakeNotify<&TPluginForm::EnvVisualPaint>(this);
  EnvVisual->OnMouseDown = MakeEvent<&TPluginForm::EnvVisualMouseDown>(this);
  EnvVisual->SetParent(EnvPanel);
  EnvPWheel = knob(EnvPanel, "EnvPWheel", "DELAY", 4098, 206, 18, false);
  EnvAWheel = knob(EnvPanel, "EnvAWheel", "ATT", 4099, 248, 18, false);
  EnvHWheel = knob(EnvPanel, "EnvHWheel", "HOLD", 4100, 290, 18, false);
  EnvDWheel = knob(EnvPanel, "EnvDWheel", "DEC", 4101, 332, 18, false);
  EnvSWheel = knob(EnvPanel, "EnvSWheel", "SUS", 4102, 374, 18, false);
  EnvRWheel = knob(EnvPanel, "EnvRWheel", "REL", 4103, 416, 18, false);
  EnvMAWheel = knob(EnvPanel, "EnvMAWheel", "AMT", 4104, 470, 18, true, &EnvMALabel);
  // The tension knobs share the x of the stage they bend: 248 for attack, 332 for decay, 416 for
  // release. The upper row with its captions ends at 18 + 30 + 12 = 60, so 64 clears it.
  EnvATWheel = knob(EnvPanel, "EnvATWheel", "TENSION", 4110, 248, 64, true);
  EnvDTWheel = knob(EnvPanel, "EnvDTWheel", "TENSION", 4111, 332, 64, true);
  EnvRTWheel = knob(EnvPanel, "EnvRTWheel", "TENSION", 4112, 416, 64, true);
  for (TVectorWheel* k : {EnvATWheel, EnvDTWheel, EnvRTWheel}) k->SetPauses({0});

  // The LFO: shape, phase and tempo, its view, and its knobs.
  EnvLFOPanel = container("EnvLFOPanel", 6, 144, 548, 92);
  LFOShapeSelect = new TQuickTabSelector(this);
  LFOShapeSelect->SetName("LFOShapeSelect");
  LFOShapeSelect->SetOptions(LFOShapeSelect->Options() | tsStayDown);
  PlaceScaled(this, LFOShapeSelect, 0, 0, 96, 16);
  LFOShapeSelect->SetParent(EnvLFOPanel);
  // The order of the tabs is the stored value: the tab index is written to LFOShape as it is, so
  // moving an entry would change what existing sets show.
  static const char* const kShapes[3] = {"Sine", "Tri", "Pulse"};
  static const char* const kShapeHints[3] = {"sine", "triangle", "pulse"};
  for (const char* shape : kShapes) LFOShapeSelect->Tabs().Add(shape);
  for (int32_t i = 0; i < 3; ++i)
    if (TQuickBtn* b = LFOShapeSelect->GetBtn(i)) b->SetHint(kShapeHints[i]);
  LFOShapeSelect->OnChange = MakeNotify<&TPluginForm::LFOShapeSelectChange>(this);
  LFOGlobalBox = box(EnvLFOPanel, "LFOGlobalBox", "Global", "|Global / retriggered LFO phase", 100, 0);
  LFOTempoBox = box(EnvLFOPanel, "LFOTempoBox", "Tempo", "|Tempo-based time", 166, 0);
  LFOVisual = new TQuickPaintBox(this);
  LFOVisual->SetName("LFOVisual");
  PlaceScaled(this, LFOVisual, 0, 20, 190, 70);
  LFOVisual->OnPaint = MakeNotify<&TPluginForm::LFOVisualPaint>(this);
  LFOVisual->OnMouseDown = MakeEvent<&TPluginForm::LFOVisualMouseDown>(this);
  LFOVisual->SetParent(EnvLFOPanel);
  LFOPWheel = knob(EnvLFOPanel, "LFOPWheel", "DELAY", 4105, 206, 24, false);
  LFOAWheel = knob(EnvLFOPanel, "LFOAWheel", "ATT", 4106, 248, 24, false);
  LFOAmtWheel = knob(EnvLFOPanel, "LFOAmtWheel", "AMT", 4107, 290, 24, true);
  LFOSWheel = knob(EnvLFOPanel, "LFOSWheel", "SPEED", 4108, 332, 24, false);

  // The filter: its type and the two modulation knobs it follows.
  FilterPanel = container("FilterPanel", 6, 242, 548, 60);
  caption(FilterPanel, "Filter", 0, 0, 60)->SetAlignment(TAlignment::taLeftJustify);
  FTypeSelect = new TQuickCombo(this);
  FTypeSelect->SetName("FTypeSelect");
  static const char* const kFilterHints[8] = {"Default fast 12dB low pass", "12dB low pass", "12dB band pass",
                                              "12dB high pass", "12dB band stop", "24dB low pass",
                                              "12dB low pass SVF", "24dB low pass SVF"};
  const TValueControl& types = *Values.Control(5);
  for (size_t i = 0; i < types.Items.size(); ++i) {
    FTypeSelect->Items().Add(types.Items[i]);
    // One hint is added per item, an empty one past the eighth, so both lists keep the same length
    // and index whatever number of types the record offers.
    FTypeSelect->Hints().Add(i < 8 ? kFilterHints[i] : "");
  }
  FTypeSelect->Tag = 5;
  FTypeSelect->SetHint(types.Hint);
  PlaceScaled(this, FTypeSelect, 0, 16, 110, 18);
  FTypeSelect->OnChange = MakeNotify<&TPluginForm::FTypeSelectChange>(this);
  FTypeSelect->SetParent(FilterPanel);
  Bind(FTypeSelect, 5);
  FCutWheel = knob(FilterPanel, "FCutWheel", "MOD X", 2, 206, 12, false);
  FResWheel = knob(FilterPanel, "FResWheel", "MOD Y", 3, 248, 12, false);
  // The knob helper attached EnvPWheelChange, which is wrong for these two: it would add the
  // target's 256 steps to the ID and, as offsets 2 and 3 lie outside the LFO's run, switch the
  // envelope on. The filter belongs to the channel, not to a set.
  FCutWheel->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
  FResWheel->OnChange = MakeNotify<&TPluginForm::PitchWheelChange>(this);
  EnvTargetSelectChange(nullptr);
}

// Reads the page again for the form's channel and keeps the chosen target; without a channel the
// controls stay as they are.
void TPluginForm::RefreshEnvelopePage() {
  if (!Channel()) return;
  EnvTargetSelectChange(nullptr);
}

// Points the whole page at the chosen target: which panels and ranges apply, then the stored
// values, then the colours. The sender is not used, so page creation and refresh call it with
// nullptr.
void TPluginForm::EnvTargetSelectChange(TObject*) {
  // The clamp matters because the index picks a set in EnvLFO and forms event IDs below; an index
  // of -1 would become 0.
  const int32_t target = std::clamp(EnvTargetSelect->TabIndex(), 0, kEnvTargetCount - 1);
  Values.EnvTarget = target;
  const TEnvTargetLook look = EnvTargetLook(target);
  EnvPanel->SetVisible(look.EnvPanel);
  EnvMAWheel->SetVisible(look.AmountKnob);
  if (EnvMALabel) EnvMALabel->SetVisible(look.AmountKnob);
  EnvRTWheel->SetDefaultValue(look.ReleaseTensionDefault);
  // Both amount knobs run symmetrically around 0, with a limit that depends on the target. The
  // drag speed is set again because the range has changed.
  for (TVectorWheel* k : {EnvMAWheel, LFOAmtWheel}) {
    k->SetRange(0, -look.AmountMax);
    k->SetRange(1, look.AmountMax);
    k->SetMoveSpeedForLength(1.f, kWheelSweep);
    k->NotchSixteenths = look.NotchSixteenths;
  }
  // The set's values, read back into the shared records the knobs show.
  TPublicChannel* ch = Channel();
  if (ch && ch->Sample) {
    // Sets lie 256 IDs apart. For target 2 the attack knob at 4099 becomes the channel's ID + 512
    // + 4099, that is + 4611.
    const int32_t id = ch->HolderID() + target * 256;
    // The run covers the page's ten envelope knobs and four LFO knobs. Offset 4109 is passed over,
    // having no knob here.
    for (int32_t offset = 4098; offset <= 4112; ++offset)
      if (offset != 4109) ProcessEventValue(id + offset, 0, kEnvModeReload);
    const TEnvLFOParams& set = ch->Sample->EnvLFO[target];
    // The boxes and the shape are not bound to records like the knobs, so they are copied from the
    // set directly.
    UseEnvBox->SetDown(set.EnvOn != 0);
    EnvTempoBox->SetDown(set.EnvFlags & efTempoEnvelope);
    LFOTempoBox->SetDown(set.EnvFlags & efTempoLFO);
    LFOGlobalBox->SetDown(set.EnvFlags & efGlobalLFO);
    if (LFOShapeSelect->TabIndex() != std::clamp(set.LFOShape, 0, 2)) {
      // The handler is taken off while the tab moves. Otherwise merely looking at another target
      // would run LFOShapeSelectChange, which writes the controls back into the set and marks the
      // project modified.
      const TNotifyEvent change = LFOShapeSelect->OnChange;
      LFOShapeSelect->OnChange = TNotifyEvent();
      LFOShapeSelect->SetTabIndex(std::clamp(set.LFOShape, 0, 2));
      LFOShapeSelect->OnChange = change;
    }
    // Comes after the reload, so that the bound knobs take up the records of the new target and
    // not those of the previous one.
    SyncBoundControls();
  }
  // The target's colour tints the knobs and the selectors.
  const uint32_t c = NoteParamLanes[look.Lane].Colour & 0xFFFFFF;
  // Only knobs that are direct children of these two panels are tinted; the filter's keep their
  // colours, as they do not follow the target.
  for (TWinControl* panel : {static_cast<TWinControl*>(EnvPanel), static_cast<TWinControl*>(EnvLFOPanel)})
    for (int32_t i = 0; i < panel->ControlCount(); ++i)
      if (auto* k = dynamic_cast<TVectorWheel*>(panel->Controls(i))) {
        k->SetColorByIndex(0, TColor(Tinted(c, 340)));
        k->SetColorByIndex(1, TColor(Tinted(c, 280)));
      }
  LFOShapeSelect->TextPressedColor = TColor(Tinted(c, 340));
  // The chosen target's tab wears the tint with dark words on it: in the tint on the tint
  // they could not be read.
  EnvTargetSelect->TextPressedColor = TColor(kEnvTabTextColour);
  EnvTargetSelect->BtnPressedColor = TColor(Tinted(c, 340));
  EnvTargetSelect->Arrange();
  LFOShapeSelect->Arrange();
  // Both views depend on the target for shape and tint, so both are redrawn, with or without a
  // sample.
  EnvVisual->Invalidate();
  LFOVisual->Invalidate();
}

// Serves the envelope and LFO knobs alike: the Tag gives the parameter, the chosen target gives
// the set, and the value goes out as an event and not as a direct write.
void TPluginForm::EnvPWheelChange(TObject* sender) {
  auto* k = dynamic_cast<TCustomSelector*>(sender);
  TPublicChannel* ch = Channel();
  if (!k || !ch) return;
  const int32_t offset = int32_t(k->Tag);
  // Turning a knob of the envelope means the envelope is wanted.
  if ((offset < kFirstLFOOffset || offset > kLastLFOOffset) && !UseEnvBox->Down()) {
    UseEnvBox->SetDown(true);
    // Called by hand so that EnvOn is stored in the set before the knob's value is sent.
    LFOShapeSelectChange(UseEnvBox);
  }
  // With target 1 and the attack knob this is the channel's ID + 256 + 4099, that is + 4355, the
  // same scheme the reload uses.
  ProcessEventValue(ch->HolderID() + EnvTarget() * 256 + offset, k->Value(), kEnvModeChange);
  SyncBoundControls();
  const bool lfo = offset >= kFirstLFOOffset && offset <= kLastLFOOffset;
  (lfo ? LFOVisual : EnvVisual)->Invalidate();
}

// Writes the boxes and the shape into the set together, whichever control changed; the sender only
// picks the view to redraw. The controls must therefore already show the chosen target's set,
// which EnvTargetSelectChange sees to.
void TPluginForm::LFOShapeSelectChange(TObject* sender) {
  TPublicChannel* ch = Channel();
  if (!ch || !ch->Sample) return;
  const int32_t target = EnvTarget();
  bool envelopeOff = false;
  {
    TMixerLockScope lock;
    TEnvLFOParams& set = ch->Sample->EnvLFO[target];
    set.EnvOn = UseEnvBox->Down() ? 0xFF : 0;
    // Only the three bits that have a box here are cleared and rebuilt; other bits in EnvFlags
    // survive.
    set.EnvFlags = (set.EnvFlags & ~(efTempoEnvelope | efTempoLFO | efGlobalLFO)) |
                   (EnvTempoBox->Down() ? efTempoEnvelope : 0) | (LFOTempoBox->Down() ? efTempoLFO : 0) |
                   (LFOGlobalBox->Down() ? efGlobalLFO : 0);
    set.LFOShape = std::clamp(LFOShapeSelect->TabIndex(), 0, 2);
    // Both updates work from the set as just written, so they follow the assignments, and they
    // stay under the same lock so that code holding it cannot meet a half-changed set.
    UpdateEnvLFOParams(set);
    UpdateTempoSyncList(set);
    // Tests the state, not a change: altering the LFO shape while the volume envelope is off sets
    // it too. The result is carried out of the block so that the voices are handled after the lock
    // is released.
    envelopeOff = target == elVolume && !set.EnvOn;
  }
  // Voices fading out by the volume envelope would otherwise hang at their level.
  if (envelopeOff) EndReleasingVolumeEnvelopes(ch);
  (sender == LFOShapeSelect ? LFOVisual : EnvVisual)->Invalidate();
  SetProjectModified(true);
}

// The type list takes the same route as the two filter knobs, and carries its offset, 5, in its
// Tag as they do.
void TPluginForm::FTypeSelectChange(TObject* sender) { PitchWheelChange(sender); }

// Draws the frame even without a sample, then the shapes, and leaves the corner positions behind
// for EnvVisualMouseDown.
void TPluginForm::EnvVisualPaint(TObject*) {
  TDIB* dib = EnvVisual->Canvas().DIB;
  TPublicChannel* ch = Channel();
  if (!dib) return;
  const TDispMetrics& m = ControlDispMetrics(EnvVisual);
  const float s = m.Scale, w = 5.f / 3.f * s;
  // The border is at least one pixel, and the drawing area is inset by it on all sides: a view 190
  // wide with a border of 1 leaves 188.
  const int32_t b = std::max(1, m.ThinLineWidth);
  const TRect all{0, 0, EnvVisual->Width(), EnvVisual->Height()};
  dib->FillFramedRect(all, SwapRBOpaque(Tinted(ColorToRGB(Color()), 200)), SwapRBOpaque(kViewColour), 256, b);
  if (!ch || !ch->Sample) return;
  const float left = float(b), top = float(b), width = float(all.Width() - 2 * b), height = float(all.Height() - 2 * b);
  const int32_t target = EnvTarget();
  const TEnvLFOParams& current = ch->Sample->EnvLFO[target];
  const uint32_t c = NoteParamLanes[EnvTargetLook(target).Lane].Colour & 0xFFFFFF;
  const uint32_t lineColour = Tinted(c, 280), pointColour = Tinted(c, 320);
  float r = 5 * s;
  // Smaller corners show that the envelope is off: at scale 1 the radius falls from 5 to 4.25.
  if (!current.EnvOn) r *= 0.85f;
  TVectorRenderer* rr = dib->GetVectorRenderer();
  rr->SetClipBox(b, b, all.Right - b, all.Bottom - b);
  // Strokes one set's outline and returns its geometry, which the caller needs to place the
  // corners. The shape must hold at least one point, as the path starts from its front.
  auto stroke = [&](const TEnvLFOParams& set, int32_t t, uint32_t colour) {
    const TEnvelopeGeometry g = EnvelopeGeometry(set, t, left, top, width, height, w);
    const std::vector<TViewPoint> shape = EnvelopeShape(set, g);
    rr->NewPath();
    rr->MoveTo(shape.front().X, shape.front().Y);
    for (size_t i = 1; i < shape.size(); ++i) rr->LineTo(shape[i].X, shape[i].Y);
    // The renderer takes the platform byte order with alpha added, while the DIB's own fills are
    // given the colour through SwapRBOpaque; mixing the two up would exchange red and blue.
    rr->SetLineColor(0xFF000000u | colour);
    rr->SetLineWidth(w);
    rr->Render(RenderStroke);
    return g;
  };
  // The other targets' envelopes behind, the current one on top with its corners.
  for (int32_t t = 1; t < kEnvLFOSets; ++t)
    if (t != target && ch->Sample->EnvLFO[t].EnvOn) stroke(ch->Sample->EnvLFO[t], t, kOtherShapeColour);
  // The chosen set is drawn even when its envelope is off, unlike those behind it.
  const TEnvelopeGeometry g = stroke(current, target, lineColour);
  // Kept so that a press is matched against the corners as last painted.
  std::copy(std::begin(g.X), std::end(g.X), EnvVisualX);
  // Heights of the five corners in the order of g.X: the start, the peak twice, as hold keeps the
  // level, then the sustain level and the end of the release.
  const float ys[5] = {g.Y0, g.PeakY, g.PeakY, g.SustainY, g.Y0};
  for (int32_t i = 0; i < 5; ++i) {
    // Two discs make a ring: the second, in the view's background colour, covers 0.74 of the
    // radius. At a radius of 5 it reaches 3.7 and leaves 1.3 of colour.
    dib->FillDiscAA(SwapRBOpaque(pointColour), g.X[i] - 0.5f, ys[i] - 0.5f, 0, r, 1);
    dib->FillDiscAA(SwapRBOpaque(kViewColour), g.X[i] - 0.5f, ys[i] - 0.5f, 0, 0.74f * r, 0.8f);
  }
  // The clip box belongs to the DIB's renderer and would outlast this paint, so it is widened to
  // the whole view again.
  rr->SetClipBox(0, 0, all.Right, all.Bottom);
}

void TPluginForm::EnvVisualMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button != TMouseButton::mbLeft && button != TMouseButton::mbRight && button != TMouseButton::mbMiddle) return;
  const bool left = button == TMouseButton::mbLeft;
  // The row is the zone under the cursor, the column the button: left takes the stage's time,
  // right or middle its tension. Delay and hold have no tension, so their knob stands in both
  // columns. A right drag in the decay zone thus turns EnvDTWheel, and a middle press there resets
  // that knob, not the decay time. Sustain is reached only by its own knob.
  TVectorWheel* const knobs[5][2] = {{EnvPWheel, EnvPWheel},
                                     {EnvAWheel, EnvATWheel},
                                     {EnvHWheel, EnvHWheel},
                                     {EnvDWheel, EnvDTWheel},
                                     {EnvRWheel, EnvRTWheel}};
  TVectorWheel* k = knobs[EnvelopeZone(float(x), EnvVisualX)][left ? 0 : 1];
  HandPressTo(EnvVisual, k, button, shift, x, y);
}

// Works like EnvVisualPaint, but draws the chosen target's wave alone and stores nothing, since a
// press here does not depend on its position.
void TPluginForm::LFOVisualPaint(TObject*) {
  TDIB* dib = LFOVisual->Canvas().DIB;
  TPublicChannel* ch = Channel();
  if (!dib) return;
  const TDispMetrics& m = ControlDispMetrics(LFOVisual);
  const float s = m.Scale, w = 4.f / 3.f * s;
  const int32_t b = std::max(1, m.ThinLineWidth);
  const TRect all{0, 0, LFOVisual->Width(), LFOVisual->Height()};
  dib->FillFramedRect(all, SwapRBOpaque(Tinted(ColorToRGB(Color()), 200)), SwapRBOpaque(kViewColour), 256, b);
  if (!ch || !ch->Sample) return;
  const int32_t target = EnvTarget();
  const std::vector<TViewPoint> wave =
      LFOViewPath(ch->Sample->EnvLFO[target], target, float(b), float(b), float(all.Width() - 2 * b),
                  float(all.Height() - 2 * b), s, w);
  TVectorRenderer* rr = dib->GetVectorRenderer();
  rr->SetClipBox(b, b, all.Right - b, all.Bottom - b);
  rr->NewPath();
  // Reads the first point unchecked, so LFOViewPath has to return at least one.
  rr->MoveTo(wave.front().X, wave.front().Y);
  for (size_t i = 1; i < wave.size(); ++i) rr->LineTo(wave[i].X, wave[i].Y);
  rr->SetLineColor(0xFF000000u | Tinted(NoteParamLanes[EnvTargetLook(target).Lane].Colour & 0xFFFFFF, 280));
  rr->SetLineWidth(w);
  rr->Render(RenderStroke);
  rr->SetClipBox(0, 0, all.Right, all.Bottom);
}

void TPluginForm::LFOVisualMouseDown(TObject*, TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button != TMouseButton::mbLeft && button != TMouseButton::mbRight && button != TMouseButton::mbMiddle) return;
  // Every accepted button goes to the amount knob: a left or right drag turns it, a middle press
  // resets it.
  HandPressTo(LFOVisual, LFOAmtWheel, button, shift, x, y);
}

}  // namespace kw
