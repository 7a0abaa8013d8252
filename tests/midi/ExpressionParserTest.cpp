// The expression compiler: texts to values or to the compile error's message.
#include "midi/ExpressionParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <muParser.h>

#include <random>
#include <variant>

namespace kw {
namespace {

// Compiles expression texts and checks the value they evaluate to, or the message of the exception
// that refuses them. A table gives each text a fresh parser; later tests check what a failed
// compile leaves behind, which errors come from evaluating and which from compiling, and how NaN
// and huge values convert to integers. Variables are bound by address, so a test can compile once
// and then change the double to evaluate again. The last test compares random texts with muParser.
struct TCase {
  const char* Text;
  std::variant<double, const char*> Expect;  // a value, or the message of the refusal
};

// The rows pin rules that differ from common expectations. Powers group from the left, so 2^3^2 is
// 8^2 = 64, and a sign binds before the power, so -2^2 is 4. "not" flips the lowest bit: 2 gives
// 3, and "4 or not 0" is 4 or 1 = 5. As a condition, 256 counts as false. round takes a tie to the
// even neighbour, $FFFFFFFF is read as a signed 32-bit number, and sin ignores its second
// argument.
const TCase kCases[] = {
    {"2^3^2", 64.0},
    {"if(256,1,2)", 2.0},
    {"not 2", 3.0},
    {"50%", 0.5},
    {"4!", 24.0},
    {"0.4!", 1.0},
    {"$ff", 255.0},
    {"$FFFFFFFF", -1.0},
    {"1e3", 1000.0},
    {".5", 0.5},
    {"2*3+1", 7.0},
    {"1+2*3", 7.0},
    {"1-2-3", -4.0},
    {"-2^2", 4.0},
    {"2*-3", -6.0},
    {"2^-1", 0.5},
    {"--3", 3.0},
    {"3!+1", 7.0},
    {"not 1=2", 1.0},
    {"not not 0", 0.0},
    {"sin(1,2)", std::sin(1.0)},
    {"max(2,min(5,3))", 3.0},
    {"'b'>'a'", 1.0},
    {"'b' in 'a,b,c'", 1.0},
    {"'d' in 'a,b,c'", 0.0},
    {"7 div 2", 3.0},
    {"-7 mod 3", -1.0},
    {"round(2.5)", 2.0},
    {"trunc(-2.7)", -2.0},
    {"floor(-2.5)", -3.0},
    {"ceil(2.1)", 3.0},
    {"PI", 3.141592653589793},
    {"logN(2,8)", 3.0},
    {"5 or 2", 7.0},
    {"171!", HUGE_VAL},
    {"'a'<>'b'", "<> is not a valid AnsiString operand"},
    {"()", "Empty brackets ()"},
    {"(1", "Unequal brackets"},
    {"max", "Syntax error: function or operand has too few arguments"},
    // "not" binds more loosely than the operators before it, which then lack their right operand.
    {"5 + not 11", "Syntax error: function or operand has too few arguments"},
    {"3 = not 0", "Syntax error: function or operand has too few arguments"},
    {"4 or not 0", 5.0},
    {"2*3 not 1", "Syntax error"},
    {"1 2", "1 two space limited variables/constants"},
    {"foo", "Invalid identifier: foo"},
    {"(1)(2)", "Missing operand between )("},
    {"(1)2", "Missing operand between ) and constant/variable"},
    {"2(1)", "Missing operand between constant/variable and ("},
    {"max(1,2,3,4,5)", "Too many arguments"},
    {"'a'+1", "Text constant outside a comparison: 'a'"},
};

TEST(ExpressionParser, CompilesTextsToValuesOrRefusesThemWithTheirMessage) {
  for (const TCase& c : kCases) {
    SCOPED_TRACE(c.Text);
    TExpressionParser p;
    if (const double* v = std::get_if<double>(&c.Expect)) {
      ASSERT_NO_THROW(p.SelectExpression(c.Text));
      const double r = p.EvaluateCurrent();
      // 171! overflows a double. Infinity minus infinity is NaN, which no tolerance accepts, so
      // infinite results need their own check.
      if (std::isinf(*v)) EXPECT_TRUE(std::isinf(r));
      else EXPECT_NEAR(r, *v, 1e-12);
    } else {
      try {
        p.SelectExpression(c.Text);
        // Reached only when the text compiled. ADD_FAILURE records the failure without throwing,
        // so the catch below sees only the parser's exceptions.
        ADD_FAILURE() << "compiled, giving " << p.EvaluateCurrent();
      } catch (const EParserException& e) {
        EXPECT_STREQ(e.what(), std::get<const char*>(c.Expect));
      }
      EXPECT_EQ(p.ExpressionCount(), 0);  // a failed compile changes no expression
    }
  }
}

TEST(ExpressionParser, AFailedCompileKeepsTheExpressionsThatWereThere) {
  TExpressionParser p;
  ASSERT_EQ(p.SelectExpression("1+1"), 0);
  EXPECT_THROW(p.AddExpression("1 2"), EParserException);
  // Any std::exception will do here, while the line before demands the parser's own type.
  EXPECT_THROW(p.AddExpression("sin 1"), std::exception);  // a function without its brackets
  EXPECT_EQ(p.ExpressionCount(), 1);
  EXPECT_EQ(p.GetExpression(0), "1+1");
  EXPECT_EQ(p.EvaluateCurrent(), 2);
  EXPECT_EQ(p.SelectExpression("1+1"), 0);  // found again, not compiled again
}

TEST(ExpressionParser, DivisionByZeroInIntegerOperatorsIsAnEvaluationError) {
  double x = 0;
  TExpressionParser p;
  // The parser reads x through this address at each evaluation, so x must outlive it. As x is no
  // constant, "1 div x" compiles even while x is 0, and the division raises only when evaluated.
  p.DefineVariable("x", &x);
  p.SelectExpression("1 div x");
  EXPECT_THROW(p.EvaluateCurrent(), EExprMathError);
  double r;
  // The checked form reports the same failure by its return value instead of an exception.
  EXPECT_FALSE(p.EvaluateChecked(r));
  x = 2;
  EXPECT_TRUE(p.EvaluateChecked(r));
  EXPECT_EQ(r, 0);  // Round(0.5) = 0 div ... : 1 div 2 is 0
  // Folded constants raise while compiling.
  EXPECT_THROW(p.AddExpression("5 mod 0"), EExprMathError);
}

TEST(ExpressionParser, IntegerConversionsGiveNaNAndOutOfRangeTheSmallestInteger) {
  double x = std::nan("");
  TExpressionParser p;
  p.DefineVariable("x", &x);
  // 1e30 exceeds both integer ranges. round and "or" then give the 64-bit minimum, while trunc,
  // floor and ceil give the 32-bit one. Both are powers of two, which a double holds exactly, so
  // the results can be compared for equality. The factorial gives 1 for both inputs, not infinity.
  const struct {
    const char* Text;
    double Nan, Huge;
  } cases[] = {
      {"round(x)", double(INT64_MIN), double(INT64_MIN)},
      {"trunc(x)", double(INT32_MIN), double(INT32_MIN)},
      {"floor(x)", double(INT32_MIN), double(INT32_MIN)},
      {"ceil(x)", double(INT32_MIN), double(INT32_MIN)},
      {"x or 0", double(INT64_MIN), double(INT64_MIN)},
      {"x!", 1, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Text);
    p.SelectExpression(c.Text);
    x = std::nan("");
    EXPECT_EQ(p.EvaluateCurrent(), c.Nan);
    x = 1e30;
    EXPECT_EQ(p.EvaluateCurrent(), c.Huge);
  }
}

TEST(ExpressionParser, FunctionsOfMoreThanFourArgumentsCannotBeDefined) {
  TExpressionParser p;
  try {
    p.DefineFunction("five", [](TExprNode*) {}, 5);
    FAIL();
  } catch (const EParserException& e) {
    EXPECT_STREQ(e.what(), "Too many arguments");
  }
}

TEST(ExpressionParser, VariablesStayLiveWithoutFolding) {
  double x = 1;
  TExpressionParser p;
  p.DefineVariable("x", &x);
  // With x = 1 this is 2 + 0 = 2, and with x = 4 it is 8. Had compiling folded x into a constant,
  // the second result would still be 2.
  p.SelectExpression("x*2+pi*0");
  EXPECT_EQ(p.EvaluateCurrent(), 2);
  x = 4;
  EXPECT_EQ(p.EvaluateCurrent(), 8);
}

// Random texts of numbers, + - * /, brackets and the common functions give what muParser
// gives for them.
std::string RandomText(std::mt19937& rng, int depth) {
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  auto term = [&]() -> std::string {
    static const char* const kOne[] = {"sin", "cos", "exp", "sqrt", "abs"};
    // At depth 0 only numbers are made, which ends the recursion. Above that, the four kinds are a
    // number, a bracket, a one-argument function and min or max.
    const int kind = depth > 0 ? pick(4) : 0;
    if (kind == 1) return "(" + RandomText(rng, depth - 1) + ")";
    if (kind == 2) return std::string(kOne[pick(5)]) + "(" + RandomText(rng, depth - 1) + ")";
    if (kind == 3)
      return std::string(pick(2) ? "min" : "max") + "(" + RandomText(rng, depth - 1) + "," + RandomText(rng, depth - 1) + ")";
    std::string n = std::to_string(pick(100));
    if (pick(2)) n += "." + std::to_string(pick(1000));
    return n;
  };
  std::string text = term();
  // Appends up to three more terms. Powers are left out on purpose of the comparison: muParser
  // groups them from the right, so 2^3^2 would be 512 there and 64 here.
  for (int k = pick(4); k > 0; --k) text += std::string(1, "+-*/"[pick(4)]) + term();
  return text;
}

TEST(ExpressionParser, AgreesWithMuParserOnRandomTexts) {
  // The fixed seed repeats the same sequence of draws on each run.
  std::mt19937 rng(43);
  int compared = 0;
  for (int i = 0; i < 2000; ++i) {
    const std::string text = RandomText(rng, 3);
    SCOPED_TRACE(text);
    TExpressionParser ours;
    ours.SelectExpression(text);
    const double a = ours.EvaluateCurrent();
    mu::Parser peer;
    peer.SetExpr(text);
    const double b = peer.Eval();
    // Division by zero, the root of a negative number or a large exp can leave the finite range,
    // where a relative tolerance means nothing. Both parsers must then agree on NaN, or on the
    // same infinity.
    if (!std::isfinite(a) || !std::isfinite(b)) {
      EXPECT_EQ(std::isnan(a), std::isnan(b));
      if (!std::isnan(a)) EXPECT_EQ(a, b);
      continue;
    }
    // The tolerance scales with the peer's result, so when that is 0 ours must be exactly 0.
    EXPECT_LE(std::fabs(a - b), 1e-12 * std::fabs(b));
    ++compared;
  }
  // Guards against the test passing with hardly any finite results compared.
  EXPECT_GT(compared, 1500);
}

}  // namespace
}  // namespace kw
