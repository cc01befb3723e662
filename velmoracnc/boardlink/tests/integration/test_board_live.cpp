// Live board data against the board emulator over real TCP: the refresh thread and its
// cache, the decoded status blocks, the process image, the scan block and the program
// transfer.
#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <atomic>
#include <thread>

#include "EmulatorProcess.h"
#include "LiveBoardSupport.h"
#include "vxKyronDataScan3DData.h"

using namespace livetest;

namespace {

class LiveBoard : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(EmulatorProcess::Available()) << EmulatorProcess::Missing();
    ASSERT_TRUE(FEmu.Start()) << FEmu.Error().toStdString();
    ASSERT_TRUE(FCache.isValid());
    FHostScope = std::make_unique<TScopedKyronMachineHost>(FHost);
    FAccess = std::make_unique<TTargetKyronAccess>();
    FHost.Access = FAccess.get();
  }

  void TearDown() override {
    EndAccess();
    FHostScope.reset();
  }

  // Disconnects, stops the refresh thread and deletes the facade. A test whose handlers use its own objects (the
  // clock, the monitors, the transfer) also ends it with its scope (a guard declared after those objects), so that no
  // call reaches them once they are gone.
  void EndAccess() {
    if (!FAccess) return;
    FAccess->SetRefreshDataEnabled(false);
    FAccess->SetOnRefreshDataDone({});
    FAccess->Lock()->Disconnect();
    FAccess->Unlock();
    FHost.Access = nullptr;
    FAccess.reset();
  }

  // Connects as the connect sequence does and turns the refresh on with the settings the
  // machine manager uses.
  void Connect(uint16_t Port = 0) {
    TTargetKyron* t = FAccess->Lock();
    t->KyronPC().Device().SetTCPHost("127.0.0.1");
    t->KyronPC().Device().SetTCPPort(Port != 0 ? Port : FEmu.TcpPort());
    t->SetCachePath(FCache.path());
    FHost.Follow(*t);
    t->Connect();
    const bool connected = t->Connected();
    const int32_t symbols = connected ? t->LoadSymbols("", true) : -1;
    t->SetAttempts(1);
    FAccess->Unlock();
    ASSERT_TRUE(connected);
    ASSERT_EQ(symbols, 0);
    FAccess->SetKeepAliveEnabled(false);
    FAccess->SetThreadSlotTime(0);
    FAccess->SetKyronModeUpdateTime(500);
    FAccess->SetRefreshDataEnabled(true);
  }

  QJsonObject Control(const QJsonObject& Req) { return FEmu.Control(Req); }
  bool Monitor(int Index, int32_t Value) {
    return Control({{"cmd", "monitor"}, {"index", Index}, {"value", static_cast<qint64>(Value)}}).value("ok").toBool();
  }
  // Records of one kind since a sequence number.
  QJsonArray Records(const QString& Kind, qint64 Since) {
    return Control({{"cmd", "records"}, {"kind", Kind}, {"since", Since}}).value("records").toArray();
  }
  qint64 LastSeq() { return Control({{"cmd", "records"}, {"kind", "none"}}).value("last_seq").toInteger(); }
  // Accepted writes of one symbol since a sequence number.
  std::vector<QJsonObject> Writes(const QString& Symbol, qint64 Since = 0) {
    std::vector<QJsonObject> out;
    for (const auto& r : Records("write", Since)) {
      if (r.toObject().value("symbol").toString() == Symbol) out.push_back(r.toObject());
    }
    return out;
  }
  size_t Requests(const QString& Cmd, qint64 Since) {
    size_t n = 0;
    for (const auto& r : Records("request", Since)) n += r.toObject().value("cmd").toString() == Cmd ? 1 : 0;
    return n;
  }
  QJsonObject TransferStatus() { return Control({{"cmd", "status"}}).value("transfer").toObject(); }
  bool SetBoard(const QString& Symbol, const QJsonArray& Values, int Index = 1) {
    return Control({{"cmd", "set"}, {"symbol", Symbol}, {"index", Index}, {"values", Values}}).value("ok").toBool();
  }

  EmulatorProcess FEmu;
  QTemporaryDir FCache;
  TestMachineHost FHost;
  std::unique_ptr<TScopedKyronMachineHost> FHostScope;
  std::unique_ptr<TTargetKyronAccess> FAccess;
};

