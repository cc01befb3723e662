// Values of a program line: numbers, parameter references, unary functions and bracketed
// expressions with binary operators. All arithmetic is in doubles.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "gcode.h"

namespace {

// Turns the text at a position of a program line into a double and moves the position past what
// was read. gcode_parse_value picks a reader from the first character; bracketed text goes to
// gcode_eval_bracket, which calls back for its operands, so nesting is plain recursion. Operators
// are read as codes, ordered by gcode_operator_rank and computed by apply. NaN stands for a
// parameter without a value and travels as an ordinary result until an operator, a function or a
// top-level read refuses it. The readers return 0 or an error code, which callers pass up
// unchanged.
enum Operator : int {
  OP_DIVIDE = 1,
  OP_MOD = 2,
  OP_POWER = 3,
  OP_TIMES = 4,
  OP_AND = 5,
  OP_XOR = 6,
  OP_MINUS = 7,
  OP_OR = 8,
  OP_PLUS = 9,
  OP_RIGHT_BRACKET = 10,
  OP_LT = 11,
  OP_EQ = 12,
  OP_NE = 13,
  OP_LE = 14,
  OP_GE = 15,
  OP_GT = 16,
  OP_BIT_AND = 20,
  OP_BIT_OR = 21,
  OP_BIT_XOR = 22,
};

// Degrees per radian: results of the inverse functions are multiplied by it, arguments of sin, cos
// and tan divided. sin[30] takes the sine of 30 / 57.29578 = 0.5236 and gives 0.5.
constexpr double kDegrees = 180.0 / M_PI;

// Reads the digits after '$', lower case for a to f, and saturates at 0x7FFFFFFF. "$1f" gives 1 *
// 16 + 15 = 31; "$ffffffff" gives 2147483647. On failure neither the position nor the value
// changes.
int read_hex(const char* line, int* pos, double* value) {
  int p = *pos + 1;
  uint64_t v = 0;
  bool any = false;
  for (;; ++p) {
    const char c = line[p];
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'f')
      d = c - 'a' + 10;
    else
      break;
    any = true;
    // Once v has passed the limit further digits are consumed but no longer added, so a number of
    // any length cannot overflow the 64 bits and is clamped below.
    if (v <= 0x7FFFFFFFull) v = v * 16 + static_cast<uint64_t>(d);
  }
  if (!any) return GCODE_ERR_BAD_NUMBER_FORMAT;
  if (v > 0x7FFFFFFFull) v = 0x7FFFFFFFull;
  *value = static_cast<double>(v);
  *pos = p;
  return 0;
}

// Operand of a bitwise operator as an unsigned 32-bit value.
int bitwise_operand(double x, uint32_t* out) {
  // NaN needs its own test, because it would pass the comparison with zero below.
  if (std::isnan(x)) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
  if (x < 0) return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  double f = std::floor(x);
  // Within 0.0001 of a whole number counts as whole: 4.99995 becomes 5, 5.00005 becomes 5, 5.5 is
  // refused. The result then wraps at 2^32, so 4294967297 becomes 1.
  if (x - f > 0.9999)
    f += 1;
  else if (x - f > 0.0001)
    return GCODE_ERR_P_VALUE_NOT_AN_INTEGER;
  *out = static_cast<uint32_t>(static_cast<uint64_t>(std::fmod(f, 4294967296.0)));
  return 0;
}

