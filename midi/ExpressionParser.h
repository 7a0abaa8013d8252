// A compiler of small arithmetic and logical expressions over doubles into a flat evaluation
// list, evaluated repeatedly without allocation. Words (constants, variables, operators,
// functions) live in a word list the owner can extend.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace kw {

// Every compile error of the expression compiler.
class EParserException : public std::runtime_error {
 public:
  explicit EParserException(const std::string& message) : std::runtime_error(message) {}
};
// A routine that failed while evaluating (integer division by zero in "div" and "mod").
class EExprMathError : public std::runtime_error {
 public:
  explicit EExprMathError(const std::string& message) : std::runtime_error(message) {}
};

struct TExprNode;
using TExprRoutine = void (*)(TExprNode* node);

class TExprWord {
 public:
  TExprWord(const std::string& name, TExprRoutine routine);
  virtual ~TExprWord() = default;
  virtual bool IsOperator() const { return false; }
  virtual std::string AsString() const { return {}; }
  virtual bool CanVary() const { return false; }
  virtual int32_t ResultType() const { return 0; }  // 0 number 1 boolean 2 string 3 ( 4 ) 5 separator
  virtual int32_t MaxArg() const { return 0; }
  virtual double* AsPointer() { return nullptr; }
  const std::string Name;  // lower-cased
  const TExprRoutine Routine;
};

// One step of an evaluation list.
struct TExprNode {
  TExprRoutine Routine = nullptr;
  TExprNode* Next = nullptr;
  double Result = 0;
  TExprWord* Word = nullptr;
  double UserValue = 0;
  double* Args[4] = {nullptr, nullptr, nullptr, nullptr};
  bool* Fault = nullptr;  // set by a routine that fails (the parser's flag)
};

// Where an operator stands beside its operands.
enum class TOperFix : uint8_t { Infix, Prefix, Postfix };

class TDoubleConstant : public TExprWord {
 public:
  TDoubleConstant(const std::string& name, double value);
  double* AsPointer() override { return &Value; }
  double Value;
};
class TBooleanConstant : public TDoubleConstant {
 public:
  using TDoubleConstant::TDoubleConstant;
  int32_t ResultType() const override { return 1; }
};
class TDoubleVariable : public TExprWord {
 public:
  TDoubleVariable(const std::string& name, double* address);
  bool CanVary() const override { return true; }
  double* AsPointer() override { return Address; }
  double* Address;
};
class TStringConstant : public TExprWord {
 public:
  explicit TStringConstant(const std::string& text);
  std::string AsString() const override { return Text; }
  int32_t ResultType() const override { return 2; }
  std::string Text;
};
class TLeftBracket : public TExprWord {
 public:
  using TExprWord::TExprWord;
  int32_t ResultType() const override { return 3; }
};
class TRightBracket : public TExprWord {
 public:
  using TExprWord::TExprWord;
  int32_t ResultType() const override { return 4; }
};
class TComma : public TExprWord {
 public:
  using TExprWord::TExprWord;
  int32_t ResultType() const override { return 5; }
};
class TFunction : public TExprWord {
 public:
  // More than four arguments raise EParserException "Too many arguments".
  TFunction(const std::string& name, TExprRoutine routine, int32_t argCount, bool isOperator = false,
            int32_t precedence = 0, TOperFix fix = TOperFix::Infix);
  bool IsOperator() const override { return OperFlag; }
  int32_t MaxArg() const override { return ArgCount; }
  bool OperFlag;
  int32_t Precedence;
  int32_t ArgCount;
  TOperFix Fix;
};
class TBooleanFunction : public TFunction {
 public:
  using TFunction::TFunction;
  int32_t ResultType() const override { return 1; }
};
// A comparison of two texts, folded to 1 or 0 when it is compiled.
class TLogicalStringOper : public TExprWord {
 public:
  TLogicalStringOper(const std::string& oper, TExprWord* left, TExprWord* right);
  bool CanVary() const override { return Left->CanVary() || Right->CanVary(); }
  int32_t ResultType() const override { return 1; }
  double* AsPointer() override { return &Value; }
  int32_t Kind;  // 0 "=", 1 ">", 2 "<", 3 ">=", 4 "<=", 5 "in"
  TExprWord* Left;
  TExprWord* Right;
  double Value = 0;
};

// The routine constants and variables share: a word with it counts as an operand.
void OperandRoutine(TExprNode* node);

class TExpressionParser {
 public:
  TExpressionParser();
  virtual ~TExpressionParser();
  TExpressionParser(const TExpressionParser&) = delete;
  TExpressionParser& operator=(const TExpressionParser&) = delete;

  void DefineVariable(const std::string& name, double* address);
  void DefineFunction(const std::string& name, TExprRoutine routine, int32_t argCount);
  // Adds a word; a word of a name already present is dropped and the old one kept.
  void AddWord(std::unique_ptr<TExprWord> word);
  // Compiles a text and appends it; returns its index. Raises EParserException (and, for a
  // number that does not convert or a function without its brackets, other exceptions)
  // leaving the expressions as they were.
  int32_t AddExpression(const std::string& text);
  // Makes the expression of the text current (compiling it when new); -1 for an empty text.
  int32_t SelectExpression(const std::string& text);
  // Runs the current expression; NaN with none. Raises EExprMathError when a routine fails.
  double EvaluateCurrent();
  // As EvaluateCurrent without raising: false when a routine failed.
  bool EvaluateChecked(double& result);
  std::string GetExpression(int32_t index) const;
  int32_t ExpressionCount() const { return static_cast<int32_t>(Expressions.size()); }
  void ClearExpressions();

  char HexPrefix = '$';
  char ArgSeparator = ',';
  bool FoldConstants = true;
  bool RemoveBrackets = false;
  double UserValue = 0;
  int32_t CurrentIndex = -1;
  int32_t Spare = 0;  // never used by the parser itself

 protected:
  virtual void RegisterBuiltInWords();

 private:
  struct TExpression {
    std::string Text;
    std::vector<std::unique_ptr<TExprNode>> Nodes;  // in evaluation order
  };
  struct TTree;
  std::vector<TExprWord*> Tokenize(const std::string& text, std::vector<std::unique_ptr<TExprWord>>& made);
  void CheckTokens(std::vector<TExprWord*>& tokens, std::vector<std::unique_ptr<TExprWord>>& made);
  std::unique_ptr<TTree> Build(const std::vector<TExprWord*>& t, size_t lo, size_t hi);
  std::unique_ptr<TTree> Operand(const std::vector<TExprWord*>& t, size_t& pos, size_t hi, int32_t precedence);
  static bool Complete(const TTree* tree);
  void Fold(std::unique_ptr<TTree>& tree, std::vector<std::unique_ptr<TExprWord>>& made);
  double* Flatten(TTree* tree, std::vector<std::unique_ptr<TExprNode>>& nodes);
  TExprWord* FindWord(const std::string& name) const;

  std::map<std::string, std::unique_ptr<TExprWord>> Words;
  std::vector<std::unique_ptr<TExprWord>> MadeWords;
  std::vector<TExpression> Expressions;
  bool Fault = false;
};

// ---- Integer conversions as the processor's masked conversions give them: NaN and values
// out of range become the smallest integer.
int64_t ExprRound(double x);
int32_t ExprTrunc32(double x);

}  // namespace kw