// A canonical stream of Count words: INIT_CANON, padding words, and a program end at the
// end when asked.
std::vector<uint32_t> Stream(size_t Count, bool WithEnd) {
  std::vector<uint32_t> w(Count, 0);
  w[0] = 1;  // INIT_CANON, line 0, with its id and the arguments 1 and 9
  w[2] = 1;
  w[3] = 9;
  if (WithEnd) {
    w[Count - 2] = 45u + 256u * 7u;  // CANON_CMD_PROGRAM_END, line 7, and its id
    w[Count - 1] = 7u * 32u + 1u;
  }
  return w;
}

// The words the board received, block by block, from its transfer record.
std::vector<int32_t> ReceivedWords(const QJsonArray& TransferRecords, std::vector<int>* Blocks = nullptr) {
  std::vector<int32_t> words;
  for (const auto& r : TransferRecords) {
    const QJsonObject o = r.toObject();
    if (o.value("event").toString() != "block") continue;
    if (Blocks) Blocks->push_back(o.value("block").toInt());
    for (const auto& w : o.value("words").toArray()) words.push_back(static_cast<int32_t>(w.toInteger()));
  }
  return words;
}

std::vector<int32_t> Padded(const std::vector<uint32_t>& W) {
  std::vector<int32_t> out(W.begin(), W.end());
  out.resize((out.size() + 93) / 94 * 94, 0);
  return out;
}

