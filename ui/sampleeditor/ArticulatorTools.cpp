#include "ui/sampleeditor/ArticulatorTools.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <cstring>
#include <memory>

#include "audio/CustomMEnvelope.h"
#include "core/EngineLocks.h"
#include "engine/MixVoice.h"
#include "engine/PluginHostHooks.h"
#include "engine/PublicChannel.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/vcl/Menus.h"
#include "song/ProjectSettings.h"
#include "song/Undo.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

namespace {

// The frame is made for the one command and goes with it: it keeps nothing between uses. Its
// hints go to the main window's hint bar.
std::unique_ptr<TMEnvEditor> MakeHiddenEditor() {
  auto e = std::make_unique<TMEnvEditor>(nullptr);
  e->SetVisible(false);
  e->OnShowHint = HintBarShowHint();
  return e;
}

// The items between the tools heading and the closing separator.
void ForEachToolItem(TMEnvEditor& e, const std::function<void(TMenuItem*, int32_t)>& each) {
  if (!e.EnvOptionsMenu || !e.ToolsSepMenu || !e.ToolsEndSepMenu) return;
  TMenuItem* root = e.EnvOptionsMenu->Items();
  for (int32_t i = e.ToolsSepMenu->MenuIndex() + 1; i < e.ToolsEndSepMenu->MenuIndex(); ++i)
    each(root->Items(i), i);
}

std::string UndoName(const std::string& caption) {
  std::string s = "automation ";
  for (char c : caption)
    if (c != '&') s += char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool SameShape(const TCustomMEnvelope& x, const TCustomMEnvelope& y) {
  return x.Points.size() == y.Points.size() &&
         std::memcmp(x.Points.data(), y.Points.data(), x.Points.size() * sizeof(TMEnvPoint)) == 0 &&
         x.DecayPoint == y.DecayPoint && x.LoopStartPoint == y.LoopStartPoint && x.SustainPoint == y.SustainPoint;
}

// The frame's owner link to a channel's articulator. The frame edits copies of its two curves
// (a dialog tool stays open a while); every change the frame makes is copied into the
// channel's curve once its voices are gone, a bounded swap under the mixer lock, so the channel
// plays what the tool shows.
class TArticulatorLink final : public TMEnvOwnerLink {
 public:
  explicit TArticulatorLink(TPublicChannel& channel) : fChannel(channel), fArticulator(*channel.Articulator) {
    fEnvelope = fArticulator.Envelope->Clone();
    fLFO = fArticulator.LFO->Clone();
    fOriginalEnvelope = fArticulator.Envelope->Clone();
    fOriginalLFO = fArticulator.LFO->Clone();
  }
  TCustomMEnvelope* EnvelopeCurve() override { return fEnvelope.get(); }
  TCustomMEnvelope* LFOCurve() override { return fLFO.get(); }
  void CurveChanged(TCustomMEnvelope* curve) override {
    if (curve == fEnvelope.get()) Apply(*fArticulator.Envelope, *curve);
    else if (curve == fLFO.get()) Apply(*fArticulator.LFO, *curve);
  }
  // The LFO's depth as the articulator's "LFO level" sets it.
  float LevelScale() const override { return float(fArticulator.LFOLevel) / 128.f; }

  // After the command: true when a curve changed, with one undo step that brings back what
  // the channel had before. A cancelled dialog, or a tool with nothing to do, leaves the
  // channel as it was and its undo alone.
  bool Finish(const std::string& undoName) {
    const bool changed = !SameShape(*fEnvelope, *fOriginalEnvelope) || !SameShape(*fLFO, *fOriginalLFO);
    if (!changed) {
      Apply(*fArticulator.Envelope, *fOriginalEnvelope);
      Apply(*fArticulator.LFO, *fOriginalLFO);
      return false;
    }
    // The step keeps the state before the command: the channel holds it once more while the
    // step is taken.
    Apply(*fArticulator.Envelope, *fOriginalEnvelope);
    Apply(*fArticulator.LFO, *fOriginalLFO);
    SaveChannelUndo(undoName, &fChannel);
    Apply(*fArticulator.Envelope, *fEnvelope);
    Apply(*fArticulator.LFO, *fLFO);
    SetProjectModified(true);
    PluginHostHooks().RefreshEditor(&fChannel);
    return true;
  }

 private:
  void Apply(TCustomMEnvelope& target, const TCustomMEnvelope& source) {
    if (SameShape(target, source)) return;
    KillChannelVoices(&fChannel);
    TMixerLockScope lock;
    CopyEnvelope(target, source);
    target.Recalculate();
    fChannel.RecalcArticulator();
  }

  TPublicChannel& fChannel;
  TACArticulator& fArticulator;
  std::unique_ptr<TCustomMEnvelope> fEnvelope, fLFO, fOriginalEnvelope, fOriginalLFO;
};

}  // namespace

std::vector<TArticulatorToolItem> ArticulatorToolItems() {
  std::vector<TArticulatorToolItem> items;
  std::unique_ptr<TMEnvEditor> e = MakeHiddenEditor();
  ForEachToolItem(*e, [&](TMenuItem* item, int32_t i) { items.push_back({item->Caption(), i}); });
  return items;
}

bool RunArticulatorTool(TPublicChannel* channel, int32_t index) {
  if (!channel || !channel->Articulator || !channel->Articulator->Envelope || !channel->Articulator->LFO)
    return false;
  std::unique_ptr<TMEnvEditor> e = MakeHiddenEditor();
  TMenuItem* item = nullptr;
  ForEachToolItem(*e, [&](TMenuItem* m, int32_t i) {
    if (i == index) item = m;
  });
  if (!item) return false;
  // The frame gets the channel's envelope set and opens its current curve: the LFO when that
  // is switched on, else the envelope; then it lets go of the set again.
  TArticulatorLink link(*channel);
  e->SetEnvelopeOwner(&link);
  e->SetEditKind(channel->Articulator->LFO->Enabled != 0 ? 1 : 0);
  e->EnvOptionsMenuPopup(nullptr);
  if (item->Enabled() && item->Visible()) item->Click();
  e->SetEnvelopeOwner(nullptr);
  e->SetEnvelope(nullptr);
  return link.Finish(UndoName(item->Caption()));
}

}  // namespace kw
