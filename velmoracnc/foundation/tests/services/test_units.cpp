// Numeric entry, formatting and display units.
#include "ServicesTestSupport.h"

#include "vxEditUtils.h"
#include "vxExprEval.h"
#include "vxUnitsUtils.h"

#include <gtest/gtest.h>

#include <cmath>

// Covers the way from number to text: fixed decimals, trimmed zeros, conversion to inches, scaled
// integers and unit labels.
TEST(UnitsFormat, FormatTable) {
  struct TCase {
    double Value;
    // A negative count gives an empty text.
    int Decimals;
    // 0 keeps the padding zeros, 1 trims them but leaves one decimal, 2 leaves the bare point, 3
    // drops the point too: 2.0 with three decimals becomes "2.000", "2.0", "2." and "2".
    int Trim;
    const char* Expected;
  };
  // 0.125 is exact in binary, so -0.125 with two decimals is a true tie. It must go away from zero
  // to -0.13, where rounding to even would give -0.12.
  const TCase cases[] = {
      {2.5, 3, 0, "2.500"}, {2.5, 3, 1, "2.5"}, {2.5, 3, 2, "2.5"}, {2.5, 3, 3, "2.5"},      {2.0, 3, 0, "2.000"},
      {2.0, 3, 1, "2.0"},   {2.0, 3, 2, "2."},  {2.0, 3, 3, "2"},   {-0.125, 2, 0, "-0.13"}, {1.0, -2, 0, ""},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(FormatFloatDecimals(c.Value, c.Decimals, c.Trim), QLatin1String(c.Expected))
        << c.Value << " " << c.Decimals << " " << c.Trim;

  // Values come in millimetres. Inch mode divides lengths and speeds by 25.4 and shows lengths
  // with four decimals instead of three; an angle keeps its value but also gets the four decimals.
  EXPECT_EQ(FormatUnitsValueEx(unmdMM, 25.4, udtpSpace), "25.400");
  EXPECT_EQ(FormatUnitsValueEx(unmdINCH, 25.4, udtpSpace), "1.0000");
  EXPECT_EQ(FormatUnitsValueEx(unmdINCH, 254.0, udtpSpeed, 3), "10");
  EXPECT_EQ(FormatUnitsValueEx(unmdINCH, 25.4, udtpAngle), "25.4000");
  EXPECT_EQ(FormatUnitsValueEx(unmdINCH, std::nan(""), udtpSpace), "NaN");

  // The integer holds the value times a power of ten: 1500 with 3 decimals is 1.5, and 25400 is
  // 25.4 mm, or 1.0 inch. An unknown data type is printed unscaled, as "1500".
  EXPECT_EQ(FormatScaledUnitsValueEx(unmdMM, 1500, 3, udtpSpace), "1.5");
  EXPECT_EQ(FormatScaledUnitsValueEx(unmdINCH, 25400, 3, udtpSpace), "1.0");
  EXPECT_EQ(FormatScaledUnitsValueEx(unmdINCH, 12345, 3, udtpAngle), "12.345");
  EXPECT_EQ(FormatScaledUnitsValueEx(unmdMM, 1500, 3, static_cast<TUnitsDataType>(7)), "1500");

  // Works on the text. A count of 0 cuts no digits and only trims zeros, keeping one decimal.
  EXPECT_EQ(TrimDecimals("1.500", 0), "1.5");
  EXPECT_EQ(TrimDecimals("1.000", 0), "1.0");
  // The surplus digits are cut, not rounded, so the result ends in 4 and not in 5.
  EXPECT_EQ(TrimDecimals("1.23456", 3), "1.234");
  // Without a decimal point nothing is trimmed, otherwise 120 would turn into 12.
  EXPECT_EQ(TrimDecimals("120", 2), "120");
  EXPECT_EQ(FloatToStrTrim(2.5, 3), "2.5");
  EXPECT_EQ(FloatToStrTrim(2.0, 3), "2");
  // Cuts towards zero: -7.9 becomes -7, and -0.5 becomes 0 without a minus sign.
  EXPECT_EQ(FloatToStrDec(-7.9, 0, false), "-7");
  EXPECT_EQ(FloatToStrDec(-0.5, 0, false), "0");
  EXPECT_EQ(ScaledIntToStr(-1500, 3, true), "-1.5");
  EXPECT_EQ(ScaledIntToStr(-1500, 3, false), "-1.500");
  // INT64_MIN has no positive counterpart in 64 bits, so splitting off the sign by plain negation
  // would overflow; all digits have to come out right.
  EXPECT_EQ(ScaledIntToStr(INT64_MIN, 3, false), "-9223372036854775.808");

  // Only the lowercase "mm" is exchanged, and the rest of the label stays.
  EXPECT_EQ(ConvertUnitsLabel(unmdINCH, "mm/min"), "in/min");
  EXPECT_EQ(ConvertUnitsLabel(unmdINCH, "mm/s2"), "in/s2");
  EXPECT_EQ(ConvertUnitsLabel(unmdINCH, "MM"), "MM");
  EXPECT_EQ(ConvertUnitsLabel(unmdMM, "mm"), "mm");
  // The letter stands for the width of a signed integer: B for 8 bits, W for 16, L for 32.
  EXPECT_EQ(GetTypeLetterMin(u'B'), -128);
  EXPECT_EQ(GetTypeLetterMax(u'W'), 32767);
  EXPECT_EQ(GetTypeLetterMax(u'L'), 2147483647);
}

// Axis 5 is an angle and stays 25.4 in inch mode, while axis 1 is converted. Axis 0 gives zero
// whatever position is passed.
TEST(UnitsFormat, CaptionTexts) {
  EXPECT_EQ(AxisPositionText(unmdMM, 1, 12.3456), "12.346");
  EXPECT_EQ(AxisPositionText(unmdINCH, 1, 25.4), "1.0000");
  EXPECT_EQ(AxisPositionText(unmdINCH, 5, 25.4), "25.4000");
  EXPECT_EQ(AxisPositionText(unmdMM, 0, 99.0), "0.000");
  // The text made last for an axis is given again only for the same axis, units and value, bit for bit.
  const struct {
    TUnitsMode Mode;
    int Axis;
    double Position;
    // A QString instead of a literal, because the row for -0.0 takes what asprintf prints at run
    // time.
    QString Text;
  } sequence[] = {{unmdMM, 1, 1.5, "1.500"},
                  {unmdMM, 1, 1.5, "1.500"},
                  {unmdINCH, 1, 1.5, "0.0591"},
                  // -0 is printed as the formatting prints it, 0 as 0.
                  {unmdMM, 1, -0.0, QString::asprintf("%.3f", -0.0)},
                  {unmdMM, 1, 0.0, "0.000"},
                  {unmdMM, 8, 2.0, "2.000"},
                  {unmdINCH, 6, 25.4, "25.4000"},
                  {unmdINCH, 9, 25.4, "1.0000"},
                  {unmdMM, 2, 1.5, "1.500"},
                  {unmdMM, 1, 1.5000001, "1.500"},
                  {unmdMM, 1, 1.5006, "1.501"}};
  // The order of the rows matters, as each call meets what earlier calls for that axis left
  // behind. 1.5 mm followed by 1.5 in inch mode must give 1.5 / 25.4 = 0.0591, and 0.0 after -0.0
  // must not reuse the old text although the two compare equal.
  for (const auto& c : sequence) EXPECT_EQ(AxisPositionText(c.Mode, c.Axis, c.Position), c.Text) << c.Axis;
  // A velocity in millimetres loses its decimals without rounding, so 1234.9 stays 1234.
  EXPECT_EQ(AxisVelocityText(unmdMM, 1234.9), "1234");
  EXPECT_EQ(FeedValueText(unmdINCH, 254.0).Value, "10.0");
  EXPECT_EQ(FeedValueText(unmdINCH, 254.0).Unit, "in/min");
  EXPECT_EQ(AxisValueText(unmdMM, 4, 90.0), QString::fromUtf8("90.000 °"));
  EXPECT_EQ(LengthValueText(unmdINCH, 25.4), "1.0000 in");
  // The speed is per minute, the acceleration per second squared: 6000 / 60 = 100 mm/s, and 100 *
  // 100 / (2 * 500) = 10 mm. An acceleration of 0 must not end in a division by zero, so the text
  // is zero.
  EXPECT_EQ(BrakingDistanceText(unmdMM, 6000, 0).Value, "0.000");
  EXPECT_EQ(BrakingDistanceText(unmdMM, 6000, 500).Value, "10.000");
  EXPECT_EQ(BrakingDistanceText(unmdINCH, 6000, 500).Unit, "in");
}

TEST(UnitsParse, UnitsValueTable) {
  // Collects the error boxes so that the test can count and read them; an accepted text must raise
  // none.
  TRecordingMessageHost boxes;
  struct TCase {
    TUnitsMode Mode;
    const char* Text;
    TUnitsDataType Type;
    double Expected;
  };
  // The text is evaluated first and converted afterwards: " 2*3 " in inch mode is 6 * 25.4 mm. The
  // power binds tighter than the sign, so -2^2 is -4.
  const TCase accepted[] = {
      {unmdINCH, "1", udtpSpace, 25.4},
      {unmdINCH, " 2*3 ", udtpSpace, 6 * 25.4},
      {unmdINCH, "2", udtpAngle, 2.0},
      {unmdMM, "(1+2)^2 - sqrt(16)", udtpDummy, 5.0},
      {unmdMM, "-2^2", udtpDummy, -4.0},
      {unmdMM, "100000.00000001", udtpSpace, 100000.0},  // past the bound by less than the comparison tolerance
  };
  for (const TCase& c : accepted) {
    // -1 is none of the expected results, so a value that was left unwritten is noticed.
    double value = -1;
    EXPECT_TRUE(ParseUnitsValueEx(c.Mode, c.Text, -100000, 100000, c.Type, value)) << c.Text;
    EXPECT_NEAR(value, c.Expected, 1e-6) << c.Text;
  }
  EXPECT_TRUE(boxes.Errors.empty());

  // Out of bounds: the box names the bounds in display units; the value stays.
  double value = 7.0;
  // The entry is 0.001 above the bound, far more than the 0.00000001 accepted in the table above.
  EXPECT_FALSE(ParseUnitsValueEx(unmdMM, "100000", -99999.999, 99999.999, udtpSpace, value));
  EXPECT_EQ(value, 7.0);
  ASSERT_EQ(boxes.Errors.size(), 1u);
  EXPECT_EQ(boxes.Errors[0].Title, "Entered value out of bounds");
  EXPECT_EQ(boxes.Errors[0].Instruction, "Press OK button to continue");
  EXPECT_EQ(boxes.Errors[0].Content, "The entered value ' 100000 ' is out of bounds !");
  EXPECT_EQ(boxes.Errors[0].ExpandedText, "Valid data range is from -99999.999 to 99999.999.");

  // Not-a-number bounds mean no bound; the data type must be known; bad expressions are refused.
  EXPECT_TRUE(ParseUnitsValueEx(unmdMM, "1e300", std::nan(""), std::nan(""), udtpSpace, value));
  // These fail for different reasons: an unknown name, an open bracket, results that are not
  // finite, an empty text, and a comma where a decimal point is needed.
  const char* const invalid[] = {"abc", "2*(3", "1/0", "sqrt(-1)", "", "1,5"};
  for (const char* text : invalid) {
    // Cleared for each text, so that the count of one box belongs to this text alone.
    boxes.Clear();
    EXPECT_FALSE(ParseUnitsValueEx(unmdMM, text, -10, 10, udtpSpace, value)) << text;
    ASSERT_EQ(boxes.Errors.size(), 1u) << text;
    EXPECT_EQ(boxes.Errors[0].Title, "Invalid data format") << text;
  }
  boxes.Clear();
  // The expression and the bounds are fine here; the unknown data type alone causes the refusal.
  EXPECT_FALSE(ParseUnitsValueEx(unmdMM, "1", -10, 10, static_cast<TUnitsDataType>(9), value));
  EXPECT_EQ(boxes.Errors.size(), 1u);
}

// Both calls use the same units, bounds and data type. With true as the last argument the word is
// taken, in mixed case and with blanks around it.
TEST(UnitsParse, NanOnlyWhereAValueMayBeUnset) {
  TRecordingMessageHost boxes;
  double value = 3.0;
  // A bounded field refuses "NAN" with the invalid-format box and keeps its value.
  EXPECT_FALSE(ParseUnitsValueEx(unmdINCH, "nan", -10, 10, udtpSpace, value));
  EXPECT_EQ(value, 3.0);
  ASSERT_EQ(boxes.Errors.size(), 1u);
  EXPECT_EQ(boxes.Errors[0].Content, "The entered value ' nan ' is not in a valid data format !");
  // A field that may be unset takes it, whatever its bounds.
  EXPECT_TRUE(ParseUnitsValueEx(unmdINCH, " NaN ", -10, 10, udtpSpace, value, -1, true));
  EXPECT_TRUE(std::isnan(value));
}

// The text is evaluated as a double, converted to millimetres, multiplied by 1000 for the three
// decimals and rounded to an integer: 1 inch gives 25400.
TEST(UnitsParse, ScaledValues) {
  TRecordingMessageHost boxes;
  struct TCase {
    TUnitsMode Mode;
    const char* Text;
    int64_t Expected;
  };
  // Halves go to the even neighbour: 1.2345 * 1000 is 1234.5 as a double.
  const TCase cases[] = {{unmdMM, "1.2345", 1234},
                         {unmdMM, "1.2355", 1236},
                         {unmdMM, "1.23449", 1234},
                         {unmdINCH, "1", 25400},
                         {unmdMM, "-0.0005", 0}};
  // 1234.5 goes down to 1234, 1235.5 goes up to 1236, 1234.49 is no tie, and -0.5 becomes 0.
  for (const TCase& c : cases) {
    int64_t value = -1;
    EXPECT_TRUE(ParseScaledUnitsValueEx(c.Mode, c.Text, u'L', "", "", 3, udtpSpace, value)) << c.Text;
    EXPECT_EQ(value, c.Expected) << c.Text;
  }
  int64_t value = 5;
  // With empty bounds the range of the letter applies. B ends at 127, which is 0.127 with three
  // decimals, so 0.2 (200) does not fit.
  EXPECT_FALSE(ParseScaledUnitsValueEx(unmdMM, "0.2", u'B', "", "", 3, udtpSpace, value));
  EXPECT_EQ(value, 5);
  ASSERT_EQ(boxes.Errors.size(), 1u);
  EXPECT_EQ(boxes.Errors[0].ExpandedText, "Valid data range is from -0.128 to 0.127.");
  // Given bounds narrow the range of the letter: 11 would fit into L but lies above 10.
  EXPECT_FALSE(ParseScaledUnitsValueEx(unmdMM, "11", u'L', "0", "10", 0, udtpDummy, value));
}

// Here the digits are shifted in the text instead of being calculated. Missing decimals are filled
// with zeros, so "12" gives 12000, and surplus ones are cut, so "1.9" without decimals gives 1 and
// not 2.
TEST(UnitsParse, ScaledIntegerEntryWorksOnTheText) {
  TRecordingMessageHost boxes;
  struct TCase {
    const char* Text;
    QChar Letter;
    int Decimals;
    int32_t Expected;
  };
  const TCase accepted[] = {{"1.2345", u'L', 3, 1234}, {"12", u'L', 3, 12000}, {"1.5", u'L', 3, 1500},
                            {" -0.5 ", u'L', 3, -500}, {"127", u'B', 0, 127},  {"1.9", u'L', 0, 1}};
  for (const TCase& c : accepted) {
    int32_t value = -1;
    EXPECT_TRUE(ValidateScaledIntEntry(value, c.Text, c.Letter, "", "", c.Decimals)) << c.Text;
    EXPECT_EQ(value, c.Expected) << c.Text;
  }
  EXPECT_TRUE(boxes.Errors.empty());
  int32_t value = 9;
  EXPECT_FALSE(ValidateScaledIntEntry(value, "128", u'B', "", "", 0));
  ASSERT_EQ(boxes.Errors.size(), 1u);
  EXPECT_EQ(boxes.Errors[0].ExpandedText, "Valid data range is from -128 to 127.");
  // The bounds are passed as scaled integers but shown as decimals: 2.5 becomes 2500, which
  // exceeds 2000, and the box says 2.0.
  EXPECT_FALSE(ValidateScaledIntEntry(value, "2.5", u'L', "0", "2000", 3));
  EXPECT_EQ(boxes.Errors.back().ExpandedText, "Valid data range is from 0.0 to 2.0.");
  // This entry takes plain numbers only; a sum counts as a bad format.
  EXPECT_FALSE(ValidateScaledIntEntry(value, "1+1", u'L', "", "", 0));
  EXPECT_EQ(boxes.Errors.back().Title, "Invalid data format");
  // Still the starting value after three refusals.
  EXPECT_EQ(value, 9);
}

TEST(ExpressionEvaluator, FunctionsAndErrors) {
  // Powers group from the right: 2^(3^2) = 2^9 = 512, while grouping from the left would give 64.
  EXPECT_DOUBLE_EQ(*EvaluateExpression("2^3^2"), 512.0);
  // 3 + 1 + 2 = 6: round(2.5) goes to the even 2. ABS shows that capitals are accepted in function
  // names.
  EXPECT_DOUBLE_EQ(*EvaluateExpression("max(2, 3) + ABS(-1) + round(2.5)"), 6.0);
  EXPECT_NEAR(*EvaluateExpression("sin(pi/2)"), 1.0, 1e-15);
  EXPECT_DOUBLE_EQ(*EvaluateExpression("1.5e2"), 150.0);
  QString error;
  // A result that tests false means failure. The pointer for the error text may be left out, as in
  // the calls below.
  EXPECT_FALSE(EvaluateExpression("foo(1)", &error));
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(EvaluateExpression("max(1)"));
  EXPECT_FALSE(EvaluateExpression("1 2"));
}

// Where a text has two mistakes, the one further left is reported: max(1) before the unknown bar,
// sqrt(1, 2) before the open bracket. Thousands of brackets or signs must end in an error text
// instead of exhausting the stack.
TEST(ExpressionEvaluator, EachErrorNamesItsCauseAndTheFirstOneWins) {
  const struct {
    QString Text;
    QString Error;
  } cases[] = {
      {"foo(1)", "unknown function 'foo'"},
      {"max(1) + bar", "max takes two arguments"},
      {"(1 + 2", "')' expected"},
      {"2 *", "unexpected end of the expression"},
      {"1 2", "unexpected '2'"},
      {"1/0", "the result is not a finite number"},
      {"sqrt(1, 2) + (", "sqrt takes one argument"},
      {QString(5000, u'(') + "1" + QString(5000, u')'), "the expression is nested too deeply"},
      {QString(100000, u'-') + "1", "the expression is nested too deeply"},
  };
  for (const auto& c : cases) {
    QString error;
    // Prints only the first 20 characters on a failure, since two of the texts are over 10000
    // characters long.
    EXPECT_FALSE(EvaluateExpression(c.Text, &error)) << c.Text.left(20).toStdString();
    EXPECT_EQ(error, c.Error) << c.Text.left(20).toStdString();
  }
  // Fifty levels must still work, so the depth limit does not get in the way of ordinary input.
  EXPECT_DOUBLE_EQ(*EvaluateExpression(QString(50, u'(') + "2" + QString(50, u')')), 2.0);
}
