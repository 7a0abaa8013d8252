/*
 * Keeps one shared cell strip and its published cell size in step: a change of the strip calls
 * back into the list, which copies the new cell width and height.
 */
#include "gui/base/DIBmpList.h"

namespace kw {

TDIBmpList::TDIBmpList() : fGlyph(std::make_unique<TDIBmp>()) {
  fGlyph->OnChange = [this](TGraphic&) { GlyphChanged(); };
}

TDIBmpList::~TDIBmpList() = default;

std::unique_ptr<TDIBmpList> TDIBmpList::CreateBare() { return std::unique_ptr<TDIBmpList>(new TDIBmpList(TBare{})); }

void TDIBmpList::SetGlyph(const TDIBmp& strip) {
  if (fGlyph) fGlyph->Assign(&strip);
}

void TDIBmpList::SetPixelsPerInch(int ppi, int flags) {
  if (fGlyph) fGlyph->SetPixelsPerInch(ppi, flags);
}

void TDIBmpList::GlyphChanged() {
  // An emptied strip leaves the last published sizes standing.
  if (fGlyph->GetEmpty()) return;
  DefaultWidth = fGlyph->GetCellWidth();
  DefaultHeight = fGlyph->GetHeight();
}

}  // namespace kw
