// A component that owns one image strip and publishes its cell size, so that buttons,
// selectors and wheels can share one set of cell images.
#pragma once

#include <memory>

#include "gui/base/DIBmp.h"

namespace kw {

class TDIBmpList {
 public:
  // Creates the owned strip; every change of it updates DefaultWidth and DefaultHeight.
  TDIBmpList();
  virtual ~TDIBmpList();
  TDIBmpList(const TDIBmpList&) = delete;
  TDIBmpList& operator=(const TDIBmpList&) = delete;
  // The component without a strip, for subclasses that draw their cells themselves.
  static std::unique_ptr<TDIBmpList> CreateBare();

  TDIBmp* Glyph() const { return fGlyph.get(); }
  // Assigns the given strip into the owned one.
  void SetGlyph(const TDIBmp& strip);
  int DefaultWidth = 0;   // the strip's cell width
  int DefaultHeight = 0;  // the strip's height
  // Rescales the strip cell by cell, which updates both sizes.
  void SetPixelsPerInch(int ppi, int flags = 0);

 protected:
  struct TBare {};
  explicit TDIBmpList(TBare) {}

 private:
  void GlyphChanged();
  std::unique_ptr<TDIBmp> fGlyph;
};

}  // namespace kw
