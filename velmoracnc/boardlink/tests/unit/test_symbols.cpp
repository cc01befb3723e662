// Value encodings and conversions, error texts, the symbol table and symbol references.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "vxKyronSymbolsManager.h"
#include "vxKyronSymbolsTypes.h"
#include "vxSignals.h"

namespace {

// Checks the value and symbol-table code without a board: hexadecimal encodings, conversions
// between variant types, signal texts, parsing of the table text, its cache file and the splitting
// of references. A table text is a list of items joined by GS; a test hands it over plain or
// encoded by UaText, loads it into a TKyronSymbolsManager and asks the entries back by name. The
// tests share no state, but inside one test a manager is loaded repeatedly, and each load, failed
// ones included, replaces the entries of the one before, so the order of the steps matters.
const std::string GS(1, kSymbolSeparator);

TEST(SymbolValues, HexEncodings) {
  EXPECT_EQ(BooleanToHex(true), "31");
  EXPECT_EQ(BooleanToHex(false), "30");
  EXPECT_EQ(ByteToHex(-1), "FF");
  EXPECT_EQ(WordToHex(1), "0001");
  // The width is fixed by the type, not by the value: the low 16 bits of 0x12345 are kept and the
  // leading 1 is dropped without an error.
  EXPECT_EQ(WordToHex(0x12345), "2345");
  EXPECT_EQ(LongToHex(-1), "FFFFFFFF");
  EXPECT_EQ(SingleToHex(1.0f), "3F800000");
  EXPECT_EQ(DoubleToHex(1.0), "3FF0000000000000");
  EXPECT_EQ(HexToSingle("3F800000"), 1.0f);
  // C000000000000000 has the sign bit set and exponent 0x400; 1024 less the bias of 1023 is 1,
  // which gives -2.0.
  EXPECT_EQ(HexToDouble("C000000000000000"), -2.0);

  // A NaN compares unequal to itself, so the result is copied into an integer and its bits are
  // compared: sign bit set, exponent all ones, top mantissa bit set.
  uint32_t nanBits = 0;
  const float nan = HexToSingle("3F80000");  // seven digits
  std::memcpy(&nanBits, &nan, 4);
  EXPECT_EQ(nanBits, 0xFFC00000u);
  uint64_t dnanBits = 0;
  const double dnan = HexToDouble("");
  std::memcpy(&dnanBits, &dnan, 8);
  EXPECT_EQ(dnanBits, 0xFFF8000000000000ull);
}

// Fills the scalar member that matches SymbolType and sets HasData; without that flag Normalized
// refuses the variant, as the empty one in NormalizedScalars shows.
TKyrelVariant Long(int32_t V) {
  TKyrelVariant x;
  x.SymbolType = symtp_Long;
  x.L = V;
  x.HasData = true;
  return x;
}

TKyrelVariant Double(double V) {
  TKyrelVariant x;
  x.SymbolType = symtp_Double;
  x.D = V;
  x.HasData = true;
  return x;
}

TEST(SymbolValues, NormalizedScalars) {
  int8_t b = 0;
  // Narrowing keeps the low byte and still reports success: 300 is 0x12C, and 0x2C is 44.
  EXPECT_TRUE(Long(300).Normalized(b));
  EXPECT_EQ(b, 44);
  // A double loses its fraction towards zero, so -2.7 becomes -2 and not -3.
  EXPECT_TRUE(Double(-2.7).Normalized(b));
  EXPECT_EQ(b, -2);
  int16_t w = 0;
  EXPECT_TRUE(Long(0x12345).Normalized(w));
  EXPECT_EQ(w, 0x2345);
  int32_t l = 0;
  TKyrelVariant byteNeg;
  byteNeg.SymbolType = symtp_Byte;
  byteNeg.B = -5;
  byteNeg.HasData = true;
  EXPECT_TRUE(byteNeg.Normalized(l));
  EXPECT_EQ(l, -5);
  bool f = false;
  // The flag conversion tests against zero and does not go through an integer, where 0.5 would
  // become 0 and so false.
  EXPECT_TRUE(Double(0.5).Normalized(f));
  EXPECT_TRUE(f);
  TKyrelVariant flag;
  flag.SymbolType = symtp_Flag;
  flag.F = true;
  flag.HasData = true;
  double d = 0;
  EXPECT_TRUE(flag.Normalized(d));
  EXPECT_EQ(d, 1.0);
  float s = 0;
  EXPECT_TRUE(Double(0.1).Normalized(s));
  EXPECT_EQ(s, 0.1f);

  // No value, and a value with no integer form, give false and 0.
  TKyrelVariant none;
  // The 7 makes the failure visible: a refused conversion overwrites the output with 0 and does
  // not leave the old value standing.
  l = 7;
  EXPECT_FALSE(none.Normalized(l));
  EXPECT_EQ(l, 0);
  l = 7;
  EXPECT_FALSE(Double(std::nan("")).Normalized(l));
  EXPECT_EQ(l, 0);
  EXPECT_FALSE(Double(1e300).Normalized(l));
}

TEST(SymbolValues, NormalizedArrays) {
  TKyrelVariant v;
  v.SymbolType = symtp_Double;
  v.A_D = {1.9, -1.9, 300.0};
  v.HasData = true;
  // The 9 shows that the output is replaced, not appended to. Elements follow the scalar rules:
  // 1.9 and -1.9 are cut to 1 and -1, and 300.0 wraps to 44.
  Kyrel_BYTE_DynArray bytes{9};
  EXPECT_TRUE(v.Normalized(bytes));
  EXPECT_EQ(bytes, (Kyrel_BYTE_DynArray{1, -1, 44}));
  Kyrel_DOUBLE_DynArray doubles;
  EXPECT_TRUE(v.Normalized(doubles));
  EXPECT_EQ(doubles.size(), 3u);

  // HasData stays true here, so the refusal comes from the empty array, and the three bytes
  // converted before are cleared from the output.
  v.A_D.clear();
  EXPECT_FALSE(v.Normalized(bytes));
  EXPECT_TRUE(bytes.empty());
  TKyrelVariant flag;
  flag.SymbolType = symtp_Flag;
  flag.HasData = true;
  EXPECT_FALSE(flag.Normalized(doubles));
}

TEST(SignalTexts, Table) {
  EXPECT_EQ(GetSignalMessage(204), "Connection receive timeout error");
  EXPECT_EQ(GetSignalMessage(102), GetSignalMessage(104));
  // The placeholder comes back unfilled; putting the argument into the text is left to the caller.
  EXPECT_EQ(GetSignalMessage(102), "Invalid argument '%s'");
  // A code without a text gives an empty string, here below the table, at 1 and at 208.
  EXPECT_TRUE(GetSignalMessage(0).empty());
  EXPECT_TRUE(GetSignalMessage(1).empty());
  EXPECT_TRUE(GetSignalMessage(208).empty());
}

// Writes the hexadecimal form of a table: "ua", then two upper-case digits per character, high
// half first, separators included. "$01" becomes "ua243031". The unsigned char keeps characters
// above 0x7F from giving a negative index into digits.
std::string UaText(const std::string& Table) {
  static const char* digits = "0123456789ABCDEF";
  std::string s = "ua";
  for (unsigned char c : Table) {
    s.push_back(digits[c >> 4]);
    s.push_back(digits[c & 0xF]);
  }
  return s;
}

TEST(SymbolTable, LoadsEveryRowOfTheTypeCodeTable) {
  // A "$nn" item opens a section for the items after it. An item starts with four digits of type
  // and four of address, then four more for a flag's mask or an array's element count, then the
  // name: "000F0020000AARR.Long10" is type 000F, address 0020, 10 elements, name ARR.Long10. In
  // section 5 an item is a bare name, and type 0051 is followed directly by the name.
  const std::string table =
      "$01" + GS + "0009000AINTFMON.Long" + GS + "0006000B0004INTFMON.Flag" + GS + "000B0010SYS.D" + GS + "$03" + GS +
      "000F0020000AARR.Long10" + GS + "000E00300004ARR.Word4" + GS + "$04" + GS + "001A00400003GBL.Words" + GS + "$02" +
      GS + "00120050000FGBL.Flag" + GS + "$05" + GS + "TMR_A" + GS + "$08" + GS + "00270060SYS.L39" + GS +
      "0051NAMEONLY" + GS + "$06" + GS + "0009000ASKIPPED" + GS + GS + "$01" + GS + "0009000AAFTER_END";
  TKyronSymbolsManager m;
  ASSERT_TRUE(m.LoadFromString(UaText(table)));
  EXPECT_TRUE(m.HasSymbols());
  // The text is kept whole after decoding, including the skipped section and the items behind the
  // end of the table.
  EXPECT_EQ(m.Symbols(), table);

  struct Row {
    const char* Name;
    TKyrelSymbolType Type;
    TKyrelSymbolGroup Group;
    const char* HexType;
    const char* HexAddress;
    const char* HexMask;
    const char* HexMultiple;
    uint32_t Items;
  };
  // Items is 0 for scalars and the decoded count for arrays, so 000A gives 10. HexMultiple is a
  // second type code that the array rows alone carry; it is not part of the table text.
  const Row rows[] = {
      {"INTFMON.Long", symtp_Long, symgr_System, "0009", "000A", "", "", 0},
      {"INTFMON.Flag", symtp_Flag, symgr_System, "0006", "000B", "0004", "", 0},
      {"SYS.D", symtp_Double, symgr_System, "000B", "0010", "", "", 0},
      {"ARR.Long10", symtp_Long, symgr_ArrSys, "000F", "0020", "", "0063", 10},
      {"ARR.Word4", symtp_Word, symgr_ArrSys, "000E", "0030", "", "0062", 4},
      {"GBL.Words", symtp_Word, symgr_ArrGbl, "001A", "0040", "", "0068", 3},
      {"GBL.Flag", symtp_Flag, symgr_Global, "0012", "0050", "000F", "", 0},
      {"SYS.L39", symtp_Long, symgr_System, "0027", "0060", "", "", 0},
      {"NAMEONLY", symtp_Long, symgr_System, "0051", "", "", "", 0},
  };
  for (const Row& r : rows) {
    TKyrelSymbolInfo info;
    // A failed lookup ends the test here, since the checks below would otherwise read an unfilled
    // record.
    ASSERT_EQ(m.ExtractInfoFromSymbol(r.Name, info), 0) << r.Name;
    EXPECT_EQ(info.DataType, r.Type) << r.Name;
    EXPECT_EQ(info.DataGroup, r.Group) << r.Name;
    EXPECT_EQ(info.HexType, r.HexType) << r.Name;
    EXPECT_EQ(info.HexAddress, r.HexAddress) << r.Name;
    EXPECT_EQ(info.HexMask, r.HexMask) << r.Name;
    EXPECT_EQ(info.HexTypeMultiple, r.HexMultiple) << r.Name;
    EXPECT_EQ(info.DataItems, r.Items) << r.Name;
    EXPECT_EQ(info.DataAccess, symac_ReadWrite) << r.Name;
  }
  TKyrelSymbolInfo timer;
  // The item has no type digits; section 5 itself supplies the group, the flag type and the
  // read-only access.
  ASSERT_EQ(m.ExtractInfoFromSymbol("TMR_A", timer), 0);
  EXPECT_EQ(timer.DataGroup, symgr_Timer);
  EXPECT_EQ(timer.DataAccess, symac_Read);
  EXPECT_EQ(timer.DataType, symtp_Flag);

  // Section 6 is skipped; an empty item ends the table.
  TKyrelSymbolInfo info;
  EXPECT_EQ(m.ExtractInfoFromSymbol("SKIPPED", info), kSymUnknown);
  // AFTER_END has a valid header and a valid item, so the two separators in a row before it are
  // what hides it.
  EXPECT_EQ(m.ExtractInfoFromSymbol("AFTER_END", info), kSymUnknown);
}

TEST(SymbolTable, BrokenItemsAndHeaders) {
  TKyronSymbolsManager m;
  // An unknown code, a flag without its mask and a non-hex address are dropped; the load succeeds.
  ASSERT_TRUE(
      m.LoadFromString("$01" + GS + "0003000ABAD" + GS + "0006000BNOMASK" + GS + "00090G0AHEX" + GS + "0009000AGOOD"));
  // GOOD alone remains: 0003 is no known type, "NOMA" stands where the flag's mask belongs, and
  // "0G0A" is not an address.
  EXPECT_EQ(m.Count(), 1u);
  ASSERT_TRUE(m.LoadFromString("$01" + GS + "0003000AX"));
  // HasSymbols tells that a load succeeded, not that entries exist; use Count for that.
  EXPECT_TRUE(m.HasSymbols());
  EXPECT_EQ(m.Count(), 0u);

  // A bad header or a "ua" text that is not hexadecimal fails the whole load.
  EXPECT_FALSE(m.LoadFromString("$01" + GS + "0009000AGOOD" + GS + "$0G" + GS + "0009000AX"));
  // The failure also discards GOOD, which was read before the bad header, and leaves nothing of
  // the previous load.
  EXPECT_FALSE(m.HasSymbols());
  EXPECT_EQ(m.Count(), 0u);
  // A section header needs two digits.
  EXPECT_FALSE(m.LoadFromString("$1"));
  EXPECT_FALSE(m.LoadFromString("ua24303ZZ"));
  EXPECT_FALSE(m.HasSymbols());

  // A repeated name resolves to the entry added last.
  ASSERT_TRUE(m.LoadFromString("$01" + GS + "0009000ADUP" + GS + "000A0020DUP"));
  TKyrelSymbolInfo info;
  ASSERT_EQ(m.ExtractInfoFromSymbol("DUP", info), 0);
  EXPECT_EQ(info.HexAddress, "0020");
}

TEST(SymbolTable, CacheFileRoundTripAndLineBreaks) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // Neither sub nor folder exists yet, so saving has to create both levels.
  const QString file = dir.path() + "/sub/folder/cache.dat";
  TKyronSymbolsManager m;
  const std::string table = "$01" + GS + "0009000AA.B" + GS + "$03" + GS + "000F0020000AARR";
  ASSERT_TRUE(m.LoadFromString(UaText(table)));
  ASSERT_TRUE(m.SaveSymbolsCachedFile(file));  // folders created

