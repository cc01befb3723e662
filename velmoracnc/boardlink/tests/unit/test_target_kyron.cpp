// The board object: connection, states and events, application record, symbol loading
// through the cache file, and typed reads and writes with tries and chunks.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "FakeBoard.h"
#include "vxTargetKyron.h"

using namespace testpeer;

namespace {

// Drives TTargetKyron over a loopback link against a fake or scripted board: connecting, the
// application record, symbol loading through the cache file, and typed reads and writes. PointAt
// sets address and timeouts before Connect, and Recorder collects state changes and log lines in
// the order they arrive. An Override answers selected requests and returns false to leave the
// others to the fake board, whose request log then shows what was really sent. The TypedAccess
// fixture connects and loads the table directly into the symbol manager, so its tests start from a
// working link with known symbols.
struct Recorder {
  std::vector<TConnectionState> States;
  std::vector<std::pair<TConnectionPhase, QString>> Lines;
  // Attach before Connect, or the opening line and the connecting state are missed. One recorder
  // may serve two targets; their lines then land in one list.
  void Attach(TTargetKyron& T) {
    T.SetOnConnectionStateChange([this](void*, TConnectionState s) { States.push_back(s); });
    T.SetOnConnectionPhaseLog([this](void*, TConnectionPhase p, const QString& text) { Lines.emplace_back(p, text); });
  }
  QStringList Texts() const {
    QStringList l;
    for (const auto& x : Lines) l << x.second;
    return l;
  }
};

// TimeInit replaces the first timeout alone, so a test with a silent board can fail quickly while
// the other limits stay generous.
void PointAt(TTargetKyron& T, uint16_t Port, uint32_t TimeInit = 500) {
  T.KyronPC().Device().SetTCPHost("127.0.0.1");
  T.KyronPC().Device().SetTCPPort(Port);
  T.KyronPC().Device().SetTimeoutGroup1(TimeInit, 300, 3000, 3000, 3000, 3000);
}

TEST(TargetKyron, DefaultsAndProperties) {
  TTargetKyron t;
  EXPECT_EQ(t.Attempts(), 3);
  // Zero and negative counts are ignored, not clamped: the default of 3 stays.
  t.SetAttempts(0);
  t.SetAttempts(-2);
  EXPECT_EQ(t.Attempts(), 3);
  t.SetAttempts(5);
  EXPECT_EQ(t.Attempts(), 5);
  t.SetCachePath("/tmp/some/folder");
  // The stored path ends in exactly one slash, whether none or two were given.
  EXPECT_EQ(t.CachePath(), "/tmp/some/folder/");
  t.SetCachePath("/tmp/some/folder//");
  EXPECT_EQ(t.CachePath(), "/tmp/some/folder/");
  EXPECT_EQ(t.ConnectionState(), cncs_Disconnected);
  EXPECT_FALSE(t.Connected());
  EXPECT_EQ(t.TargetDeviceName(), "Target Kyron");
  EXPECT_EQ(t.KyronPC().Device().TCPPort(), kKyronProgPort);
  EXPECT_EQ(TTargetKyron::KyronModeName(3), "RUN");
  // 255 is what GetKyronMode returns without a connection; it has its own name, apart from codes
  // with no name such as 9.
  EXPECT_EQ(TTargetKyron::KyronModeName(255), "UNAVAILABLE");
  EXPECT_EQ(TTargetKyron::KyronModeName(9), "UNKNOWN");
}

TEST(TargetKyron, WithoutConnection) {
  TTargetKyron t;
  Recorder rec;
  rec.Attach(t);
  EXPECT_EQ(t.GetKyronMode(), 255);
  int32_t value = 7;
  EXPECT_EQ(t.GetValue(ksyt_Simple, value, {"S.Long"}), kTkNotConnected);
  // A failed read leaves the caller's variable as it was.
  EXPECT_EQ(value, 7);
  // An access without a link moves the state from disconnected to error, so Connected must be
  // asked to tell whether a link exists.
  EXPECT_EQ(t.ConnectionState(), cncs_Error);
  EXPECT_FALSE(t.Connected());
  EXPECT_EQ(t.ErrorMessage(), "Error");
  // In error the check asks the closed link, which refuses.
  EXPECT_EQ(t.ConnectionCheck(), kTcpInactive);
  // Error without an open link: Disconnect logs the closing line and settles.
  t.Disconnect();
  EXPECT_EQ(t.ConnectionState(), cncs_Disconnected);
  EXPECT_EQ(rec.Texts(), QStringList{"Closing connection with Target Kyron target..."});
  // The connection check in between adds no event: one change into error, one out of it.
  EXPECT_EQ(rec.States, (std::vector<TConnectionState>{cncs_Error, cncs_Disconnected}));
  rec.Lines.clear();
  // Already disconnected, the call does nothing and logs nothing.
  t.Disconnect();
  EXPECT_TRUE(rec.Lines.empty());
}

TEST(TargetKyron, ConnectFailsWhenTheBoardDoesNotAnswer) {
  // The peer takes the request but gives an empty reply, so Connect has to run into its timeout,
  // set to 200 ms below.
  ScriptedPeer silent([](const Request&) { return Reply{}; });
  TTargetKyron t;
  Recorder rec;
  rec.Attach(t);
  PointAt(t, silent.Port(), 200);
  t.Connect();
  EXPECT_EQ(t.ErrorCode(), kTkConnectFailed);
  EXPECT_EQ(t.ErrorMessage(), "Unable to get connection with Target Kyron");
  EXPECT_FALSE(t.Connected());
  EXPECT_EQ(t.KyronPC().Device().ConnectionState(), kycs_Closed);
  // A failed Connect ends in disconnected, not in error; the failure shows in the error code and
  // in the phase of the last log line.
  EXPECT_EQ(rec.States, (std::vector<TConnectionState>{cncs_Connecting, cncs_Disconnected}));
  EXPECT_EQ(rec.Texts(),
            (QStringList{"Opening connection with Target Kyron...", "Checking connection with Target Kyron...",
                         "Unable to get connection with Target Kyron..."}));
  EXPECT_EQ(rec.Lines.back().first, cncp_Error);
  // The opening check is sent once, although Attempts is 3 by default.
  EXPECT_EQ(silent.Requests().size(), 1u);  // only "IS"
}

TEST(TargetKyron, ConnectReadsTheApplicationRecord) {
  FakeBoard board;
  board.Override = [](const Request& r, Reply& out) {
    if (r.Text() != "IG") return false;
    // Three words, high byte first, give version 1, release 2 and interface level 3; 0x41 and 0x42
    // are the option characters.
    out = Answer("ig", Bytes{0, 1, 0, 2, 0, 3, 0x41, 0x42, 0x00});  // options "AB", last byte unused
    return true;
  };
  TTargetKyron t;
  Recorder rec;
  rec.Attach(t);
  PointAt(t, board.Port());
  t.Connect();
  ASSERT_TRUE(t.Connected());
  EXPECT_EQ(t.ConnectionState(), cncs_Connected);
  EXPECT_EQ(t.ErrorCode(), 0);
  const TApplicationInfo& a = t.ApplicationInfo();
  // The override covers "IG" alone, so the CPU, hardware, serial and project fields come from the
  // fake board's own answers.
  EXPECT_EQ(a.KyronCPUID, 0x55);
  EXPECT_EQ(a.HardwareID, 0x21);
  EXPECT_EQ(a.SerialNumber, 300);
  EXPECT_EQ(a.Version, 1);
  EXPECT_EQ(a.Release, 2);
  EXPECT_EQ(a.InterfaceLevel, 3);
  EXPECT_EQ(a.Options, "AB");
  EXPECT_EQ(a.ProjectID, "VelmoraCNC-1");
  EXPECT_EQ(rec.Texts().last(), "Connection with Target Kyron accomplished.");
  EXPECT_EQ(t.GetKyronMode(), 3);

  // Connecting again only clears the error code.
  rec.Lines.clear();
  rec.States.clear();
  t.Connect();
  EXPECT_TRUE(rec.Lines.empty());
  EXPECT_TRUE(rec.States.empty());

  // Answers that fail their test leave the record empty, the connection stands.
  const std::vector<std::pair<std::string, Bytes>> broken = {
      {"IL", Bytes(116, 0)}, {"IL", Bytes(118, 0)}, {"IG", Bytes{0, 1, 0}}};
  // The record is filled completely or not at all: with the short "IG" answer the "IL" answer is
  // still good, yet the CPU and project fields are emptied too.
  for (const auto& [cmd, data] : broken) {
    // The init-captures copy the loop's values; a structured binding cannot be captured by name in
    // C++17.
    board.Override = [cmd = cmd, data = data](const Request& r, Reply& out) {
      if (r.Text() != cmd) return false;
      out = Answer(cmd == "IL" ? "il" : "ig", data);
      return true;
    };
    t.UpdateApplicationInfo();
    EXPECT_EQ(t.ApplicationInfo().KyronCPUID, 0) << cmd << " " << data.size();
    EXPECT_TRUE(t.ApplicationInfo().ProjectID.empty()) << cmd;
  }
  // Exactly 16 characters: empty options.
  board.Override = [](const Request& r, Reply& out) {
    if (r.Text() != "IG") return false;
    // Six bytes for the three words and the unused last one leave nothing for the options, which
    // is still a valid answer.
    out = Answer("ig", Bytes{0, 1, 0, 2, 0, 3, 0});
    return true;
  };
  t.UpdateApplicationInfo();
  EXPECT_EQ(t.ApplicationInfo().InterfaceLevel, 3);
  EXPECT_TRUE(t.ApplicationInfo().Options.empty());

  t.Disconnect();
  EXPECT_FALSE(t.Connected());
  EXPECT_EQ(t.ConnectionState(), cncs_Disconnected);
}

TEST(TargetKyron, SymbolsThroughTheCacheFile) {
  QTemporaryDir dir;
  FakeBoard board;
  TTargetKyron t;
  Recorder rec;
  rec.Attach(t);
  PointAt(t, board.Port());
  t.SetCachePath(dir.path());
  t.Connect();
  ASSERT_TRUE(t.Connected());

  // Without a file name and with no cache file yet, the table is uploaded with "UA" and then
  // written to the cache folder.
  ASSERT_EQ(t.LoadSymbols("", true), kTkOk);
  const QString cache = dir.path() + "/00000004-00000003-00000001-00000002.dat";
  EXPECT_TRUE(QFile::exists(cache));
  EXPECT_EQ(board.RequestsOf("UA").size(), 1u);
  EXPECT_TRUE(rec.Texts().contains("Symbols uploaded from Target Kyron !"));

  t.Disconnect();  // the fake board serves one client at a time
  rec.Lines.clear();
  TTargetKyron second;
  // The same recorder is used again; its lines were cleared after the disconnect so that the
  // closing line does not appear in the list expected below.
  rec.Attach(second);
  PointAt(second, board.Port());
  second.SetCachePath(dir.path());
  second.Connect();
  ASSERT_EQ(second.LoadSymbols("", true), kTkOk);
  EXPECT_EQ(board.RequestsOf("UA").size(), 1u);  // no second upload
  // A cached table goes through the same validity check as an uploaded one before it is accepted.
  EXPECT_EQ(rec.Texts(),
            (QStringList{"Opening connection with Target Kyron...", "Checking connection with Target Kyron...",
                         "Connection with Target Kyron accomplished.", "Loading symbols from cached file !",
                         "Checking symbols validity...", "Symbols checked and validated !"}));
  TKyrelSymbolInfo info;
  EXPECT_EQ(second.ExtractInfoFromSymbol("A.Longs", info), kTkOk);

  // A cache file that does not load falls back to the upload and is written again.
  {
    QFile f(cache);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // A header with a non-hexadecimal digit fails the whole load, so the file exists but cannot be
    // used.
    f.write("$0G\n");
  }
  ASSERT_EQ(second.LoadSymbols("", true), kTkOk);
  EXPECT_EQ(board.RequestsOf("UA").size(), 2u);
  QFile f(cache);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  // The damaged file was replaced by the normalised table, so the next load can do without an
  // upload.
  EXPECT_EQ(f.readAll().toStdString(), FakeTable());

  // The owner's verdict on the symbols.
  second.SetOnCheckSymbols([](void*, bool& valid) { valid = false; });
  EXPECT_EQ(second.LoadSymbols("", true), kTkInvalidSymbols);
  EXPECT_EQ(second.ErrorMessage(), "Found invalids symbols on Target Kyron");
  // With neither a file name nor permission to load from elsewhere there is no source left.
  EXPECT_EQ(second.LoadSymbols("", false), kTkNoSymbols);

  // A board that refuses its table.
  board.Override = [](const Request& r, Reply& out) {
    if (r.Text() != "UA") return false;
    out = Answer("?u");
    return true;
  };
  second.SetOnCheckSymbols({});
  // The cache has to go first; otherwise the symbols would come from the file and the refused "UA"
  // would never be sent.
  QFile::remove(cache);
  EXPECT_EQ(second.LoadSymbols("", true), kTkSymbolsUpload);
  EXPECT_EQ(rec.Lines.back().second, "Unable to get symbols from Target Kyron !");

  // A named file is taken first.
  EXPECT_EQ(second.LoadSymbols(dir.path() + "/none.dat", false), kTkSymbolsFile);
}

class TypedAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    PointAt(FTarget, FBoard.Port());
    FTarget.Connect();
    ASSERT_TRUE(FTarget.Connected());
    // Loaded directly, without LoadSymbols, so no "UA" request and no cache file are involved.
    ASSERT_TRUE(FTarget.KyronPC().SymbolsManager().LoadFromString(FakeTable()));
  }
  // Declared before FTarget: members are destroyed in reverse order, so the target goes while its
  // board still exists.
  FakeBoard FBoard;
  TTargetKyron FTarget;
};

