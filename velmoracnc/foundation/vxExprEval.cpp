/*
 * Evaluates a typed arithmetic expression in one pass from left to right, computing values while
 * it parses instead of building a tree. Each precedence level has a method that calls the next
 * tighter one: Expression, Term, Unary, Power, Primary; parentheses and function arguments lead
 * back to Expression. They share the read position, the nesting depth and the first error. After
 * an error the methods return placeholder numbers, which Run discards. A parser object serves for
 * one run, as nothing resets this state.
 */
#include "vxExprEval.h"

#include <cmath>
#include <vector>

namespace {

// Recursive descent without exceptions: the first error is kept in FError, every step returns at once once it is
// set, and Run turns it into the result.
class TParser {
 public:
  explicit TParser(const QString& Text) : FText(Text) {}

  std::optional<double> Run(QString* Error) {
    const double value = Expression();
    if (!Failed()) {
      SkipBlanks();
      // Characters left over mean that the grammar stopped early: "2 3" parses as 2 and is refused
      // at the 3.
      if (FPos != FText.size())
        Fail(QStringLiteral("unexpected '%1'").arg(FText[FPos]));
      else if (!std::isfinite(value))
        Fail(QStringLiteral("the result is not a finite number"));
    }
    if (Failed()) {
      // Error is written only on failure; after a success it keeps its old content.
      if (Error) *Error = FError;
      return std::nullopt;
    }
    return value;
  }

 private:
  // Parentheses, signs and arguments nest by recursion; a typed text never needs more, and a pasted one must not
  // exhaust the stack.
  static constexpr int kMaxDepth = 200;

  // An empty FError means no error, so a message passed to Fail must not be empty.
  bool Failed() const { return !FError.isEmpty(); }

