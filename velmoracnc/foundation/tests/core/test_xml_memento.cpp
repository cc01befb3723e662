/*
 * Exercises the XML store for settings: typed values go into attributes of a memento tree, and the
 * tree is saved, loaded and navigated. One golden document, built in code and kept as a fixture
 * file, ties the exact bytes of the format to the values read back, for each encoding and for the
 * scrambled form. The other tests pin the conversion rules for numbers and texts, and what happens
 * on bad values, deep nesting, entities and failed writes. Getters return false for a missing
 * attribute but raise EConvertError for a text that does not convert, and in both cases the
 * caller's variable stays as it was. A memento shares its document with the others taken from it,
 * so replacing or saving through one handle concerns them all.
 */
#include "TestSupport.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"
#include "vxXMLMemento.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include <cmath>
#include <limits>

namespace {

const QUuid TestGuid = QUuid::fromString(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}"));
// Letters outside ASCII, the XML special characters and a tab, each of which needs its own
// treatment in at least one encoding.
const QString TestText = QStringLiteral("\u00c4\u00df\u20ac & <b> \"q\" tab\tend");

// The document behind golden_memento.xml. Names, values and the order of the calls all show in the
// bytes, so a change here needs the same change in the fixture and in ExpectGoldenValues.
IMementoPtr BuildGoldenDocument() {
  IMementoPtr root = CreateXMLMemento(QStringLiteral("program_settings"));
  root->PutInteger(QStringLiteral("version"), 3);
  IMementoPtr v = root->CreateChild(QStringLiteral("values"));
  v->PutBoolean(QStringLiteral("bool"), true);
  // The largest 32-bit unsigned value, which does not fit a signed integer.
  v->PutCardinal(QStringLiteral("card"), 4294967295u);
  // A negative colour, with the top byte set; the next line has an ordinary one for comparison.
  v->PutColor(QStringLiteral("color"), -16777201);
  v->PutColor(QStringLiteral("blue"), 0xFF0000);
  v->PutDateTime(QStringLiteral("date"), 45292.75);
  v->PutDouble(QStringLiteral("dbl"), 0.1);
  v->PutDouble(QStringLiteral("third"), 1.0 / 3.0);
  // Above 2^53, where not every integer has a double of its own; what must survive is the nearest
  // double, not the digits written here.
  v->PutDouble(QStringLiteral("big"), 123456789012345678.0);
  v->PutDouble(QStringLiteral("small"), -0.00001234);
  // The smallest power of ten still written without an exponent; TypedValueTexts shows 0.000001
  // becoming 1E-6.
  v->PutDouble(QStringLiteral("limit"), 0.00001);
  // NaN and the two infinities have no digits and are stored as words.
  v->PutDouble(QStringLiteral("nan"), std::numeric_limits<double>::quiet_NaN());
  v->PutDouble(QStringLiteral("inf"), std::numeric_limits<double>::infinity());
  v->PutDouble(QStringLiteral("ninf"), -std::numeric_limits<double>::infinity());
  v->PutEnum(QStringLiteral("enum"), uint8_t(200));
  v->PutGUID(QStringLiteral("guid"), TestGuid);
  // The lowest value has no positive counterpart, so a reader that parses the digits first and
  // negates afterwards would overflow.
  v->PutInt64(QStringLiteral("i64"), std::numeric_limits<int64_t>::min());
  v->PutInteger(QStringLiteral("int"), std::numeric_limits<int32_t>::min());
  v->PutString(QStringLiteral("str"), TestText);
  root->CreateChild(QStringLiteral("notes"))->PutTextData(QStringLiteral("first line\r\nsecond & last"));
  // ForceChild creates the element here, as there is none of that name yet. CreateChild below adds
  // a second "file" beside the first and does not reuse it.
  IMementoPtr mru = root->ForceChild(QStringLiteral("mru"));
  mru->CreateChild(QStringLiteral("file"))->PutString(QStringLiteral("name"), QStringLiteral("C:\\cnc\\a.ngc"));
  mru->CreateChild(QStringLiteral("file"))->PutString(QStringLiteral("name"), QStringLiteral("/home/op/b.ngc"));
  root->CreateChild(QStringLiteral("empty"));
  return root;
}

// Returns nothing because the ASSERT macros need a void function. A failed ASSERT leaves only this
// helper, and the calling test goes on.
void ExpectGoldenValues(const IMementoPtr& Root) {
  ASSERT_TRUE(Root);
  EXPECT_EQ(Root->GetName(), QStringLiteral("program_settings"));
  int32_t version = 0;
  EXPECT_TRUE(Root->GetInteger(QStringLiteral("version"), version));
  EXPECT_EQ(version, 3);
  IMementoPtr v = Root->GetChild(QStringLiteral("values"));
  ASSERT_TRUE(v);
  // The variables start with values that differ from the stored ones, so a getter that returns
  // true without writing is noticed.
  bool b = false;
  uint32_t card = 0;
  int32_t color = 0, blue = 0, i32 = 0;
  double date = 0, dbl = 0, third = 0, big = 0, small = 0, limit = 0, nan = 0, inf = 0, ninf = 0;
  uint8_t e = 0;
  QUuid guid;
  int64_t i64 = 0;
  QString s;
  EXPECT_TRUE(v->GetBoolean(QStringLiteral("bool"), b) && b);
  EXPECT_TRUE(v->GetCardinal(QStringLiteral("card"), card));
  EXPECT_EQ(card, 4294967295u);
  EXPECT_TRUE(v->GetColor(QStringLiteral("color"), color));
  EXPECT_EQ(color, -16777201);
  EXPECT_TRUE(v->GetColor(QStringLiteral("blue"), blue));
  EXPECT_EQ(blue, 0xFF0000);
  EXPECT_TRUE(v->GetDateTime(QStringLiteral("date"), date));
  EXPECT_EQ(date, 45292.75);
  EXPECT_TRUE(v->GetDouble(QStringLiteral("dbl"), dbl));
  EXPECT_EQ(dbl, 0.1);
  EXPECT_TRUE(v->GetDouble(QStringLiteral("third"), third));
  EXPECT_EQ(third, 1.0 / 3.0);  // the digits that read back the same double
  EXPECT_TRUE(v->GetDouble(QStringLiteral("big"), big));
  EXPECT_EQ(big, 123456789012345678.0);
  EXPECT_TRUE(v->GetDouble(QStringLiteral("small"), small));
  EXPECT_EQ(small, -0.00001234);
  EXPECT_TRUE(v->GetDouble(QStringLiteral("limit"), limit));
  EXPECT_EQ(limit, 0.00001);
  EXPECT_TRUE(v->GetDouble(QStringLiteral("nan"), nan));
  // NaN is not equal to itself, so it cannot be checked with EXPECT_EQ.
  EXPECT_TRUE(std::isnan(nan));
  EXPECT_TRUE(v->GetDouble(QStringLiteral("inf"), inf));
  EXPECT_EQ(inf, std::numeric_limits<double>::infinity());
  EXPECT_TRUE(v->GetDouble(QStringLiteral("ninf"), ninf));
  EXPECT_EQ(ninf, -std::numeric_limits<double>::infinity());
  EXPECT_TRUE(v->GetEnum(QStringLiteral("enum"), e));
  EXPECT_EQ(e, 200);
  EXPECT_TRUE(v->GetGUID(QStringLiteral("guid"), guid));
  EXPECT_EQ(guid, TestGuid);
  EXPECT_TRUE(v->GetInt64(QStringLiteral("i64"), i64));
  EXPECT_EQ(i64, std::numeric_limits<int64_t>::min());
  EXPECT_TRUE(v->GetInteger(QStringLiteral("int"), i32));
  EXPECT_EQ(i32, std::numeric_limits<int32_t>::min());
  EXPECT_TRUE(v->GetString(QStringLiteral("str"), s));
  EXPECT_EQ(s, TestText);
  QString notes;
  EXPECT_TRUE(Root->GetChild(QStringLiteral("notes"))->GetTextData(notes));
  // XML parsers normally turn a raw CR LF into a single LF, so the CR has to be stored in a form
  // that survives this.
  EXPECT_EQ(notes, QStringLiteral("first line\r\nsecond & last"));
  IMementoArray files = Root->GetChild(QStringLiteral("mru"))->GetChildren(QStringLiteral("file"));
  ASSERT_EQ(files.size(), 2u);
  // Children come in document order; index 1 is the second file added.
  EXPECT_TRUE(files[1]->GetString(QStringLiteral("name"), s));
  EXPECT_EQ(s, QStringLiteral("/home/op/b.ngc"));
}

}  // namespace

