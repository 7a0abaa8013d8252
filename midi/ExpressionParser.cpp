/*
 * Turns formula text into chains of small nodes and evaluates them. AddExpression runs Tokenize,
 * CheckTokens, Build, Complete and, if FoldConstants is set, Fold; Flatten then writes the tree
 * out as nodes with arguments ahead of the nodes that use them. The nodes read their inputs
 * through pointers to doubles, so EvaluateChecked only walks the chain once and takes the last
 * Result. SelectExpression must have chosen an expression before an evaluation means anything. All
 * nodes report integer division by zero through the parser's one Fault flag, which is cleared
 * before each run.
 */
#include "midi/ExpressionParser.h"

#include "core/AllTools.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <typeinfo>
#include <bit>

namespace kw {

namespace {

// Exactly 2^63, which a double can hold while INT64_MAX cannot, so range tests compare against it
// with a strict less-than.
constexpr double kTwo63 = 9223372036854775808.0;

// Reads an argument through its pointer without a null test; Complete has already refused trees
// that lack an argument their word takes.
double A(TExprNode* n, int i) { return *n->Args[i]; }

// ---- Built-in routines
void Factorial(TExprNode* n) {
  // Any argument below 2 after rounding, negatives included, skips the loop and gives 1.
  const int64_t k = ExprRound(A(n, 0));
  double r = 1;
  // Computed on reals; past 170 the product is infinite and stays so.
  for (int64_t i = 2; i <= k && !std::isinf(r); ++i) r *= static_cast<double>(i);
  n->Result = r;
}
void Percent(TExprNode* n) { n->Result = A(n, 0) * 0.01; }
void Negate(TExprNode* n) { n->Result = -A(n, 0); }
void Plus1(TExprNode* n) { n->Result = A(n, 0); }
// Squares the base once per bit of the exponent. For 3^5 the bits are 101: r becomes 3, b goes 9
// then 81, and r ends as 3 * 81 = 243. A negative exponent is worked out as positive and inverted
// at the end.
double IntPower(double base, int64_t e) {
  const bool negative = e < 0;
  // Negating in unsigned arithmetic keeps INT64_MIN defined, where -e would overflow.
  uint64_t k = negative ? 0 - static_cast<uint64_t>(e) : static_cast<uint64_t>(e);
  double r = 1, b = base;
  while (k) {
    if (k & 1) r *= b;
    b *= b;
    k >>= 1;
  }
  return negative ? 1 / r : r;
}
double Power(double a, double b) {
  // The order of these cases matters: a zero exponent wins over a zero base, so 0^0 is 1.
  if (b == 0) return 1;
  if (a == 0 && b > 0) return 0;
  // Whole exponents go through multiplication, so a negative base works: (-2)^3 is -8. A negative
  // base with a fractional exponent reaches std::pow and gives NaN.
  if (b == std::trunc(b) && std::fabs(b) <= 2147483647.0) return IntPower(a, static_cast<int64_t>(b));
  return std::pow(a, b);
}
void PowerR(TExprNode* n) { n->Result = Power(A(n, 0), A(n, 1)); }
void IntPowerR(TExprNode* n) { n->Result = IntPower(A(n, 0), ExprRound(A(n, 1))); }
void Mul(TExprNode* n) { n->Result = A(n, 0) * A(n, 1); }
void Div(TExprNode* n) { n->Result = A(n, 0) / A(n, 1); }
void IntDiv(TExprNode* n) {
  // Both operands are rounded before dividing, so 7.6 div 2 is 8 div 2 = 4, and a divisor of 0.4
  // counts as zero.
  const int64_t a = ExprRound(A(n, 0)), b = ExprRound(A(n, 1));
  if (b == 0) {
    *n->Fault = true;
    // The chain is not stopped by a fault, so the later nodes need a defined number to go on with;
    // the caller learns of the fault from the flag.
    n->Result = 0;
    return;
  }
  // The one quotient out of range wraps as the processor's would (and must not trap here).
  n->Result = static_cast<double>(a == INT64_MIN && b == -1 ? a : a / b);
}
void IntMod(TExprNode* n) {
  const int64_t a = ExprRound(A(n, 0)), b = ExprRound(A(n, 1));
  if (b == 0) {
    *n->Fault = true;
    n->Result = 0;
    return;
  }
  // A divisor of -1 always leaves 0, and answering it directly avoids the trap of INT64_MIN % -1.
  // Otherwise the sign follows the dividend: -7 mod 3 is -1.
  n->Result = static_cast<double>(b == -1 ? 0 : a % b);
}
void Add(TExprNode* n) { n->Result = A(n, 0) + A(n, 1); }
void Sub(TExprNode* n) { n->Result = A(n, 0) - A(n, 1); }
void Gt(TExprNode* n) { n->Result = A(n, 0) > A(n, 1); }
// The tolerance of 1e-30 only has an effect near zero. For operands around 1 it vanishes in the
// addition, and the test is an ordinary >=.
void Ge(TExprNode* n) { n->Result = A(n, 0) + 1e-30 >= A(n, 1); }
void Le(TExprNode* n) { n->Result = A(n, 1) + 1e-30 >= A(n, 0); }
void Lt(TExprNode* n) { n->Result = A(n, 0) < A(n, 1); }
void Ne(TExprNode* n) { n->Result = std::fabs(A(n, 0) - A(n, 1)) > 1e-30; }
// Almost an exact comparison: 0.1 + 0.2 and 0.3 differ by about 5.6e-17, far more than 1e-30, so
// they are not equal. With a NaN operand both this and Ne give 0.
void Eq(TExprNode* n) { n->Result = std::fabs(A(n, 0) - A(n, 1)) < 1e-30; }
// Works on the low byte of the rounded value and flips its lowest bit, so 0 gives 1 and 1 gives 0,
// but 2 gives 3.
void Not(TExprNode* n) { n->Result = static_cast<double>((ExprRound(A(n, 0)) & 0xFF) ^ 1); }
// This and the next two are bitwise on rounded integers, which matches logic only for 0 and 1: 6
// and 3 is 2.
void Or(TExprNode* n) { n->Result = static_cast<double>(ExprRound(A(n, 0)) | ExprRound(A(n, 1))); }
void And(TExprNode* n) { n->Result = static_cast<double>(ExprRound(A(n, 0)) & ExprRound(A(n, 1))); }
void Xor(TExprNode* n) { n->Result = static_cast<double>(ExprRound(A(n, 0)) ^ ExprRound(A(n, 1))); }
void Exp(TExprNode* n) { n->Result = std::exp(A(n, 0)); }
// Only picks between two values that earlier nodes have already computed. Both branches therefore
// run each time, and an integer division by zero in the branch not taken still sets the fault. The
// condition is the low byte after rounding, so 0.4 and 256 both count as false.
void If(TExprNode* n) { n->Result = (ExprRound(A(n, 0)) & 0xFF) ? A(n, 1) : A(n, 2); }
void Sqr(TExprNode* n) { n->Result = A(n, 0) * A(n, 0); }
void Sqrt(TExprNode* n) { n->Result = std::sqrt(A(n, 0)); }
void Abs(TExprNode* n) { n->Result = std::fabs(A(n, 0)); }
void Round(TExprNode* n) { n->Result = static_cast<double>(ExprRound(A(n, 0))); }
// This and the next two pass through float first, so whole numbers beyond 2^24 can lose their last
// digits: 16777217 gives 16777216.
void Trunc(TExprNode* n) { n->Result = ExprTrunc32(static_cast<float>(A(n, 0))); }
void Floor(TExprNode* n) { n->Result = ExprTrunc32(std::floor(static_cast<float>(A(n, 0)))); }
void Ceil(TExprNode* n) { n->Result = ExprTrunc32(std::ceil(static_cast<float>(A(n, 0)))); }
void Ln(TExprNode* n) { n->Result = std::log(A(n, 0)); }
void Log10(TExprNode* n) { n->Result = std::log10(A(n, 0)); }
// The base is the first argument: logn(2, 8) is 3.
void LogN(TExprNode* n) { n->Result = std::log(A(n, 1)) / std::log(A(n, 0)); }
void Max(TExprNode* n) { n->Result = A(n, 0) < A(n, 1) ? A(n, 1) : A(n, 0); }
void Min(TExprNode* n) { n->Result = A(n, 0) > A(n, 1) ? A(n, 1) : A(n, 0); }
void Sin(TExprNode* n) { n->Result = std::sin(A(n, 0)); }
void Cos(TExprNode* n) { n->Result = std::cos(A(n, 0)); }
void Tan(TExprNode* n) { n->Result = std::tan(A(n, 0)); }
void ArcSin(TExprNode* n) { n->Result = std::asin(A(n, 0)); }
void ArcCos(TExprNode* n) { n->Result = std::acos(A(n, 0)); }
void ArcTan2(TExprNode* n) { n->Result = std::atan2(A(n, 0), A(n, 1)); }
void Sinh(TExprNode* n) { n->Result = std::sinh(A(n, 0)); }
void Cosh(TExprNode* n) { n->Result = std::cosh(A(n, 0)); }
void Tanh(TExprNode* n) { n->Result = std::tanh(A(n, 0)); }
void ArcSinh(TExprNode* n) { n->Result = std::asinh(A(n, 0)); }
void ArcCosh(TExprNode* n) { n->Result = std::acosh(A(n, 0)); }
void ArcTanh(TExprNode* n) { n->Result = std::atanh(A(n, 0)); }
void DegToRad(TExprNode* n) { n->Result = A(n, 0) * 0.017453292519943295769; }
void RadToDeg(TExprNode* n) { n->Result = A(n, 0) * 57.295779513082320877; }

// An operand is recognised by its routine, not its class, so every word that is to be a leaf must
// be built with OperandRoutine.
bool IsOperand(const TExprWord* w) { return w->Routine == OperandRoutine; }
bool IsOper(const TExprWord* w, int32_t args) { return w->IsOperator() && w->MaxArg() == args; }
const TFunction* AsFunction(const TExprWord* w) { return dynamic_cast<const TFunction*>(w); }
// A lower number binds tighter. Words that are no TFunction count as 0, under the 10 of the
// tightest built-in operators.
int32_t PrecedenceOf(const TExprWord* w) {
  const TFunction* f = AsFunction(w);
  return f ? f->Precedence : 0;
}
TOperFix FixOf(const TExprWord* w) {
  const TFunction* f = AsFunction(w);
  return f ? f->Fix : TOperFix::Infix;
}

// The index of the bracket that closes the one at `open`, or `hi` when none.
size_t Closing(const std::vector<TExprWord*>& t, size_t open, size_t hi) {
  // Result types 3 and 4 mark the opening and closing bracket throughout the parser; 5 is the
  // argument separator, 2 a text and 1 a boolean.
  int depth = 0;
  for (size_t i = open; i < hi; ++i) {
    if (t[i]->ResultType() == 3) ++depth;
    else if (t[i]->ResultType() == 4 && --depth == 0) return i;
  }
  return hi;
}

}  // namespace

// Rounds in the current floating-point mode, which by default takes halves to the even neighbour:
// 2.5 gives 2 and 3.5 gives 4. NaN fails the range test, written as a negated condition for that
// reason, and gives INT64_MIN like any value out of range.
int64_t ExprRound(double x) {
  if (!(x >= -kTwo63 && x < kTwo63)) return INT64_MIN;
  const double r = std::nearbyint(x);
  return r >= kTwo63 ? INT64_MIN : static_cast<int64_t>(r);
}

// The limits are one past the 32-bit range on the negative side because the cast drops the
// fraction: -2147483648.5 still becomes -2147483648. NaN and everything outside give INT32_MIN.
int32_t ExprTrunc32(double x) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) return INT32_MIN;
  return static_cast<int32_t>(x);
}