// Operands come by value, so out may point at the slot an operand came from, as gcode_eval_bracket
// does. When an error is returned, *out is left as it was.
int apply(int op, double a, double b, double* out) {
  const bool nan = std::isnan(a) || std::isnan(b);
  // Used by the four ordering comparisons: an unset operand counts as 0 there, so an unset #1 in
  // [#1 lt 5] gives 1.
  auto zero_if_nan = [](double v) { return std::isnan(v) ? 0.0 : v; };
  switch (op) {
    case OP_AND:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = (a != 0 && b != 0) ? 1 : 0;
      return 0;
    case OP_OR:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = (a != 0 || b != 0) ? 1 : 0;
      return 0;
    // Compares truth values and not bits: 2 xor 3 is 0, since both are non-zero.
    case OP_XOR:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = ((a != 0) != (b != 0)) ? 1 : 0;
      return 0;
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR: {
      uint32_t x, y;
      if (int r = bitwise_operand(a, &x)) return r;
      if (int r = bitwise_operand(b, &y)) return r;
      const uint32_t v = op == OP_BIT_AND ? (x & y) : op == OP_BIT_OR ? (x | y) : (x ^ y);
      *out = static_cast<double>(v);
      return 0;
    }
    case OP_EQ:
    case OP_NE: {
      // Two unset operands are equal, while an unset one differs from every number, 0 included.
      // Numbers are equal when closer than 0.0001. The next line turns the answer round for OP_NE.
      const bool eq = (std::isnan(a) && std::isnan(b)) || (!nan && std::fabs(a - b) < 0.0001);
      *out = (eq == (op == OP_EQ)) ? 1 : 0;
      return 0;
    }
    // The ordering tests have no tolerance, so for 1.00005 and 1 both gt and eq give 1.
    case OP_LT: *out = zero_if_nan(a) < zero_if_nan(b) ? 1 : 0; return 0;
    case OP_LE: *out = zero_if_nan(a) <= zero_if_nan(b) ? 1 : 0; return 0;
    case OP_GT: *out = zero_if_nan(a) > zero_if_nan(b) ? 1 : 0; return 0;
    case OP_GE: *out = zero_if_nan(a) >= zero_if_nan(b) ? 1 : 0; return 0;
    case OP_PLUS:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = a + b;
      return 0;
    case OP_MINUS:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = a - b;
      return 0;
    case OP_TIMES:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      *out = a * b;
      return 0;
    case OP_DIVIDE:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      if (b == 0) return GCODE_ERR_ATTEMPT_TO_DIVIDE_BY_ZERO;
      *out = a / b;
      return 0;
    case OP_MOD: {
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      double r = std::fmod(a, b);
      // fmod takes the sign of a; adding |b| makes a negative remainder positive. -7 mod 3 gives
      // -1 + 3 = 2, and 7 mod -3 gives 1.
      if (r < 0) r += std::fabs(b);
      *out = r;
      return 0;
    }
    case OP_POWER:
      if (nan) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
      // pow would return NaN here, which the rest of the evaluator would take for an unset
      // parameter.
      if (a < 0 && b != std::floor(b)) return GCODE_ERR_ATTEMPT_TO_RAISE_NEGATIVE_TO_NON_INTEGER_POWER;
      *out = std::pow(a, b);
      return 0;
    default: return GCODE_ERR_BUG_UNKNOWN_OPERATION;
  }
}

// Name of a unary function at pos (a letter): its length and id, or the error of its first letter.
enum Unary { U_ABS, U_ACOS, U_ASIN, U_ATAN, U_COS, U_EXP, U_EXISTS, U_FIX, U_FUP, U_LN, U_ROUND, U_SIN, U_SQRT, U_TAN };

// Tries each name in turn. None is the beginning of another, so their order does not matter; a new
// name that begins a longer one would have to stand after it.
int read_unary_name(const char* line, int* pos, Unary* which) {
  static const struct {
    const char* name;
    Unary id;
  } kNames[] = {{"abs", U_ABS},       {"acos", U_ACOS}, {"asin", U_ASIN}, {"atan", U_ATAN}, {"cos", U_COS},
                {"exists", U_EXISTS}, {"exp", U_EXP},   {"fix", U_FIX},   {"fup", U_FUP},   {"ln", U_LN},
                {"round", U_ROUND},   {"sin", U_SIN},   {"sqrt", U_SQRT}, {"tan", U_TAN}};
  for (const auto& n : kNames) {
    if (gcode_starts_with(line, *pos, n.name)) {
      *pos += static_cast<int>(std::strlen(n.name));
      *which = n.id;
      return 0;
    }
  }
  // No name matched and the position has not moved; the first letter selects the error.
  switch (line[*pos]) {
    case 'a': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_A;
    case 'c': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_C;
    case 'e': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_E;
    case 'f': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_F;
    case 'l': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_L;
    case 'r': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_R;
    case 's': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_S;
    case 't': return GCODE_ERR_UNKNOWN_WORD_STARTING_WITH_T;
    default: return GCODE_ERR_UNKNOWN_WORD_WHERE_UNARY_OPERATION_COULD_BE;
  }
}

