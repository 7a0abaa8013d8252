// The base of every control: a component with a parent window control, bounds, visibility
// and enabling, alignment with anchors, margins and size constraints, a colour and a
// platform font that may follow the parent's, a hint split at "|", a popup menu, a cursor,
// a caption, mouse and resize events, and a message procedure of its own (Perform) whose
// handlers subclasses extend by overriding Dispatch. A control without a window (this class
// alone) is painted and fed with the mouse by its parent window control.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "gui/vcl/Component.h"
#include "gui/vcl/Graphics.h"
#include "gui/vcl/Messages.h"
#include "gui/vcl/ShiftState.h"
#include "platform/WinRegion.h"
#include "platform/WinTypes.h"

namespace kw {

class TWinControl;
class TCustomForm;
class TPopupMenu;
class TQuickControlCanvasEx;
class TDragDockObject;
struct TAlignInfo;

enum class TAlign : uint8_t { alNone, alTop, alBottom, alLeft, alRight, alClient, alCustom };
// Horizontal and vertical placement of a control's text.
enum class TAlignment : uint8_t { taLeftJustify, taRightJustify, taCenter };
enum class TTextLayout : uint8_t { tlTop, tlCenter, tlBottom };
using TAnchors = uint8_t;
constexpr TAnchors akLeft = 0x1, akTop = 0x2, akRight = 0x4, akBottom = 0x8;
// mbDecrement and mbIncrement are pseudo buttons controls send for their own arrow parts; the
// mouse's first and second extra button arrive as them too (ExtraMouseButton).
enum class TDragKind : uint8_t { dkDrag, dkDock };
class TControl;
class TWinControl;
// The dock events of a site: may the client dock (influence rectangle, mouse), may it land
// here now, it landed, and may it leave for another site.
using TGetSiteInfoEvent = TEvent<TObject*, TControl*, TRect&, TPoint, bool&>;
using TDockOverEvent = TEvent<TObject*, TDragDockObject*, int32_t, int32_t, bool&>;
using TDockDropEvent = TEvent<TObject*, TDragDockObject*, int32_t, int32_t>;
using TUnDockEvent = TEvent<TObject*, TControl*, TWinControl*, bool&>;
enum class TMouseButton : uint8_t { mbLeft, mbRight, mbMiddle, mbDecrement, mbIncrement };

// Screen cursor numbers (platform/WinCursor's table).
using TCursor = int16_t;
constexpr TCursor crDefault = 0, crNone = -1, crArrow = -2, crCross = -3, crIBeam = -4, crSize = -5,
                  crSizeNESW = -6, crSizeNS = -7, crSizeNWSE = -8, crSizeWE = -9, crUpArrow = -10,
                  crHourGlass = -11, crDrag = -12, crNoDrop = -13, crHSplit = -14, crVSplit = -15,
                  crMultiDrag = -16, crSQLWait = -17, crNo = -18, crAppStart = -19, crHelp = -20,
                  crHandPoint = -21, crSizeAll = -22;

// ControlStyle bits: what a control class is.
constexpr uint32_t csAcceptsControls = 0x1, csCaptureMouse = 0x2, csClickEvents = 0x8, csFramed = 0x10,
                   csSetCaption = 0x20, csOpaque = 0x40, csDoubleClicks = 0x80, csFixedWidth = 0x100,
                   csFixedHeight = 0x200, csNoStdEvents = 0x1000, csParentBackground = 0x40000,
                   csPannable = 0x80000, csGestures = 0x200000, csTransparentStyle = 0x1000000;
// ControlState bits: what a control is doing.
constexpr uint32_t csLButtonDown = 0x1, csClicked = 0x2, csReadingState = 0x8, csAlignmentNeeded = 0x10,
                   csFocusing = 0x20, csCreating = 0x40, csDestroyingHandle = 0x200, csRecreating = 0x2000,
                   csAligning = 0x4000, csAnchorMoving = 0x20000,
                   csNewlyAligned = 0x40000;

using TMouseEvent = TEvent<TObject*, TMouseButton, TShiftState, int32_t, int32_t>;
using TMouseMoveEvent = TEvent<TObject*, TShiftState, int32_t, int32_t>;
using TMouseWheelEvent = TEvent<TObject*, TShiftState, int32_t, TPoint, bool&>;
using TContextPopupEvent = TEvent<TObject*, TPoint, bool&>;
using TCanResizeEvent = TEvent<TObject*, int32_t&, int32_t&, bool&>;
using TConstrainedResizeEvent = TEvent<TObject*, int32_t&, int32_t&, int32_t&, int32_t&>;

// The spaces around a control (Margins) or inside a window control (Padding).
class TMargins : public TPersistent {
 public:
  explicit TMargins(int32_t initial = 3) : fLeft(initial), fTop(initial), fRight(initial), fBottom(initial) {}
  int32_t Left() const { return fLeft; }
  int32_t Top() const { return fTop; }
  int32_t Right() const { return fRight; }
  int32_t Bottom() const { return fBottom; }
  void SetLeft(int32_t v) { SetBounds(v, fTop, fRight, fBottom); }
  void SetTop(int32_t v) { SetBounds(fLeft, v, fRight, fBottom); }
  void SetRight(int32_t v) { SetBounds(fLeft, fTop, v, fBottom); }
  void SetBottom(int32_t v) { SetBounds(fLeft, fTop, fRight, v); }
  void SetBounds(int32_t left, int32_t top, int32_t right, int32_t bottom);
  bool Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  int32_t fLeft, fTop, fRight, fBottom;
};

// Size limits; 0 means none.
class TSizeConstraints : public TPersistent {
 public:
  int32_t MinWidth() const { return fMinWidth; }
  int32_t MinHeight() const { return fMinHeight; }
  int32_t MaxWidth() const { return fMaxWidth; }
  int32_t MaxHeight() const { return fMaxHeight; }
  void Set(int32_t minWidth, int32_t minHeight, int32_t maxWidth, int32_t maxHeight);
  bool Assign(const TPersistent* source) override;
  TNotifyEvent OnChange;

