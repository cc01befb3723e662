/*
 * Checks the small helpers for numbers, texts, files, paths, command line, colours and checksums,
 * with fixed inputs and expected results. Bad input is reported in two ways: the Try functions and
 * the lookups return false, while StrToCardinal, HexToByteString, ScanText and LoadASCIITextFile
 * raise an exception. Tests that touch the disk work in a temporary folder. The command-line
 * parameters and the colour resolver are shared by the whole process, so the tests that replace
 * them put them back at their end.
 */
#include "TestSupport.h"
#include "vxSysPath.h"
#include "vxSysUtils.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QRegularExpression>

#include <cstring>
#include <random>
#include <string>

TEST(Helpers, NumbersAndConversions) {
  uint32_t c = 0;
  // 4294967295 is 2^32 - 1, the largest value that fits. One more is refused and does not wrap to
  // 0, and a negative number is refused too.
  EXPECT_TRUE(TryStrToCardinal(QStringLiteral("4294967295"), c));
  EXPECT_EQ(c, 4294967295u);
  EXPECT_FALSE(TryStrToCardinal(QStringLiteral("4294967296"), c));
  EXPECT_FALSE(TryStrToCardinal(QStringLiteral("-1"), c));
  EXPECT_TRUE(TryStrToCardinal(QStringLiteral("$FF"), c));  // the program's integer syntax
  EXPECT_EQ(c, 255u);
  try {
    // Has to throw; FAIL is reached only if it returns.
    StrToCardinal(QStringLiteral("abc"));
    FAIL();
  } catch (const EConvertError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("abc is not a valid integer value"));
  }
  int32_t i = 0;
  // The negative range goes one further than the positive one: -2147483648 fits, 2147483648 does
  // not. A trailing blank is an error, not trimmed.
  EXPECT_TRUE(TryStrToInt(QStringLiteral("-2147483648"), i));
  EXPECT_FALSE(TryStrToInt(QStringLiteral("2147483648"), i));
  EXPECT_FALSE(TryStrToInt(QStringLiteral("12 "), i));
  double d = 0;
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("-1.5e3"), d));
  EXPECT_EQ(d, -1500.0);
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1,5"), d));
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("inf"), d));
  // Too large and too small are treated differently: 1e999 is past the largest double, about
  // 1.8e308, and fails, while 1e-999 rounds to 0 and succeeds.
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("1e999"), d));
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("1e-999"), d));
  EXPECT_EQ(d, 0.0);
  // Exponents past what a long holds: overflow and underflow still told apart.
  EXPECT_FALSE(TryStrToFloat(QStringLiteral("3333333e333333333333333333333"), d));
  EXPECT_TRUE(TryStrToFloat(QStringLiteral("0.0003e-333333333333333333333"), d));
  EXPECT_EQ(d, 0.0);

  EXPECT_EQ(BoolToBitStr(true), QStringLiteral("1"));
  EXPECT_EQ(IfThenInt(false, 1, 2), 2);
  EXPECT_EQ(IfThenVariant(true, 1, QStringLiteral("x")).toInt(), 1);
  const QRegularExpression guid(QStringLiteral("^\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}$"));
  EXPECT_TRUE(guid.match(NewGUIDString()).hasMatch());
  EXPECT_TRUE(IsEqualIntegerArray({1, 2}, {1, 2}));
  EXPECT_FALSE(IsEqualIntegerArray({1, 2}, {1, 2, 3}));
  EXPECT_GT(GetProcessWorkingSetSize(), 0u);

  int* p = new int(5);
  FreeAndNilSafe(p);
  EXPECT_EQ(p, nullptr);
}

