// A horizontal progress bar in three looks: an arrow-shaped bar growing to the right with its
// value text riding at its tip, and two meter looks with a trough and a text that changes
// colour where the bar covers it.
#pragma once

#include <cstdint>
#include <string>

#include "gui/base/QuickControl.h"

namespace kw {

enum class TQuickGaugeStyle : uint8_t { QGS_Classic, QGS_Meter, QGS_FlatMeter };
using TQuickGaugeOptions = uint8_t;
constexpr TQuickGaugeOptions qgShowPercents = 0x1, qgFastFullArrow = 0x2;

class TQuickGauge : public TQuickGraphicControl {
 public:
  explicit TQuickGauge(TComponent* owner);

  int32_t Max() const { return fMax; }
  void SetMax(int32_t value);
  int32_t Value() const { return fValue; }
  void SetValue(int32_t value) { SetValueAndText(value, fValueText); }
  void SetValueAndText(int32_t value, const std::string& text);
  const std::string& ValueText() const { return fValueText; }
  void SetValueText(const std::string& text);
  const std::string& MaxText() const { return fMaxText; }
  void SetMaxText(const std::string& text);
  TQuickGaugeStyle Style() const { return fStyle; }
  void SetStyle(TQuickGaugeStyle style);
  TQuickGaugeOptions Options() const { return fOptions; }
  void SetOptions(TQuickGaugeOptions options);
  TColor BackColor = clSilver;
  TColor GlowColor = clWhite;
  int32_t ValueTextWidth = 0;  // 0: measured
  float GlowPos = 0;           // 0: no glow sweep
  // The bar's end in pixels for the current value (0 when no bar is drawn).
  double BarEnd();

  void ChangeScale(int32_t m, int32_t d) override;

 protected:
  void Paint() override;

 private:
  int32_t fMax = 100, fValue = 0;
  TQuickGaugeStyle fStyle = TQuickGaugeStyle::QGS_Classic;
  TQuickGaugeOptions fOptions = 0;
  std::string fValueText, fMaxText;

  void PaintClassic(class TDIB& dib);
  void PaintMeter(class TDIB& dib, bool flat);
};

}  // namespace kw
