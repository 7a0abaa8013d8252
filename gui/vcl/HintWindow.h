// The window a hint shows in: a small top-level window that takes no activation and no
// mouse, filled with the hint colour, framed, with the short hint in it.
#pragma once

#include <string>

#include "gui/vcl/GraphicControl.h"

namespace kw {

class THintWindow : public TCustomControl {
 public:
  explicit THintWindow(TComponent* owner);
  // The size the text needs (screen position 0, 0), at most maxWidth wide.
  virtual TRect CalcHintRect(int32_t maxWidth, const std::string& text);
  // Shows the text at the rectangle (screen coordinates) without taking activation.
  virtual void ActivateHint(const TRect& rect, const std::string& text);
  void ReleaseHint();
  bool IsHintShowing() const { return fShown; }

 protected:
  void CreateParams(TCreateParams& params) override;
  bool ShowsWithoutParent() const override { return true; }
  void Paint() override;
  void Dispatch(TMessage& message) override;

 private:
  bool fShown = false;
};

}  // namespace kw