// Short decimals take a way of their own: each must read as the same double as the general reader's, to the last bit.
TEST(Helpers, ShortDecimalsReadAsTheGeneralReaderReadsThem) {
  // The fixed seed gives the same texts in every run, so a failure can be repeated.
  std::mt19937_64 random(81);
  for (int k = 0; k < 200000; ++k) {
    // A whole number of up to 15 digits is below 2^53, about 9.007e15, so a double holds the
    // digits exactly before the decimal point is applied.
    const int digits = 1 + static_cast<int>(random() % 15);
    std::string text = random() % 2 ? "-" : "";
    // Position 0 gives a text such as ".123". A position equal to digits is not reached in the
    // loop, so that text has no point at all.
    const int point = static_cast<int>(random() % static_cast<uint64_t>(digits + 1));
    for (int d = 0; d < digits; ++d) {
      if (d == point) text += '.';
      text += static_cast<char>('0' + random() % 10);
    }
    SCOPED_TRACE(text);
    double fast = 0;
    ASSERT_TRUE(TryAsciiToFloat(text, fast));
    double general = 0;
    const std::string e = text + "e0";  // an exponent sends the text the general way
    ASSERT_TRUE(TryAsciiToFloat(e, general));
    // Compares bytes because == takes -0.0 and 0.0 for equal, and a text such as "-0.0" can come
    // up here.
    ASSERT_EQ(std::memcmp(&fast, &general, sizeof fast), 0);
  }
}

TEST(Helpers, Texts) {
  QString s = QStringLiteral("a = b");
  // Returns the trimmed text before the separator and leaves the trimmed rest in s.
  EXPECT_EQ(ExtractToken(s, QStringLiteral("=")), QStringLiteral("a"));
  EXPECT_EQ(s, QStringLiteral("b"));
  s = QStringLiteral("abc");
  // Without a separator the whole text is the token and s becomes empty, so repeated calls come to
  // an end.
  EXPECT_EQ(ExtractToken(s, QStringLiteral("=")), QStringLiteral("abc"));
  EXPECT_TRUE(s.isEmpty());

  s = QStringLiteral("x\r\n\r");
  // CR and LF are cut from the end in any mix, not just as pairs.
  TrimTrailingCRLF(s);
  EXPECT_EQ(s, QStringLiteral("x"));
  s.clear();
  TrimTrailingCRLF(s);
  EXPECT_TRUE(s.isEmpty());

  // The text is \\srv\a: both leading backslashes go, the inner one stays.
  EXPECT_EQ(ExcludeLeadingBackslashes(QStringLiteral("\\\\srv\\a")), QStringLiteral("srv\\a"));
  EXPECT_EQ(IntToRawBigEndian(0x01020304u), QByteArray("\x01\x02\x03\x04", 4));
  // Digits are taken in pairs, 41 and 42, and the odd 0 at the end is ignored. A character that is
  // no hex digit raises.
  EXPECT_EQ(HexToByteString(QStringLiteral("41420")), QStringLiteral("AB"));
  EXPECT_THROW(HexToByteString(QStringLiteral("4G")), EConvertError);

  // Every byte survives the code page both ways, the five it leaves unassigned included; what it cannot hold is "?".
  QByteArray all(256, '\0');
  for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
  EXPECT_EQ(StringToWindows1252(Windows1252ToString(all)), all);
  // 0x80 is the euro sign. 0x81 is unassigned and becomes the control character of the same
  // number, which is what makes the way back possible.
  EXPECT_EQ(Windows1252ToString(QByteArray("\x80\x81", 2)), QString::fromUtf16(u"\u20AC\u0081"));
  // Byte 0x85 stands for the ellipsis in this code page, so the character U+0085 has no byte of
  // its own and turns into "?" like the Chinese one.
  EXPECT_EQ(StringToWindows1252(QString::fromUtf16(u"\u4E2D\u0085")), QByteArray("??"));
}

