/*
 * Runs the news button and the content library button on the main window's online bar.
 * RebuildNewsMenu drops the present items and starts a fetch thread; NewsReady takes its result
 * code, fills the menu from the reader's channel and lets ShowOnlineNews pick the item on the
 * button. These functions find the button by its component name and return quietly while there is
 * none. ShownTag ties the parts together: it holds the shown item's index in the channel or a
 * negative tag, and painting, clicks and the menu's default item go by it.
 */
#include "ui/main/OnlinePanel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/AllTools.h"
#include "core/ColorTools.h"
#include "engine/DSPPlugin.h"
#include "gui/base/AnimTimer.h"
#include "gui/base/DIB.h"
#include "gui/base/InfiniteDrag.h"
#include "gui/base/QuickFont.h"
#include "gui/controls/QuickCombo.h"
#include "ui/main/SnapPanel.h"
#include "gui/base/QuickBtn.h"
#include "gui/base/QuickMenuItem.h"
#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/base/QuickToolBar.h"
#include "midi/FocusedPlugin.h"
#include "online/NewsReader.h"
#include "online/NewsThread.h"
#include "online/OnlineServices.h"
#include "ui/main/MainSettings.h"
#include "ui/main/TarlomixMainForm.h"

namespace kw {

namespace {

const char* const kPrompt = "\uE5A0Click for \uE5FFonline news";
const char* const kConnecting = "Connecting to news server...";
const char* const kNoNews = "No news at this time.";

bool NewsOn() { return MainSwitches.EnableNews; }

// "Today", or the item's day as a short date.
std::string DateText(TRSSDateTime date) {
  int32_t y, m, d, h, n, s, ty, tm, td;
  DecodeRSSDateTime(date, y, m, d, h, n, s);
  DecodeRSSDateTime(NewsNow(), ty, tm, td, h, n, s);
  if (y == ty && m == tm && d == td) return "Today";
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return buf;
}

std::string ItemText(const TRSSItem& item) {
  return "\uE5A0" + DateText(item.PubDate) + "  \uE5FF" + StripTags(item.Title);
}

// Reads the first two dotted parts, so 12.3.4 gives 12 and 3. A version without a dot gives minor
// 0, and a part that is not a number counts as 0.
void MajorMinor(const std::string& version, int32_t& major, int32_t& minor) {
  const size_t dot = version.find('.');
  major = StrToIntDef(version.substr(0, dot), 0);
  const std::string rest = dot == std::string::npos ? std::string() : version.substr(dot + 1);
  minor = StrToIntDef(rest.substr(0, rest.find('.')), 0);
}

bool IsMonday(TRSSDateTime date) {
  // Day 0 (30 December 1899) was a Saturday.
  const int64_t day = static_cast<int64_t>(std::floor(date));
  // Day 2 is a Monday: (2 + 5) % 7 is 0. Days before day 0 can give a negative remainder in C++,
  // which the added 7 brings back into 0 to 6.
  return ((day + 5) % 7 + 7) % 7 == 0;
}

// Drops the news items between the two separators.
void ClearNewsItems(TOnlineButton& b) {
  TMenuItem* items = b.OnlineMenu->Items();
  // Deletes from the last item back, so the indexes still to visit stay valid. NewsSepMenu stands
  // before the deleted items and keeps its index meanwhile.
  for (int32_t i = items->IndexOf(b.EnableNewsSepMenu) - 1; i > items->IndexOf(b.NewsSepMenu); --i) items->Delete(i);
}

}  // namespace

std::string NewVersionNewsTitle(const std::string& latest, const std::string& running, bool monday) {
  int32_t major, minor, ownMajor, ownMinor;
  MajorMinor(latest, major, minor);
  MajorMinor(running, ownMajor, ownMinor);
  // Pairs compare major first, then minor: 21.0 is newer than 20.9, while 20.9.2 against 20.9.1
  // gives no title because the third part is not read.
  if (!monday || std::make_pair(major, minor) <= std::make_pair(ownMajor, ownMinor)) return {};
  return std::string(kVersionProductName) + " version " + latest + " is available!";
}

TOnlineButton::TOnlineButton(TComponent* owner) : TQuickLabel(owner) {
  OnlineMenu = new TQuickPopupMenu(this);
  OnlineMenu->OnPopup = MakeNotify<&TOnlineButton::OnlineMenuPopup>(this);
  OnlineMenu->OnOpenWindow = MakeEvent<&TOnlineButton::OnlineMenuOpenWindow>(this);
  // News items live between the two separators, so this one must stay ahead of EnableNewsSepMenu:
  // ClearNewsItems and NewsReady find their place by the separators' indexes.
  NewsSepMenu = AddQuickMenuItem(OnlineMenu->Items(), -1, "-Online content & events", TNotifyEvent());
  EnableNewsSepMenu = AddQuickMenuItem(OnlineMenu->Items(), -1, "-", TNotifyEvent());
  EnableNewsMenu = AddQuickMenuItem(OnlineMenu->Items(), -1, "Enable online news",
                                    MakeNotify<&TOnlineButton::EnableNewsMenuClick>(this));
  // Tags no news item has: only news items become the default item.
  NewsSepMenu->Tag = EnableNewsSepMenu->Tag = EnableNewsMenu->Tag = -1;
}

// A fade cut short is still registered with the timer, which would go on calling HoverStep on the
// freed button.
TOnlineButton::~TOnlineButton() { AnimTimerRemoveObject(this); }

void TOnlineButton::OnlineMenuPopup(TObject*) {
  EnableNewsMenu->SetChecked(NewsOn());
  // With no news items the separators are neighbours (index difference 1) and the second is
  // hidden; with three items the difference is 4.
  const TMenuItem* items = OnlineMenu->Items();
  EnableNewsSepMenu->SetVisible(items->IndexOf(EnableNewsSepMenu) - items->IndexOf(NewsSepMenu) > 1);
}

void TOnlineButton::OnlineMenuOpenWindow(TObject*, TQuickPopupMenuWindow* window) {
  // Headlines are long: the news list opens wider than its texts measure.
  if (window && window->Level() == 0) window->Props().WidthScale = 1.6f;
}

void TOnlineButton::OnlineMenuClick(TObject* sender) {
  const auto* item = dynamic_cast<TMenuItem*>(static_cast<TComponent*>(sender));
  // The item's tag is its index in NewsChannel. RebuildNewsMenu sets the channel to null for the
  // time of a fetch, so a click arriving then opens nothing.
  if (!item || !NewsChannel) return;
  if (TRSSItem* news = NewsChannel->GetItems(static_cast<int32_t>(item->Tag))) OpenNewsItem(*news);
}

void TOnlineButton::EnableNewsMenuClick(TObject*) {
  MainSwitches.EnableNews = !MainSwitches.EnableNews;
  RebuildNewsMenu();
}

void TOnlineButton::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib || OnlineText.empty()) return;
  TQuickFont& font = QuickFont();
  // The text follows the snap selector's font size and is centred across the button.
  TQuickCombo* snap = SnapPanel().SnapSelect;
  const float size = snap ? snap->QuickFont().Height() : float(std::max(1, Height() * 9 / 20));
  font.SetHeight(ShownTag == kNewsTagDisabled ? size * 1.4f : size);
  int32_t x = 4;
  if (FancyAnimationsLevel > 0) {
    // The globe at the left, brighter while the pointer is over the button.
    if (!fGlyphFont) {
      // The transport buttons' glyph font.
      fGlyphFont = std::make_unique<TQuickFont>();
      fGlyphFont->SetName("P_QmGlyphs");
    }
    fGlyphFont->SetHeight(size * 1.4f);
    dib->DrawTextAt(*fGlyphFont, "L", x, Height() / 2, 24, TextColour, int32_t(192 + 64 * fHover));
    x += 20 * std::max(96, dib->PixelsPerInch()) / 96;
  }
  // The prompt shrinks to fit the room left: it is read whole, never cut.
  double textWidth = 0, textHeight = 0;
  font.MeasureTextF(OnlineText, textWidth, textHeight, 0);
  const int32_t room = Width() - x - 4;
  TQuickFont* shown = &font;
  // Only the prompt is shrunk. With room for 300 and a text 400 wide the height is multiplied by
  // 0.75, since a text's width grows about in step with its height.
  if (ShownTag == kNewsTagDisabled && room > 0 && textWidth > room) {
    if (!fFitFont) fFitFont = std::make_unique<TQuickFont>();
    fFitFont->AssignFont(font);
    fFitFont->SetHeight(font.Height() * float(room / textWidth));
    shown = fFitFont.get();
  }
  dib->DrawTextAt(*shown, OnlineText, x, Height() / 2, 24, TextColour, 256);
}