// Reads name and argument. Apart from exists, the argument is a bracketed expression evaluated
// before the function is chosen, and the position then stands after its ']'.
int read_unary(InterpreterState* st, const char* line, int* pos, double* value) {
  Unary which;
  if (int r = read_unary_name(line, pos, &which)) return r;
  if (line[*pos] != '[') return GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_UNARY_OPERATION_NAME;
  // The argument of exists is a parameter reference that must not be evaluated, since an unknown
  // name would be an error. It therefore skips gcode_eval_bracket and accepts nothing but one
  // reference between the brackets.
  if (which == U_EXISTS) {
    ++*pos;
    if (line[*pos] != '#') return GCODE_ERR_EXPECTED_HASH_READING_PARAMETER;
    double v;
    if (int r = gcode_parse_param_ref(st, line, pos, &v, true)) return r;
    if (line[*pos] != ']') return GCODE_ERR_EXPECTED_CLOSING_BRACKET_READING_PARAMETER;
    ++*pos;
    *value = v;
    return 0;
  }
  double x;
  if (int r = gcode_eval_bracket(st, line, pos, &x)) return r;
  switch (which) {
    case U_ABS: *value = std::fabs(x); return 0;
    case U_ACOS:
      // Written as a negated range so that NaN, which fails every comparison, is refused too.
      // asin, ln and sqrt use the same form.
      if (!(x >= -1 && x <= 1)) return GCODE_ERR_ARGUMENT_TO_ACOS_OUT_OF_RANGE;
      *value = std::acos(x) * kDegrees;
      return 0;
    case U_ASIN:
      if (!(x >= -1 && x <= 1)) return GCODE_ERR_ARGUMENT_TO_ASIN_OUT_OF_RANGE;
      *value = std::asin(x) * kDegrees;
      return 0;
    case U_ATAN: {
      // atan takes two bracketed arguments, and this slash separates them instead of dividing. The
      // signs of both choose the quadrant: atan[1]/[1] is 45, atan[1]/[-1] is 135.
      if (line[*pos] != '/') return GCODE_ERR_SLASH_MISSING_AFTER_FIRST_ATAN_ARGUMENT;
      ++*pos;
      if (line[*pos] != '[') return GCODE_ERR_LEFT_BRACKET_MISSING_AFTER_SLASH_WITH_ATAN;
      double y;
      if (int r = gcode_eval_bracket(st, line, pos, &y)) return r;
      *value = std::atan2(x, y) * kDegrees;
      return 0;
    }
    case U_COS: *value = std::cos(x / kDegrees); return 0;
    case U_SIN: *value = std::sin(x / kDegrees); return 0;
    case U_TAN: *value = std::tan(x / kDegrees); return 0;
    case U_EXP: *value = std::exp(x); return 0;
    // Rounds toward minus infinity and fup toward plus infinity: fix[-2.5] is -3, fup[-2.5] is -2.
    case U_FIX: *value = std::floor(x); return 0;
    case U_FUP: *value = std::ceil(x); return 0;
    case U_LN:
      if (!(x > 0)) return GCODE_ERR_ZERO_OR_NEGATIVE_ARGUMENT_TO_LN;
      *value = std::log(x);
      return 0;
    case U_ROUND: {
      // Halves go away from zero: 2.5 gives trunc(3.0) = 3 and -2.5 gives -3. NaN and results
      // outside the 32-bit range become -2147483648.
      const double t = std::trunc(x + (x < 0 ? -0.5 : 0.5));
      *value = (t >= -2147483648.0 && t <= 2147483647.0) ? t : -2147483648.0;
      return 0;
    }
    case U_SQRT:
      if (!(x >= 0)) return GCODE_ERR_NEGATIVE_ARGUMENT_TO_SQRT;
      *value = std::sqrt(x);
      return 0;
    default: return GCODE_ERR_BUG_UNKNOWN_OPERATION;
  }
}

}  // namespace