TEST(Helpers, ScanText) {
  int32_t i = 0;
  double d = 0;
  QString s;
  float f = 0;
  // %i fills an int32_t, %d a double and %s a text. Leading and repeated blanks are skipped, text
  // after the last token is ignored, and the result is the number of values filled.
  EXPECT_EQ(ScanText(QStringLiteral("  12 3.5   abc trailing"), QStringLiteral("%i %d %s"), {&i, &d, &s}), 3);
  EXPECT_EQ(i, 12);
  EXPECT_EQ(d, 3.5);
  EXPECT_EQ(s, QStringLiteral("abc"));
  // Format items may follow each other without blanks; the values in the text are still separated
  // by them.
  EXPECT_EQ(ScanText(QStringLiteral("1 -2.5E-3 0.25"), QStringLiteral("%i%e%f"), {&i, &d, &f}), 3);
  EXPECT_EQ(d, -0.0025);
  EXPECT_EQ(f, 0.25f);

  // Format errors, missing tokens and failed conversions all raise the silent abort.
  struct Case {
    const char* text;
    const char* format;
  };
  // Among the cases are a lone percent sign at the end, an unknown letter, a missing second token,
  // and a fraction where an integer is due.
  const Case bad[] = {{"1", "%i%"},   {"1", "%x"}, {"5", "%i %i"}, {"a", "%i"},    {"1.5", "%i"},
                      {"1e99", "%f"}, {"", "%s"},  {"1", ""},      {"1 2", "i%%i"}};
  for (const Case& c : bad) {
    int32_t a = 0, b = 0;
    float fl = 0;
    std::vector<TScanArg> args;
    const QString fmt = QString::fromLatin1(c.format);
    // This case needs a float variable: 1e99 is past the float limit of about 3.4e38 but would fit
    // a double.
    if (fmt == QLatin1String("%f"))
      args = {&fl};
    else if (fmt.count(QLatin1Char('%')) == 2 || fmt == QLatin1String("i%%i"))
      args = {&a, &b};
    else
      args = {&a};
    EXPECT_THROW(ScanText(QString::fromLatin1(c.text), fmt, args), EAbort) << c.text << " " << c.format;
  }
  EXPECT_THROW(ScanText(QStringLiteral("1 2"), QStringLiteral("%i %i"), {&i}), EAbort);  // count mismatch
  EXPECT_THROW(ScanText(QStringLiteral("1"), QStringLiteral("%s"), {&i}), EAbort);       // wrong variable kind
}