TEST_F(TypedAccess, ScalarsRoundTrip) {
  // The C++ type of the value selects the transfer type, hence the explicit int32_t, int16_t and
  // int8_t.
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, int32_t{-123456}, {"S.Long"}), kTkOk);
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, int16_t{-2}, {"S.Word"}), kTkOk);
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, int8_t{-3}, {"S.Byte"}), kTkOk);
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, true, {"S.Flag"}), kTkOk);
  // The symbol name may be a literal, a std::string or a QString.
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, 2.5, {std::string("S.Double")}), kTkOk);
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, 0.25f, {QString("S.Single")}), kTkOk);
  EXPECT_EQ(FTarget.SetValue(ksyt_Array, int32_t{77}, {"A.Longs", 10}), kTkOk);
  int32_t l = 0;
  int16_t w = 0;
  int8_t b = 0;
  bool f = false;
  double d = 0;
  float s = 0;
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, l, {"S.Long"}), kTkOk);
  EXPECT_EQ(l, -123456);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, w, {"S.Word"}), kTkOk);
  EXPECT_EQ(w, -2);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, b, {"S.Byte"}), kTkOk);
  EXPECT_EQ(b, -3);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, f, {"S.Flag"}), kTkOk);
  EXPECT_TRUE(f);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, d, {"S.Double"}), kTkOk);
  EXPECT_EQ(d, 2.5);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, s, {"S.Single"}), kTkOk);
  EXPECT_EQ(s, 0.25f);
  EXPECT_EQ(FTarget.GetValue(ksyt_Array, l, {"A.Longs", 10}), kTkOk);
  EXPECT_EQ(l, 77);
  // Reading a double through a long converts it; a value with no integer form is 121
  // without touching the error code or the state.
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, l, {"S.Double"}), kTkOk);
  // The 2.5 written above is cut to 2.
  EXPECT_EQ(l, 2);
  // Storing a NaN in a double symbol needs no conversion, so the write succeeds and the read into
  // a long is what fails.
  EXPECT_EQ(FTarget.SetValue(ksyt_Simple, std::nan(""), {"S.Double"}), kTkOk);
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, l, {"S.Double"}), kTkConversion);
  EXPECT_EQ(FTarget.ErrorCode(), 0);
  EXPECT_EQ(FTarget.ConnectionState(), cncs_Connected);
}

