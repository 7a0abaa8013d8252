// Gauges: the value is kept inside the range, the percentage text follows it, an empty range
// draws no bar, and each look paints its bar.
#include "gui/controls/QuickGauge.h"

#include <gtest/gtest.h>

#include "gui/base/QuickFont.h"
#include "gui/base/ShownRootFixture.h"

namespace kw {
namespace {

class QuickGauge : public test::TShownRootFixture {
 protected:
  void SetUp() override {
    TShownRootFixture::SetUp();
    G = new TQuickGauge(Form);
    G->QuickFont().SetName("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
    G->SetBounds(100, 50, 200, 20);  // screen (200, 150)
    G->SetColor(TColor(0x00C000));
    G->SetParent(Root);
    ShowForm();
  }
  TQuickGauge* G = nullptr;
};

TEST_F(QuickGauge, TheValueStaysInTheRangeAndThePercentageFollowsIt) {
  G->SetOptions(qgShowPercents);
  struct TCase {
    int32_t Max, Value, Stored;
    const char* Text;
  } cases[] = {{200, 50, 50, "25"}, {100, 150, 100, "100"}, {100, -5, 0, "0"}, {0, 10, 0, "0"}, {-3, 10, 0, "0"}};
  for (const TCase& c : cases) {
    G->SetMax(c.Max);
    G->SetValue(c.Value);
    EXPECT_EQ(G->Value(), c.Stored) << c.Max << ", " << c.Value;
    EXPECT_EQ(G->ValueText(), c.Text) << c.Max << ", " << c.Value;
    if (c.Max <= 0) EXPECT_EQ(G->BarEnd(), 0) << "no bar";
  }
}

TEST_F(QuickGauge, EachLookPaintsItsBarUpToTheValue) {
  G->SetMax(100);
  G->SetValue(50);
  for (TQuickGaugeStyle style : {TQuickGaugeStyle::QGS_Classic, TQuickGaugeStyle::QGS_Meter, TQuickGaugeStyle::QGS_FlatMeter}) {
    G->SetStyle(style);
    Settle();
    const uint32_t inside = Rgb(220, 160), beyond = Rgb(385, 160);  // the value ends at 300
    EXPECT_GT((inside >> 8) & 0xFF, (inside & 0xFF) + 40) << int(style) << ": green bar at the start";
    EXPECT_LT((beyond >> 8) & 0xFF, (beyond & 0xFF) + 40) << int(style) << ": no bar near the end";
  }
}

}  // namespace
}  // namespace kw