 private:
  int32_t fMinWidth = 0, fMinHeight = 0, fMaxWidth = 0, fMaxHeight = 0;
};

// The interactive gestures a control takes, and their options: with igoParentPassthrough a
// gesture the control leaves unhandled goes on to the window it sits in.
constexpr uint32_t igPan = 0x1, igZoom = 0x2, igRotate = 0x4, igTwoFingerTap = 0x8, igPressAndTap = 0x10;
constexpr uint32_t igoParentPassthrough = 0x1, igoPanSingleFingerVertical = 0x2;

// The touch settings a control publishes: the gestures it takes and its tablet options.
struct TTouchManager {
  uint32_t InteractiveGestures = 0;
  uint32_t InteractiveGestureOptions = 0;
  uint32_t TabletOptions = 0;
  bool ParentTabletOptions = true;
};

// The details of a gesture event (the platform's gesture message, unpacked).
struct TGestureEventInfo {
  uint32_t GestureID = 0;
  TPoint Location;  // client coordinates
  uint32_t Flags = 0;
  int32_t Angle = 0;
  int32_t Distance = 0;
  TPoint InertiaVector;
  TPoint TapLocation;
};
using TGestureEvent = TEvent<TObject*, const TGestureEventInfo&, bool&>;

// The record of CM_MOUSEWHEEL (its WParam points at it).
struct TMouseWheelData {
  TShiftState Shift = 0;
  int32_t WheelDelta = 0;
  TPoint Pos;  // screen
  bool Horizontal = false;
};

// The hint split at "|": the part before it shows in the hint window, the part after it is
// the long hint (the whole text without a bar is both).
std::string GetShortHint(const std::string& hint);
std::string GetLongHint(const std::string& hint);
// The shift state of a mouse message's key flags (Alt read from the key state).
TShiftState KeysToShiftState(uintptr_t keys);
// The shift state of the keyboard now (Shift, Ctrl, Alt).
TShiftState KeyboardShiftState();

class TControl : public TComponent {
 public:
  explicit TControl(TComponent* owner);
  ~TControl() override;

