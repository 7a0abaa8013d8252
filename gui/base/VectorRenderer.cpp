/*
 * Holds the factory pointer through which path renderers are created and switches it between two
 * sources. It starts at the renderer that does nothing, BindVectorRenderer moves it to the
 * function exported by the DSP library, and UnbindVectorRenderer moves it back. Both leave it
 * non-null, so callers can create and draw without asking whether the library is there. A switch
 * affects later creations; a renderer that exists already keeps the code it was made with.
 */
#include "gui/base/VectorRenderer.h"

#include <new>

#include "audio/DSP_IPP.h"
#include "platform/DynLib.h"

namespace kw {

namespace {

// Stands in when the DSP library is missing: every operation does nothing.
class TNullVectorRenderer final : public TVectorRenderer {
 public:
  // The object frees itself, so it must come from new, as CreateNullVectorRenderer makes it.
  void Release() override { delete this; }
  void Attach(uint8_t*, int, int, int) override {}
  void SetCompositing(int) override {}
  void SetFillColor(uint32_t) override {}
  void SetLineColor(uint32_t) override {}
  void NoLine() override {}
  void SetLineWidth(double) override {}
  void SetLineCap(int) override {}
  void SetLineJoin(int) override {}
  void ResetTransform() override {}
  void Rotate(double) override {}
  void Scale(double, double) override {}
  void Translate(double, double) override {}
  void Line(double, double, double, double) override {}
  void Ellipse(double, double, double, double) override {}
  void NewPath() override {}
  void MoveTo(double, double) override {}
  void LineTo(double, double) override {}
  void HorizontalLineTo(double) override {}
  void ArcTo(double, double, double, bool, bool, double, double) override {}
  void QuadTo(double, double, double, double) override {}
  void CurveTo(double, double, double, double, double, double) override {}
  void AddEllipse(double, double, double, double, int) override {}
  void ClosePath() override {}
  void Render(int) override {}
  // Callers fill the table before they draw; it only has to be there.
  int16_t* GradientTable(int) override { return fTable; }
  void SetLinearGradient(double, double, double, double, int) override {}
  void SetCircularGradient(double, double, double, int) override {}
  void SetRadialGradient(double, double, double, double, double, int) override {}
  void SetClipBox(int, int, int, int) override {}
  bool PointInPath(double, double, int) override { return false; }
  void SetScale(double) override {}
  void SetLineBand(double, double) override {}

 private:
  int16_t fTable[GradientTableEntries * 4] = {};
};

float DefaultTruePPI() { return 96.0f; }

}  // namespace

TVectorRenderer* CreateNullVectorRenderer() { return new TNullVectorRenderer; }

TVectorRendererCreate VectorRendererCreate = CreateNullVectorRenderer;

float (*MainTruePPI)() = DefaultTruePPI;

bool BindVectorRenderer() {
  void* entry = DynLibSymbol(IPPModule(), AggCreateInstanceName);
  // A failed lookup resets the pointer too, so a binding from an earlier call does not survive it.
  VectorRendererCreate = entry ? reinterpret_cast<TAggCreateInstance>(entry) : CreateNullVectorRenderer;
  return entry != nullptr;
}

// Renderers the library made still run its code: release them before the library is unloaded.
void UnbindVectorRenderer() { VectorRendererCreate = CreateNullVectorRenderer; }

}  // namespace kw
