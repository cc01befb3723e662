// Decoding of the board interface monitor's status blocks and the packing of the process
// image, with block contents set directly and a machine host standing in for the manager.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include "LiveBoardSupport.h"
#include "vxKyronDataMonitor.h"

using namespace livetest;

class TKyronDataMonitorTestAccess {
 public:
  static void SetBlock(TKyronDataMonitor& m, TKyronDataMonitor::TBlock b, const Kyrel_LONG_DynArray& words,
                       TSymbolValueState state = svstOk) {
    m.FBlocks[b].Value = words;
    m.FBlocks[b].State = state;
  }
  static Kyrel_LONG_DynArray Image(const TKyronDataMonitor& m) {
    TCriticalSectionLocker l(m.FMonitorILock);
    return m.FMonitorIProcMemI;
  }
};

namespace {

using Access = TKyronDataMonitorTestAccess;

Kyrel_LONG_DynArray Block(std::initializer_list<std::pair<int, uint32_t>> words) {
  Kyrel_LONG_DynArray b(kMonitorBlockWords, 0);
  for (const auto& [w, v] : words) b[static_cast<size_t>(w)] = static_cast<int32_t>(v);
  return b;
}

class MonitorTest : public ::testing::Test {
 protected:
  void SetUp() override { FHost.State = cncs_Connected; }
  // Board state byte 3 (idle) in block A unless given otherwise.
  void SetA(std::initializer_list<std::pair<int, uint32_t>> words, uint8_t state = 3) {
    Kyrel_LONG_DynArray b = Block(words);
    b[36] = static_cast<int32_t>((static_cast<uint32_t>(b[36]) & ~0xFFu) | state);
    Access::SetBlock(FMonitor, TKyronDataMonitor::mbA, b);
  }