// A higher rank binds tighter. The right bracket ranks below every operator, so reading it makes
// gcode_eval_bracket compute all that is pending. Equal ranks run left to right, and the logical
// and bitwise operators share one rank: [1 or 0 and 0] is (1 or 0) and 0 = 0.
int gcode_operator_rank(int op) {
  switch (op) {
    case OP_RIGHT_BRACKET: return 1;
    case OP_AND:
    case OP_OR:
    case OP_XOR:
    case OP_BIT_AND:
    case OP_BIT_OR:
    case OP_BIT_XOR: return 2;
    case OP_EQ:
    case OP_NE:
    case OP_LT:
    case OP_LE:
    case OP_GT:
    case OP_GE: return 3;
    case OP_PLUS:
    case OP_MINUS: return 4;
    case OP_TIMES:
    case OP_DIVIDE:
    case OP_MOD: return 5;
    case OP_POWER: return 6;
    default: return 0;
  }
}

// Stores the operator and moves the position only when one is recognised. Every other path returns
// a non-zero error code, the bare numbers below included.
int gcode_parse_operator(const char* line, int* pos, int* op) {
  const char* p = line + *pos;
  auto take = [&](int code, int length) {
    *op = code;
    *pos += length;
    return 0;
  };
  switch (p[0]) {
    case '\0': return GCODE_ERR_UNCLOSED_EXPRESSION;
    // The second character is examined first, or "**" would be read as two multiplications.
    case '*': return p[1] == '*' ? take(OP_POWER, 2) : take(OP_TIMES, 1);
    case '/': return take(OP_DIVIDE, 1);
    case '+': return take(OP_PLUS, 1);
    case '-': return take(OP_MINUS, 1);
    case '&': return take(OP_BIT_AND, 1);
    case '|': return take(OP_BIT_OR, 1);
    case '^': return take(OP_BIT_XOR, 1);
    case ']': return take(OP_RIGHT_BRACKET, 1);
    // Letters are compared one after another, and a mismatch, the terminator included, stops the
    // test, so nothing past the end of the line is read.
    case 'a': return (p[1] == 'n' && p[2] == 'd') ? take(OP_AND, 3) : 176;
    case 'm': return (p[1] == 'o' && p[2] == 'd') ? take(OP_MOD, 3) : 177;
    case 'o': return p[1] == 'r' ? take(OP_OR, 2) : 178;
    case 'x': return (p[1] == 'o' && p[2] == 'r') ? take(OP_XOR, 3) : 179;
    case 'e': return p[1] == 'q' ? take(OP_EQ, 2) : 242;
    case 'n': return p[1] == 'e' ? take(OP_NE, 2) : 243;
    case 'g': return p[1] == 'e' ? take(OP_GE, 2) : p[1] == 't' ? take(OP_GT, 2) : 244;
    case 'l': return p[1] == 'e' ? take(OP_LE, 2) : p[1] == 't' ? take(OP_LT, 2) : 245;
    default: return GCODE_ERR_UNKNOWN_OPERATION;
  }
}

// Holds operands and operators on small stacks; ops[i] stands to the right of values[i]. For
// [1+2*3] the plus waits because '*' ranks higher; the ']' then makes 2*3 = 6 and 1+6 = 7, and
// itself ends in ops[0], which stops the outer loop.
int gcode_eval_bracket(InterpreterState* st, const char* line, int* pos, double* value) {
  constexpr int kDepth = 8;
  double values[kDepth];
  int ops[kDepth];
  ++*pos;  // past '['
  // Nested mode lets an unset parameter through as NaN, so that eq, ne and the ordering
  // comparisons can work with it.
  if (int r = gcode_parse_value(st, GCODE_NESTED, line, pos, &values[0])) return r;
  if (int r = gcode_parse_operator(line, pos, &ops[0])) return r;
  int top = 1;
  while (ops[0] != OP_RIGHT_BRACKET) {
    if (top >= kDepth) return GCODE_ERR_BUG_UNKNOWN_OPERATION;  // ranks rise strictly, so at most six are pending
    if (int r = gcode_parse_value(st, GCODE_NESTED, line, pos, &values[top])) return r;
    if (int r = gcode_parse_operator(line, pos, &ops[top])) return r;
    // The new operator binds tighter than the waiting one, so its left operand stays on the stack
    // until its right one is read.
    if (gcode_operator_rank(ops[top]) > gcode_operator_rank(ops[top - 1])) {
      ++top;
      continue;
    }
    // Computes the waiting operator, moves the new one into its place and repeats while the one
    // below ranks as high or higher. In [8-3-2] the second minus first forces 8-3 = 5. Afterwards
    // top is the slot of the next operand.
    for (;;) {
      if (int r = apply(ops[top - 1], values[top - 1], values[top], &values[top - 1])) return r;
      ops[top - 1] = ops[top];
      if (top > 1 && gcode_operator_rank(ops[top - 1]) <= gcode_operator_rank(ops[top - 2]))
        --top;
      else
        break;
    }
  }
  *value = values[0];
  return 0;
}