  // ---- parent and bounds ----
  TWinControl* Parent() const { return fParent; }
  virtual void SetParent(TWinControl* parent);
  int32_t Left() const { return fLeft; }
  int32_t Top() const { return fTop; }
  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  void SetLeft(int32_t v) { SetBounds(v, fTop, fWidth, fHeight); }
  void SetTop(int32_t v) { SetBounds(fLeft, v, fWidth, fHeight); }
  void SetWidth(int32_t v) { SetBounds(fLeft, fTop, v, fHeight); }
  void SetHeight(int32_t v) { SetBounds(fLeft, fTop, fWidth, v); }
  virtual void SetBounds(int32_t left, int32_t top, int32_t width, int32_t height);
  TRect BoundsRect() const { return {fLeft, fTop, fLeft + fWidth, fTop + fHeight}; }
  void SetBoundsRect(const TRect& r) { SetBounds(r.Left, r.Top, r.Width(), r.Height()); }
  // Moves the stored position alone: a parent moving many children repaints once itself.
  void OffsetBoundsFields(int32_t dx, int32_t dy) {
    UpdateBoundsRect({fLeft + dx, fTop + dy, fLeft + dx + fWidth, fTop + dy + fHeight});
  }
  // The client area in client coordinates (0, 0, width, height unless a subclass says).
  virtual TRect ClientRect();
  int32_t ClientWidth() { return ClientRect().Width(); }
  int32_t ClientHeight() { return ClientRect().Height(); }
  void SetClientWidth(int32_t v) { SetClientSize(v, ClientHeight()); }
  void SetClientHeight(int32_t v) { SetClientSize(ClientWidth(), v); }
  virtual void SetClientSize(int32_t width, int32_t height);
  // The screen position of the client area's (0, 0).
  virtual TPoint ClientOrigin();
  TPoint ClientToScreen(TPoint p);
  TPoint ScreenToClient(TPoint p);
  // A point of the client area in the coordinates of a parent (null: the parent).
  TPoint ClientToParent(TPoint p, TWinControl* parent = nullptr);

  // ---- showing ----
  bool Visible() const { return fVisible; }
  virtual void SetVisible(bool visible);
  void Show() { SetVisible(true); }
  void Hide() { SetVisible(false); }
  // Visible with every parent visible down to a shown window.
  virtual bool Showing() const;
  bool Enabled() const { return fEnabled; }
  virtual void SetEnabled(bool enabled);

  // ---- layout ----
  TAlign Align() const { return fAlign; }
  void SetAlign(TAlign align);
  TAnchors Anchors() const { return fAnchors; }
  void SetAnchors(TAnchors anchors);
  bool AlignWithMargins() const { return fAlignWithMargins; }
  void SetAlignWithMargins(bool on);
  TMargins& Margins() { return fMargins; }
  TSizeConstraints& Constraints() { return fConstraints; }
  bool AutoSize() const { return fAutoSize; }
  virtual void SetAutoSize(bool on);
  // Asks the parent to lay its children out again.
  virtual void RequestAlign();
  // Remembers the distances the anchors keep, from the bounds as they are now.
  void UpdateAnchorRules();

  uint32_t ControlStyle = csCaptureMouse | csClickEvents | csSetCaption | csDoubleClicks;
  uint32_t ControlState = 0;

