// The four bases of the toolkit's controls: TQuickGraphicControl (windowless, painted into
// its parent), TQuickWinControl (with a window), TQuickCustomControl (a window that paints
// itself and its windowless children through one buffer) and TExtraQuickCustomControl (with
// transparency and dropped files). They add the toolkit flag word, a quick font that follows
// the parent's, an opacity with an animated disabled look, display-metrics scaling and the
// mouse-capture control.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gui/base/QuickFont.h"
#include "gui/base/QuickPaintList.h"
#include "gui/vcl/WinControl.h"

namespace kw {

class TDispMetrics;
namespace detail {
template <class C>
void TakeParentFont(C* control);
}

class TQuickGraphicControl : public TControl {
 public:
  explicit TQuickGraphicControl(TComponent* owner);
  ~TQuickGraphicControl() override;

  uint32_t QuickFlags() const { return fQuickFlags; }
  TQuickControlCanvasEx& Canvas() { return *fCanvas; }
  TQuickFont& QuickFont();
  bool HasQuickFont() const { return fQuickFont != nullptr; }
  float Fade() const { return fFade; }
  TRect PaintBounds() const { return fPaintBounds; }

  virtual void UpdatePaintBounds();
  virtual void SetQuickFont(const TQuickFont& font);
  virtual void FadeStep();

  void SetNoFlicker(bool on);
  void SetTransparent(bool on);
  void SetSolid(bool on);
  void SetNoScroll(bool on);
  void SetShowDisabled(bool on);
  // Nearly vanishes (opacity 5) and fades back in.
  void Blink();
  // The touch engine hands over this control's contacts of a frame (GetTouchContact 0 to
  // count - 1 of the engine); fires OnTouch.
  virtual void DoTouch(int32_t count);
  TEvent<TObject*, int32_t> OnTouch;

  void InvalidateRect(const TRect& rect);
  void Invalidate() override;
  void ScrollRect(int32_t dx, int32_t dy, uint32_t flags);
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void ChangeScale(int32_t m, int32_t d) override;
  TRect ClientRect() override { return fPaintBounds; }
  TRect GetPaintRect() override { return fPaintBounds; }
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}
  void CreateQuickFont();
  // For subclasses whose paint bounds reach past their own margins.
  void SetPaintBoundsRect(const TRect& r) { fPaintBounds = r; }
  friend void SetQuickControlFlags(TQuickGraphicControl* control, uint32_t flags);
  friend void PaintWindowlessControl(TControl* control, TDIB& dib);

 private:
  uint32_t fQuickFlags = qcSolid | qcTouchTarget;
  float fFade = 0;
  bool fTakingParentFont = false;
  TRect fPaintBounds;
  std::unique_ptr<TQuickFont> fQuickFont;
  TQuickControlCanvasEx* fCanvas;
  template <class C>
  friend void detail::TakeParentFont(C* control);
};

class TQuickWinControl : public TWinControl {
 public:
  explicit TQuickWinControl(TComponent* owner);
  ~TQuickWinControl() override;

  uint32_t QuickFlags() const { return fQuickFlags; }
  TQuickFont& QuickFont();
  bool HasQuickFont() const { return fQuickFont != nullptr; }

  virtual void SetQuickFlags(uint32_t flags);
  virtual void UpdateWindowStyle();
  virtual void SetQuickFont(const TQuickFont& font);
  void SetNoScroll(bool on);
  virtual void DoTouch(int32_t count);
  TEvent<TObject*, int32_t> OnTouch;

  void InvalidateRect(const TRect& rect);
  void InvalidateContent(const TRect& rect);
  void InvalidateAllContent() { InvalidateContent(GetPaintRect()); }
  void Invalidate() override;
  void Update() override;
  void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height) override;
  void ChangeScale(int32_t m, int32_t d) override;
  void Dispatch(TMessage& message) override;
  void WndProc(TMessage& message) override;

 protected:
  void CreateParams(TCreateParams& params) override;
  void CreateWnd() override;
  void CreateQuickFont();

 private:
  uint32_t fQuickFlags = qcSolid;
  bool fTakingParentFont = false;
  std::unique_ptr<TQuickFont> fQuickFont;
  template <class C>
  friend void detail::TakeParentFont(C* control);
};

class TQuickCustomControl : public TQuickWinControl {
 public:
  explicit TQuickCustomControl(TComponent* owner);
  ~TQuickCustomControl() override;

  TQuickControlCanvasEx& Canvas() { return *fCanvas; }
  float Fade() const { return fFade; }
  void SetQuickFlags(uint32_t flags) override;
  virtual void FadeStep();
  void SetShowDisabled(bool on);
  void Dispatch(TMessage& message) override;

 protected:
  virtual void Paint() {}

 private:
  float fFade = 0;
  TQuickControlCanvasEx* fCanvas;
};

using TOnDropFilesEvent = TEvent<TObject*, const std::vector<std::string>&, TPoint>;

class TExtraQuickCustomControl : public TQuickCustomControl {
 public:
  explicit TExtraQuickCustomControl(TComponent* owner);
  void SetSolidTransparent(bool solid);
  void SetTransparent(bool on);
  void SetSolid(bool on);
  const TOnDropFilesEvent& OnDropFiles() const { return fOnDropFiles; }
  void SetOnDropFiles(const TOnDropFilesEvent& event);
  void Dispatch(TMessage& message) override;

 protected:
  void CreateWnd() override;

 private:
  TOnDropFilesEvent fOnDropFiles;
  int32_t fReserved = 256;
};

// ---- flags ----
void SetQuickControlFlags(TQuickGraphicControl* control, uint32_t flags);
void SetToolkitFlags(TControl* control, uint32_t flags);
void AddNoCanvasFlag(TControl* control);
void SetBufferRoot(TWinControl* control, bool on);

// ---- opacity ----
void SetControlOpacity(TControl* control, int32_t opacity);
bool ControlNotShowing(const TControl* control);

// ---- mouse capture ----
void SetMouseCaptureControl(TControl* control);
void ReleaseMouseCaptureControl(TControl* control);
TControl* MouseCaptureControl();

// ---- scaling ----
TDispMetrics* GetControlDispMetrics(const TControl* control);
void AttachDispMetrics(TControl* control, TDispMetrics* metrics);
void ApplyMainDispMetrics(TWinControl* control);
void ApplyPopupDispMetrics(TWinControl* control);
void ApplyToolbarDispMetrics(TWinControl* control);
void BeginControlScaling(TWinControl* control);
void EndControlScaling(TWinControl* control);

TRect ControlClientRect(const TControl* control);

}  // namespace kw
