// An image list: pictures of one size, kept as 32-bit bitmaps with alpha, drawn by index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/base/DIB.h"
#include "gui/vcl/Component.h"

namespace kw {

class TCanvas;

class TCustomImageList : public TComponent {
 public:
  explicit TCustomImageList(TComponent* owner);
  ~TCustomImageList() override;

  int32_t Width() const { return fWidth; }
  int32_t Height() const { return fHeight; }
  // A new size empties the list.
  void SetSize(int32_t width, int32_t height);
  int32_t Count() const { return int32_t(fImages.size()); }
  // Adds the picture cut into cells of the list's width (a strip adds several); answers the
  // index of the first, -1 when the picture is smaller than one cell.
  int32_t Add(const TDIB& image);
  // The same, with pixels of the mask colour (a pixel colour, blue low) made transparent.
  int32_t AddMasked(const TDIB& image, uint32_t maskColour);
  void Replace(int32_t index, const TDIB& image);
  void Delete(int32_t index);
  void Clear();
  // A 32-bit copy of a cell; false for a bad index.
  bool GetBitmap(int32_t index, TDIB& out) const;
  // Blends the cell onto the canvas at (x, y); a disabled look is drawn at half opacity.
  void Draw(TCanvas& canvas, int32_t x, int32_t y, int32_t index, bool enabled = true) const;
  void DrawTo(TDIB& target, int32_t x, int32_t y, int32_t index, int32_t opacity) const;
  TNotifyEvent OnChange;

 protected:
  void Changed();

 private:
  int32_t fWidth = 16, fHeight = 16;
  std::vector<std::unique_ptr<TDIB>> fImages;
  int32_t AddCells(const TDIB& image, bool masked, uint32_t maskColour);
};

}  // namespace kw
