/*
 * Builds menus from captions and path strings, and reads or clicks the items in them. AddStrings
 * splits a line with SplitMenuPath, has MakePath find or create the parents when the path changes,
 * and inserts the item at the position answered. The flag qmfNormalCaption links these steps:
 * sub-menus made here carry it, MakePath reuses only sub-menus that have it, and IsLine then
 * answers false even for a caption starting with "-".
 */
#include "gui/base/QuickMenuItem.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace kw {

std::string MenuPathSeparator = "\\";

namespace {

bool IsSubMenu(const TMenuItem* item, const std::string& caption) {
  const auto* q = dynamic_cast<const TQuickMenuItem*>(item);
  // A sub-menu without items is not recognised, so a path is reused only once something has been
  // put under it.
  return item->Count() > 0 && q && (q->Flags & qmfNormalCaption) && item->Caption() == caption;
}

std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Finds or makes the sub-menus and headings of a path; answers where its items go.
std::pair<TMenuItem*, int32_t> MakePath(TMenuItem* root, const std::string& path, int32_t pathMode) {
  std::vector<std::string> parts;
  const std::string& sep = MenuPathSeparator;
  // The path "a\b\" gives the parts "a" and "b"; text after the last separator is dropped.
  size_t from = 0;
  if (!sep.empty())
    for (size_t at; (at = path.find(sep, from)) != std::string::npos; from = at + sep.size())
      parts.push_back(path.substr(from, at - from));
  TMenuItem* menu = root;
  int32_t start = 0;
  bool afterHeading = false;
  for (size_t k = 0; k < parts.size(); ++k) {
    const std::string& part = parts[k];
    if (part.empty()) {
      // A leading separator sends the items to the root. A later empty part is skipped but still
      // counts in the alternation of mode 1.
      if (k == 0) break;
      continue;
    }
    const bool subMenu = pathMode == 0 || (pathMode == 1 && k % 2 == 1);
    if (subMenu) {
      TMenuItem* found = nullptr;
      for (int32_t i = start; i < menu->Count() && !found; ++i)
        if (IsSubMenu(menu->Items(i), part)) found = menu->Items(i);
      if (!found) {
        // Sub-menus come first: the new one goes after the run of them at the start index.
        int32_t at = start;
        while (at < menu->Count() && menu->Items(at)->Count() > 0) ++at;
        auto* item = new TQuickMenuItem(nullptr);
        item->SetCaption(part);
        item->Flags = qmfNormalCaption;
        menu->Insert(at, item);
        found = item;
      }
      menu = found;
      start = 0;
      afterHeading = false;
    } else {
      const std::string caption = "-" + part;
      int32_t found = -1;
      for (int32_t i = start; i < menu->Count() && found < 0; ++i)
        if (menu->Items(i)->IsLine() && menu->Items(i)->Caption() == caption) found = i;
      if (found < 0) {
        // Flags stay 0 here, as qmfNormalCaption would stop IsLine from answering true and the
        // heading would not be found again.
        auto* item = new TQuickMenuItem(nullptr);
        item->SetCaption(caption);
        menu->Add(item);
        found = menu->Count() - 1;
      }
      start = found + 1;
      afterHeading = true;
    }
  }
  if (!afterHeading) return {menu, menu->Count()};
  // Items join the end of their heading's block: with "-A", "x", "-B" and the path "A\" in heading
  // mode, start is 1 and the answer is 2, just before "-B".
  int32_t at = start;
  while (at < menu->Count() && !menu->Items(at)->IsLine()) ++at;
  return {menu, at};
}

}  // namespace

bool TQuickMenuItem::IsLine() const { return !(Flags & qmfNormalCaption) && TMenuItem::IsLine(); }

bool TQuickMenuItem::CanRunShortCut() const { return (Flags & qmfClickIfInvisible) || TMenuItem::CanRunShortCut(); }

void TQuickMenuItem::Click() {
  if (RadioItem() && Checked()) return;
  TMenuItem::Click();
}

void TQuickMenuItem::MoveTo(TMenuItem* newParent, int32_t index) {
  // Removal comes first, so index counts without this item: moving A of A, B, C to 2 gives B, C,
  // A. A null parent leaves the item detached, and the caller has to place or delete it.
  if (Parent()) Parent()->Remove(this);
  if (!newParent) return;
  newParent->Insert(index < 0 || index > newParent->Count() ? newParent->Count() : index, this);
}

