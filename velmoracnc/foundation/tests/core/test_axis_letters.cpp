/*
 * Checks the axis letter lookups at the table's edges: index 0 is X and 8 is W, while -1 and 9
 * give empty text and a null QChar.
 */
#include "vxAxisLetters.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(AxisLetters, EachAxisInBothCasesAndNothingOutsideTheTable) {
  const struct {
    int Index;
    const char* Upper;
    const char* Lower;
  } cases[] = {{0, "X", "x"}, {5, "C", "c"}, {6, "U", "u"}, {8, "W", "w"}, {-1, "", ""}, {9, "", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Index);
    EXPECT_STREQ(AxisLetterName(c.Index), c.Upper);
    EXPECT_STREQ(AxisLetterName(c.Index, true), c.Lower);
    EXPECT_EQ(AxisLetterText(c.Index), QString::fromLatin1(c.Upper));
    EXPECT_EQ(AxisLetterChar(c.Index), std::strlen(c.Upper) ? QChar::fromLatin1(c.Upper[0]) : QChar());
  }
}