TEST(Helpers, FilesAndPaths) {
  // The result ends in exactly one delimiter: a missing one is added, and two are reduced to one.
  EXPECT_EQ(PathWithDelimiter(QStringLiteral("/a/b")), QStringLiteral("/a/b/"));
  EXPECT_EQ(PathWithDelimiter(QStringLiteral("/a/b//")), QStringLiteral("/a/b/"));
  EXPECT_EQ(PathWithoutDelimiter(QStringLiteral("/a/b/")), QStringLiteral("/a/b"));
  EXPECT_EQ(NormalizeDirectory(QStringLiteral("/a")), QStringLiteral("/a/"));
  EXPECT_EQ(NormalizeDirectory(QStringLiteral("/a/")), QStringLiteral("/a/"));
  EXPECT_EQ(NormalizeDirectory(QStringLiteral("/a//")), QStringLiteral("/a/"));

  QTemporaryDir dir;
  QString name;
  // Takes number 000000, so the search has to go on to 000001.
  ASSERT_TRUE(WriteBytes(dir.filePath(QStringLiteral("base-000000.txt")), "x"));
  EXPECT_TRUE(GetUniqueFileName(dir.path(), QStringLiteral("base"), QStringLiteral("txt"), name, false));
  EXPECT_EQ(name, dir.path() + QStringLiteral("/base-000001.txt"));
  // The last argument says whether a missing folder may be created. With false the call fails and
  // clears the name; with true it creates both levels of sub/deep.
  EXPECT_FALSE(GetUniqueFileName(dir.filePath(QStringLiteral("sub")), QStringLiteral("b"), QString(), name, false));
  EXPECT_TRUE(name.isEmpty());
  EXPECT_TRUE(GetUniqueFileName(dir.filePath(QStringLiteral("sub/deep")), QStringLiteral("b"), QString(), name, true));
  EXPECT_EQ(name, dir.path() + QStringLiteral("/sub/deep/b-000000"));

  // The extension may be given with or without its dot; the name gets one dot either way.
  const QString a = NewTempFileName(QStringLiteral(".tmp")), b = NewTempFileName(QStringLiteral("tmp"));
  EXPECT_TRUE(a.endsWith(QStringLiteral("}.tmp")));
  EXPECT_TRUE(b.endsWith(QStringLiteral("}.tmp")));
  EXPECT_TRUE(NewTempFileName(QString()).endsWith(QLatin1Char('}')));
  EXPECT_TRUE(a.startsWith(GetWindowsTempDirectory()));

  // The type follows from the extension alone, ignoring case. An unknown extension gives an empty
  // text.
  EXPECT_EQ(GetMIMEType(QStringLiteral("x/Pic.JPG")), QStringLiteral("image/jpeg"));
  EXPECT_EQ(GetMIMEType(QStringLiteral("a.lottie")), QStringLiteral("video/lottie+json"));
  EXPECT_EQ(GetMIMEType(QStringLiteral("a.txt")), QString());
  const QString png = dir.filePath(QStringLiteral("p.png"));
  ASSERT_TRUE(WriteBytes(png, "abc"));
  EXPECT_EQ(FileToDataURI(png), QStringLiteral("data:image/png;base64,YWJj"));
  EXPECT_EQ(FileToDataURI(dir.filePath(QStringLiteral("missing.png"))), QStringLiteral("data:none"));
  const QString txt = dir.filePath(QStringLiteral("t.txt"));
  // 0xE9 is outside ASCII and is read as "?". As .txt has no MIME type here, the same file gives
  // no data URI although it can be read.
  ASSERT_TRUE(WriteBytes(txt, "A\xE9Z"));
  EXPECT_EQ(FileToDataURI(txt), QStringLiteral("data:none"));
  EXPECT_EQ(LoadASCIITextFile(txt), QStringLiteral("A?Z"));
  EXPECT_THROW(LoadASCIITextFile(dir.filePath(QStringLiteral("none"))), EOSError);

  // The content begins with a zero byte, so it must be written by length and not as a
  // zero-terminated text.
  ASSERT_TRUE(SaveRawStringToFile(QByteArray("\x00\x01\xFF", 3), dir.filePath(QStringLiteral("raw.bin"))));
  EXPECT_EQ(ReadAll(dir.filePath(QStringLiteral("raw.bin"))), QByteArray("\x00\x01\xFF", 3));
  auto stream = RawStringToStream(QByteArray("data"));
  EXPECT_EQ(stream->pos(), 0);
  EXPECT_EQ(StreamToRawString(stream.get()), QByteArray("data"));
  // The stream has been read once already; the second reader must still return all of it, wherever
  // the position was left.
  EXPECT_EQ(StreamToBytes(*stream), QByteArray("data"));
  EXPECT_TRUE(StreamToRawString(nullptr).isEmpty());
  EXPECT_EQ(ExecuteFile(QString(), QString(), 1), 0);
}

