// Decoding of the board interface monitor's status blocks and the packing of the process
// image, with block contents set directly and a machine host standing in for the manager.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <thread>

#include "LiveBoardSupport.h"
#include "vxKyronDataMonitor.h"

using namespace livetest;

// Reaches the monitor's private members, so tests can plant status blocks without a link and look
// at the packed process image directly.
class TKyronDataMonitorTestAccess {
 public:
  // Replaces a block's words and its state together. The state decides whether the getters use the
  // words, and the default marks them as valid.
  static void SetBlock(TKyronDataMonitor& M, TKyronDataMonitor::TBlock B, const Kyrel_LONG_DynArray& Words,
                       TSymbolValueState state = svstOk) {
    M.FBlocks[B].Value = Words;
    M.FBlocks[B].State = state;
  }
  static Kyrel_LONG_DynArray Image(const TKyronDataMonitor& M) {
    // The copy is made while the lock is held, so a caller gets one consistent image and may keep
    // it after later setters have run.
    TCriticalSectionLocker l(M.FMonitorILock);
    return M.FMonitorIProcMemI;
  }
};

namespace {

using Access = TKyronDataMonitorTestAccess;

// Builds a full-length block from pairs of word index and value, with zero in the words left out.
// Values are unsigned so that patterns with bit 31 set can be written plainly, and are stored as
// the signed words the monitor keeps.
Kyrel_LONG_DynArray Block(std::initializer_list<std::pair<int, uint32_t>> Words) {
  Kyrel_LONG_DynArray b(kMonitorBlockWords, 0);
  for (const auto& [w, v] : Words) b[static_cast<size_t>(w)] = static_cast<int32_t>(v);
  return b;
}

class MonitorTest : public ::testing::Test {
 protected:
  // The getters read the blocks for a connected machine, so the fixture connects first; tests of
  // the other cases change the state themselves.
  void SetUp() override { FHost.State = cncs_Connected; }
  // Board state byte 3 (idle) in block A unless given otherwise.
  void SetA(std::initializer_list<std::pair<int, uint32_t>> Words, uint8_t State = 3) {
    Kyrel_LONG_DynArray b = Block(Words);
    // The low byte of word 36 is overwritten by State, whatever Words gave for it, while the three
    // upper bytes are kept. Each call replaces the whole of block A, so fields from an earlier
    // call do not survive.
    b[36] = static_cast<int32_t>((static_cast<uint32_t>(b[36]) & ~0xFFu) | State);
    Access::SetBlock(FMonitor, TKyronDataMonitor::mbA, b);
  }

  // Order matters: the host is built first, then installed by the scope object, then the monitor
  // that asks it. Destruction runs backwards, so the monitor goes while its host is still in
  // place.
  TestMachineHost FHost;
  TScopedKyronMachineHost FScope{FHost};
  TKyronDataMonitor FMonitor;
};

TEST_F(MonitorTest, BlockFieldsDecode) {
  using M = TKyronDataMonitor;
  // Eight outputs are configured although word 44 below also sets bit 31. That makes the query for
  // output 32 a test of the configured count rather than of the bit.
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
  Access::SetBlock(FMonitor, M::mbB,
                   Block({{0, 0xDEADBEEF}, {12, 0x0005FFFEu}, {17, 0x7FFu | (1u << 31)}, {18, 0x000D0064u}}));
  Access::SetBlock(FMonitor, M::mbC,
                   Block({{2, 0x00070003u}, {10, 0x5u | (1u << 11)}, {21, 0x7Fu | (3u << 7) | (1u << 29)}}));
  Access::SetBlock(FMonitor, M::mbD,
                   Block({{3, 0x48002E30u},
                          {4, 0x0A1B2C3Du},
                          {5, 0x0502074Bu},
                          {6, 0x59524F4Eu},
                          {7, 0x4F530000u},
                          {9, 0x0004000Cu},
                          {10, 14u}}));

  // State byte 3 comes from the default of SetA; the value given for word 36 above leaves its low
  // byte clear.
  EXPECT_EQ(FMonitor.StateMachine(), smIdle);
  // All bits of word 0 are set, which reads as -1 in a signed 32-bit position.
  EXPECT_EQ(FMonitor.TCPPosition(0), -1);
  EXPECT_EQ(FMonitor.JointPosition(2), 4000);
  EXPECT_EQ(FMonitor.TCPPosition(4), 123);  // A..C of the tool centre point are words 6..8
  // Word 9 packs many small fields. The term 0x3 fills bits 0 to 3, 5 << 4 the next three and 3 <<
  // 7 the two after that. Bit 10 is left clear between set neighbours, so ParametersUpdateAllowed
  // must come back false.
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
  // The byte 0xFE reads as 254 - 256 = -2, and 0x81 in the next byte as 129 - 256 = -127.
  EXPECT_EQ(FMonitor.FieldBusProgress(), -2);
  EXPECT_EQ(FMonitor.FieldBusMessage(), -127);
  EXPECT_EQ(FMonitor.MacroInputIsRequest(), 5);
  EXPECT_TRUE(FMonitor.HasFieldBus());
  EXPECT_FALSE(FMonitor.EnableJogInterpolatedDistanceMode());
  EXPECT_EQ(FMonitor.BufferLevel(), 50);
  EXPECT_EQ(FMonitor.ProgramTransferred(), 100);
  EXPECT_EQ(FMonitor.ParsedCanonsAtSecond(), -1);
  // 0x15 is binary 010101, so the inputs of axes 0, 2 and 4 are set and those of 1, 3 and 5 are
  // clear.
  EXPECT_EQ(FMonitor.HomingInputStatusMask(), 0x15);
  EXPECT_TRUE(FMonitor.HomingInputStatus(0));
  EXPECT_FALSE(FMonitor.HomingInputStatus(1));
  EXPECT_TRUE(FMonitor.SpindleCW());
  EXPECT_TRUE(FMonitor.Mist());
  EXPECT_FALSE(FMonitor.Flood());
  EXPECT_EQ(FMonitor.AuxOutputs(), 0x80000005u);
  // Outputs are numbered from 1: output 1 is bit 0 and output 3 is bit 2, matching the 5 at the
  // low end of word 44. Number 0 names no output and reads as false.
  EXPECT_TRUE(FMonitor.AuxOutput(1));
  EXPECT_FALSE(FMonitor.AuxOutput(2));
  EXPECT_TRUE(FMonitor.AuxOutput(3));
  EXPECT_FALSE(FMonitor.AuxOutput(0));
  EXPECT_FALSE(FMonitor.AuxOutput(32));  // beyond the board settings' AUX count
  EXPECT_EQ(FMonitor.SyncroState(), 3);
  EXPECT_TRUE(FMonitor.IsWaitingForATransferBlock());
  // 0xC8 in the top byte is 200, and 200 - 256 = -56 in a signed byte.
  EXPECT_EQ(FMonitor.JogNoSoftLimitMask(), -56);
  // The low half of word 48 is 0x8000 | 7; its top bit is not part of the 15-bit torque, so 7
  // remains and not a negative number.
  EXPECT_EQ(FMonitor.SpindleMotorTorque(), 7);
  EXPECT_EQ(FMonitor.SpindleMotorLoad(), 9);

  EXPECT_EQ(FMonitor.FileCRC(), static_cast<int32_t>(0xDEADBEEF));
  // The word 0x0005FFFE holds two signed halves: 0xFFFE below is -2 and 0x0005 above is 5.
  EXPECT_EQ(FMonitor.OverrideMpgInput1(), -2);
  EXPECT_EQ(FMonitor.OverrideMpgInput2(), 5);
  EXPECT_EQ(FMonitor.JogControllerInputsImage(), 0x7FF);
  EXPECT_FALSE(FMonitor.ResumeIsRequest());
  EXPECT_TRUE(FMonitor.SafetyGuardActive());
  EXPECT_EQ(FMonitor.SpindleVoltage(), 100);
  // The upper half of 0x000D0064 is binary 1101. Its low three bits give status 5 and the fourth
  // gives shaft 1, while the lower half 0x64 is the voltage 100.
  EXPECT_EQ(FMonitor.SpindleStatus(), 5);
  EXPECT_EQ(FMonitor.SpindleShaft(), 1);

  // The word 0x00070003 carries the mode in its low byte and the phase in its upper half.
  EXPECT_EQ(FMonitor.THCControlMode(), 3);
  EXPECT_EQ(FMonitor.THCPhaseOperation(), 7);
  EXPECT_EQ(FMonitor.THCControlDisabledStateReason(), 5);
  EXPECT_TRUE(FMonitor.PlasmaTorchAntiCollInputState());
  // 0x7F fills the seven bits of the first code and 3 << 7 belongs to the second, so a field one
  // bit too wide would change the first value.
  EXPECT_EQ(FMonitor.RollingCodeAlarms(), 127);
  EXPECT_EQ(FMonitor.RollingCodeAlarmsHistory(), 3);
  EXPECT_EQ(FMonitor.RollingCodeWarnings(), 0);
  EXPECT_TRUE(FMonitor.ThereAreWarningsInBuffer());
  EXPECT_FALSE(FMonitor.ThereAreAlarmsInBuffer());

  // The bytes 48 00 2E 30 are taken highest first and the zero is kept as a character, which is
  // why the expected text is joined from pieces and its size is checked separately. The system
  // name further down treats a zero differently.
  EXPECT_EQ(FMonitor.CncHardwareVersion(), QString(QStringLiteral("H") + QChar(u'\0') + QStringLiteral(".0")));
  EXPECT_EQ(FMonitor.CncHardwareVersion().size(), 4);
  EXPECT_EQ(FMonitor.CncFirmwareOSChecksum(), "0A1B2C3D");
  // The first letter is the low byte of word 5, 0x4B or K. Words 6 and 7 follow with the highest
  // byte first, giving YRON and OS, and the zero after them ends the name. The other three bytes
  // of word 5 are the version numbers 5, 2 and 7.
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "KYRONOS");
  EXPECT_EQ(FMonitor.CncFirmwareOSMinorRelease(), 7);
  EXPECT_EQ(FMonitor.CncFirmwareOSMajorRelease(), 2);
  EXPECT_EQ(FMonitor.CncFirmwareOSVersion(), 5);
  // 0x0004000C splits into version 4 in the upper half and release 12 in the lower.
  EXPECT_EQ(FMonitor.CncApplicationVersion(), 4);
  EXPECT_EQ(FMonitor.CncApplicationRelease(), 12);
  EXPECT_EQ(FMonitor.CncApplicationInterfaceLevel(), 14);
}

