/*
 * Draws a separator as a frame, a filled block or a glowing split line, chosen by style in Paint.
 */
#include "gui/controls/VectorBevel.h"

#include <algorithm>

#include "core/ColorTools.h"
#include "gui/base/DIB.h"
#include "gui/base/DispMetrics.h"

namespace kw {

TVectorBevel::TVectorBevel(TComponent* owner) : TQuickGraphicControl(owner) {
  SetTransparent(true);
  SetNoFlicker(true);
  SetSolid(false);
}

void TVectorBevel::SetStyle(TVectorBevelStyle style) {
  if (style == fStyle) return;
  fStyle = style;
  // Only the plain block covers its whole area; the other styles let the parent show through.
  SetTransparent(style != TVectorBevelStyle::VB_Plain);
  Invalidate();
}

void TVectorBevel::Paint() {
  TDIB* dib = Canvas().DIB;
  if (!dib) return;
  const uint32_t c = SwapRBOpaque(ColorToRGB(Color()));
  const TRect r{0, 0, Width(), Height()};
  switch (fStyle) {
    case TVectorBevelStyle::VB_OpaqueSingle: {
      const TDispMetrics* m = GetControlDispMetrics(this);
      dib->FrameRect(r, c, 256, m ? m->LineWidth : 1);
      break;
    }
    case TVectorBevelStyle::VB_Plain: dib->FillRect(r, c, 256); break;
    case TVectorBevelStyle::VB_ShadowSplit_Up:
    case TVectorBevelStyle::VB_ShadowSplit_Down: {
      if (r.Bottom < 1) break;
      // Half the width is the glow's radius; the minimum of 1 keeps the division for aspect valid
      // at zero width.
      const float h = std::max(1.f, Width() / 2.f);
      const bool up = fStyle == TVectorBevelStyle::VB_ShadowSplit_Up;
      // At height 10 the up style has its line in row 9 and the shadow in rows 0 to 8; the down
      // style has row 0 and rows 1 to 9.
      const TRect split = up ? TRect{0, r.Bottom - 1, r.Right, r.Bottom} : TRect{0, 0, r.Right, 1};
      const TRect shadow = up ? TRect{0, 0, r.Right, r.Bottom - 1} : TRect{0, 1, r.Right, r.Bottom};
      const float cy = float(split.Top) + 0.5f;
      const float aspect = float(Height()) / h;
      // One ellipse is drawn twice around the line's centre, each time clipped to its part, with a
      // different curve for the line and the shadow.
      for (const auto& [clip, curve] : {std::pair{split, 1.f}, std::pair{shadow, 5.f}}) {
        const TRect kept = dib->GetClipRect();
        dib->IntersectClipRect(clip);
        dib->FillEllipseGlow(c, Width() / 2.f, cy, h, aspect, 1.f / 3, curve);
        dib->RestoreClipRect(kept);
      }
      break;
    }
    default: break;  // VB_Single draws nothing
  }
}

}  // namespace kw
