// Exchange of the X and Y axes in a G-code line: only the address letters of words (X10, X[...], X#1, x-2, X .5)
// change, in either case; comments, strings, named parameters and longer words stay as written, and code after a
// closed "(...)" comment on the same line is converted too.
#pragma once

#include <string>
#include <string_view>

// Line with X and Y address letters swapped; Changed tells whether any letter changed.
std::string ExchangeAxesInLine(std::string_view Line, bool& Changed);