TEST_F(LiveBoard, StatusBlocksRefreshAndDecode) {
  Connect();
  FHost.AuxCount = 4;
  ASSERT_TRUE(Control({{"cmd", "state"}, {"state", "idle"}}).value("ok").toBool());
  ASSERT_TRUE(Monitor(1, -12345));                              // A word 0: tool centre point X
  ASSERT_TRUE(Monitor(4, 250000));                              // A word 3: joint X
  ASSERT_TRUE(Monitor(45, 0x5));                                // A word 44: AUX outputs 1 and 3
  ASSERT_TRUE(Monitor(50, 0x12345678));                         // B word 0: file CRC
  ASSERT_TRUE(Monitor(62, static_cast<int32_t>(0xFFFE0003u)));  // B word 12: MPG inputs 1 and 2
  ASSERT_TRUE(Monitor(113, 4321));                              // C word 14: current alarm code
  ASSERT_TRUE(Monitor(120, 9 | (5 << 7) | (1 << 28)));          // C word 21: rolling codes, alarms present

  TKyronDataMonitor m;
  m.SetEnabledBlockA(true);
  m.SetEnabledBlockB(true);
  m.SetEnabledBlockC(true);
  m.SetEnabledBlockD(true);
  EXPECT_EQ(FAccess->SymbolsCount(), 4);
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  EXPECT_EQ(m.UpdateBlockA(), svstOk);
  EXPECT_EQ(m.UpdateBlockB(), svstOk);
  EXPECT_EQ(m.UpdateBlockC(), svstOk);
  EXPECT_EQ(m.UpdateBlockD(), svstOk);
  EXPECT_TRUE(m.HasValueBlockA());

  EXPECT_EQ(m.StateMachine(), smIdle);  // the board's state byte 3
  EXPECT_EQ(m.TCPPosition(0), -12345);
  EXPECT_EQ(m.JointPosition(0), 250000);
  EXPECT_TRUE(m.AuxOutput(1));
  EXPECT_FALSE(m.AuxOutput(2));
  EXPECT_TRUE(m.AuxOutput(3));
  EXPECT_EQ(m.FileCRC(), 0x12345678);
  EXPECT_EQ(m.OverrideMpgInput1(), 3);
  EXPECT_EQ(m.OverrideMpgInput2(), -2);
  EXPECT_EQ(m.CurrentAlarmCode(), 4321);
  EXPECT_EQ(m.RollingCodeAlarms(), 9);
  EXPECT_EQ(m.RollingCodeAlarmsHistory(), 5);
  EXPECT_TRUE(m.ThereAreAlarmsInBuffer());
  // Block D carries the board's identity.
  EXPECT_EQ(m.CncSerialNumber(), 300);
  EXPECT_EQ(m.CncHardwareVersion(), "H1.0");
  EXPECT_EQ(m.CncFirmwareOSName(), "KYRONOS");
  EXPECT_EQ(m.CncApplicationVersion(), 4);
  EXPECT_EQ(m.CncApplicationRelease(), 12);
  EXPECT_EQ(m.CncApplicationInterfaceLevel(), 14);

  // The cache answers svstOk once after a refresh, then svstOkSame. Two cycles: the cycle running during the reads
  // above may have refreshed the values before they were read, and only the next one is sure to come after.
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  Kyrel_LONG_DynArray words;
  EXPECT_EQ(FAccess->GetSymbolValues("INTFMON.MonitorO[1, 49]", words), svstOk);
  EXPECT_EQ(words.size(), 49u);
  EXPECT_EQ(FAccess->GetSymbolValues("INTFMON.MonitorO[1, 49]", words), svstOkSame);
  EXPECT_EQ(m.UpdateBlockA(), svstOkSame);

  // A change on the board reaches the monitor through an update that waits for fresh cycles.
  ASSERT_TRUE(Monitor(1, 777));
  ASSERT_TRUE(Control({{"cmd", "state"}, {"state", "homing"}}).value("ok").toBool());
  EXPECT_TRUE(IsValidValueState(m.UpdateBlockA(2)));
  EXPECT_EQ(m.TCPPosition(0), 777);
  EXPECT_EQ(m.StateMachine(), smHoming);

  // A block no longer enabled leaves the refresh list.
  m.SetEnabledBlockD(false);
  EXPECT_EQ(m.UpdateBlockD(), svstSymbolNotAddedInList);
  EXPECT_EQ(m.CncSerialNumber(), 0);
}

TEST_F(LiveBoard, ModeIsPolledAtMostEvery500MsAcrossTheWrap) {
  TManualClock clock((int64_t{1} << 32) - 250);
  TScopedClock scoped(clock);
  const auto end = qScopeGuard([this] { EndAccess(); });
  Connect();
  FAccess->AddSymbol("INTFMON.MonitorO[1, 49]");
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(FAccess->GetKyronMode(), 3);
  const qint64 since = LastSeq();
  for (int i = 0; i < 4; ++i) {
    clock.AdvanceMs(100);
    ASSERT_TRUE(WaitCycles(*FAccess, 3));
  }
  clock.AdvanceMs(99);  // 499 ms after the last poll, past the 32-bit wrap
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Requests("IS", since), 0u);
  clock.AdvanceMs(1);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Requests("IS", since), 1u);
  clock.AdvanceMs(500);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Requests("IS", since), 2u);
  // The board's mode as polled.
  ASSERT_TRUE(Control({{"cmd", "mode"}, {"value", 4}}).value("ok").toBool());
  clock.AdvanceMs(500);
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(FAccess->GetKyronMode(), 4);
}