// Every field of the four blocks sits at its word and bits and comes back with the width and sign of its property.
// Each field is given a pattern whose top and bottom bits are set, once with every other bit of all four blocks set
// and once with them all clear, so that a wrong word, a wrong shift, a wrong width or a leaking neighbour shows.
TEST_F(MonitorTest, EveryFieldSitsWhereTheTablesPutIt) {
  using M = TKyronDataMonitor;
  // The kind gives the width and sign in which a property returns its value, which may be wider
  // than the field in the block: RuntimeDataType has 8 bits but is an I32, so 0x81 there means 129
  // and not -127.
  enum Kind { I8, I16, I32, U32, B };
  // One row ties a getter to its place: block, word, lowest bit and number of bits. Get turns the
  // differing return types into int64_t, which holds both the signed and the unsigned 32-bit
  // values, so that one loop can compare them.
  struct Field {
    M::TBlock Block;
    int Word;
    int Low;
    int Width;
    Kind Type;
    const char* Name;
    int64_t (*Get)(const M&);
  };
// The getter call is pasted twice, as the row's name for failure messages and as the body of a
// lambda. The lambda captures nothing, which is what lets it convert to the plain function pointer
// in Get.
#define VX_FIELD(blk, word, low, width, type, expr)                                                    \
  Field {                                                                                              \
    M::mb##blk, word, low, width, type, #expr, [](const M& m) { return static_cast<int64_t>(m.expr); } \
  }
  // Some words appear in several rows on purpose. Words 6 to 8 of block A serve both the joint and
  // the tool centre positions of axes 3 to 5, and word 43 is read bit by bit as well as through a
  // six-bit mask. A new getter needs its own row to be covered.
  const Field fields[] = {
      // Block A: motion and status.
      VX_FIELD(A, 0, 0, 32, I32, TCPPosition(0)),
      VX_FIELD(A, 1, 0, 32, I32, TCPPosition(1)),
      VX_FIELD(A, 2, 0, 32, I32, TCPPosition(2)),
      VX_FIELD(A, 6, 0, 32, I32, TCPPosition(3)),
      VX_FIELD(A, 7, 0, 32, I32, TCPPosition(4)),
      VX_FIELD(A, 8, 0, 32, I32, TCPPosition(5)),
      VX_FIELD(A, 3, 0, 32, I32, JointPosition(0)),
      VX_FIELD(A, 4, 0, 32, I32, JointPosition(1)),
      VX_FIELD(A, 5, 0, 32, I32, JointPosition(2)),
      VX_FIELD(A, 6, 0, 32, I32, JointPosition(3)),
      VX_FIELD(A, 7, 0, 32, I32, JointPosition(4)),
      VX_FIELD(A, 8, 0, 32, I32, JointPosition(5)),
      VX_FIELD(A, 9, 0, 4, I8, OriginID()),
      VX_FIELD(A, 9, 4, 3, I8, RunInvalidationChangeEvent()),
      VX_FIELD(A, 9, 7, 2, I8, JobExecutionState()),
      VX_FIELD(A, 9, 9, 1, B, AllAxesHomed()),
      VX_FIELD(A, 9, 10, 1, B, ParametersUpdateAllowed()),
      VX_FIELD(A, 9, 11, 1, B, StartAllowed()),
      VX_FIELD(A, 9, 12, 2, I8, JogStatus()),
      VX_FIELD(A, 9, 14, 1, B, SpindleOverrideIsEnabled()),
      VX_FIELD(A, 9, 15, 1, B, FastOverrideIsEnabled()),
      VX_FIELD(A, 9, 16, 1, B, FeedOverrideIsEnabled()),
      VX_FIELD(A, 9, 17, 1, B, ProgramExecutionEndedSuccesfully()),
      VX_FIELD(A, 9, 22, 8, I32, RuntimeDataType()),
      VX_FIELD(A, 10, 0, 32, I32, Offset(0)),
      VX_FIELD(A, 11, 0, 32, I32, Offset(1)),
      VX_FIELD(A, 12, 0, 32, I32, Offset(2)),
      VX_FIELD(A, 13, 0, 32, I32, Offset(3)),
      VX_FIELD(A, 14, 0, 32, I32, Offset(4)),
      VX_FIELD(A, 15, 0, 32, I32, Offset(5)),
      VX_FIELD(A, 16, 0, 32, I32, Target(0)),
      VX_FIELD(A, 17, 0, 32, I32, Target(1)),
      VX_FIELD(A, 18, 0, 32, I32, Target(2)),
      VX_FIELD(A, 19, 0, 32, I32, Target(3)),
      VX_FIELD(A, 20, 0, 32, I32, Target(4)),
      VX_FIELD(A, 21, 0, 32, I32, Target(5)),
      VX_FIELD(A, 22, 0, 32, I32, Velocity(0)),
      VX_FIELD(A, 23, 0, 32, I32, Velocity(1)),
      VX_FIELD(A, 24, 0, 32, I32, Velocity(2)),
      VX_FIELD(A, 25, 0, 32, I32, Velocity(3)),
      VX_FIELD(A, 26, 0, 32, I32, Velocity(4)),
      VX_FIELD(A, 27, 0, 32, I32, Velocity(5)),
      VX_FIELD(A, 28, 0, 32, I32, ToolOffsetX()),
      VX_FIELD(A, 29, 0, 32, I32, ToolOffsetY()),
      VX_FIELD(A, 30, 0, 32, I32, ToolOffsetZ()),
      VX_FIELD(A, 31, 0, 15, I16, ToolIDInUse()),
      VX_FIELD(A, 31, 16, 15, I16, SlotIDInUse()),
      VX_FIELD(A, 32, 0, 16, I16, FastOverride()),
      VX_FIELD(A, 32, 16, 16, I16, FeedOverride()),
      VX_FIELD(A, 33, 0, 16, I16, JogOverride()),
      VX_FIELD(A, 33, 16, 16, I16, SpindleOverride()),
      VX_FIELD(A, 34, 0, 16, I16, XBwOverride()),
      VX_FIELD(A, 34, 16, 16, I16, XFwOverride()),
      VX_FIELD(A, 35, 0, 32, I32, FeedTarget()),
      VX_FIELD(A, 36, 8, 8, I8, FieldBusProgress()),
      VX_FIELD(A, 36, 16, 8, I8, FieldBusMessage()),
      VX_FIELD(A, 36, 24, 4, I8, MacroInputIsRequest()),
      VX_FIELD(A, 36, 28, 1, B, EnableJogInterpolatedDistanceMode()),
      VX_FIELD(A, 36, 29, 1, B, HasFieldBus()),
      VX_FIELD(A, 37, 0, 32, I32, CurrentDynamicOffsetX()),
      VX_FIELD(A, 38, 0, 32, I32, CurrentDynamicOffsetY()),
      VX_FIELD(A, 39, 0, 32, I32, CurrentDynamicOffsetZ()),
      VX_FIELD(A, 40, 0, 32, I32, GCodeLine()),
      VX_FIELD(A, 41, 0, 32, I32, GCodeCanonCmdId()),
      VX_FIELD(A, 42, 0, 8, I8, BufferLevel()),
      VX_FIELD(A, 42, 8, 8, I8, ProgramTransferred()),
      VX_FIELD(A, 42, 16, 16, I16, ParsedCanonsAtSecond()),
      VX_FIELD(A, 43, 0, 1, B, HomingInputStatus(0)),
      VX_FIELD(A, 43, 1, 1, B, HomingInputStatus(1)),
      VX_FIELD(A, 43, 2, 1, B, HomingInputStatus(2)),
      VX_FIELD(A, 43, 3, 1, B, HomingInputStatus(3)),
      VX_FIELD(A, 43, 4, 1, B, HomingInputStatus(4)),
      VX_FIELD(A, 43, 5, 1, B, HomingInputStatus(5)),
      VX_FIELD(A, 43, 0, 6, I8, HomingInputStatusMask()),
      VX_FIELD(A, 43, 6, 6, I8, HomingRunning()),
      VX_FIELD(A, 43, 12, 6, I8, HomingDone()),
      VX_FIELD(A, 43, 18, 6, I8, ZeroIsRequest()),
      VX_FIELD(A, 43, 24, 2, I8, ActiveJogMode()),
      VX_FIELD(A, 43, 26, 1, B, PlasmaTorch()),
      VX_FIELD(A, 43, 27, 1, B, THCIsControllingZAxis()),
      VX_FIELD(A, 43, 28, 1, B, SpindleCW()),
      VX_FIELD(A, 43, 29, 1, B, SpindleCCW()),
      VX_FIELD(A, 43, 30, 1, B, Flood()),
      VX_FIELD(A, 43, 31, 1, B, Mist()),
      VX_FIELD(A, 44, 0, 32, U32, AuxOutputs()),
      VX_FIELD(A, 44, 0, 1, B, AuxOutput(1)),
      VX_FIELD(A, 44, 16, 1, B, AuxOutput(17)),
      VX_FIELD(A, 44, 31, 1, B, AuxOutput(32)),
      VX_FIELD(A, 45, 0, 4, I8, SyncroState()),
      VX_FIELD(A, 45, 4, 1, B, JobCanContinue()),
      VX_FIELD(A, 45, 5, 1, B, JobContinueIsRequest()),
      VX_FIELD(A, 45, 6, 1, B, IsWaitingForATransferBlock()),
      VX_FIELD(A, 45, 7, 1, B, ChangeToolIsRequest()),
      VX_FIELD(A, 45, 8, 1, B, IsWaitingForSpindle()),
      VX_FIELD(A, 45, 10, 1, B, SpindleNotReady()),
      VX_FIELD(A, 45, 11, 1, B, THCControlDisabledState()),
      VX_FIELD(A, 45, 16, 1, B, ProbeInputStatus()),
      VX_FIELD(A, 45, 17, 1, B, UserMediaIsRequest()),
      VX_FIELD(A, 45, 18, 1, B, UserMessageIsRequest()),
      VX_FIELD(A, 45, 19, 1, B, JobStartIsRequest()),
      VX_FIELD(A, 45, 20, 4, I8, CurrentKinematicsRTCPMode()),
      VX_FIELD(A, 45, 24, 8, I8, JogNoSoftLimitMask()),
      VX_FIELD(A, 46, 0, 32, I32, SpeedTarget()),
      VX_FIELD(A, 47, 0, 32, I32, SpeedActual()),
      VX_FIELD(A, 48, 0, 15, I16, SpindleMotorTorque()),
      VX_FIELD(A, 48, 16, 15, I16, SpindleMotorLoad()),
      // Block B: program, settings and accessories.
      VX_FIELD(B, 0, 0, 32, I32, FileCRC()),
      VX_FIELD(B, 1, 0, 32, I32, TargetTCP(0)),
      VX_FIELD(B, 2, 0, 32, I32, TargetTCP(1)),
      VX_FIELD(B, 3, 0, 32, I32, TargetTCP(2)),
      VX_FIELD(B, 4, 0, 32, I32, CustomValueRef(1)),
      VX_FIELD(B, 5, 0, 32, I32, CustomValueRef(2)),
      VX_FIELD(B, 6, 0, 32, I32, CustomValueRef(3)),
      VX_FIELD(B, 7, 0, 32, I32, RTCPToolID()),
      VX_FIELD(B, 8, 0, 32, I32, SpeedProgrammed()),
      VX_FIELD(B, 9, 0, 32, I32, FeedReference()),
      VX_FIELD(B, 10, 0, 32, I32, FeedProgrammed()),
      VX_FIELD(B, 11, 0, 8, I8, CustomStates()),
      VX_FIELD(B, 12, 0, 16, I16, OverrideMpgInput1()),
      VX_FIELD(B, 12, 16, 16, I16, OverrideMpgInput2()),
      VX_FIELD(B, 13, 0, 16, I16, OverrideMpgInput3()),
      VX_FIELD(B, 13, 16, 16, I16, OverrideMpgInput4()),
      VX_FIELD(B, 14, 0, 16, I16, Scan3DLaserOutUmF()),
      VX_FIELD(B, 14, 16, 16, I16, Scan3DLaserOutbit()),
      VX_FIELD(B, 15, 0, 32, I32, Scan3DLaserHMeasure()),
      VX_FIELD(B, 16, 0, 32, I32, JogControllerHandwheelEncoder()),
      VX_FIELD(B, 17, 0, 11, I32, JogControllerInputsImage()),
      VX_FIELD(B, 17, 30, 1, B, ResumeIsRequest()),
      VX_FIELD(B, 17, 31, 1, B, SafetyGuardActive()),
      VX_FIELD(B, 18, 0, 16, I16, SpindleVoltage()),
      VX_FIELD(B, 18, 16, 3, I8, SpindleStatus()),
      VX_FIELD(B, 18, 19, 1, I8, SpindleShaft()),
      VX_FIELD(B, 19, 0, 32, I32, ActiveToolType()),
      VX_FIELD(B, 20, 0, 32, I32, ActiveToolParameter1()),
      VX_FIELD(B, 21, 0, 32, I32, ActiveToolParameter2()),
      VX_FIELD(B, 22, 0, 32, I32, ActiveToolParameter3()),
      VX_FIELD(B, 23, 0, 32, I32, Scan3DLaserZPosition()),
      VX_FIELD(B, 27, 0, 32, I32, HomingCorrection(0)),
      VX_FIELD(B, 28, 0, 32, I32, HomingCorrection(1)),
      VX_FIELD(B, 29, 0, 32, I32, HomingCorrection(2)),
      VX_FIELD(B, 30, 0, 32, I32, HomingCorrection(3)),
      VX_FIELD(B, 31, 0, 32, I32, HomingCorrection(4)),
      VX_FIELD(B, 32, 0, 32, I32, HomingCorrection(5)),
      VX_FIELD(B, 33, 0, 32, I32, MinSwLimitA()),
      VX_FIELD(B, 34, 0, 32, I32, MaxSwLimitA()),
      VX_FIELD(B, 35, 0, 32, I32, MinSwLimitB()),
      VX_FIELD(B, 36, 0, 32, I32, MaxSwLimitB()),
      VX_FIELD(B, 37, 0, 32, I32, MinSwLimitC()),
      VX_FIELD(B, 38, 0, 32, I32, MaxSwLimitC()),
      VX_FIELD(B, 39, 0, 32, I32, CustomerID()),
      VX_FIELD(B, 40, 0, 32, I32, FeatureInfo1()),
      VX_FIELD(B, 41, 0, 32, I32, FeatureInfo2()),
      VX_FIELD(B, 42, 0, 6, I8, SwLimitState()),
      VX_FIELD(B, 43, 0, 32, I32, MinSwLimitX()),
      VX_FIELD(B, 44, 0, 32, I32, MaxSwLimitX()),
      VX_FIELD(B, 45, 0, 32, I32, MinSwLimitY()),
      VX_FIELD(B, 46, 0, 32, I32, MaxSwLimitY()),
      VX_FIELD(B, 47, 0, 32, I32, MinSwLimitZ()),
      VX_FIELD(B, 48, 0, 32, I32, MaxSwLimitZ()),
      // Block C: plasma, lubrication, alarms and warnings.
      VX_FIELD(C, 0, 0, 16, I16, PlasmaPowerOverride()),
      VX_FIELD(C, 0, 16, 16, I16, PlasmaVoltageOverride()),
      VX_FIELD(C, 1, 0, 16, I16, THCVoltageActual()),
      VX_FIELD(C, 1, 16, 16, I16, THCVoltageReference()),
      VX_FIELD(C, 2, 0, 8, I8, THCControlMode()),
      VX_FIELD(C, 2, 16, 16, I16, THCPhaseOperation()),
      VX_FIELD(C, 3, 0, 32, I32, THCVoltageProgrammed()),
      VX_FIELD(C, 4, 0, 32, I32, THCPiercingDelay()),
      VX_FIELD(C, 5, 0, 32, I32, THCPiercingHeight()),
      VX_FIELD(C, 6, 0, 32, I32, THCWorkingHeight()),
      VX_FIELD(C, 7, 0, 16, I16, THCVoltageProgrammedOffset()),
      VX_FIELD(C, 7, 16, 16, I16, THCPiercingDelayOffset()),
      VX_FIELD(C, 8, 0, 16, I16, THCPiercingHeightOffset()),
      VX_FIELD(C, 8, 16, 16, I16, THCWorkingHeightOffset()),
      VX_FIELD(C, 9, 0, 32, I32, THCPiercingCounter()),
      VX_FIELD(C, 10, 0, 8, I8, THCControlDisabledStateReason()),
      VX_FIELD(C, 10, 8, 1, B, PlasmaTorchUpInputState()),
      VX_FIELD(C, 10, 9, 1, B, PlasmaTorchDownInputState()),
      VX_FIELD(C, 10, 10, 1, B, PlasmaTorchArcOkInputState()),
      VX_FIELD(C, 10, 11, 1, B, PlasmaTorchAntiCollInputState()),
      VX_FIELD(C, 11, 0, 16, I16, LubeAxisTimeToNextCycle()),
      VX_FIELD(C, 11, 16, 16, I16, LubeAxisCyclesMade()),
      VX_FIELD(C, 12, 0, 16, I16, LubeSpindleTimeToNextCycle()),
      VX_FIELD(C, 12, 16, 16, I16, LubeSpindleCyclesMade()),
      VX_FIELD(C, 13, 0, 32, I32, CurrentAlarmEpoch()),
      VX_FIELD(C, 14, 0, 32, I32, CurrentAlarmCode()),
      VX_FIELD(C, 15, 0, 32, I32, CurrentAlarmInfo1()),
      VX_FIELD(C, 16, 0, 32, I32, CurrentAlarmInfo2()),
      VX_FIELD(C, 17, 0, 32, I32, CurrentWarningEpoch()),
      VX_FIELD(C, 18, 0, 32, I32, CurrentWarningCode()),
      VX_FIELD(C, 19, 0, 32, I32, CurrentWarningInfo1()),
      VX_FIELD(C, 20, 0, 32, I32, CurrentWarningInfo2()),
      VX_FIELD(C, 21, 0, 7, I8, RollingCodeAlarms()),
      VX_FIELD(C, 21, 7, 7, I8, RollingCodeAlarmsHistory()),
      VX_FIELD(C, 21, 14, 7, I8, RollingCodeWarnings()),
      VX_FIELD(C, 21, 21, 7, I8, RollingCodeWarningsHistory()),
      VX_FIELD(C, 21, 28, 1, B, ThereAreAlarmsInBuffer()),
      VX_FIELD(C, 21, 29, 1, B, ThereAreWarningsInBuffer()),
      VX_FIELD(C, 21, 30, 1, B, ThereAreAlarmsHistoryInBuffer()),
      VX_FIELD(C, 21, 31, 1, B, ThereAreWarningsHistoryInBuffer()),
      // Block D: board identity and versions (the texts have tests of their own).
      VX_FIELD(D, 0, 0, 32, I32, CncSerialNumber()),
      VX_FIELD(D, 1, 0, 32, I32, CncPartNumber()),
      VX_FIELD(D, 2, 0, 32, I32, CncCustomizationNumber()),
      VX_FIELD(D, 5, 8, 8, I8, CncFirmwareOSMinorRelease()),
      VX_FIELD(D, 5, 16, 8, I8, CncFirmwareOSMajorRelease()),
      VX_FIELD(D, 5, 24, 8, I8, CncFirmwareOSVersion()),
      VX_FIELD(D, 8, 0, 8, I8, CncPldMajorRelease()),
      VX_FIELD(D, 8, 8, 8, I8, CncPldVersion()),
      VX_FIELD(D, 9, 0, 16, I16, CncApplicationRelease()),
      VX_FIELD(D, 9, 16, 16, I16, CncApplicationVersion()),
      VX_FIELD(D, 10, 0, 16, I16, CncApplicationInterfaceLevel()),
  };
#undef VX_FIELD

  // Output 32 is among the rows, so the configured count has to reach it; with a smaller count
  // that row would read false whatever the bit holds.
  FHost.AuxCount = 32;
  // The board is idle in both passes (state byte 3), so that the rules for a connected machine read the blocks.
  constexpr uint32_t kStateWord = 36;
  // The two backgrounds catch opposite mistakes: with set bits around it, a field read too wide
  // picks up extra ones; with clear bits, a field read from the wrong place loses its pattern.
  for (const bool othersSet : {true, false}) {
    const uint32_t background = othersSet ? 0xFFFFFFFFu : 0u;
    for (const Field& f : fields) {
      SCOPED_TRACE(std::string(f.Name) + (othersSet ? ", other bits set" : ", other bits clear"));
      // Shifting a 32-bit value by 32 is undefined in C++, so a full-width field gets its mask
      // written out. For a width of 4 the other branch gives (1 << 4) - 1 = 0xF.
      const uint32_t mask = f.Width == 32 ? 0xFFFFFFFFu : ((1u << f.Width) - 1u);
      // A one-bit field is the opposite of its surroundings; a wider one has its top and bottom bits set.
      const uint32_t pattern = f.Width == 1 ? (othersSet ? 0u : 1u) : ((1u << (f.Width - 1)) | 1u);
      // All four blocks are written again for each field, so nothing of the previous field's
      // pattern is left and a getter that reads the wrong block meets pure background.
      for (int b = 0; b < 4; ++b) {
        Kyrel_LONG_DynArray words(kMonitorBlockWords, static_cast<int32_t>(background));
        // Puts the idle state into the low byte of word 36 and leaves the rest as background. With
        // the byte at 0xFF or 0 the machine would count as simulated or starting up, and the
        // getters would follow other rules.
        if (b == M::mbA) words[kStateWord] = static_cast<int32_t>((background & ~0xFFu) | 3u);
        if (b == f.Block) {
          const uint32_t w = static_cast<uint32_t>(words[static_cast<size_t>(f.Word)]);
          // Clears the field's bits before putting in the pattern. In the pass with the other bits
          // set, merely adding the pattern would leave the old ones standing.
          words[static_cast<size_t>(f.Word)] = static_cast<int32_t>((w & ~(mask << f.Low)) | (pattern << f.Low));
        }
        Access::SetBlock(FMonitor, static_cast<M::TBlock>(b), words);
      }
      // Stops the test if the state did not come out as idle, since later mismatches would then
      // come from the machine state and not from the field tables.
      ASSERT_EQ(FMonitor.StateMachine(), smIdle);
      int64_t expected = 0;
      // The sign follows the type returned, not the field's own width. A 4-bit field holds 0x9 and
      // stays 9 as an I8, an 8-bit one holds 0x81 and becomes -127, and a 15-bit one holds 0x4001
      // and stays 16385 as an I16.
      switch (f.Type) {
        case I8: expected = static_cast<int8_t>(static_cast<uint8_t>(pattern)); break;
        case I16: expected = static_cast<int16_t>(static_cast<uint16_t>(pattern)); break;
        case I32: expected = static_cast<int32_t>(pattern); break;
        case U32: expected = pattern; break;
        case B: expected = pattern != 0 ? 1 : 0; break;
      }
      EXPECT_EQ(f.Get(FMonitor), expected);
    }
  }
}