TEST_F(TypedAccess, ArgumentChecks) {
  int32_t l = 0;
  Kyrel_LONG_DynArray longs;
  // Each entry makes one call that must fail; its code has to come back both as the return value
  // and as ErrorCode.
  const struct {
    const char* Name;
    std::function<int32_t()> Call;
    int32_t Code;
  } cases[] = {
      {"range through GetValue",
       [&] {
         // The range is valid in itself, but it has to be read with GetValues.
         return FTarget.GetValue(ksyt_ArrayRange, l, {"A.Longs", 1, 2});
       },
       kTkWrongSymbolKind},
      {"array without index", [&] { return FTarget.GetValue(ksyt_Array, l, {"A.Longs"}); }, kTkBadArguments},
      {"64-bit index",
       [&] {
         return FTarget.GetValue(ksyt_Array, l, {"A.Longs", int64_t{1}});
       },
       kTkBadArguments},
      {"number as name", [&] { return FTarget.GetValue(ksyt_Simple, l, {5}); }, kTkBadArguments},
      {"double as index",
       [&] {
         return FTarget.GetValue(ksyt_Array, l, {"A.Longs", 1.0});
       },
       kTkBadArguments},
      {"64-bit count in a read",
       [&] {
         return FTarget.GetValues(ksyt_ArrayRange, longs, {"A.Longs", 1, int64_t{2}});
       },
       kTkBadArguments},
      {"GetValues of a scalar kind", [&] { return FTarget.GetValues(ksyt_Simple, longs, {"A.Longs"}); },
       kTkWrongSymbolKind},
      {"64-bit index in a write",
       [&] {
         return FTarget.SetValues(ksyt_ArrayRange, Kyrel_LONG_DynArray{1}, {"A.Longs", int64_t{1}, 1});
       },
       kTkBadArguments},
      {"empty variant",
       [&] {
         // A default variant has no data, so it is refused before its type matters.
         return FTarget.SetValues(ksyt_ArrayRange, TKyrelVariant{}, {"A.Longs", 1, 1});
       },
       kTkBadArguments},
      {"unknown symbol in a range write",
       [&] {
         // The argument list is well formed here; a name that is not in the table gives kPcFailed,
         // not kTkBadArguments.
         return FTarget.SetValues(ksyt_ArrayRange, Kyrel_LONG_DynArray{1}, {"Nope", 1, 1});
       },
       kPcFailed},
      {"device symbols",
       [&] {
         return FTarget.GetValue(ksyt_Device, l, {"dev", "S.Long"});
       },
       kPcFailed},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.Call(), c.Code) << c.Name;
    EXPECT_EQ(FTarget.ConnectionState(), cncs_Error) << c.Name;
    EXPECT_EQ(FTarget.ErrorCode(), c.Code) << c.Name;
    // A successful access clears the error state. Without this step the next case would find the
    // error left by the previous one, and its state check would prove nothing.
    EXPECT_EQ(FTarget.SetValue(ksyt_Simple, 1, {"S.Long"}), kTkOk);  // back to connected
    EXPECT_EQ(FTarget.ConnectionState(), cncs_Connected);
  }
  // A 64-bit count works for a range write.
  EXPECT_EQ(FTarget.SetValues(ksyt_ArrayRange, Kyrel_LONG_DynArray{4, 5}, {"A.Longs", 1, int64_t{2}}), kTkOk);
  ASSERT_EQ(FTarget.GetValues(ksyt_ArrayRange, longs, {"A.Longs", 1, 2}), kTkOk);
  EXPECT_EQ(longs, (Kyrel_LONG_DynArray{4, 5}));
  // A count of 0 is a success, not a bad argument.
  EXPECT_EQ(FTarget.SetValues(ksyt_ArrayRange, Kyrel_LONG_DynArray{}, {"A.Longs", 1, 0}), kTkOk);  // nothing to write
}

