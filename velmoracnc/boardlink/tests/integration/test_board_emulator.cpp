// The board link against the board emulator over real TCP on loopback.
#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "EmulatorProcess.h"
#include "vxTargetKyron.h"

namespace {

// Runs the real board link against an emulator process, so whole exchanges are checked over TCP
// rather than single methods. Each test gets its own emulator and its own temporary symbol cache,
// and creates its targets locally. A target is first aimed at the emulator, then connected, then
// given its symbols, since the typed reads and writes address the board by symbol name.
// FEmu.Control is a second path to the board beside the link: tests use it to set or read values
// and to arm faults, so a mistake made alike in the link's reading and writing still shows.
class BoardEmulator : public ::testing::Test {
 protected:
  // A fatal failure here keeps GoogleTest from running the test body, so no test starts without an
  // emulator or a cache directory.
  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(FEmu.Start()) << FEmu.Error().toStdString();
    ASSERT_TRUE(FCache.isValid());
  }

  // Must run before Connect: it sets where the target connects and caches, and hooks the phase
  // log. Targets of one test share FLog, so their lines add up.
  void Prepare(TTargetKyron& T) {
    FEmu.Aim(T, FCache.path());
    T.SetOnConnectionPhaseLog([this](void*, TConnectionPhase, const QString& text) { FLog << text; });
  }

  void ConnectWithSymbols(TTargetKyron& T) {
    Prepare(T);
    T.Connect();
    ASSERT_TRUE(T.Connected()) << T.ErrorMessage().toStdString();
    ASSERT_EQ(T.LoadSymbols("", true), kTkOk) << T.ErrorMessage().toStdString();
  }

  // Arms one fault for the next "R" command by default. Entries in Extra with the same key replace
  // the defaults, because insert overwrites.
  QJsonObject Fault(const QString& Name, const QJsonObject& Extra = {}) {
    QJsonObject req{{"cmd", "fault"}, {"name", Name}, {"commands", QJsonArray{"R"}}, {"count", 1}};
    for (auto it = Extra.begin(); it != Extra.end(); ++it) req.insert(it.key(), it.value());
    return FEmu.Control(req);
  }

  EmulatorProcess FEmu;
  QTemporaryDir FCache;
  QStringList FLog;
};

TEST_F(BoardEmulator, ConnectDecodesTheApplicationRecord) {
  TTargetKyron t;
  Prepare(t);
  std::vector<TConnectionState> states;
  // Registered before Connect, otherwise the Connecting state would be missed.
  t.SetOnConnectionStateChange([&](void*, TConnectionState s) { states.push_back(s); });
  t.Connect();
  ASSERT_TRUE(t.Connected()) << t.ErrorMessage().toStdString();
  EXPECT_EQ(states, (std::vector<TConnectionState>{cncs_Connecting, cncs_Connected}));
  const TApplicationInfo& a = t.ApplicationInfo();
  EXPECT_EQ(a.KyronCPUID, 0x55);
  EXPECT_EQ(a.HardwareID, 0x21);
  EXPECT_EQ(a.SerialNumber, 300);
  EXPECT_EQ(a.Version, 4);
  EXPECT_EQ(a.Release, 12);
  EXPECT_EQ(a.InterfaceLevel, 14);
  EXPECT_EQ(a.Options, "R");
  EXPECT_EQ(a.ProjectID, "VelmoraCNC-1");
  EXPECT_EQ(t.GetKyronMode(), kKyronModeRun);
  EXPECT_EQ(t.ConnectionCheck(), kTkOk);
  EXPECT_EQ(t.KyronPC().Device().ConnectionType(), kyct_Prog);
  t.Disconnect();
  EXPECT_EQ(t.ConnectionState(), cncs_Disconnected);
}