// Reads one value without any operator after it. Mode decides about NaN: at top level an unset
// parameter is an error, nested it is returned.
int gcode_parse_value(InterpreterState* st, int mode, const char* line, int* pos, double* value) {
  const char c = line[*pos];
  if (c == '\0') return GCODE_ERR_NO_CHARACTERS_FOUND_IN_READING_REAL_VALUE;
  if (c == '#') {
    if (int r = gcode_parse_param_ref(st, line, pos, value, false)) return r;
    // A block with call_line set may pass an unset parameter on as NaN.
    if (mode == GCODE_TOP_LEVEL && std::isnan(*value) && !st->block.call_line)
      return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
    return 0;
  }
  if (c == '$') return read_hex(line, pos, value);
  if (gcode_is_digit(c) || c == '.') return gcode_read_decimal(line, pos, value);
  if (c == '[') return gcode_eval_bracket(st, line, pos, value);
  if (c == '+' || c == '-') {
    const char next = line[*pos + 1];
    // A sign right before a number belongs to the number. Before anything else it applies to the
    // whole value that follows, as in -#5 or -[2+1], and binds tighter than any operator:
    // [-[2]**2] is 4.
    if (gcode_is_digit(next) || next == '.' || next == '\0') return gcode_read_decimal(line, pos, value);
    ++*pos;
    double v;
    if (int r = gcode_parse_value(st, GCODE_NESTED, line, pos, &v)) return r;
    if (c == '-') v = -v;
    // The inner read was nested and let NaN through, so the top-level rule is applied here.
    if (mode == GCODE_TOP_LEVEL && std::isnan(v)) return GCODE_ERR_ATTEMPTED_USE_OF_NOT_INITIALIZED_PARAMETER;
    *value = v;
    return 0;
  }
  if (c >= 'a' && c <= 'z') return read_unary(st, line, pos, value);
  return gcode_read_decimal(line, pos, value);
}

// Reads a value that must be whole within 0.0001, so 2.99995 gives 3 and 2.5 is refused. Unset and
// out-of-range values succeed with INT32_MIN, which callers have to catch with their own range
// test.
int gcode_parse_integer(InterpreterState* st, const char* line, int* pos, int32_t* value) {
  double v;
  if (int r = gcode_parse_value(st, GCODE_NESTED, line, pos, &v)) return r;
  if (std::isnan(v)) {
    *value = INT32_MIN;
    return 0;
  }
  double f = std::floor(v);
  if (v - f > 0.9999)
    f += 1;
  else if (v - f > 0.0001)
    return GCODE_ERR_NON_INTEGER_VALUE_FOR_INTEGER;
  *value = (f >= -2147483648.0 && f <= 2147483647.0) ? static_cast<int32_t>(f) : INT32_MIN;
  return 0;
}

// Accepts plain digits, with no sign, expression or parameter. On failure the position and the
// value stay as they were.
int gcode_parse_label_digits(const char* line, int* pos, int32_t* value) {
  int p = *pos;
  if (!gcode_is_digit(line[p])) return GCODE_ERR_BAD_FORMAT_UNSIGNED_INTEGER;
  int64_t v = 0;
  while (gcode_is_digit(line[p])) {
    v = v * 10 + (line[p] - '0');
    // Tested after each digit: v is at most INT32_MAX before the next step, so the 64-bit product
    // cannot overflow.
    if (v > INT32_MAX) return GCODE_ERR_NUMBER_TOO_LARGE;
    ++p;
  }
  *value = static_cast<int32_t>(v);
  *pos = p;
  return 0;
}

