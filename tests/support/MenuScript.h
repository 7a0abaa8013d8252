// Choosing an item of the program's own popup menus from a test. The menu runs a modal loop;
// the headless backend runs one queued step whenever the GUI thread would wait, so the steps
// queued here move the pointer onto the item, click it and, last, close the menu whatever
// happened. The watchdog bounds the loop in time.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "platform/WinHeadless.h"
#include "platform/WinMessages.h"

namespace kw::test {

// Queues the steps that click the menu's item of that caption once the menu is open.
inline void ScriptMenuItemClick(TQuickPopupMenu* menu, const std::string& caption) {
  headless::ClearScript();
  headless::Script([menu, caption] {
    TMenuItem* item = menu->Items()->Find(caption);
    TQuickPopupMenuWindow* w = item ? menu->WindowOf(item) : nullptr;
    ASSERT_TRUE(w) << caption;
    const TRect r = w->ItemScreenRect(item);
    headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
  });
  headless::Script([] { headless::MouseButton(0, true); });
  headless::Script([] { headless::MouseButton(0, false); });
  headless::Script([] { CloseOpenQuickPopup(); });
}

// The time limit of a menu's modal loop while it lives: should the loop still wait when it
// runs out, the test fails, a step that closes the menu is queued and the GUI thread woken
// (through a message to the window) to run it.
class TMenuWatchdog {
 public:
  explicit TMenuWatchdog(HWND wake, int32_t seconds = 20)
      : Thread([this, wake, seconds] {
          std::unique_lock<std::mutex> lock(Lock);
          if (Done.wait_for(lock, std::chrono::seconds(seconds), [this] { return Finished; })) return;
          ADD_FAILURE() << "the menu was still open after " << seconds << " s";
          headless::Script([] { CloseOpenQuickPopup(); });
          PostMessage(wake, WM_NULL, 0, 0);
        }) {}
  ~TMenuWatchdog() {
    {
      std::lock_guard<std::mutex> lock(Lock);
      Finished = true;
    }
    Done.notify_all();
    Thread.join();
  }

 private:
  std::mutex Lock;
  std::condition_variable Done;
  bool Finished = false;
  std::thread Thread;
};

// A step that clicks the item of that caption under parent in its open window of the menu.
inline std::function<void()> ClickItemStep(TQuickPopupMenu* menu, TMenuItem* parent, const std::string& caption) {
  return [menu, parent, caption] {
    TMenuItem* item = parent->Find(caption);
    TQuickPopupMenuWindow* w = item ? menu->WindowOf(item) : nullptr;
    ASSERT_TRUE(w) << caption;
    const TRect r = w->ItemScreenRect(item);
    headless::MouseMove((r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2);
    headless::MouseButton(0, true);
    headless::MouseButton(0, false);
  };
}

// Runs the opening (a click, a key or a popup call, which returns once the menu closed) while
// the steps run in the open menu; whatever stays open is closed afterwards. The watchdog wakes
// the window wake.
inline void RunWhileMenuOpen(HWND wake, const std::function<void()>& open,
                             const std::vector<std::function<void()>>& steps) {
  headless::ClearScript();
  for (const auto& s : steps) headless::Script(s);
  headless::Script([] { CloseOpenQuickPopup(); });
  TMenuWatchdog dog(wake);
  open();
  Application->ProcessMessages();
}

}  // namespace kw::test