TEST_F(LiveBoard, ProcessImageSendsTheChangedSpan) {
  TManualClock clock(100000);  // the keep-alive counter moves only when the test moves the clock
  TScopedClock scoped(clock);
  Connect();
  TKyronDataMonitor m;
  ManagerCycle cycle(FHost, &m, nullptr);
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone(cycle.Handler());
  FAccess->AddSymbol("INTFMON.MonitorO[1, 49]");

  // The first cycle of a connection sends all 31 words.
  ASSERT_TRUE(WaitUntil([&] { return cycle.ImageWrites.load() == 1; }));
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  auto image = Writes("INTFMON.MonitorI");
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(image[0].value("index").toInt(), 1);
  EXPECT_EQ(image[0].value("count").toInt(), 31);
  EXPECT_EQ(image[0].value("values").toArray().at(0).toInt(), 1);  // keep-alive
  EXPECT_EQ(cycle.ImageWrites.load(), 1);                          // nothing changed since: nothing sent

  // Words 3 and 9 changed: one write of words 3 .. 9.
  qint64 since = LastSeq();
  m.MonitorILock();
  m.SetJogPulseDistance(33);
  m.SetControlSoftwareAvailableFeatures({cncf_ExecuteMDI});
  m.MonitorIUnLock();
  ASSERT_TRUE(WaitUntil([&] { return cycle.ImageWrites.load() == 2; }));
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  image = Writes("INTFMON.MonitorI", since);
  ASSERT_EQ(image.size(), 1u);
  EXPECT_EQ(image[0].value("index").toInt(), 4);
  EXPECT_EQ(image[0].value("count").toInt(), 7);
  EXPECT_EQ(image[0].value("values").toArray(), (QJsonArray{33, 0, 0, 0, 0, 0, 1}));

  // Name and duration go when they change, without the image.
  since = LastSeq();
  m.SetProgramName("AB");
  m.SetProgramDuration(1234);
  ASSERT_TRUE(WaitUntil([&] { return !Writes("INTFMON.ProgramName", since).empty(); }));
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Writes("INTFMON.ProgramName", since).at(0).value("values").toArray(), (QJsonArray{65, 66, 0}));
  EXPECT_EQ(Writes("INTFMON.EstimatedProgramDuration", since).at(0).value("values").toArray(), QJsonArray{1234});
  EXPECT_TRUE(Writes("INTFMON.MonitorI", since).empty());
  m.SetProgramName("AB");  // the same text again: nothing to send
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(Writes("INTFMON.ProgramName", since).size(), 1u);

  // A refused image write makes the next send rewrite the duration, the name and all 31 words.
  ASSERT_TRUE(Control({{"cmd", "fault"}, {"name", "refuse"}, {"symbol", "INTFMON.MonitorI"}, {"count", 3}})
                  .value("ok")
                  .toBool());
  since = LastSeq();
  m.SetJogDistance(-5);
  ASSERT_TRUE(WaitUntil([&] { return !Writes("INTFMON.MonitorI", since).empty(); }, 10000));
  image = Writes("INTFMON.MonitorI", since);
  EXPECT_EQ(image[0].value("index").toInt(), 1);
  EXPECT_EQ(image[0].value("count").toInt(), 31);
  EXPECT_EQ(image[0].value("values").toArray().at(2).toInt(), -5);
  EXPECT_EQ(Writes("INTFMON.ProgramName", since).size(), 1u);
  EXPECT_EQ(Writes("INTFMON.EstimatedProgramDuration", since).size(), 1u);
}

