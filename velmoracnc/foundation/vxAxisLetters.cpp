/*
 * Turns an axis index into its letter as a C string, text or character, using upper-case and
 * lower-case tables built at compile time from kMachineAxisLetters.
 */
#include "vxAxisLetters.h"

#include <array>

namespace {

// One two-character C string per axis, made from the letters above so that they cannot drift apart.
using TLetterNames = std::array<std::array<char, 2>, kMachineAxisCount>;

constexpr TLetterNames MakeNames(bool Lower) {
  TLetterNames names{};
  for (int i = 0; i < kMachineAxisCount; ++i) {
    const char c = kMachineAxisLetters[i];
    // Lower case is an ASCII shift: 'X' - 'A' + 'a' gives 'x'. The '\0' makes each entry a
    // complete C string.
    names[static_cast<size_t>(i)] = {Lower ? static_cast<char>(c - 'A' + 'a') : c, '\0'};
  }
  return names;
}

constexpr TLetterNames kUpperNames = MakeNames(false);
constexpr TLetterNames kLowerNames = MakeNames(true);

bool ValidIndex(int Index) { return Index >= 0 && Index < kMachineAxisCount; }

}  // namespace

// The result points to static storage, so a caller may keep it and must not free it.
const char* AxisLetterName(int Index, bool Lower) {
  if (!ValidIndex(Index)) return "";
  return (Lower ? kLowerNames : kUpperNames)[static_cast<size_t>(Index)].data();
}

QString AxisLetterText(int Index, bool Lower) { return QString::fromLatin1(AxisLetterName(Index, Lower)); }

QChar AxisLetterChar(int Index) { return ValidIndex(Index) ? QChar::fromLatin1(kMachineAxisLetters[Index]) : QChar(); }