  TestMachineHost FHost;
  TScopedKyronMachineHost FScope{FHost};
  TKyronDataMonitor FMonitor;
};

TEST_F(MonitorTest, BlockFieldsDecode) {
  using M = TKyronDataMonitor;
  FHost.AuxCount = 8;
  SetA({{0, 0xFFFFFFFF},
        {5, 4000},
        {7, 123},
        {9, 0x3 | (5u << 4) | (3u << 7) | (1u << 9) | (1u << 11) | (2u << 12) | (1u << 17) | (0xABu << 22)},
        {31, 0x8000u | 0x1234u | (0x7FFFu << 16)},
        {32, 0x0064u | (0x8001u << 16)},
        {36, (0xFEu << 8) | (0x81u << 16) | (5u << 24) | (1u << 29)},
        {42, 50u | (100u << 8) | (0xFFFFu << 16)},
        {43, 0x15u | (1u << 28) | (1u << 31)},
        {44, 0x80000005u},
        {45, 3u | (1u << 6) | (0xC8u << 24)},
        {48, 0x8000u | 7u | (9u << 16)}});
  Access::SetBlock(FMonitor, M::mbB, Block({{0, 0xDEADBEEF}, {12, 0x0005FFFEu}, {17, 0x7FFu | (1u << 31)}, {18, 0x000D0064u}}));
  Access::SetBlock(FMonitor, M::mbC, Block({{2, 0x00070003u}, {10, 0x5u | (1u << 11)}, {21, 0x7Fu | (3u << 7) | (1u << 29)}}));
  Access::SetBlock(FMonitor, M::mbD, Block({{3, 0x48002E30u}, {4, 0x0A1B2C3Du}, {5, 0x0502074Bu}, {6, 0x59524F4Eu},
                                            {7, 0x4F530000u}, {9, 0x0004000Cu}, {10, 14u}}));

  EXPECT_EQ(FMonitor.StateMachine(), smIdle);
  EXPECT_EQ(FMonitor.TCPPosition(0), -1);
  EXPECT_EQ(FMonitor.JointPosition(2), 4000);
  EXPECT_EQ(FMonitor.TCPPosition(4), 123);  // A..C of the tool centre point are words 6..8
  EXPECT_EQ(FMonitor.OriginID(), 3);
  EXPECT_EQ(FMonitor.RunInvalidationChangeEvent(), 5);
  EXPECT_EQ(FMonitor.JobExecutionState(), 3);
  EXPECT_TRUE(FMonitor.AllAxesHomed());
  EXPECT_FALSE(FMonitor.ParametersUpdateAllowed());
  EXPECT_TRUE(FMonitor.StartAllowed());
  EXPECT_EQ(FMonitor.JogStatus(), 2);
  EXPECT_TRUE(FMonitor.ProgramExecutionEndedSuccesfully());
  EXPECT_EQ(FMonitor.RuntimeDataType(), 0xAB);
  EXPECT_EQ(FMonitor.ToolIDInUse(), 0x1234);  // bit 15 is not part of it
  EXPECT_EQ(FMonitor.SlotIDInUse(), 0x7FFF);
  EXPECT_EQ(FMonitor.FastOverride(), 100);
  EXPECT_EQ(FMonitor.FeedOverride(), -32767);  // a full half keeps its sign
  EXPECT_EQ(FMonitor.FieldBusProgress(), -2);
  EXPECT_EQ(FMonitor.FieldBusMessage(), -127);
  EXPECT_EQ(FMonitor.MacroInputIsRequest(), 5);
  EXPECT_TRUE(FMonitor.HasFieldBus());
  EXPECT_FALSE(FMonitor.EnableJogInterpolatedDistanceMode());
  EXPECT_EQ(FMonitor.BufferLevel(), 50);
  EXPECT_EQ(FMonitor.ProgramTransferred(), 100);
  EXPECT_EQ(FMonitor.ParsedCanonsAtSecond(), -1);
  EXPECT_EQ(FMonitor.HomingInputStatusMask(), 0x15);
  EXPECT_TRUE(FMonitor.HomingInputStatus(0));
  EXPECT_FALSE(FMonitor.HomingInputStatus(1));
  EXPECT_TRUE(FMonitor.SpindleCW());
  EXPECT_TRUE(FMonitor.Mist());
  EXPECT_FALSE(FMonitor.Flood());
  EXPECT_EQ(FMonitor.AuxOutputs(), 0x80000005u);
  EXPECT_TRUE(FMonitor.AuxOutput(1));
  EXPECT_FALSE(FMonitor.AuxOutput(2));
  EXPECT_TRUE(FMonitor.AuxOutput(3));
  EXPECT_FALSE(FMonitor.AuxOutput(0));
  EXPECT_FALSE(FMonitor.AuxOutput(32));  // beyond the board settings' AUX count
  EXPECT_EQ(FMonitor.SyncroState(), 3);
  EXPECT_TRUE(FMonitor.IsWaitingForATransferBlock());
  EXPECT_EQ(FMonitor.JogNoSoftLimitMask(), -56);
  EXPECT_EQ(FMonitor.SpindleMotorTorque(), 7);
  EXPECT_EQ(FMonitor.SpindleMotorLoad(), 9);

  EXPECT_EQ(FMonitor.FileCRC(), static_cast<int32_t>(0xDEADBEEF));
  EXPECT_EQ(FMonitor.OverrideMpgInput1(), -2);
  EXPECT_EQ(FMonitor.OverrideMpgInput2(), 5);
  EXPECT_EQ(FMonitor.JogControllerInputsImage(), 0x7FF);
  EXPECT_FALSE(FMonitor.ResumeIsRequest());
  EXPECT_TRUE(FMonitor.SafetyGuardActive());
  EXPECT_EQ(FMonitor.SpindleVoltage(), 100);
  EXPECT_EQ(FMonitor.SpindleStatus(), 5);
  EXPECT_EQ(FMonitor.SpindleShaft(), 1);

  EXPECT_EQ(FMonitor.THCControlMode(), 3);
  EXPECT_EQ(FMonitor.THCPhaseOperation(), 7);
  EXPECT_EQ(FMonitor.THCControlDisabledStateReason(), 5);
  EXPECT_TRUE(FMonitor.PlasmaTorchAntiCollInputState());
  EXPECT_EQ(FMonitor.RollingCodeAlarms(), 127);
  EXPECT_EQ(FMonitor.RollingCodeAlarmsHistory(), 3);
  EXPECT_EQ(FMonitor.RollingCodeWarnings(), 0);
  EXPECT_TRUE(FMonitor.ThereAreWarningsInBuffer());
  EXPECT_FALSE(FMonitor.ThereAreAlarmsInBuffer());

  EXPECT_EQ(FMonitor.CncHardwareVersion(), QString(QStringLiteral("H") + QChar(u'\0') + QStringLiteral(".0")));
  EXPECT_EQ(FMonitor.CncHardwareVersion().size(), 4);
  EXPECT_EQ(FMonitor.CncFirmwareOSChecksum(), "0A1B2C3D");
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "KYRONOS");
  EXPECT_EQ(FMonitor.CncFirmwareOSMinorRelease(), 7);
  EXPECT_EQ(FMonitor.CncFirmwareOSMajorRelease(), 2);
  EXPECT_EQ(FMonitor.CncFirmwareOSVersion(), 5);
  EXPECT_EQ(FMonitor.CncApplicationVersion(), 4);
  EXPECT_EQ(FMonitor.CncApplicationRelease(), 12);
  EXPECT_EQ(FMonitor.CncApplicationInterfaceLevel(), 14);
}