TEST_F(LiveBoard, ScanBlockDecodesOnlyThePointsTheBlockHolds) {
  Connect();
  QJsonArray block;
  for (int i = 0; i < 49; ++i) block.append(1000 + i);
  block[0] = 10;
  block[3] = 0x0203;  // error 3, message 2
  block[5] = 3;       // three points
  ASSERT_TRUE(SetBoard("INTFMON.scan3DData", block));

  TKyronDataScan3DData scan;
  EXPECT_EQ(scan.Scan3DPoints(), 0);
  EXPECT_EQ(scan.ValueState(), svstNotEvaluatedYet);
  scan.Update();
  EXPECT_EQ(scan.ValueState(), svstSymbolNotAddedInList);
  ASSERT_GE(FAccess->AddSymbol(TKyronDataScan3DData::kSymbol), 0);
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  scan.Update();
  EXPECT_EQ(scan.ValueState(), svstOk);
  EXPECT_EQ(scan.Scan3DTotalMovements(), 10);
  EXPECT_EQ(scan.Scan3DMovement(), 1001);
  EXPECT_EQ(scan.Scan3DErrorCode(), 3);
  EXPECT_EQ(scan.Scan3DMessageCode(), 2);
  EXPECT_EQ(scan.Scan3DPoints(), 3);
  const TScan3DBlockData p2 = scan.GetScan3DBlockData(2);
  EXPECT_EQ(p2.MachineCoordX, 1012);
  EXPECT_EQ(p2.MachineCoordY, 1013);
  EXPECT_EQ(p2.MachineCoordZ, 1014);
  EXPECT_EQ(scan.GetScan3DBlockData(3), TScan3DBlockData{});
  EXPECT_EQ(scan.GetScan3DBlockData(-1), TScan3DBlockData{});

  // Counts from the board beyond the block's room of 14 points are not trusted.
  for (int points : {15, 200}) {
    SCOPED_TRACE(points);
    block[5] = points;
    ASSERT_TRUE(SetBoard("INTFMON.scan3DData", block));
    ASSERT_TRUE(WaitCycles(*FAccess, 2));
    scan.Update();
    EXPECT_EQ(scan.GetScan3DBlockData(14), TScan3DBlockData{});
    EXPECT_EQ(scan.GetScan3DBlockData(15), TScan3DBlockData{});
  }
  EXPECT_EQ(scan.Scan3DPoints(), -56);  // 200 as a signed byte: no point passes the bound
  EXPECT_EQ(scan.GetScan3DBlockData(0), TScan3DBlockData{});
  block[5] = 15;
  ASSERT_TRUE(SetBoard("INTFMON.scan3DData", block));
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  scan.Update();
  EXPECT_EQ(scan.GetScan3DBlockData(13).MachineCoordZ, 1047);
}

TEST_F(LiveBoard, ProgramOfThreeBlocksIsTransferred) {
  Connect();
  TKyronDataMonitor main;
  main.SetEnabledBlockA(true);
  main.SetEnabledBlockB(true);
  TTransferManager transfer;
  const std::vector<uint32_t> words = Stream(200, true);
  TransferFrom(transfer, words);
  ASSERT_TRUE(transfer.CreateData(trmFull, 0));
  TCompileHashes hashes;
  hashes.Init(1, 2, 3, 4);
  transfer.SetHashes(hashes);
  ManagerCycle cycle(FHost, &main, &transfer);
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone(cycle.Handler());
  ASSERT_TRUE(WaitCycles(*FAccess, 3));
  EXPECT_EQ(transfer.Phase(), trpStandby);

  const qint64 since = LastSeq();
  ASSERT_TRUE(SetBoard("IMED.SyncroState", QJsonArray{1}));  // the board wants a program
  ASSERT_TRUE(Control({{"cmd", "wait"}, {"until", "transfer=done"}, {"timeout_ms", 10000}}).value("ok").toBool());
  const QJsonArray records = Records("transfer", since);
  std::vector<int> blocks;
  EXPECT_EQ(ReceivedWords(records, &blocks), Padded(words));
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3}));
  bool accepted = false;
  for (const auto& r : records) {
    const QJsonObject o = r.toObject();
    if (o.value("event").toString() != "accepted") continue;
    accepted = true;
    EXPECT_EQ(static_cast<uint32_t>(o.value("iso_crc").toInteger()), hashes.CRC);
    EXPECT_EQ(o.value("total_blocks").toInt(), 3);
  }
  EXPECT_TRUE(accepted);
  ASSERT_TRUE(WaitUntil([&] { return transfer.Phase() == trpStandby; }));
  EXPECT_EQ(transfer.Percent(), 100);
  // The board reports the job's checksum back as its file checksum.
  EXPECT_TRUE(IsValidValueState(main.UpdateBlockB(2)));
  EXPECT_EQ(static_cast<uint32_t>(main.FileCRC()), hashes.CRC);
}

