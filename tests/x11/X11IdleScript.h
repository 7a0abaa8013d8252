// Steps a window test takes while the program's loop or a modal window of it is idle: each
// runs once its condition holds, in order, with the real pointer and keyboard (xdotool). The
// popup menus' items are clicked where their windows show them.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "gui/base/QuickPopupMenu.h"
#include "gui/base/QuickPopupMenuWindow.h"
#include "gui/vcl/Application.h"
#include "gui/vcl/Menus.h"
#include "gui/vcl/Screen.h"
#include "platform/WinPaint.h"
#include "support/ForeignTools.h"

namespace kw::test {

class TX11IdleScript {
 public:
  struct TStep {
    std::function<bool()> Ready;
    std::function<void()> Act;
  };
  ~TX11IdleScript() { Stop(); }
  void Run(std::vector<TStep> steps) {
    Steps = std::move(steps);
    Next = 0;
    Application->OnIdle = MakeEvent<&TX11IdleScript::Idle>(this);
  }
  void Stop() {
    if (Application) Application->OnIdle = {};
  }
  bool Finished() const { return Next >= Steps.size(); }
  size_t Next = 0;

  static void ClickScreen(TPoint p) {
    ToolOutput({"xdotool", "mousemove", std::to_string(p.X), std::to_string(p.Y), "sleep", "0.1", "click", "1"});
  }
  static void ClickControl(TControl* c) { ClickScreen(c->ClientToScreen({c->Width() / 2, c->Height() / 2})); }
  static void Keys(const std::string& keys) { ToolOutput({"xdotool", "key", "--clearmodifiers", keys}); }
  // The item of that caption in an open menu window, and the window.
  static TMenuItem* ShownItem(const std::string& caption, TQuickPopupMenuWindow** window) {
    TQuickPopupMenu* open = GetOpenQuickPopup();
    if (!open) return nullptr;
    for (TQuickPopupMenuWindow* w : open->Windows()) {
      TMenuItem* parent = w->ShownItem();
      for (int32_t k = 0; parent && w->Visible() && k < parent->Count(); ++k)
        if (parent->Items(k)->Caption() == caption) {
          *window = w;
          return parent->Items(k);
        }
    }
    return nullptr;
  }
  // A click on the open menu's item once its window shows it.
  static TStep ClickItem(const std::string& caption) {
    return {[caption] {
              TQuickPopupMenuWindow* w = nullptr;
              return ShownItem(caption, &w) != nullptr;
            },
            [caption] {
              TQuickPopupMenuWindow* w = nullptr;
              TMenuItem* item = ShownItem(caption, &w);
              const TRect r = w->ItemScreenRect(item);
              ClickScreen({(r.Left + r.Right) / 2, (r.Top + r.Bottom) / 2});
            }};
  }
  // The visible form with that caption (other than except).
  static TCustomForm* VisibleForm(const std::string& caption, const TCustomForm* except = nullptr) {
    for (int32_t i = 0; Screen && i < Screen->FormCount(); ++i) {
      TCustomForm* f = Screen->Forms(i);
      if (f != except && f->Visible() && f->Caption() == caption) return f;
    }
    return nullptr;
  }
  template <class T>
  static T* VisibleFormOf() {
    for (int32_t i = 0; Screen && i < Screen->FormCount(); ++i)
      if (auto* f = dynamic_cast<T*>(Screen->Forms(i)); f && f->Visible()) return f;
    return nullptr;
  }

 private:
  void Idle(TObject*, bool& done) {
    done = true;
    if (Next >= Steps.size() || !Steps[Next].Ready()) return;
    FlushWinBackend();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    Steps[Next++].Act();
  }
  std::vector<TStep> Steps;
};

}  // namespace kw::test