TEST_F(MonitorTest, OperatingSystemNameEndsAtTheFirstZero) {
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 0x00}, {6, 0x41424344u}}));
  // The first character is zero, so the name is empty even though word 6 holds letters.
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "");
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 'X'}, {6, 0x41420043u}, {7, 0x44454647u}}));
  // X comes from word 5, A and B from the top of word 6, and the zero after them ends the name;
  // the 43 behind it and the whole of word 7 are not looked at.
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "XAB");
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbD, Block({{5, 'X'}, {6, 0x41424344u}, {7, 0x45464748u}}));
  // Without a zero the name is as long as its storage: one byte from word 5 and four each from
  // words 6 and 7, nine characters.
  EXPECT_EQ(FMonitor.CncFirmwareOSName(), "XABCDEFGH");
}

TEST_F(MonitorTest, NoDataWithoutAValidBlock) {
  for (TSymbolValueState state : {svstNotEvaluatedYet, svstError, svstInternalConversionError}) {
    for (int b = 0; b < 4; ++b) {
      // The words are deliberately not zero, so the defaults checked below can only come from the
      // state and not from empty data.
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
    // A rolling code has seven bits and so ranges from 0 to 127; -128 cannot come from a block and
    // marks missing data, where 0 would look like a real code.
    EXPECT_EQ(FMonitor.RollingCodeAlarms(), -128);
    EXPECT_EQ(FMonitor.RollingCodeWarningsHistory(), -128);
    EXPECT_EQ(FMonitor.SpindlePhase(), spphStopped);
    // 1 is the direction of a standing spindle, the same answer as with both direction bits clear.
    EXPECT_EQ(FMonitor.GetSpindleDirection(), 1);
  }
  // A block of another length never counts as valid.
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbB, Kyrel_LONG_DynArray{5}, svstOk);
  // The one word supplied is 5, so a result of 0 shows that the length is checked before the word
  // is used.
  EXPECT_EQ(FMonitor.FileCRC(), 0);
}