TEST(Helpers, ExpandPath) {
  // The list alternates between a macro name and its value.
  const QStringList macros = {QStringLiteral("custom"), QStringLiteral("/data/cnc")};
  // Outer blanks are trimmed, the name matches in any case, and doubled percent signs are taken up
  // with the macro.
  EXPECT_EQ(ExpandPath(QStringLiteral("  %%CUSTOM%%/mill  "), macros), QStringLiteral("/data/cnc/mill"));
  // A value is never scanned again; an unknown macro stays.
  EXPECT_EQ(ExpandPath(QStringLiteral("%X%/%custom%"), {QStringLiteral("custom"), QStringLiteral("%custom%")}),
            QStringLiteral("%X%/%custom%"));
  qputenv("VX_TEST_FOLDER", "/tmp/vx");
  EXPECT_EQ(ExpandPath(QStringLiteral("%VX_TEST_FOLDER%/a"), macros), QStringLiteral("/tmp/vx/a"));
  // An odd macro list replaces nothing; the untrimmed text goes to the environment expansion.
  EXPECT_EQ(ExpandPath(QStringLiteral(" %CUSTOM% %VX_TEST_FOLDER% "),
                       {QStringLiteral("custom"), QStringLiteral("x"), QStringLiteral("y")}),
            QStringLiteral(" %CUSTOM% /tmp/vx "));
  EXPECT_EQ(ExpandPath(QStringLiteral("   "), macros), QString());
  // Macro names ignore the case of ASCII letters only.
  const QStringList umlaut = {QStringLiteral("würfel"), QStringLiteral("/w")};
  // The ü is the same on both sides and only ASCII letters differ. With Ü below the names no
  // longer match.
  EXPECT_EQ(ExpandPath(QStringLiteral("%WüRFEL%"), umlaut), QStringLiteral("/w"));
  EXPECT_EQ(ExpandPath(QStringLiteral("%WÜRFEL%"), umlaut), QStringLiteral("%WÜRFEL%"));
  EXPECT_FALSE(GetHomeDirectory().isEmpty());
  EXPECT_TRUE(GetHomeDirectory().endsWith(QLatin1Char('/')));
}

TEST(Helpers, CommandLine) {
  // "/machines" is there to catch a match by prefix: "/machine" must find Mill, not x.
  SetCmdLineParams({QStringLiteral("/MACHINE=Mill"), QStringLiteral("/machines=x"), QStringLiteral("/DF"),
                    QStringLiteral("/raapis="), QStringLiteral("/port= 70000 "), QStringLiteral("/n= 12 "),
                    QStringLiteral("/bare")});
  QString v = QStringLiteral("untouched");
  EXPECT_TRUE(GetCmdLineSwitchValue(QStringLiteral("/machine"), v, 0));
  EXPECT_EQ(v, QStringLiteral("Mill"));
  // With 2 as the last argument the value comes back in upper case, with 0 as it was given.
  EXPECT_TRUE(GetCmdLineSwitchValue(QStringLiteral("/machine"), v, 2));
  EXPECT_EQ(v, QStringLiteral("MILL"));
  v = QStringLiteral("untouched");
  EXPECT_FALSE(GetCmdLineSwitchValue(QStringLiteral("/none"), v, 0));
  EXPECT_EQ(v, QStringLiteral("untouched"));
  // A switch without "=" has no value: the result is false as for an unknown switch, but v is
  // cleared, whereas an unknown one leaves it alone.
  EXPECT_FALSE(GetCmdLineSwitchValue(QStringLiteral("/bare"), v, 0));
  EXPECT_TRUE(v.isEmpty());
  EXPECT_TRUE(HasCmdLineSwitch(QStringLiteral("/df")));
  EXPECT_FALSE(HasCmdLineSwitch(QStringLiteral("/d")));
  bool found = false;
  GetCmdLineValue(QStringLiteral("/machines"), found, v);
  EXPECT_TRUE(found);
  EXPECT_EQ(v, QStringLiteral("x"));

  bool valid = false;
  int32_t n = -1;
  GetCmdLineInteger(QStringLiteral("/n"), valid, n, 0, 100);
  EXPECT_TRUE(valid);
  EXPECT_EQ(n, 12);
  // The same 12 is now above the upper limit of 10, so it counts as invalid and n is set to 0, not
  // left at 12.
  GetCmdLineInteger(QStringLiteral("/n"), valid, n, 0, 10);
  EXPECT_FALSE(valid);
  EXPECT_EQ(n, 0);

  const QStringList api = {QStringLiteral("/run_as_api_server"), QStringLiteral("/raapis")};
  // The names are alternatives: the first is not on the command line, the second is. The default
  // may lie outside the range of 0 to 65535, which lets a caller tell it from a real value.
  GetCmdLineIntegerEx(api, found, n, 0, 65535, 2147483647);
  EXPECT_TRUE(found);  // present with "=" and nothing after it
  EXPECT_EQ(n, 2147483647);
  // 70000 is above 65535, so the switch is treated as not found and the default 5 is used.
  GetCmdLineIntegerEx({QStringLiteral("/port")}, found, n, 0, 65535, 5);
  EXPECT_FALSE(found);  // out of range
  EXPECT_EQ(n, 5);
  GetCmdLineIntegerEx({QStringLiteral("/missing"), QStringLiteral("/n")}, found, n, 0, 65535, 5);
  EXPECT_TRUE(found);
  EXPECT_EQ(n, 12);
  ResetCmdLineParams();
}