TEST_F(BoardEmulator, SymbolTableUploadThenCache) {
  size_t symbols = 0;
  QString cacheFile;
  {
    TTargetKyron t;
    ConnectWithSymbols(t);
    EXPECT_TRUE(FLog.contains("Symbols uploaded from Target Kyron !"));
    symbols = t.KyronPC().SymbolsManager().Count();
    EXPECT_GT(symbols, 100u);
    cacheFile = t.CachedSymbolsFileName();
    EXPECT_TRUE(cacheFile.startsWith(FCache.path() + "/"));
    QFile f(cacheFile);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The cache file must hold exactly the text the symbol manager works with, as the second
    // connection reads it in place of an upload.
    EXPECT_EQ(f.readAll().toStdString(), t.KyronPC().SymbolsManager().Symbols());
    // Exactly one file: nothing temporary may stay behind in the cache directory.
    EXPECT_EQ(QDir(FCache.path()).entryList(QDir::Files), QStringList{QFileInfo(cacheFile).fileName()});
    TKyrelSymbolInfo info;
    ASSERT_EQ(t.ExtractInfoFromSymbol("INTFMON.MonitorO", info), kTkOk);
    EXPECT_EQ(info.DataItems, 196u);
    EXPECT_EQ(info.DataType, symtp_Long);
  }  // disconnects: the emulator serves one client at a time

  // Drops the first target's lines; the check that no upload took place would otherwise search
  // them too.
  FLog.clear();
  TTargetKyron second;
  ConnectWithSymbols(second);
  EXPECT_TRUE(FLog.contains("Loading symbols from cached file !"));
  EXPECT_FALSE(FLog.contains("Uploading symbols from Target Kyron..."));
  EXPECT_EQ(second.KyronPC().SymbolsManager().Count(), symbols);
  int32_t level = 0;
  // A count alone doesn't prove the cached table usable, so one symbol is resolved and read from
  // the board.
  EXPECT_EQ(second.GetValue(ksyt_Array, level, {"INTFMON.MonitorO", 1}), kTkOk);
}