TEST_F(MonitorTest, StateMachineAndThePlayback) {
  struct Case {
    uint8_t Byte;
    TCNCSimulatorState Playback;
    TStateMachine Expected;
    bool Stops;
  };
  // An idle board lets the playback show through as smSimulator, while a board that is homing or
  // running wins over the playback and has it stopped. Byte 16 becomes state 18, so the byte
  // cannot simply be cast to the enum.
  const Case cases[] = {
      {3, csst_Idle, smIdle, false},        {3, csst_Run, smSimulator, false},
      {4, csst_Run, smHoming, true},        {6, csst_Pause, smRun, true},
      {0, csst_Idle, smInit, false},        {254, csst_Idle, smDisconnected, false},
      {255, csst_Idle, smSimulator, false}, {16, csst_Idle, static_cast<TStateMachine>(18), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.Byte));
    FHost.Simulator = c.Playback;
    // The host counts stop calls, so the count is cleared for each row; reading the state is what
    // triggers the stop.
    FHost.StopCalls = 0;
    SetA({}, c.Byte);
    EXPECT_EQ(FMonitor.StateMachine(), c.Expected);
    EXPECT_EQ(FHost.StopCalls.load(), c.Stops ? 1 : 0);
  }
  // Not connected: the playback state decides.
  FHost.State = cncs_Error;
  FHost.Simulator = csst_Pause;
  // Block A still holds the last row's byte, which no longer counts once the connection is in
  // error.
  EXPECT_EQ(FMonitor.StateMachine(), smSimulator);
  FHost.Simulator = csst_Idle;
  EXPECT_EQ(FMonitor.StateMachine(), smDisconnected);
}