// Copies a single value into the node, and also serves as the mark by which operand words are
// known.
void OperandRoutine(TExprNode* node) { node->Result = *node->Args[0]; }

// Names are stored in lower case, and Tokenize lowers the source as well, so lookups ignore ASCII
// case; the built-in logN is found as logn.
TExprWord::TExprWord(const std::string& name, TExprRoutine routine) : Name(LowerCaseAscii(name)), Routine(routine) {}
TDoubleConstant::TDoubleConstant(const std::string& name, double value)
    : TExprWord(name, OperandRoutine), Value(value) {}
TDoubleVariable::TDoubleVariable(const std::string& name, double* address)
    : TExprWord(name, OperandRoutine), Address(address) {}
TStringConstant::TStringConstant(const std::string& text) : TExprWord("'" + text + "'", OperandRoutine), Text(text) {}
TFunction::TFunction(const std::string& name, TExprRoutine routine, int32_t argCount, bool isOperator,
                     int32_t precedence, TOperFix fix)
    : TExprWord(name, routine), OperFlag(isOperator), Precedence(precedence), ArgCount(argCount), Fix(fix) {
  // A node has four argument slots.
  if (argCount > 4) throw EParserException("Too many arguments");
}

// Compares two text constants once, on construction, and keeps the outcome as 1 or 0. An operator
// outside the list, <> among them, is refused with an exception.
TLogicalStringOper::TLogicalStringOper(const std::string& oper, TExprWord* left, TExprWord* right)
    : TExprWord(oper, OperandRoutine), Left(left), Right(right) {
  static const char* const kKinds[] = {"=", ">", "<", ">=", "<=", "in"};
  Kind = -1;
  for (int i = 0; i < 6; ++i)
    if (oper == kKinds[i]) Kind = i;
  if (Kind < 0) throw EParserException(oper + " is not a valid AnsiString operand");
  const std::string a = Left->AsString(), b = Right->AsString();
  bool r = false;
  switch (Kind) {
    case 0: r = a == b; break;
    case 1: r = a > b; break;
    case 2: r = a < b; break;
    case 3: r = a >= b; break;
    case 4: r = a <= b; break;
    default: {
      // The right text is a comma-separated list and the left one must equal a whole item, spaces
      // included. For 'b' in 'a,b' the items tried are "a" from position 0 and "b" from position
      // 2, and the second matches.
      size_t start = 0;
      for (;;) {
        const size_t comma = b.find(',', start);
        if (b.substr(start, comma == std::string::npos ? std::string::npos : comma - start) == a) r = true;
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    }
  }
  Value = r ? 1 : 0;
}

// ---- The parser

struct TExpressionParser::TTree {
  TExprWord* Word = nullptr;
  std::unique_ptr<TTree> Args[4];
  bool Leaf() const { return IsOperand(Word); }
};

TExpressionParser::TExpressionParser() { RegisterBuiltInWords(); }
TExpressionParser::~TExpressionParser() = default;

void TExpressionParser::AddWord(std::unique_ptr<TExprWord> word) {
  // The first word of a name stays.
  Words.try_emplace(word->Name, std::move(word));
}

// The word keeps the address, so the double must outlive its use in expressions. A name that is
// already taken, such as pi, keeps its old meaning without any error.
void TExpressionParser::DefineVariable(const std::string& name, double* address) {
  AddWord(std::make_unique<TDoubleVariable>(name, address));
}

void TExpressionParser::DefineFunction(const std::string& name, TExprRoutine routine, int32_t argCount) {
  AddWord(std::make_unique<TFunction>(name, routine, argCount));
}

void TExpressionParser::RegisterBuiltInWords() {
  AddWord(std::make_unique<TLeftBracket>("(", nullptr));
  AddWord(std::make_unique<TRightBracket>(")", nullptr));
  AddWord(std::make_unique<TComma>(std::string(1, ArgSeparator), nullptr));
  AddWord(std::make_unique<TDoubleConstant>("pi", 3.141592653589793));
  struct TOp {
    const char* Name;
    TExprRoutine Routine;
    int32_t Precedence, Args;
    bool Boolean;
    TOperFix Fix;
  };
  // Precedence 10 binds tightest and 70 loosest. Signs at 10 bind before ^ at 20, so -2^2 is
  // (-2)^2 = 4. The words or, and, xor share 70 and go left to right: 1 or 1 and 0 is (1 or 1) and
  // 0 = 0.
  static const TOp kOps[] = {
      {"!", Factorial, 10, 1, false, TOperFix::Postfix}, {"%", Percent, 10, 1, false, TOperFix::Postfix},
      {"-@", Negate, 10, 1, false, TOperFix::Prefix},    {"+@", Plus1, 10, 1, false, TOperFix::Prefix},
      {"^", PowerR, 20, 2, false, TOperFix::Infix},      {"^@", IntPowerR, 20, 2, false, TOperFix::Infix},
      {"*", Mul, 30, 2, false, TOperFix::Infix},         {"/", Div, 30, 2, false, TOperFix::Infix},
      {"div", IntDiv, 30, 2, false, TOperFix::Infix},    {"mod", IntMod, 30, 2, false, TOperFix::Infix},
      {"+", Add, 40, 2, false, TOperFix::Infix},         {"-", Sub, 40, 2, false, TOperFix::Infix},
      {">", Gt, 50, 2, true, TOperFix::Infix},           {">=", Ge, 50, 2, true, TOperFix::Infix},
      {"<=", Le, 50, 2, true, TOperFix::Infix},          {"<", Lt, 50, 2, true, TOperFix::Infix},
      {"<>", Ne, 50, 2, true, TOperFix::Infix},          {"=", Eq, 50, 2, true, TOperFix::Infix},
      {"in", Eq, 10, 2, true, TOperFix::Infix},          {"not", Not, 60, 1, true, TOperFix::Prefix},
      {"or", Or, 70, 2, true, TOperFix::Infix},          {"and", And, 70, 2, true, TOperFix::Infix},
      {"xor", Xor, 70, 2, true, TOperFix::Infix},
  };
  for (const TOp& o : kOps) {
    if (o.Boolean) AddWord(std::make_unique<TBooleanFunction>(o.Name, o.Routine, o.Args, true, o.Precedence, o.Fix));
    else AddWord(std::make_unique<TFunction>(o.Name, o.Routine, o.Args, true, o.Precedence, o.Fix));
  }
  struct TFn {
    const char* Name;
    TExprRoutine Routine;
    int32_t Args;
  };
  static const TFn kFunctions[] = {
      {"exp", Exp, 1},       {"if", If, 3},           {"sqr", Sqr, 1},         {"sqrt", Sqrt, 1},
      {"abs", Abs, 1},       {"round", Round, 1},     {"trunc", Trunc, 1},     {"floor", Floor, 1},
      {"ceil", Ceil, 1},     {"ln", Ln, 1},           {"log10", Log10, 1},     {"logN", LogN, 2},
      {"power", PowerR, 2},  {"pow", PowerR, 2},      {"intpower", IntPowerR, 2}, {"max", Max, 2},
      {"min", Min, 2},       {"sin", Sin, 1},         {"cos", Cos, 1},         {"tan", Tan, 1},
      {"arcsin", ArcSin, 1}, {"arccos", ArcCos, 1},   {"arctan2", ArcTan2, 2}, {"sinh", Sinh, 1},
      {"cosh", Cosh, 1},     {"tanh", Tanh, 1},       {"arcsinh", ArcSinh, 1}, {"arccosh", ArcCosh, 1},
      {"arctanh", ArcTanh, 1}, {"degtorad", DegToRad, 1}, {"radtodeg", RadToDeg, 1},
  };
  for (const TFn& f : kFunctions) DefineFunction(f.Name, f.Routine, f.Args);
}

TExprWord* TExpressionParser::FindWord(const std::string& name) const {
  auto it = Words.find(name);
  return it == Words.end() ? nullptr : it->second.get();
}

// Splits the source into words. Names and signs come from the dictionary; numbers and texts become
// new words owned by `made`, which must stay alive as long as the returned pointers are used.
std::vector<TExprWord*> TExpressionParser::Tokenize(const std::string& source,
                                                     std::vector<std::unique_ptr<TExprWord>>& made) {
  std::string s = LowerCaseAscii(source);
  const size_t first = s.find_first_not_of(' ');
  s = first == std::string::npos ? std::string() : s.substr(first, s.find_last_not_of(' ') - first + 1);
  auto isDigit = [](char c) { return c >= '0' && c <= '9'; };
  auto isHex = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'f'); };
  auto isIdent = [&](char c) { return isDigit(c) || (c >= 'a' && c <= 'z') || c == '_'; };
  std::vector<TExprWord*> tokens;
  size_t i = 0;
  const size_t n = s.size();
  while (i < n) {
    if (s[i] == ' ') {
      ++i;
      continue;
    }
    const size_t start = i;
    const char c = s[i];
    bool number = false, text = false, hex = false;
    if (c == HexPrefix) {
      ++i;
      // Without a hexadecimal digit behind it, the prefix starts a name instead of a number.
      if (i < n && isHex(s[i])) {
        while (i < n && isHex(s[i])) ++i;
        number = hex = true;
      } else {
        while (i < n && isIdent(s[i])) ++i;
      }
    } else if (c == '!' || c == ':') {
      ++i;
      // Takes the longer sign when it can, so 3!=6 contains the token != while 3! =6 contains a
      // factorial followed by an equals sign.
      if (i < n && s[i] == '=') ++i;
    } else if (c == '&' || c == '|') {
      ++i;
      if (i < n && s[i] == c) ++i;
    } else if (std::string_view("%()*+-/\\^~").find(c) != std::string_view::npos) {
      ++i;
    } else if (c == '\'') {
      const size_t close = s.find('\'', i + 1);
      // A text without its closing quote runs to the end of the source.
      i = close == std::string::npos ? n : close + 1;
      text = true;
    } else if (isDigit(c) || c == '.') {
      while (i < n && isDigit(s[i])) ++i;
      if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isDigit(s[i])) ++i;
      }
      // An exponent mark without digits is still taken into the token, and the conversion below
      // then refuses it: 1e stops at the e and throws.
      if (i < n && s[i] == 'e') {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        while (i < n && isDigit(s[i])) ++i;
      }
      number = true;
    } else if (c == '<' || c == '>' || c == '=') {
      ++i;
      if (i < n && (s[i] == '<' || s[i] == '=' || s[i] == '>')) ++i;
    } else if ((c >= 'a' && c <= 'z') || c == '_') {
      while (i < n && isIdent(s[i])) ++i;
    } else {
      // Any other character is a token by itself and has to be a known word, or the lookup below
      // throws.
      ++i;
    }
    std::string token = s.substr(start, i - start);
    while (!token.empty() && token.back() == ' ') token.pop_back();
    if (text) {
      std::string inner = token.substr(1);
      if (!inner.empty() && inner.back() == '\'') inner.pop_back();
      made.push_back(std::make_unique<TStringConstant>(inner));
    } else if (number) {
      double value = 0;
      if (hex) {
        // Read as 32 unsigned bits and then taken as signed, so FFFFFFFF is -1. More significant
        // digits than 32 bits can hold are an error. The token is renamed to the decimal value.
        uint32_t u = 0;
        const auto [p, ec] = std::from_chars(token.data() + 1, token.data() + token.size(), u, 16);
        if (ec != std::errc() || p != token.data() + token.size())
          throw std::invalid_argument("'" + token + "' is not a valid integer value");
        value = static_cast<int32_t>(u);
        token = std::to_string(static_cast<int32_t>(u));
      } else {
        const auto [p, ec] = std::from_chars(token.data(), token.data() + token.size(), value);
        if (ec != std::errc() || p != token.data() + token.size())
          throw std::invalid_argument("'" + token + "' is not a valid floating point value");
      }
      made.push_back(std::make_unique<TDoubleConstant>(token, value));
    } else {
      TExprWord* w = FindWord(token);
      if (!w) throw EParserException("Invalid identifier: " + token);
      // Dictionary words are not put in `made`, so this path must skip the shared push at the end
      // of the loop.
      tokens.push_back(w);
      continue;
    }
    tokens.push_back(made.back().get());
  }
  return tokens;
}

