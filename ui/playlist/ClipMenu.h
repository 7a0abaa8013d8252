// The playlist's clip menu: what one clip plays and what can be done with it (its source,
// region and name, making it unique, chopping it, its sample in the editors, and automation
// and crossfades built for audio clips). A right press on a clip's title bar, or a left press on
// its title handle, opens it.
#pragma once

#include <cstdint>
#include <vector>

#include "gui/vcl/Component.h"
#include "song/PLRecChannel.h"

namespace kw {

class TEventPanel_AU;
class TEventEditForm;
class TMenuItem;
class TQuickPopupMenu;
class TQuickPopupMenuWindow;

// The kinds of clip the menu tells apart.
enum : int32_t { ckMenuAudio = 0, ckMenuAutomation = 1, ckMenuPattern = 2 };

// At most this many rows in the crossfade list.
constexpr int32_t kMaxCrossfadeRows = 256;

class TEEAUMenu : public TComponent {
 public:
  explicit TEEAUMenu(TEventPanel_AU* lanes);

  TEventPanel_AU* const Lanes;
  TQuickPopupMenu* Menu = nullptr;
  TPLEvent Clip{};       // a copy of the menu's clip
  int32_t ClipIndex = -1;
  uint32_t ClipColor = 0;  // the clip's colour, which the menu's window takes
  std::vector<TPLEvent> CrossfadeClips;  // the crossfade rows' clips, by row tag
  TMenuItem *SourceHeading = nullptr, *PreviewItem = nullptr, *SourceMenu = nullptr, *SettingsItem = nullptr,
            *EnvelopeItem = nullptr, *BrowserItem = nullptr, *RenameItem = nullptr, *UniqueItem = nullptr,
            *SimilarItem = nullptr, *DeleteItem = nullptr, *RegionHeading = nullptr, *RegionMenu = nullptr,
            *FullItem = nullptr, *ChopMenu = nullptr, *ChopRegionsItem = nullptr, *TrimItem = nullptr,
            *SampleHeading = nullptr, *UniqueSampleItem = nullptr, *EditSampleItem = nullptr, *PitchItem = nullptr,
            *DetectItem = nullptr, *FitItem = nullptr, *AutomationHeading = nullptr, *AutomateMenu = nullptr,
            *CrossfadeMenu = nullptr, *EnvelopeHeading = nullptr;

  // Opens the menu for the playlist's clip at index at a screen point; returns after it closed.
  void OpenFor(int32_t index, int32_t x, int32_t y);
  // The items for the menu's clip (the popup's preparation).
  void Prepare();
  // The menu's clip's kind, -1 when its source is gone.
  int32_t ClipKind() const;
  // The index of the menu's clip in the playlist now, -1 when it is gone.
  int32_t FindClip() const;

  void PreviewClick(TObject* sender);
  void SourceClick(TObject* sender);
  void SettingsClick(TObject* sender);
  void RenameClick(TObject* sender);
  void UniqueClick(TObject* sender);
  void SimilarClick(TObject* sender);
  void DeleteClick(TObject* sender);
  void RegionClick(TObject* sender);
  void ChopClick(TObject* sender);
  void EditSampleClick(TObject* sender);
  void PitchClick(TObject* sender);
  void DetectClick(TObject* sender);
  void FitClick(TObject* sender);
  void AutomateClick(TObject* sender);
  void CrossfadeClick(TObject* sender);
  void OpenWindow(TObject* sender, TQuickPopupMenuWindow* window);

 private:
  TEventEditForm* Window() const;
  void FocusAutomationClips();
};

// The playlist's clips whose channel is selected in the channel rack, or whose pattern is
// the current one, become the selection (the editor menu's "Select by selected source").
void SelectClipsBySelectedSource(TEventEditForm* playlist);

}  // namespace kw
