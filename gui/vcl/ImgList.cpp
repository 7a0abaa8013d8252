/*
 * Keeps a list of equally sized 32-bit cells, cut from the pictures given to it. Both adding
 * methods go through AddCells, and drawing goes through DrawTo, which skips a bad index. Changes
 * that take effect end in Changed, which calls OnChange after the list is already in its new
 * state; refused calls stay silent.
 */
#include "gui/vcl/ImgList.h"

#include "gui/vcl/Canvas.h"

namespace kw {

TCustomImageList::TCustomImageList(TComponent* owner) : TComponent(owner) {}

TCustomImageList::~TCustomImageList() { OnChange = {}; }

void TCustomImageList::Changed() {
  if (OnChange) OnChange(this);
}

void TCustomImageList::SetSize(int32_t width, int32_t height) {
  // Setting the present size again returns here and so keeps the images.
  if (width <= 0 || height <= 0 || (width == fWidth && height == fHeight)) return;
  fWidth = width;
  fHeight = height;
  fImages.clear();
  Changed();
}

int32_t TCustomImageList::AddCells(const TDIB& image, bool masked, uint32_t maskColour) {
  if (image.GetWidth() < fWidth || image.GetHeight() < fHeight) return -1;
  // The depth is changed on a local bitmap, so the caller's picture keeps its own format.
  TDIB source(image, true);
  if (source.BitCount() != 32) source.SetBitCount(32);
  const int32_t first = Count();
  // Only whole cells are cut, from the top fHeight rows. With 16-wide cells a strip of 50 gives
  // cells at 0, 16 and 32, and the last 2 columns are dropped.
  for (int32_t x = 0; x + fWidth <= source.GetWidth(); x += fWidth) {
    auto cell = std::make_unique<TDIB>(fWidth, fHeight, 32);
    source.CopyTo(*cell, 0, 0, {x, 0, x + fWidth, fHeight});
    // The compare ignores the top byte, so alpha plays no part in a match. A matching pixel
    // becomes 0, which clears its colour as well as its alpha.
    if (masked)
      for (int32_t py = 0; py < fHeight; ++py)
        for (int32_t px = 0; px < fWidth; ++px)
          if ((cell->GetPixel(px, py) & 0xFFFFFF) == (maskColour & 0xFFFFFF)) cell->SetPixel(px, py, 0);
    fImages.push_back(std::move(cell));
  }
  Changed();
  return first;
}

int32_t TCustomImageList::Add(const TDIB& image) { return AddCells(image, false, 0); }

int32_t TCustomImageList::AddMasked(const TDIB& image, uint32_t maskColour) { return AddCells(image, true, maskColour); }

void TCustomImageList::Replace(int32_t index, const TDIB& image) {
  if (index < 0 || index >= Count()) return;
  auto cell = std::make_unique<TDIB>(fWidth, fHeight, 32);
  TDIB source(image, true);
  if (source.BitCount() != 32) source.SetBitCount(32);
  source.CopyTo(*cell, 0, 0, {0, 0, fWidth, fHeight});
  fImages[size_t(index)] = std::move(cell);
  Changed();
}

void TCustomImageList::Delete(int32_t index) {
  if (index < 0 || index >= Count()) return;
  // Later cells move down by one, so indexes held elsewhere beyond this one then name a different
  // picture.
  fImages.erase(fImages.begin() + index);
  Changed();
}

void TCustomImageList::Clear() {
  if (fImages.empty()) return;
  fImages.clear();
  Changed();
}

bool TCustomImageList::GetBitmap(int32_t index, TDIB& out) const {
  if (index < 0 || index >= Count()) return false;
  out.SetSizeAndDepth(fWidth, fHeight, 32);
  fImages[size_t(index)]->CopyTo(out, 0, 0, {0, 0, fWidth, fHeight});
  return true;
}

void TCustomImageList::DrawTo(TDIB& target, int32_t x, int32_t y, int32_t index, int32_t opacity) const {
  if (index < 0 || index >= Count()) return;
  fImages[size_t(index)]->DrawAlpha(target, x, y, {0, 0, fWidth, fHeight}, opacity);
}

void TCustomImageList::Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled) const {
  // Opacity 256 is full strength and 128 is half. A canvas without a target bitmap draws nothing.
  if (TDIB* target = canvas.Target()) DrawTo(*target, x, y, index, enabled ? 256 : 128);
}

}  // namespace kw