TEST(Helpers, Colours) {
  // Red is the lowest byte, so 255 is pure red. A factor of 1 turns any channel to 255 and -1
  // turns it to 0.
  EXPECT_EQ(ChangeColorBrightness(255, 1.0f), 0xFFFFFF);
  EXPECT_EQ(ChangeColorBrightness(255, -1.0f), 0);
  EXPECT_EQ(ChangeColorBrightness(0x00808080, 0.0f), 0x00808080);
  EXPECT_EQ(ChangeColorBrightness(static_cast<TColor>(0x7F000000u), 0.0f), 0);  // byte 3 cleared
  uint8_t r, g, b;
  // Brightening moves a channel towards 255 by the given share: 100 + 155 * 0.5 = 177.5. Darkening
  // scales it down: 101 * 0.5 = 50.5. Halves go to the even neighbour.
  ChangeRGBBrightness(100, 0, 255, 0.5f, r, g, b);
  EXPECT_EQ(r, 178);  // 177.5 rounds to even
  EXPECT_EQ(g, 128);  // 127.5 rounds to even
  EXPECT_EQ(b, 255);
  ChangeRGBBrightness(101, 1, 255, -0.5f, r, g, b);
  EXPECT_EQ(r, 50);  // 50.5 -> 50
  EXPECT_EQ(g, 0);   // 0.5 -> 0
  EXPECT_EQ(b, 128);
  // The top byte is dropped and red and blue change places: 0x123456 becomes 0x563412.
  EXPECT_EQ(ColorToRGBValue(static_cast<TColor>(0xFF123456u)), 0x563412);
  EXPECT_EQ(ColorToHexRGB(0x00563412), QStringLiteral("123456"));
  EXPECT_EQ(ColorToHexRGB(clBtnFace), QStringLiteral("F0F0F0"));
  // The resolver returns red in the lowest byte, and the text puts red first, hence FF0000.
  // Without a resolver the built-in F0F0F0 is used.
  SetSystemColorResolver([](int) { return 0x0000FFu; });
  EXPECT_EQ(ColorToHexRGB(clBtnFace), QStringLiteral("FF0000"));
  SetSystemColorResolver(nullptr);
  EXPECT_EQ(SwapRedBlue(0x123456), 0x563412);
  // -1 divided by 256 gives 0 with remainder -1, and that remainder moves up as -1 * 65536.
  // Masking the bytes would give 0xFFFFFF.
  EXPECT_EQ(SwapRedBlue(-1), -65536);  // truncating division, as the rule says
}

TEST(Helpers, CRC32MatchesReferenceValues) {
  uint32_t crc;
  CRC32Init(crc);
  CRC32AddCardinal(crc, 0);
  CRC32Final(crc);
  EXPECT_EQ(crc, 0x2144DF1Cu);  // CRC-32 of four zero bytes
  CRC32Init(crc);
  // The order is Init, then the data, then Final, which turns the running value into the checksum.
  CRC32AddBytes(crc, "123456789", 9);
  CRC32Final(crc);
  EXPECT_EQ(crc, 0xCBF43926u);  // the published check value
  uint32_t a, b;
  CRC32Init(a);
  // 0x31323334 holds the ASCII codes of "1234", so both ways must feed the same four bytes in the
  // same order. Comparing the running values is enough, so Final is left out.
  CRC32AddCardinal(a, 0x31323334u);
  CRC32Init(b);
  CRC32AddBytes(b, "1234", 4);  // most significant byte first
  EXPECT_EQ(a, b);
}
