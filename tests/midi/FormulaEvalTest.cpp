// Link formulas: sharing by text, the program functions, mapping 16.16 values, and a
// formula that fails while running.
#include "midi/FormulaEval.h"

#include <gtest/gtest.h>

#include <cmath>

#include "core/AllTools.h"
#include "core/GUIUpdate.h"
#include "core/LFFIFO.h"

namespace kw {
namespace {

// Acquires link formulas by text, evaluates them on floats and maps 16.16 integers through them,
// where 65536 stands for 1.0. Equal texts share one object in SharedFormulas, so each successful
// acquire needs its release, and the teardown fails a test that leaves one behind. Compiling
// includes a trial evaluation that reads FormulaInput, which some tests set first to decide its
// outcome.
struct FormulaEval : ::testing::Test {
  void TearDown() override { EXPECT_TRUE(SharedFormulas.empty()); }
};

TEST_F(FormulaEval, OneToOneTextsHaveNoObjectAndEqualTextsShareOne) {
  // Null here means that no mapping is needed, not an error: message and position keep what the
  // caller put in them.
  for (const char* text : {"input", "INPUT", ""}) {
    std::string message = "kept";
    int32_t position = 7;
    EXPECT_EQ(AcquireFormula(text, message, position), nullptr) << text;
    EXPECT_EQ(message, "kept");
    EXPECT_EQ(position, 7);
  }
  // The shortcut goes by text, not by meaning: this also returns its input, yet it gets an object.
  TFormulaEval* one = AcquireFormula("Input*1");
  ASSERT_NE(one, nullptr);
  ReleaseFormula(one);
  EXPECT_EQ(one, nullptr);

  std::string message;
  int32_t position = 0;
  TFormulaEval* a = AcquireFormula("1-Input", message, position);
  EXPECT_EQ(message, "Compiled ok.");
  EXPECT_EQ(position, -1);
  TFormulaEval* b = AcquireFormula("1-INPUT");
  ASSERT_EQ(a, b);
  // Two holders give a count of 1, so the first holder is not counted. The object therefore
  // survives the first release and goes with the second.
  EXPECT_EQ(a->UseCount(), 1);
  ReleaseFormula(a);
  EXPECT_EQ(SharedFormulas.size(), 1u);
  ReleaseFormula(b);
  EXPECT_TRUE(SharedFormulas.empty());

  // Rand() is Rand once its brackets go.
  TFormulaEval* r = AcquireFormula("Rand()");
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->Text(), "Rand");
  SetRandSeed(1);
  const float first = EvaluateFormula(r, 0);
  EXPECT_NEAR(first, 134775814 / 4294967296.0, 1e-7);
  EXPECT_NE(EvaluateFormula(r, 0), first);
  ReleaseFormula(r);
}

TEST_F(FormulaEval, ProgramFunctionsAndTheMappingOfValues) {
  // Results are clamped to 0..65536: 40000 doubled is 80000 and comes out as 65536, while Input-2
  // is negative and gives 0. IfL is a strict less-than, since 32767 passes and 32768, exactly one
  // half, does not. The invalid root maps to 0.
  struct {
    const char* Text;
    int32_t In, Out;
  } const maps[] = {
      {"Input*2", 40000, 65536},  {"1-Input", 0, 65536},       {"Input-2", 0, 0},
      {"Input-2", 65536, 0},      {"Input-2", 30000, 0},       {"Tension(Input,10)", 0, 0},
      {"Tension(Input,10)", 65536, 65536}, {"IfL(Input,0.5)", 32767, 65536}, {"IfL(Input,0.5)", 32768, 0},
      {"Min(Input,0.5)", 65536, 32768}, {"sqrt(-1)", 100, 0},
  };
  for (const auto& m : maps) {
    SCOPED_TRACE(m.Text);
    TFormulaEval* f = AcquireFormula(m.Text);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ApplyFormula(f, m.In), m.Out);
    ReleaseFormula(f);
  }
  // Without a formula there is no clamping either, as 70000 lies above 1.0.
  EXPECT_EQ(ApplyFormula(nullptr, 70000), 70000);  // no formula: unchanged