void TQuickMenuItem::AddStrings(const TStrings& strings, int32_t pathMode,
                                const std::function<void(TQuickMenuItem*)>& onItemCreated, const TNotifyEvent& onClick,
                                int32_t firstTag) {
  TMenuItem* parent = this;
  int32_t position = Count();
  std::string lastPath;
  for (int32_t i = 0; i < strings.Count(); ++i) {
    auto [path, caption] = SplitMenuPath(strings[i]);
    auto* item = new TQuickMenuItem(nullptr);
    item->SetCaption(caption);
    if (Upper(caption) == "DEFAULT") item->SetDefault(true);
    if (SeparatorKind(caption) == 0) item->Flags |= qmfNormalCaption;
    // Separator lines count too: with firstTag 100, the lines "Open", "-", "Close" get 100, 101,
    // 102.
    item->Tag = firstTag + i;
    item->OnClick = onClick;
    // Runs after the settings above, so it can override them, and before the item has a parent.
    if (onItemCreated) onItemCreated(item);
    if (path != lastPath) {
      std::tie(parent, position) = MakePath(this, path, pathMode);
      lastPath = path;
    }
    // The cap matters if the callback has removed items since position was worked out.
    parent->Insert(std::min(position, parent->Count()), item);
    ++position;
  }
}

TQuickMenuItem* AddQuickMenuItem(TMenuItem* parent, int32_t index, const std::string& caption,
                                 const TNotifyEvent& onClick) {
  auto* item = new TQuickMenuItem(nullptr);
  item->SetCaption(caption);
  item->OnClick = onClick;
  parent->Insert(index < 0 || index > parent->Count() ? parent->Count() : index, item);
  return item;
}

std::pair<std::string, std::string> SplitMenuPath(const std::string& line) {
  const std::string& sep = MenuPathSeparator;
  // Splits at the last separator: "a\b\Open" gives "a\b\" and "Open".
  const size_t at = sep.empty() ? std::string::npos : line.rfind(sep);
  if (at == std::string::npos) return {"", line};
  return {line.substr(0, at + sep.size()), line.substr(at + sep.size())};
}

void SetNoCloseOnAutoCheck(TMenuItem* item) {
  for (int32_t i = 0; i < item->Count(); ++i)
    if (auto* q = dynamic_cast<TQuickMenuItem*>(item->Items(i)); q && q->AutoCheck) q->Flags |= qmfNoClose;
}

int32_t GetRadioGroupTag(TMenuItem* item, uint8_t group) {
  for (int32_t i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    if (c->RadioItem() && c->GroupIndex() == group && c->Checked()) return int32_t(c->Tag);
  }
  // A checked item whose Tag is 0 reads the same as no checked item, so groups that need the
  // difference should use other tags.
  return 0;
}

void SetRadioGroupTag(TMenuItem* item, uint8_t group, int32_t tag) {
  for (int32_t i = 0; i < item->Count(); ++i) {
    TMenuItem* c = item->Items(i);
    if (c->RadioItem() && c->GroupIndex() == group && c->Tag == tag) {
      c->SetChecked(true);
      return;
    }
  }
}

bool IsItemSelectable(TMenu*, TMenuItem* item) { return item->Visible() && item->Enabled() && !item->IsLine(); }

int32_t SeparatorKind(const std::string& caption) {
  if (caption.empty() || caption[0] != '-') return 0;
  return caption.size() == 1 ? 1 : 2;
}

int32_t ItemSeparatorKind(const TMenuItem* item) { return item->IsLine() ? SeparatorKind(item->Caption()) : 0; }

void ClickMenuItemPath(TMenuItem* item) {
  std::vector<TMenuItem*> path;
  // The root is left out, as it has no parent. The path is fixed before the first click, so click
  // handlers must not delete the items on it.
  for (TMenuItem* p = item; p && p->Parent(); p = p->Parent()) path.push_back(p);
  for (auto it = path.rbegin(); it != path.rend(); ++it) {
    (*it)->Click();
    if (!(*it)->Enabled()) break;
  }
}

}  // namespace kw