TEST_F(BoardEmulator, TypedValuesRoundTrip) {
  TTargetKyron t;
  ConnectWithSymbols(t);

  // The braced type selects the width of the transfer, and the negative value shows that the sign
  // survives it.
  ASSERT_EQ(t.SetValue(ksyt_Simple, int16_t{-1234}, {"INTFMON.FeedOverride"}), kTkOk);
  int16_t w = 0;
  ASSERT_EQ(t.GetValue(ksyt_Simple, w, {"INTFMON.FeedOverride"}), kTkOk);
  EXPECT_EQ(w, -1234);
  // The board holds the value we wrote.
  EXPECT_EQ(FEmu.Control({{"cmd", "get"}, {"symbol", "INTFMON.FeedOverride"}}).value("value").toInt(), -1234);

  ASSERT_EQ(t.SetValue(ksyt_Simple, int32_t{-987654}, {"SYS_DATR.ActiveOriginOffsetX"}), kTkOk);
  int32_t l = 0;
  ASSERT_EQ(t.GetValue(ksyt_Simple, l, {"SYS_DATR.ActiveOriginOffsetX"}), kTkOk);
  EXPECT_EQ(l, -987654);

  for (bool value : {true, false}) {
    ASSERT_EQ(t.SetValue(ksyt_Simple, value, {"INTFMON.Mist"}), kTkOk);
    // Starts as the opposite of the expected value, so a read that succeeds without storing
    // anything fails the test.
    bool f = !value;
    ASSERT_EQ(t.GetValue(ksyt_Simple, f, {"INTFMON.Mist"}), kTkOk);
    EXPECT_EQ(f, value);
  }

  ASSERT_EQ(t.SetValue(ksyt_Array, int8_t{-7}, {"INTFMON.AuxOutput", 5}), kTkOk);
  int8_t b = 0;
  ASSERT_EQ(t.GetValue(ksyt_Array, b, {"INTFMON.AuxOutput", 5}), kTkOk);
  EXPECT_EQ(b, -7);

  // A double set on the board's side.
  ASSERT_TRUE(FEmu.Control({{"cmd", "set"}, {"symbol", "INTFMON.RuntimeDataValue"}, {"values", QJsonArray{2.75}}})
                  .value("ok")
                  .toBool());
  double d = 0;
  ASSERT_EQ(t.GetValue(ksyt_Simple, d, {"INTFMON.RuntimeDataValue"}), kTkOk);
  EXPECT_EQ(d, 2.75);
  // The same double read into a float. 2.75 is exact in both types, so plain equality holds.
  float s = 0;
  ASSERT_EQ(t.GetValue(ksyt_Simple, s, {"INTFMON.RuntimeDataValue"}), kTkOk);
  EXPECT_EQ(s, 2.75f);

  // 150 doubles set on the board's side come back in an answer of seven frames.
  QJsonArray boardDoubles;
  Kyrel_DOUBLE_DynArray doubles(150);
  for (size_t i = 0; i < doubles.size(); ++i) {
    // Multiples of 0.25, from 0.5 up to 186.75 at i = 149, are exact in binary, so the arrays can
    // be compared without a tolerance.
    doubles[i] = 0.5 + static_cast<double>(i) * 1.25;
    boardDoubles.append(doubles[i]);
  }
  ASSERT_TRUE(
      FEmu.Control({{"cmd", "set"}, {"symbol", "SYS_EDIT.AdvancedParameters"}, {"index", 1}, {"values", boardDoubles}})
          .value("ok")
          .toBool());
  Kyrel_DOUBLE_DynArray doublesBack;
  ASSERT_EQ(t.GetValues(ksyt_ArrayRange, doublesBack, {"SYS_EDIT.AdvancedParameters", 1, 150}), kTkOk);
  EXPECT_EQ(doublesBack, doubles);

  ASSERT_EQ(t.SetValue(ksyt_Array, 512.25, {"I_O.AnalogInputsForcedValue", 16}), kTkOk) << t.KyronPC().GetKyrAnsw();
  ASSERT_EQ(t.GetValue(ksyt_Array, d, {"I_O.AnalogInputsForcedValue", 16}), kTkOk);
  EXPECT_EQ(d, 512.25);

  ASSERT_TRUE(
      FEmu.Control({{"cmd", "set"}, {"symbol", "I_O.MPGInputsValue"}, {"index", 15}, {"values", QJsonArray{-300, 301}}})
          .value("ok")
          .toBool());
  // Elements 15 and 16. Neither -300 nor 301 fits in one byte, so a lost high byte would show.
  Kyrel_WORD_DynArray words;
  ASSERT_EQ(t.GetValues(ksyt_ArrayRange, words, {"I_O.MPGInputsValue", 15, 2}), kTkOk);
  EXPECT_EQ(words, (Kyrel_WORD_DynArray{-300, 301}));

  // 94 longs: two writes of 47.
  Kyrel_LONG_DynArray longs(94);
  // Neighbours differ, so a second write put at the wrong index is noticed. The cast keeps the low
  // 32 bits: i = 85 gives 0xFF55FF55, still negative, while i = 93 gives 0x1075E075D, stored as
  // 0x075E075D.
  for (size_t i = 0; i < longs.size(); ++i) longs[i] = static_cast<int32_t>(0xAA00AA00u + i * 0x01010101u);
  ASSERT_EQ(t.SetValues(ksyt_ArrayRange, longs, {"IMED.DataBlock", 1, 94}), kTkOk) << t.KyronPC().GetKyrAnsw();
  Kyrel_LONG_DynArray longsBack;
  ASSERT_EQ(t.GetValues(ksyt_ArrayRange, longsBack, {"IMED.DataBlock", 1, 94}), kTkOk);
  EXPECT_EQ(longsBack, longs);

  // 255 bytes: two writes (191 and 64).
  Kyrel_BYTE_DynArray name(255);
  // Odd positions hold 0xAA, even ones their index, so i = 254 is stored as -2. The zero at i = 0
  // shows that the range isn't cut at a zero byte.
  for (size_t i = 0; i < name.size(); ++i) name[i] = static_cast<int8_t>(i % 2 ? 0xAA : i);
  ASSERT_EQ(t.SetValues(ksyt_ArrayRange, name, {"INTFMON.ProgramName", 1, 255}), kTkOk);
  Kyrel_BYTE_DynArray nameBack;
  ASSERT_EQ(t.GetValues(ksyt_ArrayRange, nameBack, {"INTFMON.ProgramName", 1, 255}), kTkOk);
  EXPECT_EQ(nameBack, name);

  // Four monitor blocks as the refresh reads them.
  Kyrel_LONG_DynArray block;
  // Starts 49 apart cover the 196 items without gap or overlap; the last block is 148 to 196.
  for (int first : {1, 50, 99, 148}) {
    ASSERT_EQ(t.GetValues(ksyt_ArrayRange, block, {"INTFMON.MonitorO", first, 49}), kTkOk) << first;
    EXPECT_EQ(block.size(), 49u);
  }
  EXPECT_EQ(t.ConnectionState(), cncs_Connected);
}