  // The raw bytes are read, because LoadFromFile tidies line breaks and spaces and would hide a
  // difference in the file.
  QFile f(file);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll().toStdString(), table);  // the normalised text and nothing else
  f.close();
  // No temporary file is left beside it.
  EXPECT_EQ(QDir(dir.path() + "/sub/folder").entryList(QDir::Files).size(), 1);

  TKyronSymbolsManager back;
  ASSERT_TRUE(back.LoadFromFile(file));
  // The file has no "ua" prefix; the loader takes the plain text as well as the encoded one.
  EXPECT_EQ(back.Symbols(), table);
  TKyrelSymbolInfo info;
  EXPECT_EQ(back.ExtractInfoFromSymbol("ARR", info), 0);
  EXPECT_EQ(info.DataItems, 10u);

  // A hand-edited cache: line breaks separate items, spaces vanish.
  ASSERT_TRUE(back.LoadFromString("$01\r\n0009 000A A.B\n\n$03\r000F0020000AARR\r\n"));
  // "0009 000A A.B" closes up to "0009000AA.B". A run such as "\n\n" counts as one separator,
  // since an empty item would end the table before ARR, and the final break adds none.
  EXPECT_EQ(back.Symbols(), table);

  EXPECT_FALSE(back.LoadFromFile(dir.path() + "/missing.dat"));
  // A missing file also empties the manager, so the table loaded just before is gone.
  EXPECT_FALSE(back.HasSymbols());
}