  // ---- colour, font, hint, menu, cursor, caption ----
  TColor Color() const { return fColor; }
  void SetColor(TColor colour);
  bool ParentColor() const { return fParentColor; }
  void SetParentColor(bool on);
  TFont& Font() { return fFont; }
  bool ParentFont() const { return fParentFont; }
  void SetParentFont(bool on);
  const std::string& Hint() const { return fHint; }
  void SetHint(const std::string& hint) { fHint = hint; }
  bool ShowHint() const { return fShowHint; }
  void SetShowHint(bool on);
  bool ParentShowHint() const { return fParentShowHint; }
  void SetParentShowHint(bool on);
  TPopupMenu* PopupMenu() const { return fPopupMenu; }
  void SetPopupMenu(TPopupMenu* menu);
  TCursor Cursor() const { return fCursor; }
  void SetCursor(TCursor cursor);
  virtual std::string Text() const;
  virtual void SetText(const std::string& text);
  std::string Caption() const { return Text(); }
  void SetCaption(const std::string& text) { SetText(text); }
  TTouchManager Touch;
  int32_t HelpContext = 0;

  // ---- messages ----
  intptr_t Perform(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0);
  // The procedure messages go through: WndProc unless someone put another in front (who
  // does calls the one before).
  std::function<void(TMessage&)> WindowProc;
  virtual void WndProc(TMessage& message);
  // The message handlers: subclasses handle their messages and pass the rest on.
  virtual void Dispatch(TMessage& message);
  virtual void DefaultHandler(TMessage& message);

  // ---- painting and order ----
  virtual void Invalidate();
  virtual void Repaint();
  virtual void Update();
  void Refresh() { Repaint(); }
  void BringToFront() { SetZOrder(true); }
  void SendToBack() { SetZOrder(false); }
  virtual void SetZOrder(bool topMost);

  // ---- toolkit painting ----
  // The toolkit canvas (flag word, metrics, paint list); null for a control of the platform
  // alone. The canvas belongs to the control that made it.
  TQuickControlCanvasEx* QuickCanvas = nullptr;
  // 0..256: 256 paints as is, 0 paints nothing (SetControlOpacity changes it).
  int32_t Opacity = 256;
  // Where the control paints, in its own coordinates (0, 0, width, height by default).
  virtual TRect GetPaintRect();
  // What it covers completely: the paint rectangle when marked opaque at full opacity.
  virtual TRect GetOpaqueRect();
  virtual TRegion GetPaintRegion();

  // ---- scaling and mouse ----
  // Scales bounds, margins, constraints and the font (unless it follows the parent's) by
  // m / d; window controls scale their children too.
  virtual void ChangeScale(int32_t m, int32_t d);
  void ScaleBy(int32_t m, int32_t d) { ChangeScale(m, d); }
  bool MouseCapture();
  void SetMouseCapture(bool on);
  virtual void Click();
  virtual void DblClick();
  // The popup menu that shows on a right click here (this one's or a parent's).
  virtual TPopupMenu* GetPopupMenu();

  TNotifyEvent OnClick, OnDblClick, OnResize, OnMouseEnter, OnMouseLeave;
  TMouseEvent OnMouseDown, OnMouseUp;
  TMouseMoveEvent OnMouseMove;
  TMouseWheelEvent OnMouseWheel;
  TContextPopupEvent OnContextPopup;
  TCanResizeEvent OnCanResize;
  TConstrainedResizeEvent OnConstrainedResize;
  TGestureEvent OnGesture;

  // ---- docking ----
  TDragKind DragKind = TDragKind::dkDrag;
  TWinControl* HostDockSite() const { return fHostDockSite; }
  // Makes the window a floating control goes into (unset: the control cannot float).
  std::function<TWinControl*(TControl*)> FloatingDockSiteClass;
  bool Floating() const { return fFloating; }
  // Docks into the site at a point of its client area; false when the site refuses.
  bool ManualDock(TWinControl* site, TPoint clientPoint);
  // Floats in a new window of FloatingDockSiteClass whose client area is the screen rectangle.
  bool ManualFloat(const TRect& screenRect);
  // A dock drag: at once, or once the mouse moved the platform's threshold from here.
  void BeginDockDrag(bool immediate);
  // The same with the mouse held at a given point of the control.
  void BeginDockDrag(bool immediate, TPoint grab);
  // The start and end notifications of a dock drag; the start may make the drag object.
  virtual void DoStartDock(TDragDockObject*& dragObject);
  virtual void DoEndDock(TWinControl* target, int32_t x, int32_t y);