// Checks neighbouring tokens and rewrites the list in place: signs are told apart as prefix or
// infix, double negations vanish, and text comparisons shrink to one word. Build relies on this
// having been done.
void TExpressionParser::CheckTokens(std::vector<TExprWord*>& t, std::vector<std::unique_ptr<TExprWord>>& made) {
  int depth = 0;
  for (TExprWord* w : t) depth += w->ResultType() == 3 ? 1 : w->ResultType() == 4 ? -1 : 0;
  if (depth != 0) throw EParserException("Unequal brackets");

  for (size_t i = 0; i < t.size(); ++i) {
    const TExprWord* prev = i ? t[i - 1] : nullptr;
    const std::string& name = t[i]->Name;
    if (name == "+" || name == "-") {
      // A sign is a prefix at the start, after an opening bracket, a separator or a two-argument
      // operator. The whole run folds into one: in 5 - - - 2 the first minus is infix, and the
      // other two cancel to +@, giving 5 - 2 = 3.
      if (!prev || prev->ResultType() == 3 || prev->ResultType() == 5 || IsOper(prev, 2)) {
        size_t j = i, minus = 0;
        for (; j < t.size() && (t[j]->Name == "+" || t[j]->Name == "-"); ++j) minus += t[j]->Name == "-";
        t.erase(t.begin() + static_cast<ptrdiff_t>(i) + 1, t.begin() + static_cast<ptrdiff_t>(j));
        t[i] = FindWord(minus % 2 ? "-@" : "+@");
      }
    } else if (name == "not") {
      if (!prev || prev->ResultType() == 3 || prev->IsOperator()) {
        size_t j = i;
        while (j < t.size() && t[j]->Name == "not") ++j;
        const size_t count = j - i;
        // An odd run keeps one "not", an even run disappears entirely.
        t.erase(t.begin() + static_cast<ptrdiff_t>(i) + (count % 2), t.begin() + static_cast<ptrdiff_t>(j));
        if (count % 2 == 0) {
          // At i = 0 this wraps around, and the loop's increment brings it back to 0.
          --i;  // the word now at i is looked at again
          continue;
        }
      }
    }
    // Read only now, since the rewriting above may have put a different word at i or changed what
    // follows it.
    TExprWord* w = t[i];
    TExprWord* next = i + 1 < t.size() ? t[i + 1] : nullptr;
    if (IsOperand(w) && next && IsOperand(next))
      throw EParserException(w->Name + " two space limited variables/constants");
    if (w->ResultType() == 3 && (!next || next->ResultType() == 4)) throw EParserException("Empty brackets ()");
    if (w->ResultType() == 4 && next && next->ResultType() == 3) throw EParserException("Missing operand between )(");
    if (w->ResultType() == 4 && next && IsOperand(next))
      throw EParserException("Missing operand between ) and constant/variable");
    if (w->ResultType() == 3 && prev && IsOperand(prev))
      throw EParserException("Missing operand between constant/variable and (");
    if (w->Name == "^" && next && typeid(*next) == typeid(TDoubleConstant) && next->Name.find('.') == std::string::npos)
      t[i] = FindWord("^@");
  }
  // Text comparisons, from the right end.
  for (size_t i = t.size() >= 3 ? t.size() - 3 : SIZE_MAX; i != SIZE_MAX; --i) {
    // Each replacement shortens the list by two, so the bound is tested against its current size.
    // The index wraps to SIZE_MAX after 0, which ends the loop.
    if (i + 2 >= t.size() || t[i]->ResultType() != 2 || t[i + 2]->ResultType() != 2) continue;
    made.push_back(std::make_unique<TLogicalStringOper>(t[i + 1]->Name, t[i], t[i + 2]));
    t.erase(t.begin() + static_cast<ptrdiff_t>(i) + 1, t.begin() + static_cast<ptrdiff_t>(i) + 3);
    t[i] = made.back().get();
  }
  // A text has no number to give anywhere else.
  for (const TExprWord* w : t)
    if (w->ResultType() == 2) throw EParserException("Text constant outside a comparison: " + w->Name);
}