// Levels 0 and 1 jump straight to the end value; above that HoverStep moves fHover on the
// animation timer. A repeated call with the same state returns early and starts nothing.
void TOnlineButton::SetHovered(bool on) {
  if (on == fHovered) return;
  fHovered = on;
  if (FancyAnimationsLevel <= 1) {
    fHover = on ? 1.0f : 0.0f;
    Invalidate();
    return;
  }
  AnimTimerAdd(true, MakeProc<&TOnlineButton::HoverStep>(this));
}

// A step is the timer time passed over 200 ms: one pending step at a 20 ms interval moves fHover
// by 0.1. Counting the pending steps keeps the fade's length when the timer runs late.
void TOnlineButton::HoverStep() {
  // About a fifth of a second from one end to the other.
  const float step = float(std::max(1, AnimTimerPendingSteps()) * std::max(1, GetAnimTimerInterval())) / 200.0f;
  fHover = fHovered ? std::min(1.0f, fHover + step) : std::max(0.0f, fHover - step);
  Invalidate();
  // The exact comparison works because min and max above land on precisely 1 or 0. At the end the
  // callback leaves the timer.
  if (fHover == (fHovered ? 1.0f : 0.0f)) AnimTimerRemove(MakeProc<&TOnlineButton::HoverStep>(this));
}

