#include "vxExprEval.h"

#include <cmath>
#include <vector>

namespace {

class TParser {
 public:
  explicit TParser(const QString& text) : FText(text) {}

  std::optional<double> Run(QString* error) {
    try {
      const double value = Expression();
      SkipBlanks();
      if (FPos != FText.size()) Fail(QStringLiteral("unexpected '%1'").arg(FText[FPos]));
      if (!std::isfinite(value)) Fail(QStringLiteral("the result is not a finite number"));
      return value;
    } catch (const QString& message) {
      if (error) *error = message;
      return std::nullopt;
    }
  }

 private:
  [[noreturn]] void Fail(const QString& message) { throw message; }

  void SkipBlanks() {
    while (FPos < FText.size() && FText[FPos].isSpace()) ++FPos;
  }

  bool Accept(QChar c) {
    SkipBlanks();
    if (FPos < FText.size() && FText[FPos] == c) {
      ++FPos;
      return true;
    }
    return false;
  }

  void Expect(QChar c) {
    if (!Accept(c)) Fail(QStringLiteral("'%1' expected").arg(c));
  }

  double Expression() {
    double value = Term();
    for (;;) {
      if (Accept(u'+'))
        value += Term();
      else if (Accept(u'-'))
        value -= Term();
      else
        return value;
    }
  }

  double Term() {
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
    if (Accept(u'-')) return -Unary();
    if (Accept(u'+')) return Unary();
    return Power();
  }

  double Power() {
    const double base = Primary();
    if (Accept(u'^')) return std::pow(base, Unary());
    return base;
  }

  double Primary() {
    SkipBlanks();
    if (FPos >= FText.size()) Fail(QStringLiteral("unexpected end of the expression"));
    const QChar c = FText[FPos];
    if (c == u'(') {
      ++FPos;
      const double value = Expression();
      Expect(u')');
      return value;
    }
    if (c.isDigit() || c == u'.') return Number();
    if (c.isLetter() || c == u'_') return Name();
    Fail(QStringLiteral("unexpected '%1'").arg(c));
  }

  double Number() {
    const qsizetype start = FPos;
    while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
    if (FPos < FText.size() && FText[FPos] == u'.') {
      ++FPos;
      while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
    }
    if (FPos < FText.size() && (FText[FPos] == u'e' || FText[FPos] == u'E')) {
      qsizetype p = FPos + 1;
      if (p < FText.size() && (FText[p] == u'+' || FText[p] == u'-')) ++p;
      if (p < FText.size() && FText[p].isDigit()) {
        FPos = p;
        while (FPos < FText.size() && FText[FPos].isDigit()) ++FPos;
      }
    }
    bool ok = false;
    const double value = FText.mid(start, FPos - start).toDouble(&ok);
    if (!ok) Fail(QStringLiteral("invalid number"));
    return value;
  }

  double Name() {
    const qsizetype start = FPos;
    while (FPos < FText.size() && (FText[FPos].isLetterOrNumber() || FText[FPos] == u'_')) ++FPos;
    const QString name = FText.mid(start, FPos - start).toLower();
    if (!Accept(u'(')) {
      if (name == QLatin1String("pi")) return M_PI;
      if (name == QLatin1String("e")) return M_E;
      Fail(QStringLiteral("unknown name '%1'").arg(name));
    }
    std::vector<double> args;
    if (!Accept(u')')) {
      do {
        args.push_back(Expression());
      } while (Accept(u','));
      Expect(u')');
    }
    return Call(name, args);
  }

  double Call(const QString& name, const std::vector<double>& a) {
    struct TUnaryFn {
      const char* Name;
      double (*Fn)(double);
    };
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
        if (a.size() != 1) Fail(QStringLiteral("%1 takes one argument").arg(name));
        return fn.Fn(a[0]);
      }
    }
    if (name == QLatin1String("min") || name == QLatin1String("max") || name == QLatin1String("power")) {
      if (a.size() != 2) Fail(QStringLiteral("%1 takes two arguments").arg(name));
      if (name == QLatin1String("min")) return std::fmin(a[0], a[1]);
      if (name == QLatin1String("max")) return std::fmax(a[0], a[1]);
      return std::pow(a[0], a[1]);
    }
    Fail(QStringLiteral("unknown function '%1'").arg(name));
  }

  const QString FText;
  qsizetype FPos = 0;
};

}  // namespace

std::optional<double> EvaluateExpression(const QString& text, QString* error) {
  if (text.trimmed().isEmpty()) {
    if (error) *error = QStringLiteral("empty expression");
    return std::nullopt;
  }
  return TParser(text).Run(error);
}