// The operand of an operator: the tokens from pos up to the next depth-0 operator that binds
// as loosely or looser (precedence equal or greater). That may be the first token: in 5 + not 1
// the "+" keeps no right operand, which the compile check then reports.
std::unique_ptr<TExpressionParser::TTree> TExpressionParser::Operand(const std::vector<TExprWord*>& t, size_t& pos,
                                                                     size_t hi, int32_t precedence) {
  // The caller's pos is moved on to the operator that stopped the scan, where Build continues. In
  // 2 + 3 * 4 > 5 the operand of + (40) passes over * (30) and stops at > (50), so it is 3 * 4.
  const size_t from = pos;
  int depth = 0;
  for (; pos < hi; ++pos) {
    const TExprWord* w = t[pos];
    if (w->ResultType() == 3) ++depth;
    else if (w->ResultType() == 4) --depth;
    else if (depth == 0 && w->IsOperator() && w->MaxArg() > 0 && PrecedenceOf(w) >= precedence) break;
  }
  return Build(t, from, pos);
}

// Every node has the arguments its word takes, all the way down.
bool TExpressionParser::Complete(const TTree* tree) {
  if (!tree) return false;
  if (tree->Leaf()) return true;
  for (int i = 0; i < 4; ++i)
    if (i < tree->Word->MaxArg() ? !Complete(tree->Args[i].get()) : tree->Args[i] && !Complete(tree->Args[i].get()))
      return false;
  return true;
}