TEST_F(MonitorTest, OperatingSystemNameEndsAtTheFirstZero) {
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 0x00}, {6, 0x41424344u}}));
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "");
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 'X'}, {6, 0x41420043u}, {7, 0x44454647u}}));
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "XAB");
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 'X'}, {6, 0x41424344u}, {7, 0x45464748u}}));
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "XABCDEFGH");
}

TEST_F(MonitorTest, NoDataWithoutAValidBlock) {
  for (TSymbolValueState state : {svstNotEvaluatedYet, svstError, svstInternalConversionError}) {
    for (int b = 0; b < 4; ++b) {
      Access::SetBlock(FMonitor, static_cast<TKyronDataMonitor::TBlock>(b), Block({{0, 7}, {21, 0x7F}, {43, ~0u}}),
                       state);
    }
    EXPECT_EQ(FMonitor.StateMachine(), smDisconnected);
    EXPECT_FALSE(FMonitor.HasValueBlockA());
    EXPECT_EQ(FMonitor.FileCRC(), 0);
    EXPECT_FALSE(FMonitor.SpindleCW());
    EXPECT_EQ(FMonitor.CncSerialNumber(), 0);
    EXPECT_EQ(FMonitor.CncHardwareVersion(), "");
    EXPECT_EQ(FMonitor.CncFirmwareOSChecksum(), "");
    EXPECT_EQ(FMonitor.RollingCodeAlarms(), -128);
    EXPECT_EQ(FMonitor.RollingCodeWarningsHistory(), -128);
    EXPECT_EQ(FMonitor.SpindlePhase(), spphStopped);
    EXPECT_EQ(FMonitor.GetSpindleDirection(), 1);
  }
  // A block of another length never counts as valid.
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbB, Kyrel_LONG_DynArray{5}, svstOk);
  EXPECT_EQ(FMonitor.FileCRC(), 0);
}

TEST_F(MonitorTest, StateMachineAndThePlayback) {
  struct Case {
    uint8_t Byte;
    TCNCSimulatorState Playback;
    TStateMachine Expected;
    bool Stops;
  };
  const Case cases[] = {
      {3, csst_Idle, smIdle, false},       {3, csst_Run, smSimulator, false},
      {4, csst_Run, smHoming, true},       {6, csst_Pause, smRun, true},
      {0, csst_Idle, smInit, false},       {254, csst_Idle, smDisconnected, false},
      {255, csst_Idle, smSimulator, false}, {16, csst_Idle, static_cast<TStateMachine>(18), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Byte));
    FHost.Simulator = c.Playback;
    FHost.StopCalls = 0;
    SetA({}, c.Byte);
    EXPECT_EQ(FMonitor.StateMachine(), c.Expected);
    EXPECT_EQ(FHost.StopCalls.load(), c.Stops ? 1 : 0);
  }
  // Not connected: the playback state decides.
  FHost.State = cncs_Error;
  FHost.Simulator = csst_Pause;
  EXPECT_EQ(FMonitor.StateMachine(), smSimulator);
  FHost.Simulator = csst_Idle;
  EXPECT_EQ(FMonitor.StateMachine(), smDisconnected);
}