  // Records the first error; the value returned is never used.
  double Fail(const QString& Message) {
    // Later errors may be mere consequences: for "(1+" the missing operand is reported, not the
    // missing parenthesis that Expect notices afterwards.
    if (!Failed()) FError = Message;
    return 0.0;
  }

  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos].isSpace()) ++FPos;
  }

  bool Accept(QChar C) {
    SkipBlanks();
    // Refusing to match after an error is what ends the loops in Expression, Term and Name.
    if (!Failed() && FPos < FText.size() && FText[FPos] == C) {
      ++FPos;
      return true;
    }
    return false;
  }

  bool Expect(QChar C) {
    if (Accept(C)) return true;
    Fail(QStringLiteral("'%1' expected").arg(C));
    return false;
  }

  double Expression() {
    // Expression and Unary both count, so each pair of parentheses costs two levels: 99 nested
    // pairs around a number reach 200 and pass, 100 fail. The early return leaves FDepth raised,
    // which no longer matters once the error is set.
    if (++FDepth > kMaxDepth) return Fail(QStringLiteral("the expression is nested too deeply"));
    double value = Term();
    for (;;) {
      if (Accept(u'+'))
        value += Term();
      else if (Accept(u'-'))
        value -= Term();
      else
        break;
    }
    --FDepth;
    return value;
  }

  double Term() {
    // Looping instead of recursing groups operators of equal rank from the left: 8/4/2 is (8/4)/2
    // = 1.
    double value = Unary();
    for (;;) {
      if (Accept(u'*'))
        value *= Unary();
      else if (Accept(u'/'))
        value /= Unary();
      else
        return value;
    }
  }

  double Unary() {
    if (++FDepth > kMaxDepth) return Fail(QStringLiteral("the expression is nested too deeply"));
    double value;
    // The sign applies to the whole power that follows: -2^2 is -(2^2) = -4.
    if (Accept(u'-'))
      value = -Unary();
    else if (Accept(u'+'))
      value = Unary();
    else
      value = Power();
    --FDepth;
    return value;
  }

  double Power() {
    const double base = Primary();
    // Taking the exponent through Unary allows 2^-1 and groups from the right: 2^3^2 is 2^9 = 512.
    if (Accept(u'^')) return std::pow(base, Unary());
    return base;
  }

  double Primary() {
    SkipBlanks();
    if (Failed()) return 0.0;
    if (FPos >= FText.size()) return Fail(QStringLiteral("unexpected end of the expression"));
    const QChar c = FText[FPos];
    if (c == u'(') {
      ++FPos;
      const double value = Expression();
      Expect(u')');
      return value;
    }
    if (c.isDigit() || c == u'.') return Number();
    if (c.isLetter() || c == u'_') return Name();
    return Fail(QStringLiteral("unexpected '%1'").arg(c));
  }

  double Number() {
    const qsizetype start = FPos;
    while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
    if (FPos < FText.size() && FText[FPos] == u'.') {
      ++FPos;
      while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
    }
    if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
      // Looks ahead without moving FPos, because the e belongs to the number only if digits
      // follow: 2e3 is 2000, while 2e stops after the 2 and Run refuses the e.
      qsizetype p = FPos + 1;
      if (p < FText.size() && (FText[p] == u'+' || FText[p] == u'-')) ++p;
      if (p < FText.size() && FText[p].isDigit()) {
        FPos = p;
        while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
      }
    }
    bool ok = false;
    const double value = FText.mid(start, FPos - start).toDouble(&ok);
    if (!ok) return Fail(QStringLiteral("invalid number"));
    return value;
  }

  double Name() {
    const qsizetype start = FPos;
    while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == u'_')) ++FPos;
    const QString name = FText.mid(start, FPos - start).toLower();
    // The parenthesis decides between constant and function, so "pi(1)" is looked up as a function
    // and fails.
    if (!Accept(u'(')) {
      if (name == QLatin1String("pi")) return M_PI;
      if (name == QLatin1String("e")) return M_E;
      return Fail(QStringLiteral("unknown name '%1'").arg(name));
    }
    std::vector<double> args;
    // Tested first so that an empty list such as sin() reaches Call, which reports the argument
    // count, instead of failing inside Expression.
    if (!Accept(u')')) {
      do {
        args.push_back(Expression());
      } while (Accept(u','));
      if (!Expect(u')')) return 0.0;
    }
    if (Failed()) return 0.0;
    return Call(name, args);
  }

  double Call(const QString& name, const std::vector<double>& A) {
    struct TUnaryFn {
      const char* Name;
      double (*Fn)(double);
    };
    // Lambdas without captures convert to plain function pointers and select the double overloads.
    // nearbyint follows the current rounding mode, by default ties to even, so round(2.5) is 2 and
    // round(3.5) is 4. frac keeps the sign: frac(-1.25) is -0.25.
    static const TUnaryFn unary[] = {
        {"abs", [](double x) { return std::fabs(x); }},
        {"sqrt", [](double x) { return std::sqrt(x); }},
        {"sqr", [](double x) { return x * x; }},
        {"exp", [](double x) { return std::exp(x); }},
        {"ln", [](double x) { return std::log(x); }},
        {"log10", [](double x) { return std::log10(x); }},
        {"log2", [](double x) { return std::log2(x); }},
        {"sin", [](double x) { return std::sin(x); }},
        {"cos", [](double x) { return std::cos(x); }},
        {"tan", [](double x) { return std::tan(x); }},
        {"arcsin", [](double x) { return std::asin(x); }},
        {"asin", [](double x) { return std::asin(x); }},
        {"arccos", [](double x) { return std::acos(x); }},
        {"acos", [](double x) { return std::acos(x); }},
        {"arctan", [](double x) { return std::atan(x); }},
        {"atan", [](double x) { return std::atan(x); }},
        {"sinh", [](double x) { return std::sinh(x); }},
        {"cosh", [](double x) { return std::cosh(x); }},
        {"tanh", [](double x) { return std::tanh(x); }},
        {"round", [](double x) { return std::nearbyint(x); }},
        {"trunc", [](double x) { return std::trunc(x); }},
        {"int", [](double x) { return std::trunc(x); }},
        {"frac", [](double x) { return x - std::trunc(x); }},
        {"ceil", [](double x) { return std::ceil(x); }},
        {"floor", [](double x) { return std::floor(x); }},
        {"sign", [](double x) { return x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0); }},
    };
    for (const TUnaryFn& fn : unary) {
      if (name == QLatin1String(fn.Name)) {
        // The count must be checked before A[0] is read, since the list may be empty.
        if (A.size() != 1) return Fail(QStringLiteral("%1 takes one argument").arg(name));
        return fn.Fn(A[0]);
      }
    }
    if (name == QLatin1String("min") || name == QLatin1String("max") || name == QLatin1String("power")) {
      if (A.size() != 2) return Fail(QStringLiteral("%1 takes two arguments").arg(name));
      if (name == QLatin1String("min")) return std::fmin(A[0], A[1]);
      if (name == QLatin1String("max")) return std::fmax(A[0], A[1]);
      return std::pow(A[0], A[1]);
    }
    return Fail(QStringLiteral("unknown function '%1'").arg(name));
  }

  const QString FText;
  qsizetype FPos = 0;
  int FDepth = 0;
  QString FError;
};

}  // namespace

std::optional<double> EvaluateExpression(const QString& Text, QString* Error) {
  // Blank text gets its own message here; Run would report an unexpected end instead.
  if (Text.trimmed().isEmpty()) {
    if (Error) *Error = QStringLiteral("empty expression");
    return std::nullopt;
  }
  return TParser(Text).Run(Error);
}