std::unique_ptr<TExpressionParser::TTree> TExpressionParser::Build(const std::vector<TExprWord*>& t, size_t lo,
                                                                   size_t hi) {
  // Outer brackets go only when the first one is closed by the last token; (1)+(2) keeps its own,
  // because the first closes early.
  while (hi - lo >= 2 && t[lo]->ResultType() == 3 && Closing(t, lo, hi) == hi - 1) {
    ++lo;
    --hi;
  }
  if (lo >= hi) return nullptr;  // an argument slot left empty
  if (hi - lo == 1) {
    // A single token becomes a node whatever its kind. A lone operator or function that takes
    // arguments is turned down later by Complete, while a function of no arguments is valid this
    // way.
    auto leaf = std::make_unique<TTree>();
    leaf->Word = t[lo];
    return leaf;
  }
  // Looks for the first word outside brackets that takes arguments; what stands before it is the
  // left operand.
  size_t p = lo;
  int depth = 0;
  for (; p < hi; ++p) {
    const TExprWord* w = t[p];
    if (w->ResultType() == 3) ++depth;
    else if (w->ResultType() == 4) --depth;
    else if (depth == 0 && w->MaxArg() > 0) break;
  }
  if (p == hi) {
    if (CurrentIndex < 0 || CurrentIndex >= ExpressionCount()) throw EParserException("Syntax error");
    throw EParserException("Syntax error in expression " + GetExpression(CurrentIndex));
  }
  std::unique_ptr<TTree> tree;
  bool firstRound = true;
  // Each round makes the tree so far the left argument of the next operator, so equal precedence
  // groups to the left: 10 - 4 - 3 becomes (10 - 4) - 3 = 3, and 2^3^2 is 64.
  while (p < hi) {
    TExprWord* w = t[p];
    auto node = std::make_unique<TTree>();
    node->Word = w;
    int slot = 0;
    if (!w->IsOperator()) {
      // A function name without its brackets is no expression at all, wherever it stands.
      if (p + 1 >= hi || t[p + 1]->ResultType() != 3)
        throw std::invalid_argument("the arguments of " + w->Name + " are missing");
      // A function call has to open its range, so 2 sin(1) is an error and not a product.
      if (!firstRound || p != lo) throw EParserException("Syntax error");
      const size_t close = Closing(t, p + 1, hi);
      // The ranges between the brackets, split at separators of their own depth.
      if (close > p + 2) {
        size_t from = p + 2;
        int d = 0;
        for (size_t i = p + 2; i <= close; ++i) {
          const int32_t kind = t[i]->ResultType();
          if (i < close && kind == 3) ++d;
          else if (i < close && kind == 4) --d;
          if (i == close || (d == 0 && kind == 5)) {
            if (slot == 4) throw EParserException("Too many arguments");
            // An empty range, as in f(1,,2), yields a null argument, which Complete reports if the
            // word takes it.
            node->Args[slot++] = Build(t, from, i);
            from = i + 1;
          }
        }
      }
      p = close + 1;
    } else {
      const TOperFix fix = FixOf(w);
      if (fix == TOperFix::Prefix) {
        if (firstRound ? p != lo : Complete(tree.get())) throw EParserException("Syntax error");
        // After an operator left without its right operand, the compile check names what is missing.
        if (!firstRound) node->Args[slot++] = std::move(tree);
      } else {
        node->Args[slot++] = firstRound ? Build(t, lo, p) : std::move(tree);
      }
      ++p;
      if (fix != TOperFix::Postfix) node->Args[slot++] = Operand(t, p, hi, PrecedenceOf(w));
    }
    tree = std::move(node);
    firstRound = false;
    if (p < hi && !(t[p]->IsOperator() && t[p]->MaxArg() > 0)) throw EParserException("Syntax error");
  }
  return tree;
}