TEST(SymbolTable, References) {
  struct Case {
    const char* Ref;
    int16_t Code;
    const char* Base;
    const char* First;
    const char* Second;
  };
  // Indices are returned as text with the blanks around them removed. Text behind the bracket is
  // ignored after one index, as in "X[3]Z", but refused after two, as in "X[3,4]Z".
  const Case cases[] = {
      {"X", 0, "X", "", ""},
      {"X[3]", 0, "X", "3", ""},
      {"X[ 3 , 4 ]", 0, "X", "3", "4"},
      {"INTFMON.MonitorO[50, 49]", 0, "INTFMON.MonitorO", "50", "49"},
      {"X[3]Z", 0, "X", "3", ""},
      {"X[3", kSymBadReference, "", "", ""},
      {"X[3,4]Z", kSymBadReference, "", "", ""},
      {"X[3,4", kSymBadReference, "", "", ""},
      {"X[,4]", kSymBadReference, "", "", ""},
      {"X[3;4]", kSymBadReference, "", "", ""},
      {"X Y", kSymBadReference, "", "", ""},
      {"[3]", kSymBadReference, "", "", ""},
      {".X", kSymBadReference, "", "", ""},
      {"", kSymEmpty, "", "", ""},
      {" \t ", kSymEmpty, "", "", ""},
  };
  for (const Case& c : cases) {
    TKyrelReferenceSymbols r;
    r.Base = "untouched";
    EXPECT_EQ(TKyronSymbolsManager::ExtractSymbolsFromReference(c.Ref, r), c.Code) << c.Ref;
    if (c.Code == 0) {
      EXPECT_EQ(r.Base, c.Base) << c.Ref;
      EXPECT_EQ(r.First, c.First) << c.Ref;
      EXPECT_EQ(r.Second, c.Second) << c.Ref;
    } else {
      EXPECT_EQ(r.Base, "untouched") << c.Ref;  // written only on success
    }
  }
}