TEST_F(MonitorTest, ABusyBoardStopsThePlaybackOnTheMainThread) {
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  SetA({}, 5);  // homing
  FHost.Simulator = csst_Run;
  TStateMachine seen = smDisconnected;
  std::thread worker([&] {
    seen = FMonitor.StateMachine();
    (void)FMonitor.StateMachine();
  });
  worker.join();
  EXPECT_EQ(seen, smJog);
  EXPECT_EQ(FHost.StopCalls.load(), 0);  // handed to the main thread, not run on the worker
  ProcessMainThreadCalls();
  EXPECT_EQ(FHost.StopCalls.load(), 1);
}

TEST_F(MonitorTest, SimulationAndDisconnectedAnswers) {
  FHost.EnabledAxes = 0b000101;  // X and Z
  FHost.SetMAPD(0, 12.3456);
  FHost.SetMAPD(1, 7.0);
  FHost.SetParameter(5220, 2);
  FHost.SetParameter(5241, 1.5);   // system 2, X
  FHost.SetParameter(5242, -0.25); // system 2, Y
  FHost.State = cncs_Disconnected;
  SetA({{3, 999}});
  EXPECT_EQ(FMonitor.StateMachine(), smDisconnected);
  EXPECT_EQ(FMonitor.JointPosition(0), 12345);
  EXPECT_EQ(FMonitor.TCPPosition(0), 12345);
  EXPECT_EQ(FMonitor.JointPosition(1), 0);  // axis not enabled
  EXPECT_EQ(FMonitor.Offset(0), 1500);
  EXPECT_EQ(FMonitor.Offset(1), -250);      // no axis test for offsets
  EXPECT_EQ(FMonitor.Offset(6), 0);
  EXPECT_EQ(FMonitor.OriginID(), 2);
  EXPECT_TRUE(FMonitor.ParametersUpdateAllowed());
  EXPECT_EQ(FMonitor.Velocity(0), 0);
  EXPECT_EQ(FMonitor.Target(0), 0);
  FHost.SetParameter(5220, 12);  // no such coordinate system
  EXPECT_EQ(FMonitor.Offset(0), 0);

  TCNCSimulatorAxesInfo s;
  s.JointVelocityZ = -500;
  s.TCPPositionX = 11;
  s.JointPositionA = 22;
  s.JointPositionY = 33;
  s.ProgrammedFeed = -1;
  s.TCPVelocity = 1200;
  s.Line = 40;
  s.ToolId = 0x10005;
  s.ToolOffsetZ = 3;
  FHost.SetSample(s);
  FHost.Simulator = csst_Run;
  EXPECT_EQ(FMonitor.StateMachine(), smSimulator);
  EXPECT_EQ(FMonitor.Velocity(2), 500);
  EXPECT_EQ(FMonitor.TCPPosition(0), 11);
  EXPECT_EQ(FMonitor.TCPPosition(3), 22);
  EXPECT_EQ(FMonitor.JointPosition(1), 33);  // the sample's own value, axis tests do not apply
  EXPECT_EQ(FMonitor.FeedProgrammed(), 0);
  EXPECT_EQ(FMonitor.FeedReference(), 1200);
  EXPECT_EQ(FMonitor.GCodeLine(), 40);
  EXPECT_EQ(FMonitor.ToolIDInUse(), 5);
  EXPECT_TRUE(FMonitor.IsCompensationActive());
  EXPECT_FALSE(FMonitor.ParametersUpdateAllowed());
  EXPECT_EQ(FMonitor.JointPosition(-1), 0);
  EXPECT_EQ(FMonitor.Velocity(6), 0);
}