TEST_F(MonitorTest, ABusyBoardStopsThePlaybackOnTheMainThread) {
  // QCoreApplication keeps references to argc and argv, so both are locals that outlive it.
  int argc = 1;
  char name[] = "test";
  char* argv[] = {name, nullptr};
  QCoreApplication app(argc, argv);
  SetA({}, 5);  // homing
  FHost.Simulator = csst_Run;
  TStateMachine seen = smDisconnected;
  // The state is read twice while the stop is still waiting for the main thread. The two readings
  // must lead to a single stop call, as the count at the end shows.
  std::thread worker([&] {
    seen = FMonitor.StateMachine();
    (void)FMonitor.StateMachine();
  });
  // The join comes before the checks, so reading seen cannot race with the worker that writes it.
  worker.join();
  EXPECT_EQ(seen, smJog);
  EXPECT_EQ(FHost.StopCalls.load(), 0);  // handed to the main thread, not run on the worker
  // Runs the calls queued for the main thread; until this point the playback has not been stopped.
  ProcessMainThreadCalls();
  EXPECT_EQ(FHost.StopCalls.load(), 1);
}

TEST_F(MonitorTest, SimulationAndDisconnectedAnswers) {
  FHost.EnabledAxes = 0b000101;  // X and Z
  FHost.SetMAPD(0, 12.3456);
  FHost.SetMAPD(1, 7.0);
  FHost.SetParameter(nspActiveWCS, 2);
  FHost.SetParameter(5241, 1.5);    // system 2, X
  FHost.SetParameter(5242, -0.25);  // system 2, Y
  FHost.State = cncs_Disconnected;
  // Word 3 would be the X joint position on a connected machine. The 999 must not appear below,
  // because a disconnected machine answers from the host's values.
  SetA({{3, 999}});
  EXPECT_EQ(FMonitor.StateMachine(), smDisconnected);
  // 12.3456 becomes thousandths by cutting off, not rounding: 12345.6 gives 12345, where rounding
  // would give 12346.
  EXPECT_EQ(FMonitor.JointPosition(0), 12345);
  EXPECT_EQ(FMonitor.TCPPosition(0), 12345);
  // Axis 1 has a stored position of 7.0, but its bit in EnabledAxes is clear, so 0 is returned
  // rather than 7000.
  EXPECT_EQ(FMonitor.JointPosition(1), 0);  // axis not enabled
  EXPECT_EQ(FMonitor.Offset(0), 1500);
  EXPECT_EQ(FMonitor.Offset(1), -250);  // no axis test for offsets
  // There are six axes, 0 to 5; an index beyond them yields 0 instead of reading a parameter.
  EXPECT_EQ(FMonitor.Offset(6), 0);
  EXPECT_EQ(FMonitor.OriginID(), 2);
  EXPECT_TRUE(FMonitor.ParametersUpdateAllowed());
  EXPECT_EQ(FMonitor.Velocity(0), 0);
  EXPECT_EQ(FMonitor.Target(0), 0);
  FHost.SetParameter(nspActiveWCS, 12);  // no such coordinate system
  // An unknown coordinate system gives offset 0, even though the values for system 2 are still
  // stored.
  EXPECT_EQ(FMonitor.Offset(0), 0);

  // The sample mixes signs and unrelated numbers so that the checks below can tell which field an
  // answer came from and how it was changed on the way.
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
  // Playback velocities are returned without their sign, so -500 becomes 500. A connected machine
  // keeps the sign.
  EXPECT_EQ(FMonitor.Velocity(2), 500);
  EXPECT_EQ(FMonitor.TCPPosition(0), 11);
  EXPECT_EQ(FMonitor.TCPPosition(3), 22);
  EXPECT_EQ(FMonitor.JointPosition(1), 33);  // the sample's own value, axis tests do not apply
  // A negative programmed feed in the sample reads as 0, while the feed reference takes the
  // sample's tool centre velocity.
  EXPECT_EQ(FMonitor.FeedProgrammed(), 0);
  EXPECT_EQ(FMonitor.FeedReference(), 1200);
  EXPECT_EQ(FMonitor.GCodeLine(), 40);
  // 0x10005 does not fit a 16-bit tool number; the upper part is dropped and 5 remains.
  EXPECT_EQ(FMonitor.ToolIDInUse(), 5);
  EXPECT_TRUE(FMonitor.IsCompensationActive());
  EXPECT_FALSE(FMonitor.ParametersUpdateAllowed());
  // Indexes below and above the six axes return 0 during playback as well, so callers need no
  // range check of their own.
  EXPECT_EQ(FMonitor.JointPosition(-1), 0);
  EXPECT_EQ(FMonitor.Velocity(6), 0);
}

