// Typed symbol access and status queries against the fake board.
#include <gtest/gtest.h>

#include <cmath>

#include "FakeBoard.h"
#include "vxKyronPC.h"

using namespace testpeer;

namespace {

// Drives a TKyronPC over TCP on the local host against an in-process fake board. SetUp connects
// and loads the symbol table, after which each test plants bytes in the board's memory or
// overrides its answers, makes calls, and checks both the decoded values and the exact request
// text last sent. Tests share nothing, since gtest builds a new fixture for each one.
class KyronPCTest : public ::testing::Test {
 protected:
  void SetUp() override {
    FPc.Device().SetTCPHost("127.0.0.1");
    FPc.Device().SetTCPPort(FBoard.Port());
    FPc.Device().SetTimeoutGroup1(500, 300, 3000, 3000, 3000, 3000);
    // Host, port and timeouts have to be set before this call. A fatal assertion in SetUp also
    // keeps the test body from running without a connection.
    ASSERT_EQ(FPc.OpenConnection(), 0);
    ASSERT_TRUE(FPc.SymbolsManager().LoadFromString(FakeTable()));
  }
  size_t Exchanges() const { return FBoard.Peer.Requests().size(); }

  // Declared before the client so that it is destroyed after it, which keeps the board alive until
  // the client is gone.
  FakeBoard FBoard;
  TKyronPC FPc;
};

TEST_F(KyronPCTest, ReadScalars) {
  // Values travel high byte first, and a Word decodes as signed 16-bit, so FF FF gives -1 rather
  // than 65535.
  FBoard.Memory[1] = {0xFF, 0xFF};
  TKyrelVariant v;
  ASSERT_EQ(FPc.ReadSimple("S.Word", v), 0);
  EXPECT_TRUE(v.HasData);
  EXPECT_EQ(v.W, -1);
  EXPECT_EQ(v.SymbolType, symtp_Word);
  EXPECT_EQ(v.SymbolGroup, symgr_System);
  // After the R come four-digit hex fields: 0008, then 0001, the same number that indexes the
  // board's memory.
  EXPECT_EQ(FPc.Device().TargetRequest(), "R00080001");

  // The flag byte is a character code: 0x30 ('0') is false, while 0x7A shows that true is not
  // limited to 0x31 ('1').
  for (const auto& [byte, expected] :
       std::vector<std::pair<uint8_t, bool>>{{0x30, false}, {0x31, true}, {0x7A, true}}) {
    FBoard.Memory[2] = {byte};
    ASSERT_EQ(FPc.ReadSimple("S.Flag", v), 0);
    EXPECT_EQ(v.F, expected) << int(byte);
  }
  EXPECT_EQ(FPc.Device().TargetRequest(), "R000600020001");  // the mask goes with a flag

  FBoard.Memory[4] = {0x40, 0x09, 0x21, 0xFB, 0x54, 0x44, 0x2D, 0x18};
  ASSERT_EQ(FPc.ReadSimple("S.Double", v), 0);
  EXPECT_DOUBLE_EQ(v.D, 3.141592653589793);
  FBoard.Memory[5] = {0x3F, 0x80, 0x00, 0x00};
  ASSERT_EQ(FPc.ReadSimple("S.Single", v), 0);
  EXPECT_EQ(v.S, 1.0f);

  EXPECT_EQ(FPc.ReadSimple("", v), kPcEmptyName);
  EXPECT_EQ(FPc.ReadSimple("Nope", v), kPcUnknownSymbol);
}

TEST_F(KyronPCTest, BadAnswersLeaveNoValue) {
  std::string mode;
  // Returning false leaves the request to the board's normal handling. The mode is captured by
  // reference, so the loop below can switch answers without reinstalling the override.
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (r.Payload[0] != 'R') return false;
    if (mode == "short")
      out = Answer("r", Bytes{0x01});
    else if (mode == "long")
      out = Answer("r", Bytes{0, 0, 0, 0, 0});
    else if (mode == "echo")
      out = Answer("rx", Bytes{0, 0, 0, 1});
    else
      out = Answer("?r:index");
    return true;
  };
  const struct {
    const char* Mode;
    int16_t Code;
  } cases[] = {{"short", kPcConversion}, {"long", kPcConversion}, {"echo", kPcConversion}, {"refuse", kTcpRefused}};
  for (const auto& c : cases) {
    mode = c.Mode;
    TKyrelVariant v;
    // Set beforehand so the check below proves that a failed read clears the flag, not merely that
    // it leaves it unset.
    v.HasData = true;
    EXPECT_EQ(FPc.ReadSimple("S.Long", v), c.Code) << c.Mode;
    EXPECT_FALSE(v.HasData) << c.Mode;
    EXPECT_EQ(FPc.ReadArrayRng("A.Longs", 1, 2, v), c.Code) << c.Mode;
    EXPECT_FALSE(v.HasData) << c.Mode;
  }
}