TEST_F(MonitorTest, ConnectedMachineRulesAndSpindle) {
  FHost.EnabledAxes = 0b011111;  // C disabled
  SetA({{16, 100}, {17, 101}, {20, 104}, {21, 105}, {25, -7}, {43, 1u << 5}});
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbB, Block({{1, 200}, {4, 41}, {6, 43}, {31, 77}, {32, 78}}));
  EXPECT_EQ(FMonitor.Target(4), 104);
  EXPECT_EQ(FMonitor.TargetTCP(4), FMonitor.Target(4));
  EXPECT_EQ(FMonitor.TargetTCP(0), 200);
  EXPECT_EQ(FMonitor.Target(5), 0);           // axis C disabled
  EXPECT_FALSE(FMonitor.HomingInputStatus(5));
  EXPECT_EQ(FMonitor.HomingInputStatusMask(), 1 << 5);
  EXPECT_EQ(FMonitor.HomingCorrection(4), 77);
  EXPECT_EQ(FMonitor.HomingCorrection(5), 0);
  EXPECT_EQ(FMonitor.Velocity(3), -7);
  EXPECT_EQ(FMonitor.CustomValueRef(1), 41);
  EXPECT_EQ(FMonitor.CustomValueRef(3), 43);
  EXPECT_EQ(FMonitor.CustomValueRef(0), 0);
  EXPECT_EQ(FMonitor.CustomValueRef(4), 0);
  EXPECT_TRUE(FMonitor.HasValueBlockA());
  // Rule M: a simulated machine hides the board's values.
  FHost.Simulator = csst_Run;
  EXPECT_EQ(FMonitor.Target(4), 0);
  EXPECT_EQ(FMonitor.TargetTCP(0), 0);
  FHost.Simulator = csst_Idle;

  struct Spindle {
    uint32_t Word43;
    uint32_t Word45;
    int32_t AtSpeed;
    int32_t ZeroSpeed;
    TSpindlePhase Phase;
    uint8_t Direction;
  };
  const Spindle spindle[] = {
      {0, 0, 0, 0, spphStopped, 1},
      {1u << 28, 0, 0, 0, spphRunning, 2},
      {1u << 29, 0, 0, 0, spphRunning, 3},
      {3u << 28, 0, 0, 0, spphRunning, 2},
      {1u << 28, 1u << 8, 5, 0, spphRunninWaitAtSpeed, 2},
      {1u << 28, 1u << 8, 0, 5, spphRunningWaitSettle, 2},
      {0, 1u << 8, 5, 6, spphStoppingWaitZeroSpeed, 1},
      {0, 1u << 8, 5, 0, spphStoppingWaitSettle, 1},
  };
  for (const Spindle& c : spindle) {
    SCOPED_TRACE(c.Phase);
    FHost.SetSettingsValue("AtSpeedInputNum", c.AtSpeed);
    FHost.SetSettingsValue("ZeroSpeedInputNum", c.ZeroSpeed);
    SetA({{43, c.Word43}, {45, c.Word45}});
    EXPECT_EQ(FMonitor.SpindlePhase(), c.Phase);
    EXPECT_EQ(FMonitor.GetSpindleDirection(), c.Direction);
  }
}