  // Opposite tensions mirror each other around the middle: 0.768 and 0.232 add up to 1.
  TFormulaEval* t = AcquireFormula("Tension(Input,10)");
  EXPECT_NEAR(EvaluateFormula(t, 0.5f), 0.768, 0.001);
  ReleaseFormula(t);
  t = AcquireFormula("Tension(Input,-10)");
  EXPECT_NEAR(EvaluateFormula(t, 0.5f), 0.232, 0.001);
  ReleaseFormula(t);

  TFormulaEval* s = AcquireFormula("SeededRand(0.5)");
  const float v = EvaluateFormula(s, 0);
  // Another Input gives the same number, because only the argument seeds it.
  EXPECT_EQ(EvaluateFormula(s, 1), v);
  EXPECT_GE(v, 0);
  EXPECT_LT(v, 1);
  EXPECT_EQ(v, PsdesRandom(0, 0x3FE00000u));  // 0.5's low and high words
  ReleaseFormula(s);
}

TEST_F(FormulaEval, AFormulaThatFailsWhileRunningIsSwitchedOffAndPassesValuesThrough) {
  // The queue has to exist before the formula fails, since the drain below takes the deferred
  // update from it.
  CreateMainThreadQueue();
  FormulaInput = 0.75;  // the trial evaluation while compiling passes
  TFormulaEval* f = AcquireFormula("1 div Int(Input*2)");
  ASSERT_NE(f, nullptr);
  // 0.6 doubled is 1.2, cut to 1, so the result is 1. The next input, 0.3, gives 0.6, cut to 0,
  // and the division raises.
  EXPECT_EQ(EvaluateFormula(f, 0.6f), 1);
  EXPECT_EQ(EvaluateFormula(f, 0.3f), 0.3f);
  EXPECT_FALSE(f->CompiledOk);
  EXPECT_EQ(EvaluateFormula(f, 0.9f), 0.9f);  // off for good
  EXPECT_EQ(ApplyFormula(f, 1234), 1234);
  EXPECT_TRUE(GUIUpdatePending(TRefresh::FormulaError));  // the hint "Error while executing a mapping formula"
  DrainMainThreadQueue([](const TLFFIFOMsg& m) {
    if (m.Msg == MainThreadMsg::GUIUpdate) RunDeferredUpdate(m.Param1);
  });
  FreeMainThreadQueue();
  ReleaseFormula(f);

  // Compiled while Input is below one half, the trial evaluation itself raises.
  FormulaInput = 0.25;
  std::string message;
  int32_t position = -1;
  // 0.25 doubled is cut to 0. A failed trial counts as a compile error: null, and position 0 where
  // success gives -1.
  EXPECT_EQ(AcquireFormula("1 div Int(Input*2)", message, position), nullptr);
  EXPECT_EQ(message, "Error compiling expression");
  EXPECT_EQ(position, 0);
}

TEST_F(FormulaEval, CompileErrorsGiveTheParsersMessages) {
  struct {
    const char* Text;
    const char* Message;
  } const cases[] = {
      {"Input Input", "input two space limited variables/constants"},
      {"(Input", "Unequal brackets"},
      {"Sum(1,2,3,4,5)", "Too many arguments"},
      {"sin Input", "Error compiling expression"},
      {"8 max", "Error compiling expression"},
      {"Input + not 1", "Syntax error: function or operand has too few arguments"},
  };
  for (const auto& c : cases) {
    std::string message;
    int32_t position = -1;
    TFormulaEval* f = AcquireFormula(c.Text, message, position);
    EXPECT_EQ(f, nullptr) << c.Text;
    // Keeps an unexpected success from failing the teardown as well.
    if (f) ReleaseFormula(f);
    EXPECT_EQ(message, c.Message) << c.Text;
    EXPECT_EQ(position, 0);
  }
}

}  // namespace
}  // namespace kw
