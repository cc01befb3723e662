#include "vxExchangeAxes.h"

#include "vxSynHighlighterCNCScanner.h"

namespace {

char SwappedAxis(char C) {
  switch (C) {
    case 'X': return 'Y';
    case 'Y': return 'X';
    case 'x': return 'y';
    case 'y': return 'x';
    default: return '\0';
  }
}

// What may start the value of an address word: a number, a sign, an expression or a parameter.
bool StartsValue(char C) { return (C >= '0' && C <= '9') || C == '.' || C == '-' || C == '+' || C == '[' || C == '#'; }

// True when a value follows Pos, blanks and tabs between allowed.
bool ValueFollows(std::string_view Line, size_t Pos) {
  while (Pos < Line.size() && (Line[Pos] == ' ' || Line[Pos] == '\t')) ++Pos;
  return Pos < Line.size() && StartsValue(Line[Pos]);
}

}  // namespace

std::string ExchangeAxesInLine(std::string_view Line, bool& Changed) {
  Changed = false;
  std::string result(Line);
  TGCodeLineScanner scanner(Line, false);
  while (!scanner.AtEnd()) {
    scanner.Next();
    // The scanner gives a lone address letter before a digit as a one-character G-code word, and before any other
    // value as a one-character identifier; every longer word, comment, string or parameter is a token of its own.
    const TtkTokenKind kind = scanner.TokenKind();
    if (scanner.TokenLength() != 1 || (kind != tkGCode && kind != tkIdentifier)) continue;
    const auto pos = static_cast<size_t>(scanner.TokenPos());
    const char swapped = SwappedAxis(Line[pos]);
    if (swapped == '\0' || !ValueFollows(Line, pos + 1)) continue;
    result[pos] = swapped;
    Changed = true;
  }
  return result;
}