TEST_F(LiveBoard, DynamicModeHoldsBackBlocksPastThePauseBlock) {
  Connect();
  TKyronDataMonitor main;
  main.SetEnabledBlockA(true);
  TTransferManager transfer;
  const std::vector<uint32_t> full = Stream(450, true);           // five blocks
  std::vector<uint32_t> words(full.begin(), full.begin() + 250);  // three blocks compiled so far
  TransferFrom(transfer, words);
  ASSERT_TRUE(transfer.CreateData(trmDynamic, 2));
  ManagerCycle cycle(FHost, &main, &transfer);
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone(cycle.Handler());
  ASSERT_TRUE(WaitCycles(*FAccess, 2));

  const qint64 since = LastSeq();
  ASSERT_TRUE(SetBoard("IMED.SyncroState", QJsonArray{1}));
  ASSERT_TRUE(WaitUntil([&] {
    const QJsonObject t = TransferStatus();
    return t.value("in").toInt() == 3 && t.value("out").toInt() == 2;
  }));
  ASSERT_TRUE(WaitCycles(*FAccess, 20));
  std::vector<int> blocks;
  ReceivedWords(Records("transfer", since), &blocks);
  EXPECT_EQ(blocks, (std::vector<int>{1, 2}));  // block 3 is asked for but held back
  EXPECT_EQ(TransferStatus().value("out").toInt(), 2);

  // The compilation ends: the pause is lifted and the new total goes first.
  words = full;
  ASSERT_TRUE(transfer.CreateData(trmDynamicEnd, 0));
  ASSERT_TRUE(Control({{"cmd", "wait"}, {"until", "transfer=done"}, {"timeout_ms", 10000}}).value("ok").toBool());
  const QJsonArray records = Records("transfer", since);
  blocks.clear();
  EXPECT_EQ(ReceivedWords(records, &blocks), Padded(full));
  EXPECT_EQ(blocks, (std::vector<int>{1, 2, 3, 4, 5}));
  // The total of five reached the board before block 3 was sent.
  int totalBeforeBlock3 = 0;
  for (const auto& r : records) {
    const QJsonObject o = r.toObject();
    if (o.value("event").toString() == "total_blocks") totalBeforeBlock3 = o.value("value").toInt();
    if (o.value("event").toString() == "block" && o.value("block").toInt() == 3) break;
  }
  EXPECT_EQ(totalBeforeBlock3, 5);
}

TEST_F(LiveBoard, RequestsForBlocksNotHeldAreNotServed) {
  Connect();
  TKyronDataMonitor main;
  main.SetEnabledBlockA(true);
  TTransferManager transfer;
  const std::vector<uint32_t> words = Stream(200, true);
  TransferFrom(transfer, words);
  ASSERT_TRUE(transfer.CreateData(trmFull, 0));
  // The steps are made here, one at a time, with fresh monitor data between them.
  ManagerCycle cycle(FHost, &main, nullptr);
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone(cycle.Handler());
  auto step = [&] {
    transfer.TransferToTarget();
    return WaitCycles(*FAccess, 2);
  };
  ASSERT_TRUE(SetBoard("IMED.SyncroState", QJsonArray{1}));
  for (int i = 0; i < 10 && transfer.Phase() != trpSendDataBlock; ++i) ASSERT_TRUE(step());
  ASSERT_EQ(transfer.Phase(), trpSendDataBlock);

  const qint64 since = LastSeq();
  for (int bad : {4, 0, -1, 1000000}) {
    SCOPED_TRACE(bad);
    ASSERT_TRUE(SetBoard("IMED.InputBlockIndex", QJsonArray{bad}));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(step());
    EXPECT_TRUE(Writes("IMED.DataBlock", since).empty());
    EXPECT_TRUE(Writes("IMED.OutputBlockIndex", since).empty());
    EXPECT_EQ(transfer.Phase(), trpSendDataBlock);
  }
  ASSERT_TRUE(SetBoard("IMED.InputBlockIndex", QJsonArray{1}));
  ASSERT_TRUE(step());
  ASSERT_EQ(Writes("IMED.OutputBlockIndex", since).size(), 1u);
  EXPECT_EQ(Writes("IMED.OutputBlockIndex", since)[0].value("values").toArray(), QJsonArray{1});
}

