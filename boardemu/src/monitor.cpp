// The four monitor blocks of INTFMON.MonitorO, built from the machine model when they are read.
#include "board.h"

#include <algorithm>

namespace bemu {

void Board::buildMonitor(int64_t now) {
  const Machine& m = core.m;
  auto put = [&](int block, int word, uint32_t v) {
    core.syms.set(core.ids.monitorO, static_cast<double>(static_cast<int32_t>(v)), block * 49 + word + 1);
  };
  auto u = [](int64_t v) { return static_cast<uint32_t>(v); };
  auto setting = [&](const std::string& n) { return core.setting(n); };
  // block A
  for (int i = 0; i < 3; ++i) put(0, i, u(m.tcp[i]));
  for (int i = 0; i < kAxes; ++i) put(0, 3 + i, u(m.joint[i]));
  const int enabled = core.enabledAxesMask();
  const int s = m.state;
  const bool homed = core.allHomed();
  const int jogStatus = !core.jogOffered(homed)                    ? 0
                        : (s == kIdle || s == kLimit || s == kJog) ? 2
                        : (s == kSafetyIdle || s == kSafety)       ? 1
                                                                   : 0;
  // An override the PC may set has the control mode 8.
  uint32_t w9 = u(m.originId & 15) | u(m.runInvalidation & 7) << 4 | u(m.jobExec & 3) << 7 | u(homed) << 9 |
                u(paramsUpdateAllowed()) << 10 | u(core.startAllowed(homed)) << 11 | u(jogStatus) << 12 |
                u(setting("SpindleOverrideControlMode") == 8) << 14 | u(setting("FastOverrideControlMode") == 8) << 15 |
                u(setting("FeedOverrideControlMode") == 8) << 16 | u(m.progEndedOk) << 17 |
                u(m.runtimeDataType & 0xFF) << 22;
  put(0, 9, w9);
  for (int i = 0; i < kAxes; ++i) put(0, 10 + i, u(m.offset[i]));
  for (int i = 0; i < kAxes; ++i) put(0, 16 + i, u(m.target[i]));
  for (int i = 0; i < kAxes; ++i) put(0, 22 + i, u(m.velocity[i]));
  for (int i = 0; i < 3; ++i) put(0, 28 + i, u(m.toolOffset[i]));
  put(0, 31, u(m.toolId & 0x7FFF) | u(m.slotId & 0x7FFF) << 16);
  auto ov = [&](int i) { return u(m.overrides[i] & 0xFFFF); };
  put(0, 32, ov(kFastOv) | ov(kFeedOv) << 16);
  put(0, 33, ov(kJogOv) | ov(kSpindleOv) << 16);
  put(0, 34, ov(kXBwOv) | ov(kXFwOv) << 16);
  put(0, 35, u(m.feedTarget));
  int stateByte = m.state;
  if (auto f = core.faults.active(FaultId::StateByte, now)) stateByte = f->intParam("value", stateByte);
  // Interpolated jog along the tool is offered by the kinematics models with a head (10 and above).
  const bool interpolatedJog = setting("KinematicsModel") >= 10;
  put(0, 36,
      u(stateByte & 0xFF) | u(fieldBus.progress() & 0xFF) << 8 | u(fieldBus.message() & 0xFF) << 16 |
          u(m.macroInputRequest & 15) << 24 | u(interpolatedJog) << 28 | u(fieldBus.configured()) << 29);
  for (int i = 0; i < 3; ++i) put(0, 37 + i, u(m.dynOffset[i]));
  put(0, 40, u(m.gcodeLine));
  put(0, 41, u(m.gcodeId));
  put(0, 42, u(m.bufferLevel & 0xFF) | u(m.programTransferred & 0xFF) << 8 | u(m.parsedCanons & 0xFFFF) << 16);
  put(0, 43,
      u(m.homingInput & 63) | u(m.homingRunning & 63) << 6 | u(m.homedMask & 63) << 12 | u(m.zeroRequest & 63) << 18 |
          u(m.activeJogMode & 3) << 24 | u(plasma.torchOn()) << 26 | u(plasma.thcControlling()) << 27 |
          u(m.spindleCW) << 28 | u(m.spindleCCW) << 29 | u(m.flood) << 30 | u(m.mist) << 31);
  put(0, 44, m.auxOutputs);
  put(0, 45,
      u(job.syncroShown(true) & 15) | u(m.jobCanContinue) << 4 | u(m.jobContinueRequest) << 5 | u(m.waitingBlock) << 6 |
          u(m.changeToolRequest) << 7 | u(m.waitingSpindle) << 8 | u(m.spindleNotReady) << 10 | u(m.thcDisable) << 11 |
          u(m.probeInput) << 16 | u(m.userMediaRequest) << 17 | u(m.userMessageRequest) << 18 |
          u(m.jobStartRequest) << 19 | u(m.rtcpMode & 15) << 20 | u(m.jogNoSoftLimitMask & 0xFF) << 24);
  put(0, 46, u(m.speedTarget));
  put(0, 47, u(m.speedActual));
  // Spindle load and torque in tenths of a percent of the maximum speed; 0 when stopped.
  const int32_t maxSpeed = std::max(1, setting("SpindleMaxSpeed"));
  const uint32_t load = u(std::clamp<int64_t>(int64_t(m.speedActual) * 1000 / maxSpeed, 0, 1000));
  const uint32_t torque = m.speedActual == 0 ? 0 : m.waitingSpindle ? 150 : std::max<uint32_t>(20, load / 2);
  put(0, 48, (torque & 0x7FFF) | (load & 0x7FFF) << 16);
  // block B
  put(1, 0, u(m.fileCrc));
  for (int i = 0; i < 3; ++i) put(1, 1 + i, u(m.targetTcp[i]));
  for (int i = 0; i < 3; ++i) put(1, 4 + i, u(m.customValueRef[i]));
  put(1, 7, u(m.rtcpToolId));
  put(1, 8, u(m.speedProgrammed));
  put(1, 9, u(m.feedReference));
  put(1, 10, u(m.feedProgrammed));
  put(1, 11, 0);
  // OverrideMpgInput1..4 from the MPG inputs, two to a word.
  const int mpg = core.need("I_O.MPGInputsValue");
  auto half = [&](int n) { return u(static_cast<int32_t>(core.syms.get(mpg, n))) & 0xFFFF; };
  put(1, 12, half(1) | half(2) << 16);
  put(1, 13, half(3) | half(4) << 16);
  put(1, 14, scan.laserOutWord());
  put(1, 15, u(scan.laserHeightMeasure()));
  put(1, 16, u(io.handwheelEncoder()));
  put(1, 17, io.jogControllerImage() | u(m.resumeRequest) << 30 | u(m.safetyGuard) << 31);
  // SpindleVoltage in hundredths of a volt: 10 V at the maximum speed.
  put(1, 18, (load & 0xFFFF) | u(m.spindleStatus & 7) << 16 | u(m.speedActual != 0) << 19);
  put(1, 19, u(m.activeToolType));
  for (int i = 0; i < 3; ++i) put(1, 20 + i, u(m.toolParams[i]));
  put(1, 23, u(scan.laserZPosition()));
  for (int w = 24; w <= 26; ++w) put(1, w, 0);
  for (int i = 0; i < kAxes; ++i) put(1, 27 + i, u(m.homingCorrection[i]));
  for (int i = 0; i < 3; ++i) {
    const std::string rot(1, "ABC"[i]), lin(1, "XYZ"[i]);
    put(1, 33 + 2 * i, u(setting(rot + "MinLimit")));
    put(1, 34 + 2 * i, u(setting(rot + "MaxLimit")));
    put(1, 43 + 2 * i, u(setting(lin + "MinLimit")));
    put(1, 44 + 2 * i, u(setting(lin + "MaxLimit")));
  }
  Identity id = core.effectiveIdentity(now);
  put(1, 39, id.customerId);
  put(1, 40, id.feature1);
  put(1, 41, id.feature2);
  put(1, 42, u(m.homedMask & enabled & 63));
  // block C
  put(2, 0, ov(kPlasmaPowerOv) | ov(kPlasmaVoltageOv) << 16);
  for (int w = 1; w <= 6; ++w) put(2, w, plasma.blockCWord(w));
  put(2, 7, u(m.thcTrim[0] & 0xFFFF) | u(m.thcTrim[1] & 0xFFFF) << 16);
  put(2, 8, u(m.thcTrim[2] & 0xFFFF) | u(m.thcTrim[3] & 0xFFFF) << 16);
  for (int w = 9; w <= 10; ++w) put(2, w, plasma.blockCWord(w));
  put(2, 11, lubrication.monitorWord(false));
  put(2, 12, lubrication.monitorWord(true));
  const AlarmList& al = alarms.list(true);
  const AlarmList& wl = alarms.list(false);
  AlarmEntry a = al.newest(), wn = wl.newest();
  const int64_t entries[8] = {a.epoch, a.code, a.info1, a.info2, wn.epoch, wn.code, wn.info1, wn.info2};
  for (int i = 0; i < 8; ++i) put(2, 13 + i, u(entries[i]));
  put(2, 21,
      u(al.rollCurrent & 127) | u(al.rollHistory & 127) << 7 | u(wl.rollCurrent & 127) << 14 |
          u(wl.rollHistory & 127) << 21 | u(!al.current.empty()) << 28 | u(!wl.current.empty()) << 29 |
          u(al.historyNum > 0) << 30 | u(wl.historyNum > 0) << 31);
  for (int w = 22; w < 49; ++w) put(2, w, 0);
  // block D
  put(3, 0, id.serial);
  put(3, 1, id.partNumber);
  put(3, 2, id.customization);
  uint32_t hw = 0;
  for (size_t i = 0; i < 4; ++i) hw = hw << 8 | (i < id.hardwareVersion.size() ? uint8_t(id.hardwareVersion[i]) : 0);
  put(3, 3, hw);
  put(3, 4, id.osChecksum);
  auto ch = [&](size_t i) -> uint32_t { return i < id.osName.size() ? uint8_t(id.osName[i]) : 0; };
  put(3, 5, ch(0) | u(id.osMinor & 0xFF) << 8 | u(id.osMajor & 0xFF) << 16 | u(id.osVersion & 0xFF) << 24);
  put(3, 6, ch(1) << 24 | ch(2) << 16 | ch(3) << 8 | ch(4));
  put(3, 7, ch(5) << 24 | ch(6) << 16 | ch(7) << 8 | ch(8));
  put(3, 8, u(id.pldMajor & 0xFF) | u(id.pldVersion & 0xFF) << 8);
  put(3, 9, u(id.appRelease & 0xFFFF) | u(id.appVersion & 0xFFFF) << 16);
  put(3, 10, u(id.interfaceLevel & 0xFFFF));
  for (int w = 11; w < 49; ++w) put(3, w, 0);
  // words scripted through the control channel
  for (const auto& [index, mv] : m.raw) {
    uint32_t cur = static_cast<uint32_t>(static_cast<int32_t>(core.syms.get(core.ids.monitorO, index)));
    uint32_t v = (cur & ~mv.first) | (mv.second & mv.first);
    core.syms.set(core.ids.monitorO, static_cast<double>(static_cast<int32_t>(v)), index);
  }
  refreshComputed(core.ids.crc, now);
  refreshComputed(core.ids.command, now);
}

}  // namespace bemu