TEST_F(MonitorTest, ProcessImagePacking) {
  auto image = [&] { return Access::Image(FMonitor); };
  FMonitor.SetCompilationID(1024);
  EXPECT_EQ(FMonitor.CompilationID(), 0);
  FMonitor.SetCompilationID(1023);
  FMonitor.SetCompilerErrorCode(70000);
  EXPECT_EQ(FMonitor.CompilerErrorCode(), 4464);
  FMonitor.SetCompilingInternalPhase(9);
  FMonitor.SetCompilingMode(7);
  EXPECT_EQ(FMonitor.CompilingInternalPhase(), 1);
  EXPECT_EQ(static_cast<uint32_t>(image()[5]), 4464u | (1u << 16) | (7u << 19) | (1023u << 22));

  FMonitor.SetJogMovementBw(0, true);
  FMonitor.SetJogMovementFw(8, true);
  FMonitor.SetJogMovementFw(9, true);  // no such axis
  FMonitor.SetJogMode(6);              // keeps the two low bits
  FMonitor.SetJogSpaceStopMode(static_cast<TJogSpaceStopMode>(1));
  EXPECT_EQ(static_cast<uint32_t>(image()[1]), 1u | (1u << 17) | (1u << 28) | (2u << 30));
  EXPECT_FALSE(FMonitor.JogMovementFw(9));
  EXPECT_TRUE(FMonitor.JogMovementFw(8));
  EXPECT_EQ(FMonitor.JogMode(), 2);
  EXPECT_EQ(static_cast<int>(FMonitor.JogSpaceStopMode()), 1);

  FMonitor.SetCustomValue(2, 55);
  FMonitor.SetCustomValue(2, 55);
  FMonitor.SetCustomValue(0, 9);
  FMonitor.SetCustomValue(4, 9);
  EXPECT_EQ(image()[17], 2);
  EXPECT_EQ(FMonitor.CustomValue(2), 55);
  EXPECT_EQ(FMonitor.CustomValue(4), 0);

  FMonitor.SetControlSoftwareAvailableFeatures({cncf_ExecuteMDI, cncf_ProgramResume, cncf_SimulatorStop,
                                                cncf_ExecuteHoming});
  EXPECT_EQ(image()[9], static_cast<int32_t>(1u | (1u << 3) | (1u << 12)));
  FMonitor.SetTimeCommand(true);
  EXPECT_EQ(image()[29], 1);

  TPendixInputData d;
  d.A2 = 0x1234;
  d.D01 = true;
  d.D24 = true;
  d.E4B = true;
  d.ENC4 = 0xFFFF;
  FMonitor.SetHB714Data(d);
  d.A1 = -1;
  FMonitor.SetHB714Data(d);
  EXPECT_EQ(static_cast<uint32_t>(image()[22]), 1u | (1u << 23) | (1u << 31));
  EXPECT_EQ(static_cast<uint32_t>(image()[23]), 0x1234FFFFu);
  EXPECT_EQ(static_cast<uint32_t>(image()[28]), 0xFFFF0000u);
  d.SerialNumber = "not sent";
  TPendixInputData back = FMonitor.HB714Data();
  EXPECT_TRUE(back.SerialNumber.isEmpty());
  back.SerialNumber = d.SerialNumber;
  EXPECT_EQ(back, d);
}

TEST(ProgramName, BytesSentToTheBoard) {
  auto bytes = [](const QString& s) { return TKyronDataMonitor::ProgramNameBytes(s); };
  EXPECT_EQ(bytes("AB"), (Kyrel_BYTE_DynArray{65, 66, 0}));
  EXPECT_EQ(bytes("   "), (Kyrel_BYTE_DynArray{32, 0}));
  EXPECT_EQ(bytes(""), (Kyrel_BYTE_DynArray{32, 0}));
  EXPECT_EQ(bytes("\t a b\r\n"), (Kyrel_BYTE_DynArray{'a', ' ', 'b', 0}));
  EXPECT_EQ(bytes(QString::fromUtf8("\xC3\xA9\xC5\x81")), (Kyrel_BYTE_DynArray{static_cast<int8_t>(0xE9), 0x41, 0}));
  const Kyrel_BYTE_DynArray longName = bytes(QString(300, QChar('x')));
  EXPECT_EQ(longName.size(), 255u);
  EXPECT_EQ(longName.back(), 'x');
  EXPECT_EQ(bytes(QString(254, QChar('y'))).size(), 255u);
  EXPECT_EQ(bytes(QString(254, QChar('y'))).back(), 0);
}

}  // namespace