TEST_F(BoardEmulator, InjectedFaults) {
  TTargetKyron t;
  ConnectWithSymbols(t);
  // The fault hits one command only, so a second attempt could succeed and hide the error code.
  t.SetAttempts(1);
  t.KyronPC().Device().SetTimeoutGroup1(300, 300, 3000, 3000, 3000, 3000);

  const struct {
    const char* Fault;
    int32_t Code;
  } cases[] = {{"silence", kTcpTimeout}, {"bad_checksum", kTcpChecksum}, {"refuse", kTcpRefused}};
  for (const auto& c : cases) {
    const QJsonObject armed = Fault(c.Fault, QJsonObject{{"text", "?x"}});
    ASSERT_TRUE(armed.value("ok").toBool()) << c.Fault;
    int32_t l = 0;
    // This read uses up the armed fault. Its return value and the target's stored error code must
    // agree.
    EXPECT_EQ(t.GetValue(ksyt_Simple, l, {"SYS_DATR.ActiveOriginOffsetX"}), c.Code) << c.Fault;
    EXPECT_EQ(t.ConnectionState(), cncs_Error) << c.Fault;
    EXPECT_EQ(t.ErrorCode(), c.Code) << c.Fault;
    // The check alone brings the target from Error back to Connected, without a new Connect. The
    // read after it proves the link works and leaves the next case a good start.
    EXPECT_EQ(t.ConnectionCheck(), kTkOk) << c.Fault;
    EXPECT_EQ(t.ConnectionState(), cncs_Connected) << c.Fault;
    EXPECT_EQ(t.GetValue(ksyt_Simple, l, {"SYS_DATR.ActiveOriginOffsetX"}), kTkOk) << c.Fault;
  }
}

// "GZ" reboots the board into its bootloader; the link comes back, an operating-system
// image of 201 bytes goes up as two packets and the board verifies it, "GR" starts the
// application again.
TEST_F(BoardEmulator, ResetFileUploadAndRun) {
  TTargetKyron t;
  ConnectWithSymbols(t);
  TKyronPC& pc = t.KyronPC();
  ASSERT_EQ(pc.Reset(), 0);
  EXPECT_EQ(pc.Device().ConnectionState(), kycs_Connected);
  ASSERT_EQ(pc.RefreshIS(), 0);
  EXPECT_EQ(pc.ISKyrMode(), 2);

  QByteArray image(193, '\0');
  // Keeps the low byte: i = 0 gives 0xAA, i = 7 gives 261, stored as 0x05. As 13 is odd, no value
  // repeats within 193 bytes, so swapped or lost bytes change the checksum.
  for (int i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 13 + 0xAA);
  QByteArray file = "MF21";
  const uint32_t n = static_cast<uint32_t>(image.size());
  // The length follows the four letters with its high byte first: 193 becomes 00 00 00 C1. Header
  // and image make 4 + 4 + 193 = 201 bytes.
  file.append(static_cast<char>(n >> 24)).append(static_cast<char>(n >> 16));
  file.append(static_cast<char>(n >> 8)).append(static_cast<char>(n));
  file.append(image);
  ASSERT_EQ(file.size(), 201);
  const QString path = FCache.path() + "/os.bin";
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(file);
  // QFile buffers writes, so the file is closed before the link gets its path; otherwise it might
  // find too few bytes.
  f.close();

  TTCPBin01& link = pc.Device();
  // Each call makes one step, so the caller repeats it while the result is kTcpMoreSteps. Progress
  // reaches 100 only with the call that returns kTcpOk.
  EXPECT_EQ(link.SendFileProgress(path), kTcpMoreSteps) << link.TargetAnswer() << " " << link.ErrorMessage();
  EXPECT_EQ(link.FileProgress(), 99);
  EXPECT_EQ(link.SendFileProgress(path), kTcpOk);
  EXPECT_EQ(link.FileProgress(), 100);
  ASSERT_EQ(t.ExecuteCommand("MF", "3431"), kTkOk) << pc.GetKyrAnsw();
  // Taken over the image without its 8-byte header, and in upper case because the answer is
  // compared as text.
  const QByteArray md5 = QCryptographicHash::hash(image, QCryptographicHash::Md5).toHex().toUpper();
  EXPECT_EQ(pc.GetKyrAnsw(), "mf3431" + md5.toStdString());

  ASSERT_EQ(pc.Run(), 0);
  EXPECT_EQ(t.GetKyronMode(), kKyronModeRun);
  int16_t w = 0;
  // The symbols loaded before the reset still serve here; they aren't loaded again after the
  // restart.
  EXPECT_EQ(t.GetValue(ksyt_Simple, w, {"INTFMON.FeedOverride"}), kTkOk);
}

}  // namespace