// Replaces subtrees that cannot vary by their value, from the bottom up: in x * (2 + 3), with x
// able to vary, the bracket becomes 5. Folded arguments are leaves by the time their parent is
// looked at. In x * 2 * 3 nothing folds, since it groups as (x * 2) * 3.
void TExpressionParser::Fold(std::unique_ptr<TTree>& tree, std::vector<std::unique_ptr<TExprWord>>& made) {
  if (!tree || tree->Leaf()) return;
  for (auto& a : tree->Args) Fold(a, made);
  if (tree->Word->CanVary()) return;
  for (auto& a : tree->Args)
    if (a && (!a->Leaf() || a->Word->CanVary())) return;
  std::vector<std::unique_ptr<TExprNode>> nodes;
  Flatten(tree.get(), nodes);
  Fault = false;
  for (auto& n : nodes) n->Routine(n.get());
  // A constant integer division by zero is thus refused while the expression is being added, not
  // when it is evaluated.
  if (Fault) throw EExprMathError("Division by zero");
  const bool boolean = tree->Word->ResultType() == 1;
  const double value = nodes.back()->Result;
  made.push_back(boolean ? std::make_unique<TBooleanConstant>("", value) : std::make_unique<TDoubleConstant>("", value));
  tree = std::make_unique<TTree>();
  tree->Word = made.back().get();
}