 protected:
  virtual void MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual void MouseMove(TShiftState shift, int32_t x, int32_t y);
  virtual void MouseUp(TMouseButton button, TShiftState shift, int32_t x, int32_t y);
  virtual bool DoMouseWheel(TShiftState shift, int32_t delta, TPoint mousePos);
  // Where a wheel message goes first (the form's handler by default).
  virtual void MouseWheelHandler(TMessage& message);
  virtual void DoContextPopup(TPoint mousePos, bool& handled);
  virtual void DoGesture(const TGestureEventInfo& info, bool& handled);
  virtual void Resize();
  virtual bool CanResize(int32_t& width, int32_t& height);
  virtual bool CanAutoSize(int32_t& width, int32_t& height);
  virtual void ConstrainedResize(int32_t& minWidth, int32_t& minHeight, int32_t& maxWidth, int32_t& maxHeight);
  // Fits the size to the content when AutoSize is on.
  virtual void AdjustSize();
  // Stores new bounds without asking anything (alignment and the platform use it).
  void UpdateBoundsRect(const TRect& r);
  // Keeps a proposed size inside the constraints, the resize events and auto-size.
  bool CheckNewSize(int32_t& width, int32_t& height);
  virtual void VisibleChanging() {}
  void Loaded() override;
  void Notification(TComponent* component, TOperation operation) override;
  // The text the control keeps while it has no window.
  std::string fText;
  bool fVisible = true;
  bool fEnabled = true;

  virtual void DoMouseEnter();
  virtual void DoMouseLeave();

 private:
  friend class TWinControl;
  TWinControl* fHostDockSite = nullptr;
  bool fFloating = false;
  TWinControl* fParent = nullptr;
  int32_t fLeft = 0, fTop = 0, fWidth = 0, fHeight = 0;
  TAlign fAlign = TAlign::alNone;
  TAnchors fAnchors = akLeft | akTop;
  bool fAlignWithMargins = false;
  TMargins fMargins;
  TSizeConstraints fConstraints;
  bool fAutoSize = false;
  TRect fAnchorBounds;        // the bounds the anchors keep distances from
  TPoint fAnchorParentSize;   // the parent's client size then (0: not known yet)
  TColor fColor = clWindow;
  bool fParentColor = false;
  TFont fFont;
  bool fParentFont = true;
  std::string fHint;
  bool fShowHint = false;
  bool fParentShowHint = true;
  TPopupMenu* fPopupMenu = nullptr;
  TCursor fCursor = crDefault;

  void FontChanged(TObject* sender);
  void MarginsChanged(TObject* sender);
  void ConstraintsChanged(TObject* sender);
  void DoMouseDown(TMessage& m, TMouseButton button, TShiftState extra);
  void DoMouseUp(TMessage& m, TMouseButton button);
  void HandleMouseMessage(TMessage& m);
  void HandleParentNotice(TMessage& m);
  friend class TWinControl;
  // The toolkit hands a wheel or a gesture to the control under the pointer's own handler.
  friend bool CallMouseWheelHandler(TControl* control, TShiftState shift, int32_t delta, TPoint mousePos);
  friend void CallGestureHandler(TControl* control, const TGestureEventInfo& info, bool& handled);
};

TMouseButton ExtraMouseButton(uintptr_t wParam);
// The form a control sits on (the control itself when it is one); null without one.
TCustomForm* GetParentForm(TControl* control);
// The window control behind a handle made by the component model; null for others.
TWinControl* FindControl(HWND wnd);
// The control holding the mouse capture (a windowless one through its parent's window).
TControl* GetCaptureControl();
void SetCaptureControl(TControl* control);
// The control at a screen point: the deepest visible one whose hit test takes it.
TControl* FindDragTarget(TPoint screen, bool allowDisabled);
bool CallMouseWheelHandler(TControl* control, TShiftState shift, int32_t delta, TPoint mousePos);
void CallGestureHandler(TControl* control, const TGestureEventInfo& info, bool& handled);

}  // namespace kw
