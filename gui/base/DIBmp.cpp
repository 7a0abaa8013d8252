#include "gui/base/DIBmp.h"

#include <cmath>
#include <cstdint>
#include <memory>

#include "core/QuickList.h"
#include "core/VectorTypes.h"
#include "gui/base/DIBStore.h"
#include "platform/Clipboard.h"

namespace kw {

int CoverageCurves[4][257];
int GammaTable[257];
float Sqrt2Single = 0;
float BezierCornerFactor = 0;
const float WaveColumnClamp[4] = {256.0f, 1.0f, 0.0f, 0.0f};

// ---- cell strip --------------------------------------------------------------------------------

void TDIBmp::SetILCount(int count) {
  fILCount = count;
  Changed();
}

int TDIBmp::GetCellWidth() const { return fILCount > 0 ? GetWidth() / fILCount : -fILCount; }

int TDIBmp::GetCellCount() const { return fILCount >= 0 ? fILCount : GetWidth() / -fILCount; }

void TDIBmp::GetCellExtent(int index, TRect& rect) const {
  rect.Left = index > 0 ? index * GetCellWidth() : -index;
  rect.Top = 0;
  rect.Right = GetCellWidth();
  rect.Bottom = GetHeight();
}

TRect TDIBmp::GetCellRect(int index) const {
  TRect r;
  GetCellExtent(index, r);
  r.Right += r.Left;
  return r;
}

void TDIBmp::Draw(TDIB& destination, int x, int y, const TRect& sourceRect) {
  if (DrawMode != dmAlphaBlend || BitCount() != 32) {
    CopyTo(destination, x, y, sourceRect);
    return;
  }
  TRect r = sourceRect;
  if (!ClipCopyRect(destination, x, y, r)) return;
  if (destination.BitCount() == 32) DrawAlpha(destination, x, y, r, 256);
  else AlphaBlendTo(destination, x, y, r, 255);
}

void TDIBmp::DrawCell(TDIB& destination, int x, int y, int index) { Draw(destination, x, y, GetCellRect(index)); }

void TDIBmp::CopyCell(TDIB& destination, int x, int y, int index) { CopyTo(destination, x, y, GetCellRect(index)); }

void TDIBmp::Assign(const TGraphic* source) {
  if (const TDIBmp* strip = dynamic_cast<const TDIBmp*>(source); strip && strip != this) {
    fILCount = strip->fILCount;
    DrawMode = strip->DrawMode;
  }
  TDIB::Assign(source);
}

bool TDIBmp::GetCellLayout(int& cellCount, int& cellWidth) const {
  cellCount = GetCellCount();
  cellWidth = GetCellWidth();
  return true;
}

void TDIBmp::CellWidthRescaled(int cellWidth) {
  if (fILCount < 0) fILCount = -cellWidth;
}

// ---- scratch pool ------------------------------------------------------------------------------

namespace {

// The pool owns its bitmaps.
std::unique_ptr<TQuickList> gTempPool;

bool IsFree(const TDIB& bitmap) { return bitmap.GetClipRect().Left == INT_MAX; }

// What the pool may hold between paints: control-sized scratches stay for reuse, while a
// window-sized one (or one per nested use) is let go once handed back.
constexpr int64_t kTempPoolBytes = int64_t(8) << 20;

int64_t BytesOf(const TDIB& bitmap) { return int64_t(bitmap.GetWidth()) * bitmap.GetHeight() * 4; }

}  // namespace

void CreateTempDIBPool() {
  if (!gTempPool) gTempPool = std::make_unique<TQuickList>(true);
}

TDIB* AcquireTempDIB(int width, int height, bool plainMemory) {
  width = std::max(width, 1);
  height = std::max(height, 1);
  CreateTempDIBPool();
  // The smallest free bitmap that already holds the size is taken as it is; only when none
  // does, the first free one is reallocated. Painting takes one the size of what it paints at
  // every paint, so reallocating (and zeroing) it each time was a large part of a paint.
  TDIB* fitting = nullptr;
  TDIB* growable = nullptr;
  for (int i = 0; i < gTempPool->Count(); ++i) {
    TDIB& bitmap = *static_cast<TDIB*>(gTempPool->Get(i));
    if (!IsFree(bitmap) || (!plainMemory && bitmap.IsPlainMemory())) continue;
    const auto area = [](const TDIB& b) { return int64_t(b.GetWidth()) * b.GetHeight(); };
    if (!bitmap.GetEmpty() && bitmap.GetWidth() >= width && bitmap.GetHeight() >= height) {
      if (!fitting || area(bitmap) < area(*fitting)) fitting = &bitmap;
    } else if (!growable) {
      growable = &bitmap;
    }
  }
  if (!fitting && growable) {
    // Reallocated at exactly the size asked, in the storage kind it has.
    const bool plain = growable->IsPlainMemory();
    growable->Clear();
    TDIB fresh(width, height, 32, plain);
    growable->Assign(&fresh);
    fitting = growable;
  }
  if (fitting) {
    fitting->SetClipRect({0, 0, width, height});
    return fitting;
  }
  auto bitmap = std::make_unique<TDIB>(width, height, 32, plainMemory);
  bitmap->SetClipRect({0, 0, width, height});
  gTempPool->Add(bitmap.get());
  return bitmap.release();
}

void ReleaseTempDIB(TDIB* bitmap) {
  if (bitmap == nullptr) return;
  // The pixels stay for the next request, which draws over them.
  const TRect clip = bitmap->GetClipRect();
  bitmap->SetClipRect({INT_MAX, clip.Top, clip.Right, clip.Bottom});
  if (!gTempPool) return;
  // Only what waits for reuse counts: a scratch in use is freed when it comes back.
  int64_t total = 0;
  for (int i = 0; i < gTempPool->Count(); ++i) {
    const TDIB& b = *static_cast<TDIB*>(gTempPool->Get(i));
    if (IsFree(b)) total += BytesOf(b);
  }
  while (total > kTempPoolBytes) {
    int largest = -1;
    for (int i = 0; i < gTempPool->Count(); ++i) {
      const TDIB& b = *static_cast<TDIB*>(gTempPool->Get(i));
      if (IsFree(b) && (largest < 0 || BytesOf(b) > BytesOf(*static_cast<TDIB*>(gTempPool->Get(largest)))))
        largest = i;
    }
    if (largest < 0) break;
    TDIB* freed = static_cast<TDIB*>(gTempPool->Get(largest));
    total -= BytesOf(*freed);
    gTempPool->Delete(largest);
    delete freed;
  }
}

void FreeTempDIBs() {
  if (!gTempPool) return;
  for (int i = 0; i < gTempPool->Count(); ++i) delete static_cast<TDIB*>(gTempPool->Get(i));
  gTempPool->Clear();
}

int TempDIBPoolSize() { return gTempPool ? gTempPool->Count() : 0; }

// ---- unit set-up -------------------------------------------------------------------------------

void InitDIBmpUnit() {
  const double pi = 3.14159265358979323846;
  Sqrt2Single = float(1 / std::sin(pi / 4));
  BezierCornerFactor = float(1 - 4.0 / 3.0 * (std::sqrt(2.0) - 1));
  CreateTempDIBPool();
  // The renderer entry is bound by its own load-time row (gui/base/GuiUnits.cpp).
  auto factory = [] { return std::unique_ptr<TGraphic>(new TDIBmp); };
  RegisterClipboardFormatClass(CF_DIB, "TDIBmp", factory);
  RegisterFileFormat("dib", "Device Independent Bitmap", "TDIBmp", factory);
  const float gammas[4] = {1.0f, 5.0f / 6.0f, 2.0f / 3.0f, 0.5f};
  for (int k = 0; k < 4; ++k)
    for (int j = 0; j <= 256; ++j)
      CoverageCurves[k][j] = int(std::lrint(256.0f * PowerSingle(float(j) / 256.0f, gammas[k])));
  for (int j = 0; j <= 256; ++j) GammaTable[j] = int(std::lrint(256.0f * PowerSingle(float(j) / 256.0f, 1.0f / 1.4f)));
}

void FinalizeDIBmpUnit() {
  UnregisterGraphicClass("TDIBmp");
  FreeTempDIBs();
  gTempPool.reset();
  FreeEmptyDIBStore();
}

}  // namespace kw