// Appends nodes with arguments first and returns where the value of this tree will be found. For 2
// + x * 3 the list is Mul, Add, and the second argument of Add points at the Result of Mul. The
// root always comes last.
double* TExpressionParser::Flatten(TTree* tree, std::vector<std::unique_ptr<TExprNode>>& nodes) {
  if (tree->Leaf()) return tree->Word->AsPointer();
  auto node = std::make_unique<TExprNode>();
  for (int i = 0; i < 4; ++i)
    if (tree->Args[i]) node->Args[i] = Flatten(tree->Args[i].get(), nodes);
  node->Routine = tree->Word->Routine;
  node->Word = tree->Word;
  // Points into the parser object itself, so the nodes are only valid while the parser stays at
  // the same address.
  node->Fault = &Fault;
  nodes.push_back(std::move(node));
  // The nodes are held by pointer, so this address survives any growth of the vector.
  return &nodes.back()->Result;
}

int32_t TExpressionParser::AddExpression(const std::string& source) {
  // With RemoveBrackets set, f() is read as plain f. The search restarts after each removal, so
  // nested empty pairs such as (()) go too.
  std::string text = source;
  if (RemoveBrackets)
    for (size_t k; (k = text.find("()")) != std::string::npos;) text.erase(k, 2);
  std::vector<std::unique_ptr<TExprWord>> made;
  std::vector<TExprWord*> tokens = Tokenize(text, made);
  CheckTokens(tokens, made);
  std::unique_ptr<TTree> tree = Build(tokens, 0, tokens.size());
  if (!tree) throw EParserException("Syntax error");
  if (!Complete(tree.get())) throw EParserException("Syntax error: function or operand has too few arguments");
  if (FoldConstants) Fold(tree, made);
  TExpression e;
  e.Text = text;
  // A lone operand would yield no nodes from Flatten, but evaluation needs at least one, so a
  // copying node is made for it.
  if (tree->Leaf()) {
    auto node = std::make_unique<TExprNode>();
    node->Routine = OperandRoutine;
    node->Word = tree->Word;
    node->Args[0] = tree->Word->AsPointer();
    node->Fault = &Fault;
    e.Nodes.push_back(std::move(node));
  } else {
    Flatten(tree.get(), e.Nodes);
  }
  for (size_t i = 0; i + 1 < e.Nodes.size(); ++i) e.Nodes[i]->Next = e.Nodes[i + 1].get();
  // The parser takes the words and the expression only after all parsing steps have passed; an
  // exception before this point leaves the stored expressions as they were.
  for (auto& w : made) MadeWords.push_back(std::move(w));
  Expressions.push_back(std::move(e));
  return ExpressionCount() - 1;
}