void TOnlineButton::DoMouseEnter() {
  TQuickLabel::DoMouseEnter();
  SetHovered(true);
}

void TOnlineButton::DoMouseLeave() {
  TQuickLabel::DoMouseLeave();
  SetHovered(false);
}

void TOnlineButton::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  if (button == TMouseButton::mbLeft) {
    if (ShownTag == kNewsTagDisabled) {
      // The prompt: a click turns news on and asks for it.
      MainSwitches.EnableNews = true;
      RebuildNewsMenu();
    } else {
      const TPoint p = ClientToScreen(TPoint{0, Height()});
      OnlineMenu->Popup(p.X, p.Y);
    }
    return;
  }
  TQuickLabel::MouseDown(button, shift, x, y);
}

void DownloaderBtnClick() { FetchContent(""); }

namespace {
std::string FocusedPluginName() {
  const TDSPPlugin* holder = GetFocusedPluginHolder();
  return holder ? holder->GetPluginName() : std::string();
}

// The news button fills the panel; the content library button keeps its square at the end.
// Both stay inside the bar at its least width, clear of the size handle.
void LayOutOnlinePanel(TQuickToolBar& bar) {
  auto* button = dynamic_cast<TControl*>(bar.Owner() ? bar.Owner()->FindComponent("OnlineBtn") : nullptr);
  auto* library = dynamic_cast<TControl*>(bar.Owner() ? bar.Owner()->FindComponent("DownloaderBtn") : nullptr);
  if (!button || !library || button->Parent() != &bar) return;
  const int32_t x = bar.HandleSize + 4;
  const int32_t side = library->Width();
  // The 6 is the gap of 2 between the buttons and 4 at the end. With HandleSize 8, a bar of 402
  // and a square of 24, x is 12, the news button gets 360 and the library button runs from 374 to
  // 398.
  const int32_t width = std::max(0, bar.Width() - x - side - 6);
  button->SetBounds(x, button->Top(), width, button->Height());
  library->SetBounds(x + width + 2, library->Top(), side, library->Height());
}

void OnlineToolBarResize(void*, TObject* sender) {
  if (auto* bar = dynamic_cast<TQuickToolBar*>(sender)) LayOutOnlinePanel(*bar);
}

void OnlineToolBarVisibleChanged(void*, TObject* sender) {
  // The panel coming into view asks for the news again (or shows the prompt with news off).
  if (auto* bar = dynamic_cast<TQuickToolBar*>(sender); bar && bar->Visible()) RebuildNewsMenu();
}
}  // namespace

void MakeOnlinePanel(TTarlomixMainForm& form) {
  TQuickToolBar* bar = form.OnlineToolBar;
  if (!bar) return;
  const int32_t x = bar->HandleSize + 4;
  constexpr int32_t kWidth = 360;
  const int32_t h = bar->Height() - 4;
  auto* button = new TOnlineButton(&form);
  button->SetName("OnlineBtn");
  button->SetHint("|Online content & events");
  button->SetBounds(x, 2, kWidth, h);
  button->SetParent(bar);
  auto* library = new TQuickBtn(&form);
  library->SetName("DownloaderBtn");
  library->Tag = 4;
  library->SetOptions(library->Options() & ~tbAutoSize);
  library->SetStyle(FS_VectorTransparent);
  library->QuickFont().SetName("P_QmGlyphs");
  library->QuickFont().SetHeight(float(h) * 0.8f);
  // The constant has red in the high colour byte and the font takes blue there, so 0xFFDBEEEE
  // becomes 0xEEEEDB once the mask has dropped the alpha byte.
  library->QuickFont().SetColor(SwapRB(kNewsTextColour) & 0xFFFFFF);
  std::string glyph;
  AppendCodePoint(glyph, kContentLibraryGlyph);
  library->SetCaption(glyph);
  library->SetHint("|Launch content library");
  library->OnClick = TNotifyEvent{[](void*, TObject*) { DownloaderBtnClick(); }, nullptr};
  library->SetBounds(x + kWidth + 2, 2, h, h);
  library->SetParent(bar);
  bar->SetWidth(x + kWidth + 2 + h + 4);
  bar->OnResize = TNotifyEvent{OnlineToolBarResize, nullptr};
  bar->OnVisibleChanged = TNotifyEvent{OnlineToolBarVisibleChanged, nullptr};
  // The content pages name the plugin whose window the user works in.
  SetFocusedPluginNameSource(FocusedPluginName);
  ShowOnlineNews("");
}

