// The editor frame's cursors, drawn from the cursor font when the unit starts, and the one
// the view shows for what lies under the pointer.
#include <algorithm>
#include <climits>
#include <cstdint>

#include "gui/base/GlyphCursors.h"
#include "gui/base/QuickBtn.h"
#include "gui/controls/QuickPaintBox.h"
#include "ui/sampleeditor/MEnvEditor.h"

namespace kw {

void CreateEditorCursors() {
  static const struct {
    int32_t Number;
    char Glyph;
  } kCursors[] = {{crCurveView, 'T'},  {crStepView, 'a'},   {crPointMove, 'X'},
                  {crTensionMove, 'L'}, {crPanBoth, 'o'},   {crRegionEdge, 'r'},
                  {crPanTime, 'p'},    {crPanLevel, 'y'},   {crFrozenView, 'z'}};
  // Without the cursor font the platform's default cursor stands in for them all.
  for (const auto& c : kCursors)
    if (!CreateFontCursor(c.Glyph, c.Number, 0xFFFFFFFF, nullptr)) return;
}

int32_t TMEnvEditor::HitTestRegions(int32_t x, int32_t y, int32_t* edge) const {
  if (Frozen || !fSample) return -2;
  int32_t hot = -2, hotEdge = 0;
  int64_t best = INT64_MAX;
  const auto test = [&](int32_t index, int32_t side, const TRect& r) {
    if (r.Left == INT32_MAX) return;
    if (x < r.Left - 4 || x >= r.Right + 5 || y < r.Top - 3 || y >= r.Bottom + 4) return;
    const int64_t dx = x < r.Left ? r.Left - x : x >= r.Right ? x - r.Right + 1 : 0;
    const int64_t dy = y < r.Top ? r.Top - y : y >= r.Bottom ? y - r.Bottom + 1 : 0;
    const int64_t d = dx * dx + dy * dy;
    if (d <= best) {
      best = d;
      hot = index;
      hotEdge = side;
    }
  };
  for (const TWAVVisRegion& v : VisRegions) {
    test(v.Index, 0, v.Start);
    test(v.Index, 1, v.End);
  }
  if (edge) *edge = hotEdge;
  return hot;
}

TCursor TMEnvEditor::ViewCursorAt(int32_t x, int32_t y) const {
  if (DragState == 2) {
    // Panning moves time only over audio, both axes over a curve.
    if (fSample) return crPanTime;
    return TimeAxis.Kind == kAxisOwnerPainted ? crDefault : crPanBoth;
  }
  if (Frozen) return crFrozenView;
  if (fSample) return HitTestRegions(x, y) != -2 ? crRegionEdge : crDefault;
  if (fEnvelope) return StepBtn->Down() && StepBtn->Visible() ? crStepView : crCurveView;
  return crDefault;
}

void TMEnvEditor::UpdateViewCursor(int32_t x, int32_t y) {
  const TCursor c = ViewCursorAt(x, y);
  if (EnvVisual->Cursor() != c) EnvVisual->SetCursor(c);
}

}  // namespace kw
