// Choosing an item of the program's own popup menus with the real pointer: while the menu's
// loop is idle and the item's window shows, the pointer clicks the item once; a menu still
// open ten seconds after the click is closed.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "platform/WinPaint.h"

namespace kw::test {

class TX11MenuPick {
 public:
  // click: the real pointer's click at a screen point (xdotool).
  explicit TX11MenuPick(std::function<void(TPoint)> click) : Click(std::move(click)) {}
  ~TX11MenuPick() { Disarm(); }
  // The item to click, or (item null) the first item of that caption in any open window.
  void Arm(TMenuItem* item, const std::string& caption = std::string()) {
    Item = item;
    Caption = caption;
    fClicked = false;
    Application->OnIdle = MakeEvent<&TX11MenuPick::Idle>(this);
  }
  void Disarm() {
    if (Application) Application->OnIdle = {};
  }
  // The item was clicked and the menu has closed.
  bool Done() const { return fClicked && !IsQuickPopupOpen(); }

 private:
  void Idle(TObject*, bool& done) {
    done = true;
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open) return;
    if (fClicked) {
      if (std::chrono::steady_clock::now() > Deadline) CloseOpenQuickPopup();
      return;
    }
    for (TQuickPopupMenuWindow* w : open->Windows()) {
      TMenuItem* parent = w->ShownItem();
      for (int32_t k = 0; parent && k < parent->Count(); ++k) {
        TMenuItem* i = parent->Items(k);
        if (Item ? i != Item : i->Caption() != Caption) continue;
        fClicked = true;
        Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        FlushWinBackend();
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const TRect r = w->ItemScreenRect(i);
        Click({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
        return;
      }
    }
  }
  std::function<void(TPoint)> Click;
  TMenuItem* Item = nullptr;
  std::string Caption;
  bool fClicked = false;
  std::chrono::steady_clock::time_point Deadline;
};

}  // namespace kw::test