TOnlineButton* FindOnlineButton() {
  return MainForm ? dynamic_cast<TOnlineButton*>(MainForm->FindComponent("OnlineBtn")) : nullptr;
}

void RebuildNewsMenu() {
  TOnlineButton* b = FindOnlineButton();
  if (!b) return;
  // The channel comes from the reader that the new fetch is about to use, so the pointer is
  // dropped first. ShowOnlineNews then finds no old item to show.
  b->NewsChannel = nullptr;
  ClearNewsItems(*b);
  b->Invalidate();
  if (!NewsOn()) {
    ShowOnlineNews("");
    return;
  }
  b->TextColour = kNewsTextColour;
  b->ShownTag = kNewsTagNone;
  b->OnlineText = kConnecting;
  if (!b->Reader) b->Reader = std::make_unique<TNewsReader>();
  b->Reader->Window = MainForm->Handle();
  StartNewsThread(b->Reader.get(), MainForm->Handle(), WM_NEWSREADY, true);
}

void ShowOnlineNews(const std::string& key) {
  TOnlineButton* b = FindOnlineButton();
  if (!b) return;
  b->NewsKey = key;
  b->TextColour = kNewsTextColour;
  int32_t tag = kNewsTagNone;
  if (NewsOn()) {
    b->OnlineText.clear();
  } else {
    b->OnlineText = kPrompt;
    b->TextColour = kNewsPromptColour;
    tag = kNewsTagDisabled;
  }
  if (b->NewsChannel) {
    const int32_t last = b->NewsChannel->ItemCount() - 1;
    int32_t d = FindNewestItemByCategory(*b->NewsChannel, key);
    // Without a match for the key the last item in the channel is taken, index 3 of four. With
    // news off the prompt's negative tag is taken instead, so the prompt's text stays.
    if (d < 0 || d > last) d = tag == kNewsTagNone ? last : tag;
    if (d >= 0) b->OnlineText = ItemText(*b->NewsChannel->GetItems(d));
    tag = d;
  }
  b->ShownTag = tag;
  TMenuItem* items = b->OnlineMenu->Items();
  for (int32_t i = 0; i < items->Count(); ++i) items->Items(i)->SetDefault(items->Items(i)->Tag == tag);
  b->SetPopupMenu(tag == kNewsTagDisabled ? nullptr : b->OnlineMenu);
  b->Invalidate();
}

void NewsReady(int32_t code) {
  PurgeNewsThreads(true);
  TOnlineButton* b = FindOnlineButton();
  if (!b || !b->Reader) return;
  TNewsReader& reader = *b->Reader;
  if (code == kNewsResultOk) {
    // The version item goes into the reader before GetNewsChannel is asked below, so the menu
    // built from that channel can include it.
    if (const TQmProductItem* product = reader.FindProduct(kVersionProductName)) {
      const std::string title = NewVersionNewsTitle(product->Version, KW_VERSION_TEXT, IsMonday(NewsNow()));
      if (!title.empty())
        AddNewsItem(&reader, 0, title, true, NewReleasesQuery(KW_VERSION_TEXT), kVersionProductName,
                    "Please download the latest version of Veldane");
    }
  }
  // A result that arrives after news was turned off changes neither the menu nor the prompt.
  if (!NewsOn()) return;
  if (code != kNewsResultOk && MainForm)
    MainForm->ShowHintText("Failed downloading news. Error " + std::to_string(code) + ".");
  // Two fetches may finish without a rebuild in between; without this the second result would add
  // its items to the first one's.
  ClearNewsItems(*b);
  b->NewsChannel = reader.GetNewsChannel(6, 0);
  const int32_t count = b->NewsChannel ? b->NewsChannel->ItemCount() : 0;
  TMenuItem* items = b->OnlineMenu->Items();
  for (int32_t i = 0; i < count; ++i) {
    // Inserting at the separator's index + 1 + i keeps the channel's order, and the tag i leads
    // OnlineMenuClick and ShowOnlineNews back to the item.
    TQuickMenuItem* item = AddQuickMenuItem(items, items->IndexOf(b->NewsSepMenu) + 1 + i,
                                            ItemText(*b->NewsChannel->GetItems(i)),
                                            MakeNotify<&TOnlineButton::OnlineMenuClick>(b));
    item->Tag = i;
  }
  ShowOnlineNews("");
  // Comes after ShowOnlineNews, which blanks the text when news is on.
  if (count == 0) b->OnlineText = kNoNews;
  b->Invalidate();
}

}  // namespace kw
