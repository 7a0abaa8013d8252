// The main window's online panel: one wide button that shows a prompt, a connecting notice or
// a news item (the newest, or the one about the plugin in front), and its menu of news items
// with "Enable online news". A click with news off turns news on and starts a fetch.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "gui/base/QuickFont.h"
#include "gui/controls/QuickLabel.h"

namespace kw {

class TTarlomixMainForm;
class TQuickPopupMenu;
class TMenuItem;
class TNewsReader;
class TRSSChannel;
class TQuickPopupMenuWindow;

// The message the news fetch posts to the main window; its first parameter is the result code.
inline constexpr uint32_t WM_NEWSREADY = 1365;
// Button tags: news off (the prompt, no menu), news on with no item shown.
inline constexpr int32_t kNewsTagDisabled = -200;
inline constexpr int32_t kNewsTagNone = -300;
// Text colours (0xAARRGGBB) of news and of the prompt.
inline constexpr uint32_t kNewsTextColour = 0xFFDBEEEE;
inline constexpr uint32_t kNewsPromptColour = 0xFFCBDCDE;

class TOnlineButton : public TQuickLabel {
 public:
  explicit TOnlineButton(TComponent* owner);
  ~TOnlineButton() override;

  std::string OnlineText;
  uint32_t TextColour = kNewsPromptColour;
  int32_t ShownTag = kNewsTagDisabled;
  std::string NewsKey;
  TRSSChannel* NewsChannel = nullptr;
  std::unique_ptr<TNewsReader> Reader;
  TQuickPopupMenu* OnlineMenu = nullptr;
  TMenuItem *NewsSepMenu = nullptr, *EnableNewsSepMenu = nullptr, *EnableNewsMenu = nullptr;

  void OnlineMenuPopup(TObject* sender);
  void OnlineMenuClick(TObject* sender);
  void EnableNewsMenuClick(TObject* sender);
  void OnlineMenuOpenWindow(TObject* sender, TQuickPopupMenuWindow* window);

 protected:
  void Paint() override;
  void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) override;
  void DoMouseEnter() override;
  void DoMouseLeave() override;

 private:
  // The globe's fade with the pointer over the button, 0 to 1.
  float fHover = 0;
  bool fHovered = false;
  std::unique_ptr<TQuickFont> fGlyphFont;
  // The text's font shrunk to the room (a font of its own: changing the label's would repaint it).
  std::unique_ptr<TQuickFont> fFitFont;
  void HoverStep();
  void SetHovered(bool on);
};

// The content library button's glyph (of the glyph font) and its click: the content library's
// page, for the plugin in front when there is one.
inline constexpr char32_t kContentLibraryGlyph = 0xF560;
void DownloaderBtnClick();
// The online button and its menu, and the content library button, on the online panel.
void MakeOnlinePanel(TTarlomixMainForm& form);
TOnlineButton* FindOnlineButton();
// Drops the news items and starts a fetch (news on) or shows the prompt (news off).
void RebuildNewsMenu();
// Shows the newest news item, or the newest about key (a plugin's name).
void ShowOnlineNews(const std::string& key);
// The fetch's result arrived: the news items go into the menu, the button shows the newest.
void NewsReady(int32_t code);
// The news item a newer program version gets on Mondays: the title, or empty when the
// version is not newer in its major and minor numbers (or today is not a Monday).
std::string NewVersionNewsTitle(const std::string& latest, const std::string& running, bool monday);

}  // namespace kw