TEST_F(TypedAccess, TriesUntilTheBoardAnswers) {
  // With the default of 3 attempts, two refusals leave one try that succeeds: three read requests,
  // and the target ends connected.
  int refusals = 2;
  FBoard.Override = [&](const Request& r, Reply& out) {
    if (r.Payload[0] != 'R' || refusals == 0) return false;
    --refusals;
    out = Answer("?r");
    return true;
  };
  int32_t l = 1;
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, l, {"S.Long"}), kTkOk);
  EXPECT_EQ(FBoard.RequestsOf("R").size(), 3u);
  EXPECT_EQ(FTarget.ConnectionState(), cncs_Connected);

  // Three refusals use up the attempts, so the code of the refusal is returned. The request log
  // still holds the first three reads, which makes six.
  refusals = 3;
  EXPECT_EQ(FTarget.GetValue(ksyt_Simple, l, {"S.Long"}), kTcpRefused);
  EXPECT_EQ(FTarget.ConnectionState(), cncs_Error);
  EXPECT_EQ(FBoard.RequestsOf("R").size(), 6u);
}

TEST_F(TypedAccess, RangeWritesInChunks) {
  Kyrel_BYTE_DynArray bytes(500);
  // The cast wraps, so the values run through the whole byte range and repeat after 256 elements.
  // That differs from the chunk length, so a misplaced chunk would show when read back.
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<int8_t>(i);
  ASSERT_EQ(FTarget.SetValues(ksyt_ArrayRange, bytes, {"A.Bytes", 1, 500}), kTkOk);
  auto writes = FBoard.RequestsOf("W");
  ASSERT_EQ(writes.size(), 3u);
  // First index and count of each write. A payload holds at most 200 bytes, 9 of them ahead of the
  // data, which leaves 191 one-byte elements: 191 + 191 + 118 = 500, starting at 1, 192 and 383.
  const uint16_t expected[3][2] = {{1, 191}, {192, 191}, {383, 118}};
  for (size_t i = 0; i < 3; ++i) {
    const Bytes& p = writes[i].Payload;
    EXPECT_EQ((p[5] << 8) | p[6], expected[i][0]);
    EXPECT_EQ((p[7] << 8) | p[8], expected[i][1]);
    EXPECT_LE(p.size(), 200u);
  }
  Kyrel_BYTE_DynArray back;
  ASSERT_EQ(FTarget.GetValues(ksyt_ArrayRange, back, {"A.Bytes", 1, 500}), kTkOk);
  EXPECT_EQ(back, bytes);

  // The log keeps growing until cleared, and the byte writes above would be counted again.
  FBoard.Peer.ClearRequests();
  Kyrel_DOUBLE_DynArray doubles(50, 1.5);
  ASSERT_EQ(FTarget.SetValues(ksyt_ArrayRange, doubles, {"A.Doubles", 3, 50}), kTkOk);
  writes = FBoard.RequestsOf("W");
  ASSERT_EQ(writes.size(), 3u);
  // A double takes 8 bytes, and 191 / 8 gives 23 whole elements, so 50 are sent as 23, 23 and 4.
  // The low byte of the count is enough for such numbers.
  EXPECT_EQ(writes[0].Payload[8], 23);
  EXPECT_EQ(writes[1].Payload[8], 23);
  EXPECT_EQ(writes[2].Payload[8], 4);
  // The first index was 3 and two chunks of 23 went before, so the last one starts at 49.
  EXPECT_EQ(writes[2].Payload[6], 3 + 46);

  // A chunk that fails every try stops the write; earlier chunks stay written.
  FBoard.Peer.ClearRequests();
  FBoard.Override = [](const Request& r, Reply& out) {
    // Byte 6 is the low byte of the first index. It singles out the second chunk at 192: the first
    // has 1, and the third, at 383, has 127.
    if (r.Payload[0] != 'W' || r.Payload[6] != 192) return false;
    out = Answer("?w");
    return true;
  };
  EXPECT_EQ(FTarget.SetValues(ksyt_ArrayRange, bytes, {"A.Bytes", 1, 500}), kTcpRefused);
  // One write for the first chunk and three tries for the second; the third chunk is never sent.
  EXPECT_EQ(FBoard.RequestsOf("W").size(), 1u + 3u);

  // A variant array shorter than the count: the short chunk is refused, nothing read past it.
  FBoard.Override = nullptr;
  // The count of 20 fits into a single chunk, but the array has 10 elements.
  EXPECT_EQ(FTarget.SetValues(ksyt_ArrayRange, Kyrel_BYTE_DynArray(10, 1), {"A.Bytes", 1, 20}), kTkConversion);
}

}  // namespace