TEST(XMLMemento, GoldenFileIsByteExactAndRoundTrips) {
  QTemporaryDir dir;
  const QByteArray golden = ReadAll(FixtureDir() + QStringLiteral("/golden_memento.xml"));
  // Without this check a fixture that could not be read might pass for an expected empty text.
  ASSERT_FALSE(golden.isEmpty());

  IMementoPtr built = BuildGoldenDocument();
  const QString path = dir.filePath(QStringLiteral("settings.xml"));
  ASSERT_TRUE(AsPersistable(built)->SaveToFile(path, MementoEncodingUTF8, false));
  EXPECT_EQ(ReadAll(path), golden);

  IMementoPtr loaded = LoadXMLMemento(FixtureDir() + QStringLiteral("/golden_memento.xml"));
  ExpectGoldenValues(loaded);
  // Loading the indented file and saving it again must give the same bytes, so the line breaks and
  // blanks of the layout may not pile up as content.
  const QString again = dir.filePath(QStringLiteral("again.xml"));
  ASSERT_TRUE(AsPersistable(loaded)->SaveToFile(again, MementoEncodingUTF8, false));
  EXPECT_EQ(ReadAll(again), golden);

  // Saving works on a copy: the in-memory document gains no layout text.
  QString text;
  ASSERT_TRUE(AsPersistable(built)->SaveToString(text, MementoEncodingUTF8));
  QString notes;
  built->GetChild(QStringLiteral("notes"))->GetTextData(notes);
  EXPECT_EQ(notes, QStringLiteral("first line\r\nsecond & last"));
  EXPECT_TRUE(text.startsWith(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<program_settings")));
}

TEST(XMLMemento, EncodingsAndScrambledForm) {
  QTemporaryDir dir;
  IMementoPtr doc = BuildGoldenDocument();
  IPersistablePtr p = AsPersistable(doc);
  // An empty head means that the start of the file is not compared; it is used for the scrambled
  // cases, whose first bytes are not readable XML.
  struct Case {
    int encoding;
    bool scrambled;
    QByteArray head;
  };
  // The UTF-16 head is 12 bytes long: two for the byte order mark and two for each of the five
  // characters of "<?xml". Its length is given because the literal contains zero bytes, at which a
  // plain conversion would stop.
  const Case cases[] = {
      {MementoEncodingUTF8, true, QByteArray()},
      {MementoEncodingUTF16, false, QByteArray("\xFF\xFE<\0?\0x\0m\0l\0", 12)},
      {MementoEncodingUTF16, true, QByteArray()},
      {MementoEncodingASCII, false, QByteArray("<?xml version=\"1.0\" encoding=\"us-ascii\"?>\r\n")},
      {MementoEncodingASCII, true, QByteArray()},
  };
  int n = 0;
  for (const Case& c : cases) {
    const QString path = dir.filePath(QStringLiteral("doc%1.xml").arg(n++));
    ASSERT_TRUE(p->SaveToFile(path, c.encoding, c.scrambled));
    const QByteArray bytes = ReadAll(path);
    EXPECT_EQ(IsScrambledContent(bytes), c.scrambled);
    if (!c.head.isEmpty()) {
      EXPECT_TRUE(bytes.startsWith(c.head)) << bytes.left(60).toStdString();
    }
    if (c.encoding == MementoEncodingASCII && !c.scrambled) {
      for (char ch : bytes) ASSERT_LT(static_cast<unsigned char>(ch), 128u);  // characters outside ASCII as references
    }
    // The loader is told neither the encoding nor whether the file is scrambled; it finds out both
    // from the content.
    ExpectGoldenValues(LoadXMLMemento(path));
  }
  // A scrambled file is the plain bytes passed through the scrambler.
  const QString plain = dir.filePath(QStringLiteral("plain.xml"));
  const QString scrambled = dir.filePath(QStringLiteral("scrambled.xml"));
  ASSERT_TRUE(p->SaveToFile(plain, MementoEncodingUTF8, false));
  ASSERT_TRUE(p->SaveToFile(scrambled, MementoEncodingUTF8, true));
  // Scrambling comes after encoding and works on the finished bytes, so it is independent of the
  // XML and can be undone without knowing it.
  EXPECT_EQ(ScrambleText(ReadAll(plain)), ReadAll(scrambled));
  EXPECT_EQ(UnscrambleBytes(ReadAll(scrambled)), ReadAll(plain));
  // Written with another starting key it does not read.
  const QString otherKey = dir.filePath(QStringLiteral("other.xml"));
  ASSERT_TRUE(WriteBytes(otherKey, ScrambleBytes(ReadAll(plain), 0x12345678)));
  // The wrong starting key raises nothing: the result does not parse as a document, and the caller
  // gets a null memento.
  EXPECT_EQ(LoadXMLMemento(otherKey), nullptr);
}

// Content counts as scrambled when it is long enough to judge and does not begin with "<?xml"
// after an optional byte order mark. Anything without a declaration therefore counts too, even a
// readable "<root/>".
TEST(XMLMemento, ScrambleDetectionByContent) {
  struct Case {
    QByteArray data;
    bool scrambled;
  };
  // The marks are separate literals where letters from a to f follow, because a hex escape would
  // swallow them as further digits. Too little data is taken as plain after the UTF-8 mark but as
  // scrambled after the UTF-16 mark.
  const Case cases[] = {
      {QByteArray("<?xml"), false},
      {QByteArray("<?x"), false},
      {QByteArray("\xEF\xBB\xBF<?xml version"), false},
      {QByteArray("\xEF\xBB\xBF<?x"), false},  // 4 bytes or fewer after the mark
      {QByteArray("\xEF\xBB\xBF"
                  "abcdef"),
       true},
      {QByteArray("<root/>"), true},
      {QByteArray("\xFF\xFE<\0?\0x\0m\0l\0", 12), false},
      {QByteArray("\xFE\xFF\0<\0?\0x\0m\0l", 12), false},
      {QByteArray("\xFF\xFE<\0?\0x\0m\0", 10), true},  // shorter than five characters after the mark
      {QByteArray("\xFF\xFE"
                  "a\0b\0c\0d\0e\0",
                  12),
       true},
  };
  for (const Case& c : cases) EXPECT_EQ(IsScrambledContent(c.data), c.scrambled) << c.data.toHex().toStdString();

  QTemporaryDir dir;
  const QString five = dir.filePath(QStringLiteral("five.xml"));
  ASSERT_TRUE(WriteBytes(five, "<?xml"));
  EXPECT_EQ(LoadXMLMemento(five), nullptr);  // plain, and does not parse
  EXPECT_EQ(LoadXMLMemento(dir.filePath(QStringLiteral("missing.xml"))), nullptr);
  const QString junk = dir.filePath(QStringLiteral("junk.xml"));
  // With no declaration at its start this text is taken for a scrambled file, and what comes out
  // of unscrambling does not parse either.
  ASSERT_TRUE(WriteBytes(junk, "this is no memento at all"));
  EXPECT_EQ(LoadXMLMemento(junk), nullptr);
}

TEST(XMLMemento, TypedValueTexts) {
  struct Case {
    double value;
    const char* text;
  };
  // Plain notation runs from 0.00001 up to below 1E15; outside that range an exponent is used,
  // with a capital E and no plus sign. Digits are as many as needed to read the same double back,
  // so 0.1 stays "0.1" while a third takes sixteen.
  const Case cases[] = {{0.1, "0.1"},       {100.0, "100"},
                        {-2.5, "-2.5"},     {1e14, "100000000000000"},
                        {1e15, "1E15"},     {0.00001, "0.00001"},
                        {0.000001, "1E-6"}, {1.0 / 3.0, "0.3333333333333333"},
                        {0.0, "0"},         {2.0 / 3.0 * 1e-7, "6.666666666666665E-8"}};
  for (const Case& c : cases) EXPECT_EQ(MementoFormatDouble(c.value), QString::fromLatin1(c.text)) << c.text;
  // Every double reads back as itself: fifteen digits turned the largest one into a text above the range, and the
  // file holding it no longer loaded.
  const double edges[] = {std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::denorm_min(),
                          0.1 + 0.2,
                          123456789.12345678,
                          -1e-300};
  // Exact equality is intended here. The list includes the smallest subnormal numbers and sums
  // such as 0.1 + 0.2, which shorter texts would round to a neighbour.
  for (double edge : edges) EXPECT_EQ(MementoParseDouble(MementoFormatDouble(edge)), edge) << edge;
  EXPECT_EQ(MementoFormatDouble(std::numeric_limits<double>::max()), QStringLiteral("1.7976931348623157E308"));
  EXPECT_TRUE(std::isnan(MementoParseDouble(QStringLiteral("nan"))));
  EXPECT_EQ(MementoParseDouble(QStringLiteral("+inf")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(MementoParseDouble(QStringLiteral("-Inf")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(MementoParseDouble(QStringLiteral("1.5e3")), 1500.0);

  IMementoPtr m = CreateXMLMemento(QStringLiteral("r"));
  // Colours are written as eight hex digits, so 255 becomes 000000FF. Attributes keep the order in
  // which they were put.
  m->PutColor(QStringLiteral("c"), 255);
  m->PutBoolean(QStringLiteral("b"), true);
  QString text;
  AsPersistable(m)->SaveToString(text, MementoEncodingUTF8);
  EXPECT_TRUE(text.contains(QStringLiteral("c=\"000000FF\" b=\"true\"")));

  // Booleans: "true" in any case, every other text false.
  IMementoPtr r = TXMLMemento::CreateFromString(
      QStringLiteral("<r a=\"TRUE\" b=\"1\" c=\"yes\" e=\"300\" s=\"&amp;#65;&amp;#x42;&amp;#xz; &amp; x\"/>"));
  ASSERT_TRUE(r);
  // Each variable starts with the opposite of the expected result, so the checks also prove that
  // it was written.
  bool a = false, b = true, c = true;
  EXPECT_TRUE(r->GetBoolean(QStringLiteral("a"), a) && a);
  EXPECT_TRUE(r->GetBoolean(QStringLiteral("b"), b));
  EXPECT_FALSE(b);
  EXPECT_TRUE(r->GetBoolean(QStringLiteral("c"), c));
  EXPECT_FALSE(c);
  uint8_t e = 0;
  EXPECT_TRUE(r->GetEnum(QStringLiteral("e"), e));
  // 300 - 256 = 44. The number is cut to a byte and not refused, unlike a text that is no number
  // at all.
  EXPECT_EQ(e, 44);  // the low byte of 300
  QString s;
  EXPECT_TRUE(r->GetString(QStringLiteral("s"), s));
  // Two steps are at work: the XML parser turns "&amp;#65;" into "&#65;", and GetString then
  // decodes that to "A". A stored text that looks like a character reference is therefore changed
  // by reading it.
  EXPECT_EQ(s, QStringLiteral("AB&#xz; & x"));  // character references decoded, the invalid one kept
}

TEST(XMLMemento, TextsThatDoNotConvertRaiseAndLeaveTheVariable) {
  IMementoPtr r = TXMLMemento::CreateFromString(QStringLiteral(
      "<r i=\"12a\" big=\"2147483648\" d=\"1,5\" n=\"nanx\" c=\"GG\" c9=\"123456789\" g=\"{6F9619FF-8B86}\" "
      "u=\"-1\" l=\"9223372036854775808\" e=\"x\" empty=\"\"/>"));
  ASSERT_TRUE(r);
  // The same variable goes through several failing calls and must still hold 7 at the end; the
  // other types are checked in the same way.
  int32_t i = 7;
  EXPECT_THROW(r->GetInteger(QStringLiteral("i"), i), EConvertError);
  // 2147483648 is 2^31, one above the largest 32-bit signed integer; the "l" attribute does the
  // same with 2^63 for 64 bits.
  EXPECT_THROW(r->GetInteger(QStringLiteral("big"), i), EConvertError);
  // An attribute that is present but empty is a bad number, not a missing one and not zero.
  EXPECT_THROW(r->GetInteger(QStringLiteral("empty"), i), EConvertError);
  EXPECT_EQ(i, 7);
  double d = 1.0;
  // The decimal separator is a point whatever the locale; a comma makes the text invalid.
  EXPECT_THROW(r->GetDouble(QStringLiteral("d"), d), EConvertError);
  EXPECT_THROW(r->GetDouble(QStringLiteral("n"), d), EConvertError);
  EXPECT_THROW(r->GetDateTime(QStringLiteral("empty"), d), EConvertError);
  EXPECT_EQ(d, 1.0);
  int32_t c = 5;
  EXPECT_THROW(r->GetColor(QStringLiteral("c"), c), EConvertError);
  // Nine hex digits are more than a 32-bit colour can hold.
  EXPECT_THROW(r->GetColor(QStringLiteral("c9"), c), EConvertError);
  EXPECT_EQ(c, 5);
  QUuid g;
  EXPECT_THROW(r->GetGUID(QStringLiteral("g"), g), EConvertError);
  uint32_t u = 3;
  EXPECT_THROW(r->GetCardinal(QStringLiteral("u"), u), EConvertError);
  EXPECT_EQ(u, 3u);
  int64_t l = 4;
  EXPECT_THROW(r->GetInt64(QStringLiteral("l"), l), EConvertError);
  EXPECT_EQ(l, 4);
  uint8_t e = 9;
  EXPECT_THROW(r->GetEnum(QStringLiteral("e"), e), EConvertError);
  EXPECT_EQ(e, 9);
  // A missing attribute is no error: false, variable unchanged.
  EXPECT_FALSE(r->GetInteger(QStringLiteral("missing"), i));
  EXPECT_EQ(i, 7);
}

// The reader of stored numbers takes a short way for plain ASCII texts; every text must read as MementoParseDouble
// reads it (value or refusal), whatever the order in which the attributes are asked for.
TEST(XMLMemento, NumbersReadAsTheirTextsParseInAnyOrder) {
  // Covers signs, missing digits before or after the point, exponents far out of range, a zero
  // with a huge exponent, blanks inside and outside ASCII, and incomplete numbers. Which of them
  // are valid is not stated here; MementoParseDouble decides it below.
  const QStringList texts = {QStringLiteral("1.5"),
                             QStringLiteral("-0"),
                             QStringLiteral("+.25"),
                             QStringLiteral("7."),
                             QStringLiteral("1E5"),
                             QStringLiteral("-2.5e-3"),
                             QStringLiteral("1e400"),
                             QStringLiteral("-1e-400"),
                             QStringLiteral("0.000e999999999999"),
                             QStringLiteral(" 3.25 "),
                             QStringLiteral("\t4"),
                             QStringLiteral("-INF"),
                             QStringLiteral("nan"),
                             QStringLiteral("1e"),
                             QStringLiteral("."),
                             QStringLiteral("1.2.3"),
                             QStringLiteral("--1"),
                             QStringLiteral("1e+"),
                             QStringLiteral("\u00A0"
                                            "5"),
                             QStringLiteral("5\u2003"),
                             QStringLiteral("")};
  QString xml = QStringLiteral("<r");
  // The text is inserted after the index, so it cannot be changed by the second replacement. Names
  // run a0, a1 and so on, matching the positions in the list.
  for (int i = 0; i < texts.size(); ++i) xml += QStringLiteral(" a%1=\"%2\"").arg(i).arg(texts[i]);
  xml += QStringLiteral("/>");
  const IMementoPtr r = TXMLMemento::CreateFromString(xml);
  ASSERT_TRUE(r);
  // The attributes are asked for from first to last and then from last to first, so a lookup that
  // goes on from its previous hit must also find names lying before it.
  for (const bool backwards : {false, true})
    for (int k = 0; k < texts.size(); ++k) {
      const int i = backwards ? int(texts.size()) - 1 - k : k;
      SCOPED_TRACE(texts[i].toStdString());
      double expected = 0;
      bool refused = false;
      try {
        expected = MementoParseDouble(texts[i]);
      } catch (const EConvertError&) {
        refused = true;
      }
      // 42 is a marker: after a refusal it must still be there.
      double d = 42;
      if (refused) {
        EXPECT_THROW(r->GetDouble(QStringLiteral("a%1").arg(i), d), EConvertError);
        EXPECT_EQ(d, 42);
      } else {
        ASSERT_TRUE(r->GetDouble(QStringLiteral("a%1").arg(i), d));
        if (std::isnan(expected)) {
          EXPECT_TRUE(std::isnan(d));
        } else {
          EXPECT_EQ(d, expected);
          // 0.0 and -0.0 compare equal, so the sign is checked on its own; "-0" is the plain case
          // of it.
          EXPECT_EQ(std::signbit(d), std::signbit(expected));
        }
      }
    }
  double d = 0;
  EXPECT_FALSE(r->GetDouble(QStringLiteral("missing"), d));
  EXPECT_TRUE(r->GetDouble(QStringLiteral("a0"), d));  // found again after a search that failed
}

// Integers too: each text reads as StrToInt / StrToInt64 read it.
TEST(XMLMemento, IntegersReadAsTheirTextsParse) {
  // Includes the limits of both widths, leading zeros, hex forms with either prefix, a sign
  // without digits and eighteen nines, which fit 64 bits but not 32.
  const QStringList texts = {QStringLiteral("0"),
                             QStringLiteral("-0"),
                             QStringLiteral("007"),
                             QStringLiteral("-2147483648"),
                             QStringLiteral("2147483647"),
                             QStringLiteral("2147483648"),
                             QStringLiteral("$FFFFFFFF"),
                             QStringLiteral("0x10"),
                             QStringLiteral("+5"),
                             QStringLiteral(" 5"),
                             QStringLiteral("-"),
                             QStringLiteral(""),
                             QStringLiteral("999999999999999999"),
                             QStringLiteral("-9223372036854775808"),
                             QStringLiteral("9223372036854775808"),
                             QStringLiteral("12a")};
  QString xml = QStringLiteral("<r");
  for (int i = 0; i < texts.size(); ++i) xml += QStringLiteral(" a%1=\"%2\"").arg(i).arg(texts[i]);
  xml += QStringLiteral("/>");
  const IMementoPtr r = TXMLMemento::CreateFromString(xml);
  ASSERT_TRUE(r);
  for (int i = 0; i < texts.size(); ++i) {
    SCOPED_TRACE(texts[i].toStdString());
    const QString name = QStringLiteral("a%1").arg(i);
    int32_t i32 = 0;
    // TryStrToInt says whether the text is valid and what it means, and the getter has to agree.
    // The 32-bit and 64-bit answers can differ for one text: 2147483648 is refused here and
    // accepted below.
    if (int32_t expected = 0; TryStrToInt(texts[i], expected)) {
      ASSERT_TRUE(r->GetInteger(name, i32));
      EXPECT_EQ(i32, expected);
    } else {
      EXPECT_THROW(r->GetInteger(name, i32), EConvertError);
    }
    int64_t i64 = 0;
    if (int64_t expected = 0; TryStrToInt64(texts[i], expected)) {
      ASSERT_TRUE(r->GetInt64(name, i64));
      EXPECT_EQ(i64, expected);
    } else {
      EXPECT_THROW(r->GetInt64(name, i64), EConvertError);
    }
  }
}

TEST(XMLMemento, NamesAndNavigation) {
  IMementoPtr root = CreateXMLMemento(QStringLiteral("root"));
  root->PutInteger(QStringLiteral("version"), 2);
  int32_t v = 0;
  EXPECT_FALSE(root->GetInteger(QStringLiteral("Version"), v));  // attribute names: case counts
  IMementoPtr mru = root->CreateChild(QStringLiteral("mru"));
  // Text content placed beside the elements; it must not be counted among the children further
  // down.
  mru->PutTextData(QStringLiteral("x"));
  mru->CreateChild(QStringLiteral("file"));
  mru->CreateChild(QStringLiteral("FILE"));
  mru->CreateChild(QStringLiteral("other"));
  EXPECT_TRUE(root->GetChild(QStringLiteral("MRU")));  // element names: any case
  // The existing element is found in spite of the different case and keeps its own spelling; no
  // second one is created.
  EXPECT_EQ(root->ForceChild(QStringLiteral("Mru"))->GetName(), QStringLiteral("mru"));
  EXPECT_EQ(mru->GetChildren(QStringLiteral("file")).size(), 2u);
  EXPECT_EQ(mru->GetChildren(QString()).size(), 3u);  // elements only, no text
  EXPECT_TRUE(mru->GetChildren(QStringLiteral("none")).empty());
  // Leaving the name out is not the same as passing a null QString: the one finds nothing, the
  // other returns all child elements.
  EXPECT_TRUE(mru->GetChildren().empty());
  EXPECT_EQ(mru->GetChild(), nullptr);
  // Only ASCII letters fold: a name that differs in any other letter's case, or is a prefix, is another name.
  root->CreateChild(QStringLiteral("größe"));
  // G, R and E are folded while the other two letters are the same in both names. The next line
  // differs in the umlaut's case, which is not folded.
  EXPECT_TRUE(root->GetChild(QStringLiteral("GRößE")));
  EXPECT_FALSE(root->GetChild(QStringLiteral("GRÖßE")));
  EXPECT_FALSE(root->GetChild(QStringLiteral("mr")));
  EXPECT_FALSE(root->GetChild(QStringLiteral("mruu")));
  EXPECT_EQ(mru->GetParent()->GetName(), QStringLiteral("root"));
  // Above the root element stands the document node, and it has no parent. GetRoot stops at the
  // element and does not return that node.
  EXPECT_EQ(root->GetParent()->GetName(), QStringLiteral("#document"));
  EXPECT_EQ(root->GetParent()->GetParent(), nullptr);
  EXPECT_EQ(mru->GetRoot()->GetName(), QStringLiteral("root"));

  // Saving a memento obtained with GetChild writes the whole document from its root.
  QString fromChild, fromRoot;
  ASSERT_TRUE(AsPersistable(mru)->SaveToString(fromChild, MementoEncodingUTF8));
  ASSERT_TRUE(AsPersistable(root)->SaveToString(fromRoot, MementoEncodingUTF8));
  EXPECT_EQ(fromChild, fromRoot);
  EXPECT_TRUE(fromRoot.contains(QStringLiteral("<root version=\"2\">")));
}

// The mementos of a list of children stay usable after the list, their parent and the root's handle are gone.
TEST(XMLMemento, ChildrenOutliveTheirListAndParent) {
  // Declared outside the block so that it is the only handle left when the block ends.
  IMementoPtr kept;
  {
    IMementoPtr root = CreateXMLMemento(QStringLiteral("root"));
    IMementoPtr list = root->CreateChild(QStringLiteral("list"));
    for (int i = 0; i < 3; ++i) list->CreateChild(QStringLiteral("item"))->PutInteger(QStringLiteral("n"), i);
    // The array is a temporary and is gone after this statement; only the element with n = 1 is
    // kept.
    kept = list->GetChildren(QStringLiteral("ITEM"))[1];
  }
  int32_t n = -1;
  ASSERT_TRUE(kept->GetInteger(QStringLiteral("n"), n));
  EXPECT_EQ(n, 1);
  // Writing must work as well, which needs the document to be alive and not just the values read
  // so far.
  kept->PutString(QStringLiteral("größe"), QStringLiteral("x"));  // a name outside ASCII
  QString text;
  ASSERT_TRUE(kept->GetString(QStringLiteral("größe"), text));
  EXPECT_EQ(text, QStringLiteral("x"));
  // A null name matches no attribute and raises nothing.
  EXPECT_FALSE(kept->GetString(QString(), text));
  ASSERT_TRUE(AsPersistable(kept));
  // The save starts from the document's root although only a child is held, so the saved text
  // still contains the item with both attributes.
  ASSERT_TRUE(AsPersistable(kept)->SaveToString(text, MementoEncodingUTF8));
  EXPECT_TRUE(text.contains(QStringLiteral("<item n=\"1\" größe=\"x\"/>")));
}

TEST(XMLMemento, LoadOrCreateChecksTheRootNameExactly) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("mru.xml"));
  // The same name in capitals: GetChild would match it, but the root name of a file is compared
  // exactly.
  IMementoPtr upper = CreateXMLMemento(QStringLiteral("MRU_ROOT"));
  upper->CreateChild(QStringLiteral("mru"));
  ASSERT_TRUE(AsPersistable(upper)->SaveToFile(path, MementoEncodingUTF8, false));
  IMementoPtr m = LoadOrCreateXMLMemento(path, QStringLiteral("mru_root"));
  ASSERT_TRUE(m);
  EXPECT_EQ(m->GetName(), QStringLiteral("mru_root"));
  EXPECT_TRUE(m->GetChildren(QString()).empty());  // a new, empty document
  // Asking with the right case still finds the saved child, so the mismatch above made a new
  // document in memory and left the file as it was.
  EXPECT_EQ(LoadOrCreateXMLMemento(path, QStringLiteral("MRU_ROOT"))->GetChildren(QString()).size(), 1u);
}

TEST(XMLMemento, DocumentTypeAndEntitiesAreNotExpanded) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("dtd.xml"));
  // Expanded, "b" would grow to a hundred letters, ten times ten, and "ext" would pull in a file
  // from the system. Both references have to stay as literal text, in attributes and in content.
  ASSERT_TRUE(WriteBytes(path,
                         "<?xml version=\"1.0\"?>\n"
                         "<!DOCTYPE r [\n"
                         "  <!ENTITY a \"AAAAAAAAAA\">\n"
                         "  <!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">\n"
                         "  <!ENTITY ext SYSTEM \"file:///etc/hostname\">\n"
                         "]>\n"
                         "<r v=\"&b;\" w=\"&ext;\" x=\"&amp;\">&b;</r>"));
  IMementoPtr m = LoadXMLMemento(path);
  ASSERT_TRUE(m);
  QString v, w, x, text;
  ASSERT_TRUE(m->GetString(QStringLiteral("v"), v));
  ASSERT_TRUE(m->GetString(QStringLiteral("w"), w));
  ASSERT_TRUE(m->GetString(QStringLiteral("x"), x));
  ASSERT_TRUE(m->GetTextData(text));
  EXPECT_EQ(v, QStringLiteral("&b;"));
  EXPECT_EQ(w, QStringLiteral("&ext;"));
  // The predefined entities of XML itself are still decoded.
  EXPECT_EQ(x, QStringLiteral("&"));
  EXPECT_EQ(text, QStringLiteral("&b;"));
  QString saved;
  ASSERT_TRUE(AsPersistable(m)->SaveToString(saved, MementoEncodingUTF8));
  // The document type is dropped on saving.
  EXPECT_FALSE(saved.contains(QStringLiteral("DOCTYPE")));
}

TEST(XMLMemento, MixedContentAndDeepNestingSurviveSaveAndLoad) {
  // Texts beside elements keep their exact content through any number of saves; elements-only content is indented.
  const struct {
    const char* In;
    const char* Out;
  } cases[] = {
      {"<r><a/>x</r>", "<r><a/>x</r>"},
      {"<r>x<a>y</a>z</r>", "<r>x<a>y</a>z</r>"},
      {"<r>x<a><b/></a></r>", "<r>x<a>\r\n    <b/>\r\n  </a></r>"},
      {"<r><a/><b/></r>", "<r>\r\n  <a/>\r\n  <b/>\r\n</r>"},
      {"<r>t<!--c--></r>", "<r>t<!--c-->\r\n</r>"},
  };
  for (const auto& c : cases) {
    IMementoPtr m = TXMLMemento::CreateFromString(QString::fromLatin1(c.In));
    ASSERT_TRUE(m) << c.In;
    QString first;
    ASSERT_TRUE(AsPersistable(m)->SaveToString(first, MementoEncodingUTF8));
    // Only the end is compared because the saved text begins with the XML declaration.
    EXPECT_TRUE(first.endsWith(QString::fromLatin1(c.Out))) << c.In << " -> " << first.toStdString();
    QString text = first;
    // Loading and saving three more times must change nothing; layout added on each round would
    // make the text grow.
    for (int i = 0; i < 3; ++i) {
      IMementoPtr again = TXMLMemento::CreateFromString(text);
      ASSERT_TRUE(again) << c.In;
      ASSERT_TRUE(AsPersistable(again)->SaveToString(text, MementoEncodingUTF8));
    }
    EXPECT_EQ(text, first) << c.In;
  }

  // Nesting up to the stated depth is loaded, saved and loaded back; deeper documents neither load nor save, whatever
  // their depth (far deeper than a call stack holds among them), and a refused save leaves the old file.
  auto nested = [](int depth) {
    // Builds one element inside another, as many levels as asked for, with no recursion, so the
    // text itself can be of any depth.
    QString text;
    for (int i = 0; i < depth; ++i) text += QStringLiteral("<n>");
    for (int i = 0; i < depth; ++i) text += QStringLiteral("</n>");
    return text;
  };
  IMementoPtr m = TXMLMemento::CreateFromString(nested(MaxMementoDepth));
  ASSERT_TRUE(m);
  QString saved;
  ASSERT_TRUE(AsPersistable(m)->SaveToString(saved, MementoEncodingUTF8));
  IMementoPtr back = TXMLMemento::CreateFromString(saved);
  ASSERT_TRUE(back);
  // Starts at 1 because the loop counts only the elements below the root.
  int levels = 1;
  for (IMementoPtr n = back->GetChild(QStringLiteral("n")); n; n = n->GetChild(QStringLiteral("n"))) ++levels;
  EXPECT_EQ(levels, MaxMementoDepth);
  for (int depth : {MaxMementoDepth + 1, 200000}) {
    EXPECT_FALSE(TXMLMemento::CreateFromString(nested(depth))) << depth;
    // The refused load leaves m with its old document, which the steps below go on using.
    EXPECT_FALSE(AsPersistable(m)->LoadFromString(nested(depth))) << depth;
  }
  // Walks down to the innermost element of the document, which is at the greatest depth allowed.
  IMementoPtr leaf = m;
  while (IMementoPtr n = leaf->GetChild(QStringLiteral("n"))) leaf = n;
  // Adding children in memory is not limited. The document is now two levels too deep, and only
  // saving refuses it.
  leaf->CreateChild(QStringLiteral("n"))->CreateChild(QStringLiteral("n"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("deep.xml"));
  ASSERT_TRUE(WriteBytes(path, "old"));
  EXPECT_FALSE(AsPersistable(m)->SaveToFile(path, MementoEncodingUTF8, false));
  EXPECT_FALSE(AsPersistable(m)->SaveToString(saved, MementoEncodingUTF16));
  EXPECT_EQ(ReadAll(path), QByteArray("old"));
}

TEST(XMLMemento, ControlCharactersAndLoadReplacingTheDocument) {
  IMementoPtr m = CreateXMLMemento(QStringLiteral("r"));
  // Tab, CR and LF read back as they were; what XML 1.0 forbids (other control characters, U+FFFE, U+FFFF, even as
  // character references) is written as U+FFFD, so that other tools read the file.
  const QString forbidden = QStringLiteral("c\x01") + QChar(0xFFFE) + QChar(0x1F) + QChar(0xFFFF) + QStringLiteral("d");
  // The tab and line end go in front of the forbidden characters, so one attribute shows both
  // treatments side by side.
  m->PutString(QStringLiteral("ctl"), QStringLiteral("a\tb\r\n") + forbidden);
  m->CreateChild(QStringLiteral("notes"))->PutTextData(forbidden);
  QString text;
  ASSERT_TRUE(AsPersistable(m)->SaveToString(text, MementoEncodingUTF8));
  // One replacement character for each of the four forbidden ones; they are neither dropped nor
  // merged, so the length of the text stays the same.
  const QString replaced = QStringLiteral("c\uFFFD\uFFFD\uFFFD\uFFFDd");
  EXPECT_TRUE(text.contains(QStringLiteral("ctl=\"a&#9;b&#13;&#10;") + replaced + QLatin1Char('"')))
      << text.toStdString();
  // A reference such as &#1; is forbidden in XML 1.0 just like the character, so escaping would
  // not help.
  EXPECT_FALSE(text.contains(QStringLiteral("&#1;")));
  IMementoPtr back = TXMLMemento::CreateFromString(text);
  ASSERT_TRUE(back);
  QString ctl, notes;
  ASSERT_TRUE(back->GetString(QStringLiteral("ctl"), ctl));
  // The replacement is final: after loading, the forbidden characters cannot be told apart any
  // more.
  EXPECT_EQ(ctl, QStringLiteral("a\tb\r\n") + replaced);
  ASSERT_TRUE(back->GetChild(QStringLiteral("notes"))->GetTextData(notes));
  EXPECT_EQ(notes, replaced);

  // A failed load keeps the document; a good one replaces it, and older mementos of it stand on nothing.
  IMementoPtr child = m->CreateChild(QStringLiteral("child"));
  IPersistablePtr p = AsPersistable(m);
  EXPECT_FALSE(p->LoadFromString(QStringLiteral("<broken")));
  // Proves that the old document is still in place, because the child taken from it still knows
  // its name.
  EXPECT_EQ(child->GetName(), QStringLiteral("child"));
  ASSERT_TRUE(p->LoadFromString(QStringLiteral("<other a=\"1\"/>")));
  // The handle used for loading moves to the new root, although its name has changed.
  EXPECT_EQ(m->GetName(), QStringLiteral("other"));
  // The old child belongs to no element now. It answers with an empty name, ignores values put
  // into it and returns null for a new child, so callers need to check that result.
  EXPECT_EQ(child->GetName(), QString());
  child->PutInteger(QStringLiteral("x"), 1);  // harmless
  EXPECT_EQ(child->CreateChild(QStringLiteral("y")), nullptr);

  QBuffer buffer;
  buffer.open(QIODevice::ReadWrite);
  // There is no seek between saving and loading, so the pair has to cope with the position that
  // writing leaves behind. The UTF-16 encoding is recognised from the content.
  ASSERT_TRUE(p->SaveToStream(buffer, MementoEncodingUTF16));
  IMementoPtr fresh = CreateXMLMemento(QStringLiteral("x"));
  ASSERT_TRUE(AsPersistable(fresh)->LoadFromStream(buffer));
  EXPECT_EQ(fresh->GetName(), QStringLiteral("other"));
}

TEST(XMLMemento, FailedSaveLeavesTheOldFile) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("settings.xml"));
  // A small valid file comes first, so there is something to lose if the second save writes
  // directly to the path.
  IMementoPtr small = CreateXMLMemento(QStringLiteral("small"));
  ASSERT_TRUE(AsPersistable(small)->SaveToFile(path, MementoEncodingUTF8, false));
  const QByteArray before = ReadAll(path);

  IMementoPtr big = CreateXMLMemento(QStringLiteral("big"));
  // 100000 characters are far above the limit of 4096 bytes set below, so the write fails on the
  // way and not at opening.
  big->PutString(QStringLiteral("data"), QString(100000, QLatin1Char('x')));
  // Let the system refuse a file this large half-way through the write.
  const bool saved =
      WithFileSizeLimit(4096, [&] { return AsPersistable(big)->SaveToFile(path, MementoEncodingUTF8, false); });
  EXPECT_FALSE(saved);
  // The small document must be there byte for byte, neither cut short nor partly overwritten.
  EXPECT_EQ(ReadAll(path), before);
  EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).size(), 1);  // no temporary file left
  EXPECT_FALSE(AsPersistable(big)->SaveToFile(dir.filePath(QStringLiteral("no/such/folder.xml")), 1, false));
}
