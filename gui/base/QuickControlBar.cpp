/*
 * Holds tool bars as bands in rows, paints a wallpaper or a framed plain background behind them
 * and tells a tool bar while its band is dragged. LayoutBands gives the bands their rows, lists
 * them by wanted x in fWork and calls Resolve until no band has to go down a row. Resolve works on
 * the band records only; the controls get their bounds after the last round. LayoutBands fills
 * fWork, fMoving and fAvailable for one layout, so the helpers that read them belong inside it.
 * RebuildBands hides and shows the children to have them laid out anew.
 */
#include "gui/base/QuickControlBar.h"

#include <algorithm>

#include "core/ColorTools.h"
#include "gui/base/DIBmp.h"
#include "gui/base/QuickPaintList.h"
#include "gui/base/QuickToolBar.h"
#include "gui/vcl/Form.h"
#include "gui/vcl/Graphics.h"

namespace kw {

namespace {
// A layout that has not settled after this many rounds per band gives up where it stands.
constexpr int32_t kBarLayoutRoundsPerBand = 64;
// Pushes and pulls follow chains from row to row; this bounds a malformed chain.
constexpr int32_t kBarChainDepthLimit = 256;
}  // namespace

TQuickControlBar::TQuickControlBar(TComponent* owner) : TCustomControlBar(owner), fBitmap(std::make_unique<TDIBmp>()) {
  SetAutoSize(true);
  SetQuickFlags(QuickFlags() | qcNoFlicker);
  fBitmap->OnChange = [this](TGraphic&) { Invalidate(); };
  fWallpaper.Bitmap = fBitmap.get();
  fWallpaper.ColorSource = this;
}

TQuickControlBar::~TQuickControlBar() {
  // The callback holds a plain pointer to the bar, so it is cut before the bitmap is destroyed
  // with the members.
  fBitmap->OnChange = nullptr;
  fWallpaper.Bitmap = nullptr;
}

void TQuickControlBar::SetWallPaper(const TDIB* bitmap) {
  if (bitmap) fBitmap->Assign(bitmap);
  else fBitmap->Clear();
  Invalidate();
}

void TQuickControlBar::ChangeScale(int32_t m, int32_t d) {
  // Multiplying before dividing keeps the fraction: a row size of 26 scaled by 144/96 becomes 39,
  // while 144/96 taken first would be 1.
  if (m != d && d != 0) RowSize = RowSize * m / d;
  TCustomControlBar::ChangeScale(m, d);
}

void TQuickControlBar::DoBandInfo(TControl* control, TRect& insets, int32_t& preferredSize, int32_t& rowCount) {
  insets = {0, 0, BandInsetRight, BandInsetBottom};
  TCustomControlBar::DoBandInfo(control, insets, preferredSize, rowCount);
}

void TQuickControlBar::Paint() {
  if (OnPaint) {
    OnPaint(this);
    return;
  }
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  if (fBitmap->GetEmpty()) {
    const uint32_t fill = ColorToPixel(Color());
    // The frame darkens with the fill's brightness: a luma of 200 takes off 50, a luma of 0
    // nothing, so a black bar shows no frame.
    const uint32_t frame = ColorAdd(fill, -(64 * ColorLuma(fill) / 256));
    dib->FillFramedRect({0, 0, Width(), Height()}, frame, fill, 256, 1);
  } else {
    PaintWallpaperDIB(fWallpaper, *dib, Width(), 256, Height());
  }
}

void TQuickControlBar::MouseDown(TMouseButton button, TShiftState shift, int32_t x, int32_t y) {
  TCustomControlBar::MouseDown(button, shift, x, y);
  fPressHeight = Height();
}

void TQuickControlBar::MouseMove(TShiftState shift, int32_t x, int32_t y) {
  // A new row at the bottom makes a bottom bar taller and moves its top: the mouse keeps its
  // place relative to where the drag began.
  if (Align() == TAlign::alBottom && MouseCapture() && DragBand()) y -= fPressHeight - Height();
  TCustomControlBar::MouseMove(shift, x, y);
}

bool TQuickControlBar::DoBeginBandMove(TControl* control) {
  const bool drag = TCustomControlBar::DoBeginBandMove(control);
  // The tool bar hears of the drag only when the inherited method has accepted it.
  if (auto* bar = dynamic_cast<TQuickToolBar*>(control); bar && drag) bar->SetDragging(true);
  return drag;
}

void TQuickControlBar::DoEndBandMove(TControl* control) {
  if (auto* bar = dynamic_cast<TQuickToolBar*>(control)) bar->SetDragging(false);
  TCustomControlBar::DoEndBandMove(control);
}

void TQuickControlBar::DoContextPopup(TPoint mousePos, bool& handled) {
  // A tool bar under the point has its own menu.
  if (ControlAtPos(mousePos, true, true)) return;
  TCustomControlBar::DoContextPopup(mousePos, handled);
}

// ---- layout ----------------------------------------------------------------------------------

bool TQuickControlBar::Skipped(const TControlBand* b) const { return !b->Visible || b->ChainParent; }

// A chain stands for one control that spans several rows, one band for each row. Its bands share
// one x, so moves are worked out for the whole chain, starting from the head found here.
TControlBand* TQuickControlBar::Head(TControlBand* b) {
  for (int32_t i = 0; b->ChainParent && i < kBarChainDepthLimit; ++i) b = b->ChainParent;
  return b;
}

// Neighbours follow the order of fWork, not the current x. That order stays as it was built from
// the wanted places, so a band that is pushed never changes places with its neighbour. Hidden
// bands are passed over.
TControlBand* TQuickControlBar::NextInRow(TControlBand* b) const {
  auto it = std::find(fWork.begin(), fWork.end(), b);
  if (it == fWork.end()) return nullptr;
  for (++it; it != fWork.end(); ++it)
    if ((*it)->Visible && (*it)->Row == b->Row) return *it;
  return nullptr;
}

TControlBand* TQuickControlBar::PrevInRow(TControlBand* b) const {
  auto it = std::find(fWork.begin(), fWork.end(), b);
  while (it != fWork.begin()) {
    --it;
    if ((*it)->Visible && (*it)->Row == b->Row) return *it;
  }
  return nullptr;
}

void TQuickControlBar::SetChainX(TControlBand* head, int32_t x) {
  for (TControlBand* c = head; c; c = c->ChainChild) c->Work.X = x;
}

// Moves the next band's whole chain to the end of b when they overlap, then does the same from
// each band of that chain. With b at 10 and 50 wide, a neighbour at 40 goes to 60; one already at
// 60 or more ends the push.
void TQuickControlBar::PushRight(TControlBand* b) {
  static thread_local int32_t depth = 0;
  TControlBand* n = NextInRow(b);
  if (!n || depth >= kBarChainDepthLimit) return;
  if (n->Work.X >= b->Work.X + b->Width) return;
  TControlBand* h = Head(n);
  SetChainX(h, b->Work.X + b->Width);
  ++depth;
  for (TControlBand* c = h; c; c = c->ChainChild) PushRight(c);
  --depth;
}

// The reverse of PushRight: a neighbour standing right of its wanted place comes back as far as b
// allows. If b ends at 60 and the neighbour stands at 100 but wants 40, it goes to 60.
void TQuickControlBar::PullBack(TControlBand* b) {
  static thread_local int32_t depth = 0;
  TControlBand* n = NextInRow(b);
  if (!n || depth >= kBarChainDepthLimit) return;
  const int32_t end = b->Work.X + b->Width;
  if (n->Work.X < end || n->Wanted.X >= n->Work.X) return;
  TControlBand* h = Head(n);
  int32_t x = std::max(n->Wanted.X, end);
  // Each band of the chain has its own neighbour on the left in its own row, and the chain must
  // clear them all.
  for (TControlBand* c = h; c; c = c->ChainChild)
    if (TControlBand* p = PrevInRow(c)) x = std::max(x, p->Work.X + p->Width);
  SetChainX(h, x);
  ++depth;
  for (TControlBand* c = h; c; c = c->ChainChild) PullBack(c);
  --depth;
}

// Does one round of placing. False means a chain was sent down a row and the caller must start
// again from the wanted places; true means that x, y and the row height are final.
bool TQuickControlBar::Resolve() {
  const int32_t w = fAvailable;
  if (fMoving)
    for (TControlBand* c = Head(fMoving); c; c = c->ChainChild) PushRight(c);
  // From the right: every chain keeps clear of the band after it and inside the bar.
  for (auto it = fWork.rbegin(); it != fWork.rend(); ++it) {
    TControlBand* head = *it;
    if (Skipped(head)) continue;
    int32_t x = head->Work.X;
    for (TControlBand* c = head; c; c = c->ChainChild) x = std::min(x, c->Work.X);
    for (TControlBand* c = head; c; c = c->ChainChild) {
      TControlBand* n = NextInRow(c);
      if (n && n->Control != c->Control && n->Work.X < x + c->Width) x = std::min(x, n->Work.X - c->Width);
      // In a bar 300 wide, a band 100 wide at 250 moves to 200, and a band 150 wide before it at
      // 100 then moves to 50.
      x = std::min(x, w - c->Width);
    }
    SetChainX(head, std::max(x, 0));
    // There was no room to the left. The chain is held at 0, so the bands after it must give way
    // to the right, possibly past the bar's end, where the wrap below finds them.
    if (x < 0) {
      for (TControlBand* c = head; c; c = c->ChainChild) PushRight(c);
      if (head->ChainChild)
        for (TControlBand* c = head; c; c = c->ChainChild) PullBack(c);
    }
  }
  // A band pushed off its wanted place closes a gap after it again.
  for (auto it = fWork.rbegin(); it != fWork.rend(); ++it) {
    if (Skipped(*it)) continue;
    for (TControlBand* p = *it; p; p = p->ChainChild) {
      TControlBand* q = PrevInRow(p);
      // The band being moved stays where the user has put it.
      if (!q || (fMoving && q->Control == fMoving->Control)) continue;
      if (q->Work.X + q->Width >= p->Work.X || q->Work.X >= q->Wanted.X) continue;
      TControlBand* qh = Head(q);
      // A band 50 wide that stands at 60 and wants 120 goes to 100 when the band after it starts
      // at 150.
      int32_t x = std::min(q->Wanted.X, p->Work.X - q->Width);
      for (TControlBand* c = qh; c; c = c->ChainChild)
        if (TControlBand* n = NextInRow(c)) x = std::min(x, n->Work.X - q->Width);
      if (x > q->Work.X) SetChainX(qh, x);
    }
  }
  // A band narrower than the bar that sticks out goes one row down; a wider one stays.
  for (TControlBand* head : fWork) {
    if (Skipped(head)) continue;
    // Two bands 200 wide in a bar of 300 end up at 0 and 200; the second would reach 400 and goes
    // down. Only one chain moves per round, since its leaving may make room for the rest.
    if (head->Width < w && head->Work.X + head->Width > w) {
      for (TControlBand* c = head; c; c = c->ChainChild) ++c->Row;
      return false;
    }
  }
  int32_t h = 0;
  for (TControlBand* b : fWork)
    if (b->Visible) h = std::max(h, b->Height);
  for (TControlBand* b : fWork) b->Work.Y = h * b->Row;
  fRowHeight = h;
  return true;
}

void TQuickControlBar::LayoutBands(TControl* control, TRect& rect) {
  // A nested call returns before the guard exists, so it can't clear the working list the outer
  // layout is still using.
  if (fLayingOut) return;
  if (TCustomForm* form = GetParentForm(this); form && form->WindowState() == TWindowState::wsMinimized) return;
  struct TLayoutGuard {
    TQuickControlBar* Bar;
    ~TLayoutGuard() {
      Bar->fWork.clear();
      Bar->fMoving = nullptr;
      Bar->fLayingOut = false;
    }
  } guard{this};
  fLayingOut = true;
  fAvailable = rect.Right;
  UpdateBands();
  const auto& bands = Bands();
  int32_t row = -1;
  bool pending = false;
  for (const auto& b : bands) {
    b->Work = b->Wanted;
    b->WorkBreak = b->Break;
    // A hidden band hands its break on to the next visible one, so hiding the first band of a row
    // doesn't join that row to the one above.
    pending = pending || b->Break;
    if (pending && b->Visible) {
      ++row;
      pending = false;
    }
    b->Row = std::max(row, 0);
    // Inserting before the first greater x keeps bands with equal x in the order of Bands().
    auto at = std::find_if(fWork.begin(), fWork.end(), [&b](const TControlBand* o) { return o->Work.X > b->Work.X; });
    fWork.insert(at, b.get());
  }
  // A control that was just hidden is not being moved: it makes no room for itself.
  fMoving = control ? FindBand(control) : nullptr;
  if (fMoving && !fMoving->Visible) fMoving = nullptr;
  // Three bands allow 64 * 4 = 256 rounds.
  const int32_t rounds = kBarLayoutRoundsPerBand * int32_t(bands.size() + 1);
  for (int32_t i = 0; i < rounds; ++i) {
    // Only the head's row counts from round to round; the rest of its chain takes the rows
    // directly below it.
    for (TControlBand* head : fWork) {
      if (head->ChainParent) continue;
      int32_t r = head->Row;
      for (TControlBand* c = head->ChainChild; c; c = c->ChainChild) c->Row = ++r;
    }
    // Rows carry over from the last round but places don't, so pushes made for a band that has
    // since left the row are forgotten.
    for (const auto& b : bands) b->Work = b->Wanted;
    if (Resolve()) break;
  }
  bool moved = false;
  int32_t bottom = 0, rows = 0;
  for (const auto& b : bands) {
    if (!b->Visible) continue;
    rows = std::max(rows, b->Row + 1);
    // The head places the control for its whole chain, with the heights of the other bands added
    // below. Those bands have already counted towards the number of rows.
    if (b->ChainParent) continue;
    TRect r{b->Work.X + b->Insets.Left, b->Work.Y + b->Insets.Top, b->Work.X + b->PlacedWidth - b->Insets.Right,
            b->Work.Y + b->Height - b->Insets.Bottom};
    for (TControlBand* c = b->ChainChild; c; c = c->ChainChild) r.Bottom += c->Height;
    bottom = std::max(bottom, r.Bottom + b->Insets.Bottom);
    if (b->Control->BoundsRect() != r) {
      b->Control->SetBoundsRect(r);
      moved = true;
    }
  }
  fRowCount = rows;
  if (moved || control) Invalidate();
  // Stored before AdjustSize, because CanAutoSize answers with this height.
  fLaidOutHeight = rows > 0 ? bottom : 0;
  if (AutoSize() && rows > 0 && bottom != Height()) AdjustSize();
  InvalidatePaintList(this);
}

// The bar is as high as its rows; its width is its alignment's.
bool TQuickControlBar::CanAutoSize(int32_t& width, int32_t& height) {
  (void)width;
  if (fLaidOutHeight > 0) height = fLaidOutHeight;
  return true;
}

// ---- rebuilding ------------------------------------------------------------------------------

void RebuildBands(TCustomControlBar* bar) {
  if (!bar) return;
  bar->DropBandCache();
  std::vector<std::pair<TControl*, bool>> shown;
  // The visibility is noted first, as the loop that hides the children would overwrite it.
  for (int32_t i = 0; i < bar->ControlCount(); ++i) shown.emplace_back(bar->Controls(i), bar->Controls(i)->Visible());
  for (auto& [c, visible] : shown) c->SetVisible(false);
  // Undoes one DisableBarAlign, which the caller must have made before. It comes between hiding
  // and showing, so the children reappear with alignment on.
  bar->EnableAlign();
  for (auto& [c, visible] : shown) c->SetVisible(visible);
}

void DisableBarAlign(TWinControl* control) {
  if (control) control->DisableAlign();
}

}  // namespace kw