TEST(SymbolTable, ExtractInfoFromSymbol) {
  TKyronSymbolsManager m;
  ASSERT_TRUE(m.LoadFromString("$01" + GS + "0009000AX"));
  TKyrelSymbolInfo info;
  // A numeric constant sets type, group and access but leaves HexType alone, so a reused record
  // can still show digits from an earlier symbol.
  info.HexType = "keep";
  EXPECT_EQ(m.ExtractInfoFromSymbol("12", info), 0);
  EXPECT_EQ(info.DataType, symtp_Long);
  EXPECT_EQ(info.DataGroup, symgr_Const);
  EXPECT_EQ(info.HexType, "keep");
  EXPECT_EQ(m.ExtractInfoFromSymbol("$1F", info), 0);
  EXPECT_EQ(info.DataType, symtp_Long);
  // The decimal point makes the constant a single; "12" and "$1F" are longs.
  EXPECT_EQ(m.ExtractInfoFromSymbol("1.5", info), 0);
  EXPECT_EQ(info.DataType, symtp_Single);
  EXPECT_EQ(info.DataAccess, symac_Read);
  EXPECT_EQ(m.ExtractInfoFromSymbol("  ", info), kSymEmpty);
  // Blanks alone count as empty, but a name is not trimmed before the lookup, so callers must
  // strip it themselves.
  EXPECT_EQ(m.ExtractInfoFromSymbol(" X", info), kSymUnknown);  // looked up with the blank
  EXPECT_EQ(m.ExtractInfoFromSymbol("x", info), kSymUnknown);   // case counts
  EXPECT_EQ(m.ExtractInfoFromSymbol("X", info), 0);
  EXPECT_EQ(info.DataGroup, symgr_System);
}

}  // namespace