TEST_F(LiveBoard, StoppedBoardIsCheckedEveryFiveSecondsAndRecovers) {
  TManualClock clock((int64_t{1} << 32) - 3000);
  TScopedClock scoped(clock);
  Connect();
  TKyronDataMonitor m;
  m.SetEnabledBlockA(true);
  ManagerCycle cycle(FHost, &m, nullptr);
  const auto end = qScopeGuard([this] { EndAccess(); });
  FAccess->SetOnRefreshDataDone(cycle.Handler());
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  EXPECT_EQ(m.UpdateBlockA(), svstOk);
  const uint16_t port = FEmu.TcpPort();

  FEmu.Stop();
  ASSERT_TRUE(WaitUntil([&] { return cycle.ErrorReports.load() == 1; }));
  EXPECT_EQ(FHost.State.load(), cncs_Error);
  EXPECT_EQ(m.UpdateBlockA(), svstNotEvaluatedYet);  // entries invalidated
  EXPECT_EQ(m.StateMachine(), smDisconnected);
  EXPECT_EQ(FAccess->GetKyronMode(), kKyronModeUnavailable);

  clock.AdvanceMs(4999);  // past the 32-bit wrap
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(cycle.ErrorReports.load(), 1);
  clock.AdvanceMs(1);
  ASSERT_TRUE(WaitUntil([&] { return cycle.ErrorReports.load() == 2; }));

  ASSERT_TRUE(FEmu.Start({QStringLiteral("--port=%1").arg(port)})) << FEmu.Error().toStdString();
  clock.AdvanceMs(5000);
  ASSERT_TRUE(WaitUntil([&] { return FHost.State.load() == cncs_Connected; }, 10000));
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  EXPECT_EQ(m.UpdateBlockA(), svstOk);
  EXPECT_EQ(m.StateMachine(), smIdle);
}

TEST_F(LiveBoard, UpdateWaitsForFreshCyclesAtMostFiveSeconds) {
  TManualClock clock(50000);
  TScopedClock scoped(clock);
  const auto end = qScopeGuard([this] { EndAccess(); });
  Connect();
  TKyronDataMonitor m;
  m.SetEnabledBlockA(true);
  ASSERT_TRUE(WaitCycles(*FAccess, 2));
  // With the refresh running, a wait of one cycle ends with that cycle.
  EXPECT_TRUE(IsValidValueState(m.UpdateBlockA(1)));
  EXPECT_TRUE(IsValidValueState(m.UpdateBlockA(101)));  // above 100: no wait

  // With the refresh off the counter stands still: the wait ends after 5000 ms.
  FAccess->SetRefreshDataEnabled(false);
  WaitUntil([] { return false; }, 20);
  std::atomic<bool> done{false};
  TSymbolValueState result = svstError;
  std::thread waiter([&] {
    result = m.UpdateBlockA(3);
    done = true;
  });
  int64_t advanced = 0;
  while (!done.load() && advanced < 20000) {
    clock.AdvanceMs(100);
    advanced += 100;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  waiter.join();
  EXPECT_TRUE(done.load());
  EXPECT_GE(advanced, 5000);
  EXPECT_EQ(result, svstOkSame);
}

}  // namespace