TEST_F(MonitorTest, PlaybackAnswersEachAxisFromItsOwnSampleField) {
  TCNCSimulatorAxesInfo s;
  // Pointers to the sample's fields in axis order let one loop fill them with distinct values. Two
  // swapped axes in a getter would then show up as a wrong number.
  int32_t* const joints[6] = {&s.JointPositionX, &s.JointPositionY, &s.JointPositionZ,
                              &s.JointPositionA, &s.JointPositionB, &s.JointPositionC};
  int32_t* const offsets[6] = {&s.JointOffsetX, &s.JointOffsetY, &s.JointOffsetZ,
                               &s.JointOffsetA, &s.JointOffsetB, &s.JointOffsetC};
  int32_t* const velocities[6] = {&s.JointVelocityX, &s.JointVelocityY, &s.JointVelocityZ,
                                  &s.JointVelocityA, &s.JointVelocityB, &s.JointVelocityC};
  int32_t* const tcp[3] = {&s.TCPPositionX, &s.TCPPositionY, &s.TCPPositionZ};
  for (int i = 0; i < 6; ++i) {
    *joints[i] = 100 + i;
    *offsets[i] = 300 + i;
    *velocities[i] = -(400 + i);
    if (i < 3) *tcp[i] = 200 + i;
  }
  FHost.SetSample(s);
  FHost.State = cncs_Disconnected;
  FHost.Simulator = csst_Run;
  ASSERT_EQ(FMonitor.StateMachine(), smSimulator);
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(FMonitor.JointPosition(i), 100 + i) << i;
    // The sample has tool centre positions for the first three axes only, so index 3 must give
    // joint value 103 and not 203.
    EXPECT_EQ(FMonitor.TCPPosition(i), i < 3 ? 200 + i : 100 + i) << i;  // A..C: the joints
    EXPECT_EQ(FMonitor.Offset(i), 300 + i) << i;
    EXPECT_EQ(FMonitor.Velocity(i), 400 + i) << i;
  }
}

