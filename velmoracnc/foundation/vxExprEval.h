// Evaluator of the arithmetic expressions that the operator may type into numeric fields.
//
// Grammar: numbers ("." decimal separator, optional exponent), + - * / ^ (power, right-associative), unary signs,
// parentheses, the constants pi and e, and the functions abs, sqrt, sqr, exp, ln, log10, log2, sin, cos, tan,
// arcsin/asin, arccos/acos, arctan/atan, sinh, cosh, tanh, round, trunc, int, frac, ceil, floor, sign and min, max,
// power (two arguments). Names ignore case; angles are radians.
#pragma once

#include <QString>

#include <optional>

// The value of the expression, or nullopt for a syntax error, an unknown name or a result that is not finite.
std::optional<double> EvaluateExpression(const QString& Text, QString* Error = nullptr);