// Works in two passes: copy the text between '<' and '>', then replace each bracketed expression
// by its integer. "<slot[1+1]>" yields "slot[2]", so different expressions with equal results name
// the same parameter.
int gcode_parse_param_name(InterpreterState* st, const char* line, int* pos, char* buf, size_t size) {
  // The raw name: past the opening character up to the '>' that is not inside brackets.
  char raw[kLineBuffer + 1];
  int n = 0;
  int depth = 0;
  int p = *pos + 1;
  for (;; ++p) {
    const char c = line[p];
    if (c == '\0') return GCODE_ERR_NAMED_PARAMETER_NOT_TERMINATED;
    // Depth keeps a '>' inside an index from ending the name, as in #<a[#<i>]>.
    if (c == '[')
      ++depth;
    else if (c == ']')
      --depth;
    else if (c == '>' && depth <= 0)
      break;
    if (n >= kLineBuffer - 1) return GCODE_ERR_NAMED_PARAMETER_NOT_TERMINATED;
    raw[n++] = c;
  }
  raw[n] = '\0';
  *pos = p + 1;
  // Expansion of the bracketed indexes.
  size_t used = 0;
  auto append = [&](const char* text, size_t length) {
    // One byte is reserved for the terminator written after every append, so buf is a valid string
    // even when a later part does not fit.
    if (used + length + 1 > size) return false;
    std::memcpy(buf + used, text, length);
    used += length;
    buf[used] = '\0';
    return true;
  };
  if (size == 0) return GCODE_ERR_NAMED_PARAMETER_TOO_LONG;
  buf[0] = '\0';
  int q = 0;
  while (raw[q]) {
    if (raw[q] != '[') {
      if (!append(raw + q, 1)) return GCODE_ERR_NAMED_PARAMETER_TOO_LONG;
      ++q;
      continue;
    }
    double index;
    // The index is evaluated within the copied text, using q as its position; the call leaves q
    // after the ']'.
    if (int r = gcode_eval_bracket(st, raw, &q, &index)) return r;
    const double rounded = std::nearbyint(index);
    // The limit on the size keeps the cast to int below in range; an unset index is refused as
    // well.
    if (std::isnan(index) || std::fabs(index - rounded) > 0.0001 || std::fabs(rounded) > 2147483647.0)
      return GCODE_ERR_NAMED_PARAMETER_INDEX_NOT_AN_INTEGER;
    char text[24];
    const int length = std::snprintf(text, sizeof(text), "[%d]", static_cast<int>(rounded));
    if (!append(text, static_cast<size_t>(length))) return GCODE_ERR_NAMED_PARAMETER_TOO_LONG;
  }
  return 0;
}

// Reads "#<name>" or '#' followed by one value. As that value may be a reference itself, ##1 with
// #1 = 5 reads #5. With exists set the result is 1 or 0 and the value is not returned.
int gcode_parse_param_ref(InterpreterState* st, const char* line, int* pos, double* value, bool exists) {
  ++*pos;  // past '#'
  // Counted before the reference is resolved, so inner references and failing ones are included.
  ++st->parameter_reads;
  if (line[*pos] == '<') {
    char name[kLineBuffer + 1];
    if (int r = gcode_parse_param_name(st, line, pos, name, sizeof(name))) return r;
    double v = 0;
    const bool found = named_param_get(st, name, &v);
    if (exists) {
      *value = found ? 1 : 0;
      return 0;
    }
    // An unknown name is an error, whereas an unset numbered parameter comes back as NaN.
    if (!found) return GCODE_ERR_FAILED_TO_FIND_NAMED_PARAMETER;
    *value = v;
    return 0;
  }
  int32_t number;
  if (int r = gcode_parse_integer(st, line, pos, &number)) return r;
  // A number exists by its range alone, even if the parameter is unset. An unset index arrives as
  // INT32_MIN and gives 0.
  if (exists) {
    *value = (number >= 1 && number < kNumberedParameters) ? 1 : 0;
    return 0;
  }
  if (number < 0 || number >= kNumberedParameters) return GCODE_ERR_PARAMETER_NUMBER_OUT_OF_RANGE;
  *value = st->parameters[number];
  return 0;
}