TEST_F(MonitorTest, ConnectedMachineRulesAndSpindle) {
  FHost.EnabledAxes = 0b011111;  // C disabled
  // Words 16 to 21 hold the targets of axes 0 to 5, and word 21 is filled although axis 5 is
  // disabled, so that the 0 expected for it proves the axis test. Bit 5 of word 43 does the same
  // for the homing input.
  SetA({{16, 100}, {17, 101}, {20, 104}, {21, 105}, {25, -7}, {43, 1u << 5}});
  Access::SetBlock(FMonitor, TKyronDataMonitor::mbB, Block({{1, 200}, {4, 41}, {6, 43}, {31, 77}, {32, 78}}));
  EXPECT_EQ(FMonitor.Target(4), 104);
  // The block has tool centre targets for the first three axes only; from index 3 on the joint
  // target is returned, here 104 from word 20.
  EXPECT_EQ(FMonitor.TargetTCP(4), FMonitor.Target(4));
  EXPECT_EQ(FMonitor.TargetTCP(0), 200);
  EXPECT_EQ(FMonitor.Target(5), 0);  // axis C disabled
  EXPECT_FALSE(FMonitor.HomingInputStatus(5));
  // The mask is the raw field without the axis test, so the bit of the disabled axis is still
  // visible here while the single query above hides it.
  EXPECT_EQ(FMonitor.HomingInputStatusMask(), 1 << 5);
  EXPECT_EQ(FMonitor.HomingCorrection(4), 77);
  EXPECT_EQ(FMonitor.HomingCorrection(5), 0);
  EXPECT_EQ(FMonitor.Velocity(3), -7);
  EXPECT_EQ(FMonitor.CustomValueRef(1), 41);
  EXPECT_EQ(FMonitor.CustomValueRef(3), 43);
  // Custom values are numbered 1 to 3, in words 4 to 6 of block B. The numbers 0 and 4 just
  // outside return 0 and not the neighbouring words.
  EXPECT_EQ(FMonitor.CustomValueRef(0), 0);
  EXPECT_EQ(FMonitor.CustomValueRef(4), 0);
  EXPECT_TRUE(FMonitor.HasValueBlockA());
  // Rule M: a simulated machine hides the board's values.
  FHost.Simulator = csst_Run;
  EXPECT_EQ(FMonitor.Target(4), 0);
  EXPECT_EQ(FMonitor.TargetTCP(0), 0);
  // Back to idle, because the spindle rows below have to be read from the board again.
  FHost.Simulator = csst_Idle;

  struct Spindle {
    uint32_t Word43;
    uint32_t Word45;
    int32_t AtSpeed;
    int32_t ZeroSpeed;
    TSpindlePhase Phase;
    uint8_t Direction;
  };
  // Bits 28 and 29 of word 43 are the two directions, and clockwise wins when both are set. Bit 8
  // of word 45 says that the machine waits for the spindle. While it turns, a configured at-speed
  // input selects the wait for that input and otherwise a settling time applies; when it stops,
  // the zero-speed input decides in the same way. The rows with just the other input configured
  // check that the two are not mixed up.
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
  // The ID has ten bits, so 1023 is the largest that fits; 1024 reads back as 0 and must not spill
  // out of the field.
  EXPECT_EQ(FMonitor.CompilationID(), 0);
  FMonitor.SetCompilationID(1023);
  FMonitor.SetCompilerErrorCode(70000);
  // The error code has 16 bits: 70000 - 65536 = 4464.
  EXPECT_EQ(FMonitor.CompilerErrorCode(), 4464);
  FMonitor.SetCompilingInternalPhase(9);
  FMonitor.SetCompilingMode(7);
  // The phase has three bits, so 9, binary 1001, keeps its low three and becomes 1. Word 5 is then
  // full: 16 bits of error code, 3 of phase, 3 of mode and 10 of ID.
  EXPECT_EQ(FMonitor.CompilingInternalPhase(), 1);
  EXPECT_EQ(static_cast<uint32_t>(image()[5]), 4464u | (1u << 16) | (7u << 19) | (1023u << 22));

  FMonitor.SetJogMovementBw(0, true);
  FMonitor.SetJogMovementFw(8, true);
  FMonitor.SetJogMovementFw(9, true);  // no such axis
  FMonitor.SetJogMode(6);              // keeps the two low bits
  FMonitor.SetJogSpaceStopMode(static_cast<TJogSpaceStopMode>(1));
  // Backward movement of axis 0 is bit 0, and forward movement starts at bit 9, so axis 8 lands on
  // bit 17. An unchecked axis 9 would set bit 18 and so does not appear here. Jog mode 6 is binary
  // 110, cut to 2, and sits in the top two bits, with the stop mode starting at bit 28.
  EXPECT_EQ(static_cast<uint32_t>(image()[1]), 1u | (1u << 17) | (1u << 28) | (2u << 30));
  EXPECT_FALSE(FMonitor.JogMovementFw(9));
  EXPECT_TRUE(FMonitor.JogMovementFw(8));
  EXPECT_EQ(FMonitor.JogMode(), 2);
  EXPECT_EQ(static_cast<int>(FMonitor.JogSpaceStopMode()), 1);

  FMonitor.SetCustomValue(2, 55);
  FMonitor.SetCustomValue(2, 55);
  FMonitor.SetCustomValue(0, 9);
  FMonitor.SetCustomValue(4, 9);
  // Writes to the numbers 0 and 4, which name no custom value, leave this word as the writes to
  // value 2 left it.
  EXPECT_EQ(image()[17], 2);
  EXPECT_EQ(FMonitor.CustomValue(2), 55);
  EXPECT_EQ(FMonitor.CustomValue(4), 0);

  FMonitor.SetControlSoftwareAvailableFeatures(
      {cncf_ExecuteMDI, cncf_ProgramResume, cncf_SimulatorStop, cncf_ExecuteHoming});
  // Four features go in and three bits come out, so the word is not a plain copy with one bit per
  // feature; the bit positions are fixed by the board's side of the image.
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
  // The second write changes A1 alone. As -1 it fills the lower half of word 23, and its sign must
  // not spread into the upper half, where A2 keeps 0x1234.
  d.A1 = -1;
  FMonitor.SetHB714Data(d);
  // D01 is bit 0, D24 is bit 23 and E4B is the top bit, so the first and last of the D inputs and
  // the end of the word are covered.
  EXPECT_EQ(static_cast<uint32_t>(image()[22]), 1u | (1u << 23) | (1u << 31));
  EXPECT_EQ(static_cast<uint32_t>(image()[23]), 0x1234FFFFu);
  EXPECT_EQ(static_cast<uint32_t>(image()[28]), 0xFFFF0000u);
  d.SerialNumber = "not sent";
  TPendixInputData back = FMonitor.HB714Data();
  EXPECT_TRUE(back.SerialNumber.isEmpty());
  // The serial number is not part of the image and so comes back empty. It is copied over by hand
  // to let the comparison cover the remaining fields.
  back.SerialNumber = d.SerialNumber;
  EXPECT_EQ(back, d);
}