// Reuses a stored expression of the same text, ignoring ASCII case but not spacing: a+b and a + b
// are two entries. Empty text returns -1 and leaves the current selection alone, as does an
// exception from AddExpression.
int32_t TExpressionParser::SelectExpression(const std::string& source) {
  std::string text = source;
  if (RemoveBrackets)
    for (size_t k; (k = text.find("()")) != std::string::npos;) text.erase(k, 2);
  if (text.empty()) return -1;
  const std::string key = LowerCaseAscii(text);
  int32_t index = -1;
  for (size_t i = 0; i < Expressions.size(); ++i)
    if (LowerCaseAscii(Expressions[i].Text) == key) {
      index = static_cast<int32_t>(i);
      break;
    }
  if (index < 0) index = AddExpression(text);
  CurrentIndex = index;
  return index;
}

bool TExpressionParser::EvaluateChecked(double& result) {
  if (CurrentIndex < 0 || CurrentIndex >= ExpressionCount()) {
    // With nothing selected the result is a NaN with all bits set, and the call still reports
    // success.
    result = std::bit_cast<double>(~uint64_t(0));
    return true;
  }
  Fault = false;
  // Nodes keep their results in place and run in list order, so every argument is ready before it
  // is read.
  TExprNode* node = Expressions[static_cast<size_t>(CurrentIndex)].Nodes.front().get();
  for (; node->Next; node = node->Next) {
    node->UserValue = UserValue;
    node->Routine(node);
  }
  node->Routine(node);
  result = node->Result;
  // The result is written even after a fault: 5 + (a div b) with b = 0 leaves 5 and returns false.
  return !Fault;
}

double TExpressionParser::EvaluateCurrent() {
  double r;
  if (!EvaluateChecked(r)) throw EExprMathError("Division by zero");
  return r;
}

std::string TExpressionParser::GetExpression(int32_t index) const {
  if (index < 0 || index >= ExpressionCount()) return {};
  return Expressions[static_cast<size_t>(index)].Text;
}

// Indexes handed out earlier become invalid, while the defined variables and functions stay. Until
// the next selection, evaluation gives NaN.
void TExpressionParser::ClearExpressions() {
  Expressions.clear();
  CurrentIndex = -1;
}

}  // namespace kw
