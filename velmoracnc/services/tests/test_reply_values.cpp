// Reply values: JSON texts, numbers, and values in the operator's units.
#include "vxAPIReplyValues.h"
#include "vxAPIStreamedAnswer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>

namespace {

// JSON has no spelling for these values, so the cases that use them expect the text "null".
constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

// One formatter with its expected text in each units mode. What appears only in the failure
// message, to tell which row of the table broke.
struct UnitsCase {
  const char* What;
  std::function<QString(TUnitsMode)> Format;
  const char* Millimetres;
  const char* Inches;
};

}  // namespace

// Linear axes 1 to 3 divide by 25.4 in inch mode, while rotary axes 4 to 6 keep their value. The
// number of decimals follows the mode even for a rotary axis: 12.34567 on axis 6 gives "12.346" in
// millimetres and "12.3457" in inches. Trailing zeros go, but one decimal stays, so 7 gives "7.0".
TEST(ReplyValues, UnitsTextsInMillimetreAndInchMode) {
  // Each formatter has its own precision. 12345 microns are 12.345 mm or 0.48602 inches, cut to
  // "0.486", while 123456 tenth microns are 12.3456 mm or 0.486047 inches, given as "0.48605".
  // Speeds differ again: 1500 has no decimal in millimetre mode, and 1500 / 25.4 = 59.055 becomes
  // "59.1".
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
  // The checks do not stop the test, so one run reports all rows that fail.
  for (const UnitsCase& c : cases) {
    EXPECT_EQ(c.Format(unmdMM), QLatin1String(c.Millimetres)) << c.What;
    EXPECT_EQ(c.Format(unmdINCH), QLatin1String(c.Inches)) << c.What;
  }
}

// The way back multiplies by 25.4, sign kept, and only for a linear axis in inch mode: -2 on axis
// 3 gives -50.8, but 90 on axis 4 stays 90.
TEST(ReplyValues, RequestValuesBackToMillimetres) {
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 1, 1.0), 25.4);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 3, -2.0), -50.8);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdINCH, 4, 90.0), 90.0);
  EXPECT_DOUBLE_EQ(UnitsValueToMM(unmdMM, 1, 1.0), 1.0);
}

// Numbers carry at most 15 significant digits, so 123456789012345678 is rounded to
// 1.23456789012346E17. Plain notation holds from 0.0001 up to 1e14 in these cases; 1.5e-5 and 1e15
// take an exponent, written without a plus sign or leading zeros.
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
  // Plain is expected with the Unicode escape off, Escaped with it on.
  struct Case {
    QString Text;
    QString Plain;
    QString Escaped;
  };
  // Quotes, backslashes and control characters below 0x20 are escaped in both modes, because JSON
  // does not allow them raw. The slash and 0x7F pass unchanged in both, and only characters above
  // 127 depend on the mode.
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

TEST(StreamedAnswer, PiecesMakeTheBytesOfTheAnswerPutTogetherWhole) {
  // A text of several pieces whose characters two pieces split (two, three and four UTF-8 bytes right at a piece's
  // end), with every character the escape handles, in both escape modes: the pieces, the joined answer and its start
  // are those of the answer built whole, as "program.info" built it before it was streamed.
  const QString special = QStringLiteral("\"\\\b\f\n\r\t") + QChar(0x01) + QChar(0x1F) + QStringLiteral("/~") +
                          QChar(0xE9) + QChar(0x20AC) + QString::fromUcs4(U"\U0001F600", 1);
  const QByteArray specialUtf8 = special.toUtf8();
  QByteArray text;
  for (int split = 1; split <= 3; ++split) {
    // The padding counts from the start of the text, so earlier characters do not shift the
    // boundary. For split 1 the x's end at byte 262143, one short of 1 << 18; for split 2 at
    // 524286, two short of 2 << 18.
    text += QByteArray((qsizetype{split} << 18) - text.size() - split, 'x');  // a piece ends inside the next character
    // The character is one byte longer than split, so its last byte falls just past the boundary.
    text += split == 1   ? QString(QChar(0xE9)).toUtf8()
            : split == 2 ? QString(QChar(0x20AC)).toUtf8()
                         : QString::fromUcs4(U"\U0001F600", 1).toUtf8();
    text += specialUtf8;
  }
  for (const bool unicodeEscaped : {false, true}) {
    TAPIStreamedAnswer answer{QStringLiteral("{\"res\":{\"file.name\":\"n\",\"code\":\""),
                              std::make_shared<const QByteArray>(text), QStringLiteral("\"}}"), unicodeEscaped};
    // Head and Tail are JSON already and go in as they are; only the text between them is escaped.
    const QString whole = answer.Head + EscapeJSONText(QString::fromUtf8(text), unicodeEscaped) + answer.Tail;
    QByteArray written;
    int pieces = 0;
    EXPECT_TRUE(answer.WritePieces([&](const QByteArray& Piece) {
      written += Piece;
      ++pieces;
      return true;
    }));
    EXPECT_EQ(written, whole.toUtf8()) << unicodeEscaped;
    // One write for the whole answer, or one each for head, text and tail, would stay below this
    // count.
    EXPECT_GT(pieces, 4) << "the text goes in pieces";
    EXPECT_EQ(answer.Joined(), whole);
    // The head takes 32 characters, so the start reaches 88 characters into the text.
    EXPECT_EQ(answer.Start(120), whole.left(120));
    int calls = 0;
    // The writer accepts the first piece and refuses the second; a third call would show that the
    // refusal was ignored.
    EXPECT_FALSE(answer.WritePieces([&calls](const QByteArray&) { return ++calls < 2; })) << "a failed write ends it";
    EXPECT_EQ(calls, 2);
  }
  // An answer shorter than the limit comes back complete, tail included.
  const TAPIStreamedAnswer small{QStringLiteral("{\""), std::make_shared<const QByteArray>("a\"b"),
                                 QStringLiteral("\"}")};
  EXPECT_EQ(small.Start(120), QStringLiteral("{\"a\\\"b\"}"));
}
