/*
 * Keeps a list of pages sorted by SheetIndex and gives each page a tab button that the page owns.
 * Pages join and leave through SheetListChanged; tab clicks, steps and code all end in
 * SetActiveSheet, which hides the old page, lets OnChanging replace the new one, shows it and
 * reports OnChange. Arrange brings tab captions and visibility in line with the pages and can be
 * held back by a lock. A button leads back to its page through its Owner.
 */
#include "gui/controls/QuickSheetSelector.h"

#include <algorithm>

namespace kw {

TQuickSheetSelector::TQuickSheetSelector(TComponent* owner) : TQuickCustomTabSelector(owner) { TakeDialogColours(); }

TQuickSheetSelector::~TQuickSheetSelector() {
  // Set before the buttons are deleted, so that a SheetListChanged arriving from here on neither
  // activates a page nor arranges.
  fDestroying = true;
  // The tab buttons stand on this selector: they go with it, and the pages forget it.
  std::vector<TComponent*> sheets;
  // Emptying the member list first makes Sheet and IndexOfSheet find nothing while the buttons are
  // being deleted.
  sheets.swap(fList);
  for (TComponent* c : sheets) {
    auto* s = static_cast<TVectorSheet*>(c);
    delete s->fTabButton;
    s->fTabButton = nullptr;
    s->fSelector = nullptr;
  }
  fActiveSheet = nullptr;
}

TVectorSheet* TQuickSheetSelector::Sheet(int32_t index) const {
  return index >= 0 && index < int32_t(fList.size()) ? static_cast<TVectorSheet*>(fList[size_t(index)]) : nullptr;
}

int32_t TQuickSheetSelector::IndexOfSheet(const TQuickCustomControl* sheet) const {
  for (size_t i = 0; i < fList.size(); ++i)
    if (fList[i] == sheet) return int32_t(i);
  return -1;
}

TQuickBtn* TQuickSheetSelector::GetBtn(int32_t index) {
  TVectorSheet* s = Sheet(index);
  return s ? s->fTabButton : nullptr;
}

void TQuickSheetSelector::SheetListChanged(TVectorSheet* sheet, bool removing) {
  const int32_t at = IndexOfSheet(sheet);
  // A page that joins while already listed loses its old entry and button first, so joining again
  // moves it to its new place instead of listing it twice.
  if (at >= 0) {
    fList.erase(fList.begin() + at);
    delete sheet->fTabButton;
    sheet->fTabButton = nullptr;
  }
  TQuickCustomControl* chosen = fActiveSheet;
  if (removing) {
    if (fActiveSheet == sheet) {
      // The leaving page is no longer this selector's to hide.
      chosen = fList.empty() ? nullptr : Sheet(0);
      fActiveSheet = nullptr;
    }
  } else {
    // The page goes before the first one whose SheetIndex is not smaller: with 0, 2 and 5 in the
    // list, a new 2 lands at position 1, ahead of the old 2.
    auto it = std::find_if(fList.begin(), fList.end(), [sheet](TComponent* c) {
      return static_cast<TVectorSheet*>(c)->SheetIndex() >= sheet->SheetIndex();
    });
    fList.insert(it, sheet);
    TQuickBtn* b = CreateButton(sheet, sheet->Caption());
    b->SetHint(sheet->BtnHint);
    sheet->fTabButton = b;
    UpdateButtonState(b, false);
    // One page shows at a time.
    if (sheet != fActiveSheet) sheet->SetVisible(false);
  }
  if (fDestroying) return;
  // The chosen page first, so that arranging finds an active page and activates no other.
  if (removing && chosen != fActiveSheet) SetActiveSheet(chosen);
  Arrange();
}

// While OnChanging runs, the old page is already on its way out but fActiveSheet still names it.
// The handler gets value by reference, so everything after it works with the handler's choice,
// null included. The active page is stored before OnChange, so that handler sees the new state.
void TQuickSheetSelector::SetActiveSheet(TQuickCustomControl* value) {
  if (value == fActiveSheet) return;
  auto* current = dynamic_cast<TVectorSheet*>(fActiveSheet);
  int32_t d = 1;
  if (fActiveSheet) {
    if (TQuickBtn* b = GetBtn(IndexOfSheet(fActiveSheet))) UpdateButtonState(b, false);
    const int32_t cur = IndexOfSheet(fActiveSheet);
    int32_t next = IndexOfSheet(value);
    // A page that is not in the list, or none at all, counts as a move backwards: next equals cur
    // and d becomes -1.
    if (next < 0) next = cur;
    d = next > cur ? 1 : -1;
    if (current) current->ShowAnimated(nullptr, d);
    else fActiveSheet->SetVisible(false);
  }
  if (OnChanging) OnChanging(this, value);
  if (value) {
    // From tab 1 to tab 3, d is 1: the old page got 1 and the new one gets -2. On the way back the
    // signs turn round.
    if (auto* s = dynamic_cast<TVectorSheet*>(value)) s->ShowAnimated(current, -2 * d);
    else value->SetVisible(true);
    if (TQuickBtn* b = GetBtn(IndexOfSheet(value))) UpdateButtonState(b, true);
  }
  fActiveSheet = value;
  if (OnChange) OnChange(this);
}

int32_t TQuickSheetSelector::GetTabIndex() { return IndexOfSheet(fActiveSheet); }

void TQuickSheetSelector::SetTabIndex(int32_t index) { SetActiveSheet(Sheet(index)); }

void TQuickSheetSelector::StepTab(int32_t delta) {
  const int32_t count = SheetCount();
  if (count == 0) return;
  int32_t i = GetTabIndex();
  // At most one round: with no enabled page on the way the active one stays.
  for (int32_t n = 0; n < count; ++n) {
    // The second modulo brings negative remainders back into range: with 3 pages, stepping -1 from
    // 0 gives (-1 + 3) % 3 = 2. The 64-bit sum keeps a large delta from overflowing.
    i = int32_t(((int64_t(i) + delta) % count + count) % count);
    TVectorSheet* s = Sheet(i);
    if (s && s->Enabled()) {
      SetActiveSheet(s);
      return;
    }
  }
}

void TQuickSheetSelector::ButtonClick(TObject* sender) {
  TQuickCustomTabSelector::ButtonClick(sender);
  if (auto* b = dynamic_cast<TQuickBtn*>(sender))
    if (auto* s = dynamic_cast<TVectorSheet*>(b->Owner())) {
      SetActiveSheet(s);
      // The change handler may have shown another page or none: the pressed tab follows.
      if (fActiveSheet != s) UpdateButtonState(b, false);
    }
}

void TQuickSheetSelector::SelectFirstEnabled(int32_t index) {
  const int32_t count = SheetCount();
  if (count == 0) return;
  if (index < 0 || index >= count) index = 0;
  for (int32_t n = 0; n < count; ++n) {
    TVectorSheet* s = Sheet((index + n) % count);
    if (s && s->Enabled()) {
      SetActiveSheet(s);
      return;
    }
  }
}

// A flag and not a depth: a single UnlockArrange ends any number of LockArrange calls. Requests
// made in between collapse into one Arrange.
void TQuickSheetSelector::LockArrange() { fArrangeLock = 1; }

void TQuickSheetSelector::UnlockArrange() {
  fArrangeLock = 0;
  const bool asked = fArrangeRequests > 0;
  fArrangeRequests = 0;
  if (asked) Arrange();
}

void TQuickSheetSelector::Arrange() {
  if (fArrangeLock) {
    ++fArrangeRequests;
    return;
  }
  const bool activate = !fActiveSheet || !fActiveSheet->Enabled();
  for (int32_t i = 0; i < SheetCount(); ++i) {
    TVectorSheet* s = Sheet(i);
    if (TQuickBtn* b = s->fTabButton) {
      // A disabled page stays in the list and keeps its index; just its tab disappears.
      b->SetVisible(s->Enabled());
      b->SetCaption(s->Caption());
    }
    if (activate && s->Enabled()) SetActiveSheet(s);
  }
  TQuickCustomTabSelector::Arrange();
}

void TQuickSheetSelector::Loaded() {
  TQuickCustomTabSelector::Loaded();
  // SetActiveSheet returns at once for the page that is already active, so the stored page is
  // taken out first; otherwise it would not be shown, nor its tab pressed.
  TQuickCustomControl* stored = fActiveSheet;
  fActiveSheet = nullptr;
  SetActiveSheet(stored);
}

}  // namespace kw