TEST_F(KyronPCTest, ArrayReadsAndRangeChecks) {
  Bytes longs;
  // Each element holds its own 1-based index, so an off-by-one in the range shows up directly in
  // the values.
  for (int i = 1; i <= 10; ++i) longs.insert(longs.end(), {0, 0, 0, static_cast<uint8_t>(i)});
  FBoard.Memory[0x11] = longs;
  TKyrelVariant v;
  ASSERT_EQ(FPc.ReadArrayRng("A.Longs", 2, 3, v), 0);
  EXPECT_EQ(FPc.Device().TargetRequest(), "R000F001100020003");
  EXPECT_EQ(v.A_L, (Kyrel_LONG_DynArray{2, 3, 4}));
  // A single element is requested as a range with count 1 (index 000A, count 0001), but the result
  // lands in the scalar field L.
  ASSERT_EQ(FPc.ReadArray("A.Longs", 10, v), 0);
  EXPECT_EQ(v.L, 10);
  EXPECT_EQ(FPc.Device().TargetRequest(), "R000F0011000A0001");

  // A long answer arrives in several frames.
  Bytes doubles;
  for (int i = 0; i < 64; ++i) {
    const double d = i + 0.5;
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    for (int k = 7; k >= 0; --k) doubles.push_back(static_cast<uint8_t>(bits >> (8 * k)));
  }
  FBoard.Memory[0x12] = doubles;
  ASSERT_EQ(FPc.ReadArrayRng("A.Doubles", 1, 64, v), 0);
  ASSERT_EQ(v.A_D.size(), 64u);
  EXPECT_EQ(v.A_D[63], 63.5);

  const size_t before = Exchanges();
  // The array has ten elements, so index 9 with count 3 would end at 11. The 0xFFFFFFFF rows catch
  // 32-bit wraparound: 2 + 0xFFFFFFFF wraps to 1, which would look in range if the sum were
  // compared naively.
  const struct {
    const char* Name;
    uint32_t Index;
    uint32_t Count;
    int16_t Code;
  } bad[] = {{"A.Longs", 0, 1, kPcIndexOutOfRange},
             {"A.Longs", 11, 1, kPcIndexOutOfRange},
             {"A.Longs", 9, 3, kPcIndexOutOfRange},
             {"A.Longs", 1, 0, kPcIndexOutOfRange},
             {"A.Longs", 0xFFFFFFFFu, 2, kPcIndexOutOfRange},
             {"A.Longs", 2, 0xFFFFFFFFu, kPcIndexOutOfRange},
             {"S.Long", 1, 1, kPcWrongSymbolKind}};
  for (const auto& b : bad) {
    EXPECT_EQ(FPc.ReadArrayRng(b.Name, b.Index, b.Count, v), b.Code) << b.Name << " " << b.Index << " " << b.Count;
  }
  EXPECT_EQ(FPc.ReadArray("A.Longs", 0, v), kPcIndexOutOfRange);
  EXPECT_EQ(FPc.ReadArray("S.Long", 1, v), kPcWrongSymbolKind);
  EXPECT_EQ(Exchanges(), before);  // none of these reached the board

  // Ranges never go past what the four-digit fields carry.
  ASSERT_TRUE(FPc.SymbolsManager().LoadFromString("$03" + kGS + "000F00200FFFBIG" + kGS + "000F0021FFFFMAX"));
  EXPECT_EQ(FPc.ReadArrayRng("BIG", 0xFFFF, 2, v), kPcIndexOutOfRange);
  // 0x10000 needs five hex digits, one more than the index field has.
  EXPECT_EQ(FPc.ReadArray("MAX", 0x10000, v), kPcIndexOutOfRange);
}

