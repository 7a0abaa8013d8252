// A vector renderer for tests that records every call (name and arguments) and passes it on
// to an inner renderer when one is given.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "gui/base/VectorRenderer.h"

namespace kw::test {

// Every argument is kept as a double, so one vector type holds coordinates, flags and colours. A
// 32-bit colour survives exactly: 0xFF0080FF is stored as 4278223103.
struct TRendererCall {
  std::string Name;
  std::vector<double> Args;
};

class TRecordingRenderer final : public TVectorRenderer {
 public:
  // With a null inner renderer the calls are only recorded and nothing is drawn.
  explicit TRecordingRenderer(TVectorRenderer* inner = nullptr) : fInner(inner) {}

  // Grows with each recorded call and is emptied only by the test, which can clear it between two
  // steps.
  std::vector<TRendererCall> Calls;
  // Calls of one name, in order.
  std::vector<TRendererCall> Named(const std::string& name) const {
    std::vector<TRendererCall> out;
    for (const auto& c : Calls)
      if (c.Name == name) out.push_back(c);
    return out;
  }

  // Releases the inner renderer first and then frees this object, so it must have been created
  // with new. Neither the recorder, its Calls nor the inner renderer may be used afterwards.
  void Release() override {
    if (fInner) fInner->Release();
    delete this;
  }
  // The buffer address is passed on but not recorded, so Args holds width, height and the last
  // argument at 0, 1 and 2.
  void Attach(uint8_t* p, int w, int h, int s) override { Rec("Attach", {double(w), double(h), double(s)}, &TVectorRenderer::Attach, p, w, h, s); }
  void SetCompositing(int n) override { Rec("SetCompositing", {double(n)}, &TVectorRenderer::SetCompositing, n); }
  void SetFillColor(uint32_t c) override { Rec("SetFillColor", {double(c)}, &TVectorRenderer::SetFillColor, c); }
  void SetLineColor(uint32_t c) override { Rec("SetLineColor", {double(c)}, &TVectorRenderer::SetLineColor, c); }
  void NoLine() override { Rec("NoLine", {}, &TVectorRenderer::NoLine); }
  void SetLineWidth(double w) override { Rec("SetLineWidth", {w}, &TVectorRenderer::SetLineWidth, w); }
  void SetLineCap(int c) override { Rec("SetLineCap", {double(c)}, &TVectorRenderer::SetLineCap, c); }
  void SetLineJoin(int j) override { Rec("SetLineJoin", {double(j)}, &TVectorRenderer::SetLineJoin, j); }
  void ResetTransform() override { Rec("ResetTransform", {}, &TVectorRenderer::ResetTransform); }
  void Rotate(double a) override { Rec("Rotate", {a}, &TVectorRenderer::Rotate, a); }
  void Scale(double x, double y) override { Rec("Scale", {x, y}, &TVectorRenderer::Scale, x, y); }
  void Translate(double x, double y) override { Rec("Translate", {x, y}, &TVectorRenderer::Translate, x, y); }
  void Line(double a, double b, double c, double d) override { Rec("Line", {a, b, c, d}, &TVectorRenderer::Line, a, b, c, d); }
  void Ellipse(double a, double b, double c, double d) override {
    Rec("Ellipse", {a, b, c, d}, &TVectorRenderer::Ellipse, a, b, c, d);
  }
  void NewPath() override { Rec("NewPath", {}, &TVectorRenderer::NewPath); }
  void MoveTo(double x, double y) override { Rec("MoveTo", {x, y}, &TVectorRenderer::MoveTo, x, y); }
  void LineTo(double x, double y) override { Rec("LineTo", {x, y}, &TVectorRenderer::LineTo, x, y); }
  void HorizontalLineTo(double x) override { Rec("HorizontalLineTo", {x}, &TVectorRenderer::HorizontalLineTo, x); }
  // The two flags are recorded as 0 or 1, at places 3 and 4 of Args, and reach the inner renderer
  // as bools.
  void ArcTo(double rx, double ry, double a, bool l, bool s, double x, double y) override {
    Rec("ArcTo", {rx, ry, a, double(l), double(s), x, y}, &TVectorRenderer::ArcTo, rx, ry, a, l, s, x, y);
  }
  void QuadTo(double a, double b, double c, double d) override { Rec("QuadTo", {a, b, c, d}, &TVectorRenderer::QuadTo, a, b, c, d); }
  void CurveTo(double a, double b, double c, double d, double e, double f) override {
    Rec("CurveTo", {a, b, c, d, e, f}, &TVectorRenderer::CurveTo, a, b, c, d, e, f);
  }
  void AddEllipse(double a, double b, double c, double d, int dir) override {
    Rec("AddEllipse", {a, b, c, d, double(dir)}, &TVectorRenderer::AddEllipse, a, b, c, d, dir);
  }
  void ClosePath() override { Rec("ClosePath", {}, &TVectorRenderer::ClosePath); }
  void Render(int m) override { Rec("Render", {double(m)}, &TVectorRenderer::Render, m); }
  int16_t* GradientTable(int source) override {
    // Recorded by hand because Rec throws away what the inner method returns. Without an inner
    // renderer the caller gets a table of this object to fill: the first for SourceLine, the
    // second for any other source.
    Calls.push_back({"GradientTable", {double(source)}});
    if (fInner) return fInner->GradientTable(source);
    return source == SourceLine ? fTables[0] : fTables[1];
  }
  void SetLinearGradient(double a, double b, double c, double d, int s) override {
    Rec("SetLinearGradient", {a, b, c, d, double(s)}, &TVectorRenderer::SetLinearGradient, a, b, c, d, s);
  }
  void SetCircularGradient(double a, double b, double c, int s) override {
    Rec("SetCircularGradient", {a, b, c, double(s)}, &TVectorRenderer::SetCircularGradient, a, b, c, s);
  }
  void SetRadialGradient(double a, double b, double c, double d, double e, int s) override {
    Rec("SetRadialGradient", {a, b, c, d, e, double(s)}, &TVectorRenderer::SetRadialGradient, a, b, c, d, e, s);
  }
  void SetClipBox(int l, int t, int r, int b) override {
    Rec("SetClipBox", {double(l), double(t), double(r), double(b)}, &TVectorRenderer::SetClipBox, l, t, r, b);
  }
  bool PointInPath(double x, double y, int f) override {
    Calls.push_back({"PointInPath", {x, y, double(f)}});
    // Without an inner renderer there is no path to test, so the answer is false for every point.
    return fInner && fInner->PointInPath(x, y, f);
  }
  void SetScale(double f) override { Rec("SetScale", {f}, &TVectorRenderer::SetScale, f); }
  void SetLineBand(double a, double b) override { Rec("SetLineBand", {a, b}, &TVectorRenderer::SetLineBand, a, b); }

  // A table as the last fill left it, without recording a call.
  const int16_t* TableData(int source) {
    // Goes to the inner renderer directly, past the GradientTable above, so reading a table does
    // not change the calls a test compares.
    return fInner ? fInner->GradientTable(source) : source == SourceLine ? fTables[0] : fTables[1];
  }

 private:
  // The method and its arguments are deduced apart from the recorded doubles, so the inner
  // renderer gets the original types and values, not ones converted back.
  template <class M, class... A>
  void Rec(const char* name, std::vector<double> args, M method, A... a) {
    // Recorded before the call is passed on, so the entry is there even while the inner renderer
    // is still at work.
    Calls.push_back({name, std::move(args)});
    // A pointer to a virtual method calls the inner object's own override, although it is written
    // as TVectorRenderer's.
    if (fInner) (fInner->*method)(a...);
  }

  // Freed through Release only; there is no destructor here that does it.
  TVectorRenderer* fInner;
  // Stand in for the inner renderer's tables when there is none, with four values for each entry.
  // They start as zeros, so reading one before it is filled is well defined.
  int16_t fTables[2][GradientTableEntries * 4] = {};
};

}  // namespace kw::test