// The whole-word fields of the process image, each in its own word of INTFMON.MonitorI.
TEST_F(MonitorTest, ProcessImageWords) {
  using M = TKyronDataMonitor;
  // Pointers to the setter and getter of a field are kept beside its word index, so the same check
  // runs over the whole table and a new field needs just a row.
  struct Word {
    int Index;
    void (M::*Set)(int32_t);
    int32_t (M::*Get)() const;
  };
  const Word words[] = {
      {0, &M::SetKeepAlive, &M::KeepAlive},
      {2, &M::SetJogDistance, &M::JogDistance},
      {3, &M::SetJogPulseDistance, &M::JogPulseDistance},
      {4, &M::SetJogInterpolatedVelocity, &M::JogInterpolatedVelocity},
      {6, &M::SetCompilerErrorLineNumber, &M::CompilerErrorLineNumber},
      {7, &M::SetCompiledFileLastWriteDate, &M::CompiledFileLastWriteDate},
      {8, &M::SetCompiledFileLastWriteTime, &M::CompiledFileLastWriteTime},
      {10, &M::SetJogInterpolatedDistanceMode, &M::JogInterpolatedDistanceMode},
      {11, &M::SetJogInterpolatedDistanceX, &M::JogInterpolatedDistanceX},
      {12, &M::SetJogInterpolatedDistanceY, &M::JogInterpolatedDistanceY},
      {13, &M::SetJogInterpolatedDistanceZ, &M::JogInterpolatedDistanceZ},
      {14, &M::SetJogInterpolatedDistanceA, &M::JogInterpolatedDistanceA},
      {15, &M::SetJogInterpolatedDistanceB, &M::JogInterpolatedDistanceB},
      {16, &M::SetJogInterpolatedDistanceC, &M::JogInterpolatedDistanceC},
      {30, &M::SetTimeMKTime, &M::TimeMKTime},
  };
  for (const Word& w : words) {
    SCOPED_TRACE(w.Index);
    const Kyrel_LONG_DynArray before = Access::Image(FMonitor);
    // The top bit is set and the index is added in, so each word gets its own negative value; a
    // setter that cuts the value or hits another word cannot pass.
    const int32_t value = static_cast<int32_t>(0x80000001u + static_cast<uint32_t>(w.Index));
    (FMonitor.*w.Set)(value);
    Kyrel_LONG_DynArray expected = before;
    expected[static_cast<size_t>(w.Index)] = value;
    // The whole image is compared with its state before the call, so a change to a second word
    // fails too.
    EXPECT_EQ(Access::Image(FMonitor), expected);
    EXPECT_EQ((FMonitor.*w.Get)(), value);
  }
  FMonitor.SetHB714ConnectedAndValidData(true);
  // The flag is stored as 1 or 0 in a word of its own, not as a bit beside other fields.
  EXPECT_EQ(Access::Image(FMonitor)[21], 1);
  EXPECT_TRUE(FMonitor.HB714ConnectedAndValidData());
  FMonitor.SetHB714ConnectedAndValidData(false);
  EXPECT_EQ(Access::Image(FMonitor)[21], 0);
}

// The duration and the name are read under the process-image lock, so a reader never sees a half-written value.
TEST_F(MonitorTest, ProgramDurationAndNameAreReadUnderTheImageLock) {
  FMonitor.SetProgramName("first");
  FMonitor.SetProgramDuration(10);
  // The lock is taken before the reader starts, so the reader's first getter has to wait. The
  // setters below run on this thread while it holds the lock, so they must work for a caller that
  // already owns it.
  FMonitor.MonitorILock();  // as a writer holding the image
  std::atomic<bool> read{false};
  QString name;
  int32_t duration = 0;
  // The flag is set after both getters have returned, so it stays false while either of them is
  // still waiting.
  std::thread reader([&] {
    name = FMonitor.ProgramName();
    duration = FMonitor.ProgramDuration();
    read = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(read.load());  // waits for the writer
  FMonitor.SetProgramName("second");
  FMonitor.SetProgramDuration(20);
  FMonitor.MonitorIUnLock();
  // Name and duration are plain variables written by the reader; joining first makes it valid to
  // read them here.
  reader.join();
  EXPECT_EQ(name, "second");
  EXPECT_EQ(duration, 20);
}

TEST(ProgramName, BytesSentToTheBoard) {
  auto bytes = [](const QString& s) { return TKyronDataMonitor::ProgramNameBytes(s); };
  EXPECT_EQ(bytes("AB"), (Kyrel_BYTE_DynArray{65, 66, 0}));
  // A name that is blank or empty after trimming is sent as a single space and a terminator, so
  // the board does not get a text of length zero.
  EXPECT_EQ(bytes("   "), (Kyrel_BYTE_DynArray{32, 0}));
  EXPECT_EQ(bytes(""), (Kyrel_BYTE_DynArray{32, 0}));
  // Tabs, spaces and line ends are removed at both ends, while the space between the letters
  // stays.
  EXPECT_EQ(bytes("\t a b\r\n"), (Kyrel_BYTE_DynArray{'a', ' ', 'b', 0}));
  // Each character is cut to its low byte: U+00E9 stays 0xE9, and U+0141 becomes 0x41, the letter
  // A. The cast is needed because the array holds signed bytes.
  EXPECT_EQ(bytes(QString::fromUtf8("\xC3\xA9\xC5\x81")), (Kyrel_BYTE_DynArray{static_cast<int8_t>(0xE9), 0x41, 0}));
  const Kyrel_BYTE_DynArray longName = bytes(QString(300, QChar('x')));
  // The limit of 255 bytes includes the terminator if there is room for it. A longer name is cut
  // to 255 characters and goes out without a zero, whereas 254 characters plus the zero fit
  // exactly.
  EXPECT_EQ(longName.size(), 255u);
  EXPECT_EQ(longName.back(), 'x');
  EXPECT_EQ(bytes(QString(254, QChar('y'))).size(), 255u);
  EXPECT_EQ(bytes(QString(254, QChar('y'))).back(), 0);
}

}  // namespace