TEST_F(KyronPCTest, Writes) {
  // One Double serves several targets, because the write converts to the symbol's own type:
  // 00000001 for the Long, 31 for the flag after its mask 0001, and 0001 for the Word.
  TKyrelVariant one;
  one.SymbolType = symtp_Double;
  one.D = 1.0;
  one.HasData = true;
  ASSERT_EQ(FPc.WriteSimple("S.Long", one), 0);
  EXPECT_EQ(FPc.Device().TargetRequest(), "W0009000300000001");
  ASSERT_EQ(FPc.WriteSimple("S.Flag", one), 0);
  EXPECT_EQ(FPc.Device().TargetRequest(), "W00060002000131");
  EXPECT_EQ(FPc.WriteSimple("S.Long", TKyrelVariant{}), kPcConversion);

  const size_t before = Exchanges();
  EXPECT_EQ(FPc.WriteArray("S.Long", 1, one), kPcWrongSymbolKind);
  TKyrelVariant arr;
  arr.SymbolType = symtp_Long;
  arr.A_L = {1, 2, 3, 4, 5};
  arr.HasData = true;
  EXPECT_EQ(FPc.WriteArrayRng("A.Longs", 1, 4, arr), kPcConversion);  // 5 values for 4 elements
  EXPECT_EQ(Exchanges(), before);

  arr.A_L = {1, 2, 3, 4};
  ASSERT_EQ(FPc.WriteArrayRng("A.Longs", 3, 4, arr), 0);
  EXPECT_EQ(FPc.Device().TargetRequest(),
            "W0063001100030004"
            "00000001"
            "00000002"
            "00000003"
            "00000004");
  ASSERT_EQ(FPc.WriteArray("A.Words", 4, one), 0);
  EXPECT_EQ(FPc.Device().TargetRequest(),
            "W0062001300040001"
            "0001");

  // A request beyond one frame is refused before it is sent.
  TKyrelVariant many;
  many.SymbolType = symtp_Double;
  // The count matches the range and the array has at least 64 elements, so only the request's size
  // can cause the refusal: 30 doubles at 16 hex digits each are already 480 characters.
  many.A_D.assign(30, 1.0);
  many.HasData = true;
  EXPECT_EQ(FPc.WriteArrayRng("A.Doubles", 1, 30, many), kPcConversion);
}

TEST_F(KyronPCTest, StatusQueries) {
  ASSERT_EQ(FPc.RefreshIS(), 0);
  EXPECT_EQ(FPc.ISKyrMode(), 3);
  EXPECT_EQ(FPc.ISActiveTask(), 2);
  EXPECT_EQ(FPc.ISKyrTime(), 0x1234u);
  EXPECT_EQ(FPc.ISUsedDataMem(), 10);
  EXPECT_EQ(FPc.ISUsedCodeMem(), 20);
  EXPECT_EQ(FPc.ISUsedRetentiveDataMem(), -1);  // 38 characters: not reported

  Bytes is(19, 0);
  is[0] = 2;
  is[18] = 33;
  // Number of status bytes sent. The length in characters includes the two-letter echo, so 19
  // bytes make 2 + 38 = 40 characters, enough to report the retentive memory held in the last
  // byte.
  int isVariant = 19;
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (r.Text() != "IS") return false;
    out = Answer("is", Bytes(is.begin(), is.begin() + isVariant));
    return true;
  };
  ASSERT_EQ(FPc.RefreshIS(), 0);
  EXPECT_EQ(FPc.ISUsedRetentiveDataMem(), 33);
  EXPECT_EQ(FPc.ISKyrMode(), 2);
  isVariant = 17;  // 36 characters
  // Changed along with the length so that a partial update from the rejected answer would show up
  // as mode 4 instead of the earlier 2.
  is[0] = 4;
  EXPECT_EQ(FPc.RefreshIS(), kPcStatusError);
  EXPECT_EQ(FPc.ISKyrMode(), 2);  // kept

  ASSERT_EQ(FPc.RefreshIA(), 0);
  // The four checksums differ, so reading any of them from the wrong position fails.
  EXPECT_EQ(FPc.CpuCksConfiguration(), 1u);
  EXPECT_EQ(FPc.CpuCksCode(), 2u);
  EXPECT_EQ(FPc.CpuCksSymbol(), 3u);
  EXPECT_EQ(FPc.CpuCksSource(), 4u);
  ASSERT_EQ(FPc.RefreshII(), 0);
  EXPECT_EQ(FPc.AppTitle(), "VelmoraCNC-1");

  TKyrelVariant v;
  EXPECT_EQ(FPc.ReadDevice("D", "S.Long", v), 1);
  EXPECT_EQ(FPc.WriteDevice("D", "S.Long", v), 1);
}

TEST_F(KyronPCTest, SymbolUploadRecoversAfterAFailure) {
  bool refuse = true;
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (r.Text() != "UA" || !refuse) return false;
    out = Answer("?u");
    return true;
  };
  EXPECT_EQ(FPc.LoadSymbolsFromTarget(), kPcSymbolsUpload);
  EXPECT_EQ(FPc.ErrMsg(), "Unable to get symbols from target");
  refuse = false;
  EXPECT_EQ(FPc.LoadSymbolsFromTarget(), 0);
  // A successful upload also resets the error code left by the failed one.
  EXPECT_EQ(FPc.ErrCode(), 0);
  EXPECT_TRUE(FPc.SymbolsManager().HasSymbols());
  EXPECT_EQ(FPc.SymbolsManager().Count(), 11u);

  EXPECT_EQ(FPc.CloseCom(), 0);
  // With the connection closed, commands report kPcFailed.
  EXPECT_EQ(FPc.Reset(), kPcFailed);
  EXPECT_EQ(FPc.Run(), kPcFailed);
}

}  // namespace
