/*
 * Writes window placements and control values to a settings store and applies them again.
 * SaveFormPlacement picks the rectangle to remember, for a maximized form the normal one where it
 * can be had, and writes the keys its flags ask for. LoadFormPlacement reads rectangle, state and
 * visibility with the current values as defaults, then takes separate routes for dockable
 * controls, forms and plain controls. The list functions pair items by index or use a control's
 * Name as its key, so names must differ within a section.
 */
#include "gui/base/SaveToReg.h"

#include "core/FileSearch.h"
#include "gui/base/QuickScroller.h"
#include "gui/base/WPControl.h"
#include "gui/controls/Selector.h"
#include "gui/controls/VectorPanel.h"
#include "gui/vcl/Form.h"
#include "platform/WinWindows.h"

namespace kw {

namespace {

// The marker that tells "no value stored" apart from any value a control can hold.
constexpr int32_t kSaveToRegMissing = 2147483647;

bool SaveToRegIsDockable(const TControl* c) { return c->DragKind == TDragKind::dkDock; }

// The window a floating control sits in: its outermost parent.
TWinControl* SaveToRegFloatingWindow(TControl* c) {
  // A control without a parent gives null, and the caller then keeps the control's own position.
  TWinControl* w = c->Parent();
  while (w && w->Parent()) w = w->Parent();
  return w;
}

// Supplies the defaults for loading. A TCustomWPForm is asked for its restored bounds, so that a
// missing key falls back on those and not on its present rectangle.
void SaveToRegFormBounds(TControl* c, int32_t& left, int32_t& top, int32_t& width, int32_t& height) {
  if (auto* wp = dynamic_cast<TCustomWPForm*>(c)) {
    wp->GetRestoredBounds(left, top, width, height);
    return;
  }
  left = c->Left();
  top = c->Top();
  width = c->Width();
  height = c->Height();
}

}  // namespace

std::string PlacementSection(const TControl* control, const std::string& prefix) {
  return prefix + "\\" + control->Name();
}

// A form's State is written whatever the flags say. sfpParent and sfpDockSite use the same Parent
// key, so when both are set for a form the dock site is written later and wins.
void SaveFormPlacement(TControl* c, TQuickRegIniFile* store, const std::string& prefix, uint32_t flags) {
  const std::string section = PlacementSection(c, prefix);
  int32_t left = c->Left(), top = c->Top(), width = c->Width(), height = c->Height();
  if (auto* form = dynamic_cast<TCustomForm*>(c)) {
    if (flags & sfpParent) store->WriteString(section, "Parent", form->Parent() ? form->Parent()->Name() : "Desktop");
    int32_t state = 0;
    TWindowPlacement wp;
    if (form->WindowState() == TWindowState::wsMaximized) {
      state = 2;
      // The bounds of a maximized form are those of the maximized window, so the normal rectangle
      // comes from the system. Without a handle, or if the call fails, the bounds read at the top
      // are stored.
      if (form->HandleAllocated() && GetWindowPlacement(form->Handle(), wp)) {
        const TRect& r = wp.NormalPosition;
        left = r.Left, top = r.Top, width = r.Width(), height = r.Height();
      }
    } else if (auto* wpForm = dynamic_cast<TCustomWPForm*>(form)) {
      wpForm->GetRestoredBounds(left, top, width, height);
      if (wpForm->Captionized()) state = 1;
    }
    store->WriteInteger(section, "State", state);
  }
  if (flags & sfpVisible) store->WriteBool(section, "Visible", c->Visible());
  if (flags & sfpDockSite) {
    // A control with no host site counts as floating and gets no site name, which loading takes as
    // the order to float it. Its own Left and Top are relative to its parent, so the position is
    // taken from the outermost window; width and height remain the control's own.
    const bool floating = c->Floating() || !c->HostDockSite();
    store->WriteString(section, "Parent", floating ? std::string() : c->HostDockSite()->Name());
    if (floating)
      if (TWinControl* w = SaveToRegFloatingWindow(c)) left = w->Left(), top = w->Top();
  }
  if (flags & sfpPosition) {
    store->WriteInteger(section, "Left", left);
    store->WriteInteger(section, "Top", top);
  }
  // The single-side flags allow one dimension alone: flags 0x5 store Left, Top and Width but no
  // Height.
  if (flags & (sfpSize | sfpWidth)) store->WriteInteger(section, "Width", width);
  if (flags & (sfpSize | sfpHeight)) store->WriteInteger(section, "Height", height);
}

void LoadFormPlacement(TControl* c, TQuickRegIniFile* store, const std::string& prefix) {
  const std::string section = PlacementSection(c, prefix);
  int32_t left, top, width, height;
  SaveToRegFormBounds(c, left, top, width, height);
  left = store->ReadInteger(section, "Left", left);
  top = store->ReadInteger(section, "Top", top);
  width = store->ReadInteger(section, "Width", width);
  height = store->ReadInteger(section, "Height", height);
  const bool dockable = SaveToRegIsDockable(c);
  auto* form = dynamic_cast<TCustomForm*>(c);
  if (dockable) {
    TWinControl* host = c->Floating() ? nullptr : c->HostDockSite();
    // With no stored key the current host's name stands in, or no name for a floating control,
    // which then goes through the floating branch below.
    const std::string site = store->ReadString(section, "Parent", host ? host->Name() : std::string());
    TWinControl* found = nullptr;
    if (!site.empty()) {
      // The site is looked for among the children of the grandparent, that is, the current parent
      // and its siblings. The first windowed child with the stored name is taken.
      TWinControl* holder = c->Parent() ? c->Parent()->Parent() : nullptr;
      for (int32_t i = 0; holder && i < holder->ControlCount(); ++i) {
        auto* child = dynamic_cast<TWinControl*>(holder->Controls(i));
        if (child && child->Name() == site) {
          found = child;
          break;
        }
      }
      if (found) {
        c->ManualDock(found, {0, 0});
        // ManualDock is given no stored position, so the bounds follow it; a control aligned
        // alCustom does not get them.
        if (c->Align() != TAlign::alCustom) c->SetBounds(left, top, width, height);
      }
    } else {
      c->SetAlign(TAlign::alNone);
      // The rectangle holds edges, not sizes: left 100 and width 300 give a right edge of 400.
      c->ManualFloat({left, top, left + width, top + height});
    }
    // A site name that is not found leaves the control where it is, its end of docking still told.
    c->DoEndDock(found, 0, 0);
  }
  if (form) {
    // The earlier read of Left had the current value as default and can't show whether the key
    // exists, hence the second read with the marker. Position is changed only when a place was
    // really stored.
    if (store->ReadInteger(section, "Left", kSaveToRegMissing) != kSaveToRegMissing)
      form->Position = TPosition::poDesigned;
    // Any other stored parent name leaves the form's parent as it is.
    if (store->ReadString(section, "Parent", "") == "Desktop") form->SetParent(nullptr);
    const int32_t state = store->ReadInteger(section, "State", int32_t(form->WindowState()));
    auto* wpForm = dynamic_cast<TCustomWPForm*>(form);
    if (form->WindowState() == TWindowState::wsMaximized) {
      // The stored rectangle waits behind the maximized window for its restore.
      if (form->HandleAllocated()) {
        TWindowPlacement wp;
        GetWindowPlacement(form->Handle(), wp);
        wp.NormalPosition = {left, top, left + width, top + height};
        // SetWindowPlacement applies the show command along with the rectangle, so a hidden form
        // needs SW_HIDE here or it could appear before its visibility is restored below.
        if (!form->Visible()) wp.ShowCmd = SW_HIDE;
        SetWindowPlacement(form->Handle(), wp);
      }
    } else {
      if (!dockable) form->HandleNeeded();
      if (wpForm) {
        if (state == 1) wpForm->DoSetCaptionized(true, false);
        // For a dockable form the docking branch above has already dealt with the rectangle.
        if (!dockable) wpForm->SetRestoredBounds(left, top, width, height);
      } else if (!dockable) {
        form->SetBounds(left, top, width, height);
      }
    }
    // This comes after the normal rectangle is set, so that a window maximized here has the stored
    // one to return to.
    if (wpForm) wpForm->SetMaximized(state == 2);
    else form->SetWindowState(state == 2 ? TWindowState::wsMaximized : TWindowState::wsNormal);
  } else if (!dockable) {
    c->SetBounds(left, top, width, height);
  }
  c->SetVisible(store->ReadBool(section, "Visible", c->Visible()));
}

void LoadControlValues(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store,
                       const std::string& section) {
  // highest is an index and not a count: 2 takes three controls and -1 takes none. The size check
  // also lets it exceed the list.
  for (int32_t i = 0; i <= highest && i < int32_t(controls.size()); ++i) {
    TControl* c = controls[size_t(i)];
    const int32_t v = store->ReadInteger(section, c->Name(), kSaveToRegMissing);
    // A control with nothing stored keeps its present value instead of being set to a default.
    if (v == kSaveToRegMissing) continue;
    if (auto* sel = dynamic_cast<TCustomSelector*>(c)) sel->SetValue(v, true);
    else if (auto* panel = dynamic_cast<TVectorPanel*>(c)) panel->SetCollapsed(v != 0);
    else if (auto* scroller = dynamic_cast<TQuickScroller*>(c)) scroller->ScrollTo(0, v);
  }
}

// A control of another class is skipped and the values after it are still written, as loading
// reads them; stopping there would silently lose every later value.
void SaveControlValues(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store,
                       const std::string& section) {
  for (int32_t i = 0; i <= highest && i < int32_t(controls.size()); ++i) {
    TControl* c = controls[size_t(i)];
    // The order of class tests matches loading, so a value is read back by the same kind of
    // control that wrote it. A panel stores 1 when collapsed and 0 when open.
    if (auto* sel = dynamic_cast<TCustomSelector*>(c)) store->WriteInteger(section, c->Name(), sel->Value());
    else if (auto* panel = dynamic_cast<TVectorPanel*>(c)) store->WriteInteger(section, c->Name(), panel->Collapsed());
    else if (auto* scroller = dynamic_cast<TQuickScroller*>(c))
      store->WriteInteger(section, c->Name(), int32_t(scroller->Position()));
  }
}

void LoadOrSaveControl(const std::vector<TControl*>& controls, int32_t highest, TQuickRegIniFile* store, bool save,
                       const std::string& section) {
  if (save) SaveControlValues(controls, highest, store, section);
  else LoadControlValues(controls, highest, store, section);
}

void ResetControlsToDefault(const std::vector<TControl*>& controls, int32_t highest) {
  // Just selectors are reset; panels and scrollers in the list keep their state.
  for (int32_t i = 0; i <= highest && i < int32_t(controls.size()); ++i)
    if (auto* sel = dynamic_cast<TCustomSelector*>(controls[size_t(i)])) sel->ResetToDefault();
}

void LoadOrSaveFilePath(const std::string& name, std::string& path, TQuickRegIniFile* store, bool save,
                        const std::string& section) {
  // Saving writes the path without checking for the file; the check belongs to loading.
  if (save) {
    store->WriteString(section, name, path);
    return;
  }
  const std::string read = store->ReadString(section, name, path);
  if (FileExistsQuiet(read)) path = read;
}

void LoadOrSaveIntegers(const std::vector<std::string>& names, const std::vector<int32_t*>& vars, bool save,
                        const std::string& section, TQuickRegIniFile* store) {
  // The shorter list sets the limit: three names with two pointers handle two values. The pointers
  // must not be null, as both directions dereference them.
  for (size_t i = 0; i < names.size() && i < vars.size(); ++i)
    if (save) store->WriteInteger(section, names[i], *vars[i]);
    else *vars[i] = store->ReadInteger(section, names[i], *vars[i]);
}

void LoadOrSaveStrings(const std::vector<std::string>& names, const std::vector<std::string*>& vars, bool save,
                       const std::string& section, TQuickRegIniFile* store) {
  for (size_t i = 0; i < names.size() && i < vars.size(); ++i)
    if (save) store->WriteString(section, names[i], *vars[i]);
    else *vars[i] = store->ReadString(section, names[i], *vars[i]);
}

void LoadOrSaveBooleans(const std::vector<std::string>& names, const std::vector<bool*>& vars, bool save,
                        const std::string& section, TQuickRegIniFile* store) {
  for (size_t i = 0; i < names.size() && i < vars.size(); ++i)
    if (save) store->WriteBool(section, names[i], *vars[i]);
    else *vars[i] = store->ReadBool(section, names[i], *vars[i]);
}

}  // namespace kw
