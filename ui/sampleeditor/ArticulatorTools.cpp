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

// The frame is made for the one command and goes with it: it keeps nothing between uses.
std::unique_ptr<TMEnvEditor> MakeHiddenEditor() {
  auto e = std::make_unique<TMEnvEditor>(nullptr);
  e->SetVisible(false);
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

}  // namespace

std::vector<TArticulatorToolItem> ArticulatorToolItems() {
  std::vector<TArticulatorToolItem> items;
  std::unique_ptr<TMEnvEditor> e = MakeHiddenEditor();
  ForEachToolItem(*e, [&](TMenuItem* item, int32_t i) { items.push_back({item->Caption(), i}); });
  return items;
}

bool RunArticulatorTool(TPublicChannel* channel, int32_t index) {
  if (!channel || !channel->Articulator) return false;
  std::unique_ptr<TMEnvEditor> e = MakeHiddenEditor();
  TMenuItem* item = nullptr;
  ForEachToolItem(*e, [&](TMenuItem* m, int32_t i) {
    if (i == index) item = m;
  });
  if (!item) return false;
  TArticulator& a = *channel->Articulator;
  TCustomMEnvelope* curve = a.LFO && a.LFO->Enabled != 0 ? static_cast<TCustomMEnvelope*>(a.LFO.get())
                                                         : static_cast<TCustomMEnvelope*>(a.Envelope.get());
  if (!curve) return false;
  // The tool works on a copy (a dialog tool stays open a while); the result replaces the
  // channel's curve under the mixer lock once its voices are gone.
  std::unique_ptr<TCustomMEnvelope> copy = curve->Clone();
  e->SetEnvelope(copy.get());
  e->EnvOptionsMenuPopup(nullptr);
  if (item->Enabled() && item->Visible()) item->Click();
  e->SetEnvelope(nullptr);
  // A cancelled dialog or a tool with nothing to do leaves the channel and its undo alone.
  const auto sameShape = [](const TCustomMEnvelope& x, const TCustomMEnvelope& y) {
    return x.Points.size() == y.Points.size() &&
           std::memcmp(x.Points.data(), y.Points.data(), x.Points.size() * sizeof(TMEnvPoint)) == 0 &&
           x.DecayPoint == y.DecayPoint && x.LoopStartPoint == y.LoopStartPoint && x.SustainPoint == y.SustainPoint;
  };
  if (sameShape(*curve, *copy)) return false;
  SaveChannelUndo(UndoName(item->Caption()), channel);
  KillChannelVoices(channel);
  {
    TMixerLockScope lock;
    CopyEnvelope(*curve, *copy);
    curve->Recalculate();
    channel->RecalcArticulator();
  }
  SetProjectModified(true);
  PluginHostHooks().RefreshEditor(channel);
  return true;
}

}  // namespace kw
