// Reply values: JSON texts, numbers, and values in the operator's units.
#include "vxAPIReplyValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

struct UnitsCase {
  const char* What;
  std::function<QString(TUnitsMode)> Format;
  const char* Millimetres;
  const char* Inches;
};

}  // namespace

TEST(ReplyValues, UnitsTextsInMillimetreAndInchMode) {
  const UnitsCase cases[] = {
      {"length 12.5", [](TUnitsMode m) { return LengthToUnitsText(m, 12.5); }, "12.5", "0.4921"},
      {"length 25.4", [](TUnitsMode m) { return LengthToUnitsText(m, 25.4); }, "25.4", "1.0"},
      {"length 7", [](TUnitsMode m) { return LengthToUnitsText(m, 7.0); }, "7.0", "0.2756"},
      {"microns 12345", [](TUnitsMode m) { return MicronsToUnitsText(m, 12345); }, "12.345", "0.486"},
      {"microns -500", [](TUnitsMode m) { return MicronsToUnitsText(m, -500); }, "-0.5", "-0.0197"},
      {"axis microns X", [](TUnitsMode m) { return AxisMicronsToUnitsText(m, 1, 25400); }, "25.4", "1.0"},
      {"axis microns A", [](TUnitsMode m) { return AxisMicronsToUnitsText(m, 4, 90001); }, "90.001", "90.001"},
      {"axis tenth microns Z", [](TUnitsMode m) { return AxisTenthMicronsToUnitsText(m, 3, 123456); }, "12.3456",
       "0.48605"},
      {"axis tenth microns B", [](TUnitsMode m) { return AxisTenthMicronsToUnitsText(m, 5, 900000); }, "90.0", "90.0"},
      {"axis value X 25.4", [](TUnitsMode m) { return AxisValueToUnitsText(m, 1, 25.4); }, "25.4", "1.0"},
      {"axis value Y 1", [](TUnitsMode m) { return AxisValueToUnitsText(m, 2, 1.0); }, "1.0", "0.039"},  // 3, not 4
      {"axis value A 90", [](TUnitsMode m) { return AxisValueToUnitsText(m, 4, 90.0); }, "90.0", "90.0"},
      {"axis value C", [](TUnitsMode m) { return AxisValueToUnitsText(m, 6, 12.34567); }, "12.346", "12.3457"},
      {"fine X", [](TUnitsMode m) { return AxisValueToUnitsTextFine(m, 1, 1.0); }, "1.0", "0.03937"},
      {"fine C", [](TUnitsMode m) { return AxisValueToUnitsTextFine(m, 6, 12.3456789); }, "12.345679", "12.345679"},
      {"speed X", [](TUnitsMode m) { return AxisSpeedToUnitsText(m, 1, 1500); }, "1500", "59.1"},
      {"speed A", [](TUnitsMode m) { return AxisSpeedToUnitsText(m, 4, 1500); }, "1500", "1500.0"},
      {"length NaN", [](TUnitsMode m) { return LengthToUnitsText(m, NaN); }, "null", "null"},
      {"axis value inf", [](TUnitsMode m) { return AxisValueToUnitsText(m, 4, -Inf); }, "null", "null"},
  };
  for (const UnitsCase& c : cases) {
    EXPECT_EQ(c.Format(unmdMM), QLatin1String(c.Millimetres)) << c.What;
    EXPECT_EQ(c.Format(unmdINCH), QLatin1String(c.Inches)) << c.What;
  }
}

TEST(ReplyValues, RequestValuesBackToMillimetres) {
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 1, 1.0), 25.4);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 3, -2.0), -50.8);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 4, 90.0), 90.0);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdMM, 1, 1.0), 1.0);
}

TEST(ReplyValues, FloatsAsJSONNumbers) {
  const std::pair<double, const char*> cases[] = {
      {0.0, "0"},
      {1.5, "1.5"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {0.0001, "0.0001"},
      {1.5e-5, "1.5E-5"},
      {1e20, "1E20"},
      {1e14, "100000000000000"},
      {1e15, "1E15"},
      {123456789012345678.0, "1.23456789012346E17"},
      {1.0 / 3.0, "0.333333333333333"},
      {-1e-300, "-1E-300"},
      {NaN, "null"},
      {Inf, "null"},
      {-Inf, "null"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(FloatToJSONText(value), QLatin1String(text)) << text;
  EXPECT_EQ(BooleanToJSONText(true), QStringLiteral("true"));
  EXPECT_EQ(BooleanToJSONText(false), QStringLiteral("false"));
}

TEST(ReplyValues, EscapedTexts) {
  const QString smile = QString::fromUtf8("\xF0\x9F\x98\x80");
  struct Case {
    QString Text;
    QString Plain;
    QString Escaped;
  };
  const Case cases[] = {
      {QStringLiteral("a \"b\" c"), QStringLiteral("a \\\"b\\\" c"), QStringLiteral("a \\\"b\\\" c")},
      {QStringLiteral("C:\\dir/x"), QStringLiteral("C:\\\\dir/x"), QStringLiteral("C:\\\\dir/x")},
      {QStringLiteral("\b\f\n\r\t"), QStringLiteral("\\b\\f\\n\\r\\t"), QStringLiteral("\\b\\f\\n\\r\\t")},
      {QString(QChar(0x01)) + QChar(0x1F) + QChar(0x7F), QStringLiteral("\\u0001\\u001F") + QChar(0x7F),
       QStringLiteral("\\u0001\\u001F") + QChar(0x7F)},
      {QStringLiteral("à"), QStringLiteral("à"), QStringLiteral("\\u00E0")},
      {smile, smile, QStringLiteral("\\uD83D\\uDE00")},
      {QString(), QString(), QString()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(EscapeJSONText(c.Text, false), c.Plain);
    EXPECT_EQ(EscapeJSONText(c.Text, true), c.Escaped);
  }
}
