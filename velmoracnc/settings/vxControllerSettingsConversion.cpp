// Conversion of board settings of an older table version (1 to 13) to the current one. Runs inside Assign, after
// every value whose item name exists in both versions has been copied; it adapts the values whose meaning, name or
// place changed between the interface levels.
#include "vxAxisLetters.h"
#include "vxControllerSettings.h"

#include <QString>

#include <initializer_list>

namespace {

// Reads and writes items by name; a name the object does not have reads 0 and is not written.
class TItems {
 public:
  explicit TItems(const TControllerSettings& S) : FRead(&S) {}
  explicit TItems(TControllerSettings& T) : FRead(&T), FWrite(&T) {}

  int32_t operator()(const QString& Name) const { return FRead->GetValueByName(Name); }
  void Set(const QString& Name, int32_t Value) const { FWrite->SetValueByName(Name, Value); }
  void Toggle(const QString& Name) const { Set(Name, (*this)(Name) == 0 ? 1 : 0); }

 private:
  const TControllerSettings* FRead;
  TControllerSettings* FWrite = nullptr;
};

// Item name for an axis letter: Ax('X', "HomeMode") = "XHomeMode".
QString Ax(QChar Axis, const char* Rest) { return QString(Axis) + QLatin1String(Rest); }

bool In(int32_t Value, std::initializer_list<int32_t> Set) {
  for (int32_t v : Set) {
    if (v == Value) return true;
  }
  return false;
}

const char* const kAllAxes = kMachineAxisLetters;

// Old home modes carried the homing sequence: 1..6 stand for sequences 1..6 with the falling-edge search.
void ConvertHoming(const TItems& T, QChar Axis) {
  const QString mode = Ax(Axis, "HomeMode");
  const QString sequence = Ax(Axis, "HomeSequence");
  const QString pushingPosition = Ax(Axis, "HomingPushingPosition");
  const QString pushingOut = Ax(Axis, "HomingPushingOutNum");
  const int32_t m = T(mode);
  if (m == 0) {
    T.Set(mode, 0);
    T.Set(sequence, 0);
    T.Set(pushingPosition, 0);
    T.Set(pushingOut, 0);
  } else if (m >= 1 && m <= 6) {
    T.Set(sequence, m - 1);
    T.Set(mode, 3);
  } else {
    T.Set(mode, 1);
    T.Set(sequence, 0);
    T.Set(pushingPosition, 0);
    T.Set(pushingOut, 0);
  }
}

// Axis layout of the interface levels that only knew a number of axes.
void ConvertAxisNumber(const TItems& T, const TItems& S, int V) {
  auto rotary = [&](QChar axis) -> int32_t {
    const int32_t flag = V <= 3 ? S(Ax(axis, "DisableRotation")) : S(Ax(axis, "RotaryMode"));
    return flag != 0 ? 4 : 2;
  };
  int32_t km = 0;
  int32_t types[9] = {1, 0, 0, 0, 0, 0, 0, 0, 0};
  switch (S(QStringLiteral("AxisNumber"))) {
    case 2: types[0] = types[1] = 1; break;
    case 3: types[0] = types[1] = types[2] = 1; break;
    case 4:
      km = 1;
      types[0] = types[1] = types[2] = 1;
      types[3] = rotary(u'A');
      break;
    case 5:
      km = 1;
      types[0] = types[1] = types[2] = 1;
      types[3] = rotary(u'A');
      types[4] = rotary(u'B');
      break;
    case 6:
      km = 1;
      types[0] = types[1] = types[2] = 1;
      types[3] = rotary(u'A');
      types[4] = rotary(u'B');
      types[5] = rotary(u'C');
      break;
    default: break;
  }
  T.Set(QStringLiteral("MachineType"), 0);
  T.Set(QStringLiteral("KinematicsModel"), km);
  for (int i = 0; i < kMachineAxisCount; ++i) T.Set(Ax(AxisLetterChar(i), "AxisType"), types[i]);
}

// Axis types of levels 6 and 7: numbered from 0 for "linear" and switched by a separate enable flag.
void ConvertAxisTypes(const TItems& T, const TItems& S) {
  for (const char* a = kAllAxes; *a; ++a) {
    const QChar axis = QLatin1Char(*a);
    const QString type = Ax(axis, "AxisType");
    T.Set(type, S(type) + 1);
    if (S(Ax(axis, "AxisEnabled")) != 1) T.Set(type, 0);
  }
  for (const char* a = "XYZ"; *a; ++a) {
    const QString type = Ax(QLatin1Char(*a), "AxisType");
    if (!In(T(type), {0, 1})) T.Set(type, 0);
  }
  auto restrict = [&](const char* axes, std::initializer_list<int32_t> allowed) {
    for (const char* a = axes; *a; ++a) {
      const QString type = Ax(QLatin1Char(*a), "AxisType");
      if (!In(T(type), allowed)) T.Set(type, 0);
    }
  };
  auto set = [&](const char* axes, int32_t value) {
    for (const char* a = axes; *a; ++a) T.Set(Ax(QLatin1Char(*a), "AxisType"), value);
  };
  // The source still numbers its kinematics models the old way (renumbered at the end of the conversion):
  // 2 is table A or table-table AC, 3 table-table BC, 4 head A or head-head CA.
  switch (T(QStringLiteral("KinematicsModel"))) {
    case 0:
      restrict("ABC", {0, 5, 6});
      set("UVW", 0);
      break;
    case 1:
      restrict("ABC", {0, 2, 4, 5, 6});
      restrict("UVW", {0, 5, 6});
      break;
    case 2:
      restrict("B", {0, 2, 5, 6});
      restrict("C", {0, 4, 5, 6});
      restrict("UVW", {0, 5, 6});
      set("XYZ", 1);
      set("A", 4);
      break;
    case 3:
      restrict("A", {0, 2, 5, 6});
      restrict("UVW", {0, 5, 6});
      set("XYZ", 1);
      set("BC", 4);
      break;
    case 4:
      restrict("B", {0, 2, 5, 6});
      restrict("C", {0, 3, 5, 6});
      restrict("UVW", {0, 5, 6});
      set("XYZ", 1);
      set("A", 3);
      break;
    default: break;
  }
}

// Kinematics model numbers before level 13: 2 to 5 are renumbered, and the rotary conventions of table axes flip.
void ConvertKinematics(const TItems& T) {
  const QString km = QStringLiteral("KinematicsModel");
  auto type = [&](char axis) { return T(Ax(QLatin1Char(axis), "AxisType")); };
  auto toggleIfTable = [&](char axis) {
    if (type(axis) == 4) T.Toggle(Ax(QLatin1Char(axis), "AxisConvention"));
  };
  auto noRotary = [](int32_t axisType) { return In(axisType, {0, 2, 5, 6}); };
  switch (T(km)) {
    case 1:
      toggleIfTable('A');
      toggleIfTable('B');
      toggleIfTable('C');
      break;
    case 2:
      T.Set(km, noRotary(type('C')) ? 10 : 32);
      toggleIfTable('A');
      toggleIfTable('C');
      break;
    case 3:
      T.Set(km, 33);
      toggleIfTable('B');
      toggleIfTable('C');
      break;
    case 4: T.Set(km, noRotary(type('C')) ? 20 : 42); break;
    case 5: T.Set(km, noRotary(type('B')) ? 20 : 40); break;
    default: break;
  }
}

}  // namespace

void TControllerSettings::ConvertFrom(const TControllerSettings& Source) {
  const TItems t(*this);
  const TItems s(Source);
  const int v = Source.Version();
  auto L = [](const char* name) { return QString::fromLatin1(name); };

  // Axis layout and types.
  if (v >= 1 && v <= 5) ConvertAxisNumber(t, s, v);
  if (v == 6 || v == 7) ConvertAxisTypes(t, s);

  // Level 1 had one acceleration per axis for every movement.
  if (v == 1) {
    for (int i = 0; i < kPositionAxisCount; ++i) {
      const QChar axis = AxisLetterChar(i);
      const int32_t acc = s(Ax(axis, "Acceleration"));
      t.Set(Ax(axis, "JogAcceleration"), acc);
      t.Set(Ax(axis, "JogDeceleration"), acc);
      t.Set(Ax(axis, "HomingAcceleration"), acc);
      t.Set(Ax(axis, "HomingDeceleration"), acc);
    }
  }

  // Homing. Levels 1 and 2 stored the home mode as a sequence number.
  if (v >= 1 && v <= 7) {
    const char* axes = kAllAxes;
    if (v <= 2) {
      for (int i = 0; i < kPositionAxisCount; ++i) {
        const QChar axis = AxisLetterChar(i);
        t.Set(Ax(axis, "HomeMode"), s(Ax(axis, "HomeSequence")));
        ConvertHoming(t, axis);
      }
      axes = kAllAxes + kPositionAxisCount;
    }
    for (const char* a = axes; *a; ++a) ConvertHoming(t, QLatin1Char(*a));
  }

  // Rotary conventions were stored inverted.
  if (v >= 1 && v <= 4) {
    for (const char* a = "ABC"; *a; ++a) {
      const QString name = Ax(QLatin1Char(*a), "AxisConvention");
      t.Set(name, s(name) == 0 ? 1 : 0);
    }
  }

  // Spindle ready input.
  if (v >= 2 && v <= 4) {
    t.Set(L("SpindleNotReadyInputNum"), s(L("SpindleEnableInputNum")));
    t.Set(L("SpindleNotReadyInputLogic"), s(L("SpindleEnableInputLogic")));
  }

  // Overrides and the jog controller (formerly the hand wheel).
  if (v >= 1 && v <= 4) {
    t.Set(L("OverrideMode"), 0);
    if (s(L("EnableHandWheelOverride")) != 0) {
      t.Set(L("FastOverrideControlMode"), 1);
      t.Set(L("FeedOverrideControlMode"), 1);
    }
    if (v >= 3) {
      t.Set(L("SpindleOverrideMin"), s(L("SpindelOverrideMin")));
      t.Set(L("SpindleOverrideMax"), s(L("SpindelOverrideMax")));
    }
    t.Set(L("JogControllerType"), s(L("HandWheelModel")));
    t.Set(L("EnableJogControllerZero"), s(L("EnableHandWheelZero")));
    t.Set(L("JogControllerPPR"), s(L("HandWheelPPR")));
  }

  // Safety and home inputs had fixed input numbers.
  if (v >= 1 && v <= 4) {
    t.Set(L("EStop1InputNum"), 11);
    t.Set(L("EStop1InputLogic"), s(L("EStopLogic")));
    t.Set(L("EStop2InputNum"), 19);
    t.Set(L("EStop2InputLogic"), s(L("EStop2Logic")));
    t.Set(L("LimitInputNum"), 10);
    t.Set(L("LimitInputLogic"), s(L("LimitLogic")));
    t.Set(L("PauseInputNum"), 9);
    t.Set(L("PauseInputLogic"), s(L("PauseLogic")));
    for (int i = 0; i < kPositionAxisCount; ++i) {
      const QString axis{AxisLetterChar(i)};
      t.Set(L("Home") + axis + L("InputLogic"), s(L("Home") + axis + L("Logic")));
    }
  }

  // Tool changer.
  if (v >= 1 && v <= 5) t.Set(L("ToolChangeType"), 0);

  // Probe and laser scanning shared one set of items.
  if (v >= 1 && v <= 11) {
    t.Set(L("ScanProbeAxis"), s(L("ScanAxis")));
    t.Set(L("ScanProbeAccDecOverride"), s(L("ScanAccelOvr")));
    t.Set(L("ScanProbeApproachVelocity"), s(L("ApproachVelocity")));
    t.Set(L("ScanProbeDetachVelocity"), s(L("DetachVelocity")));
    t.Set(L("ScanLaserAxis"), s(L("ScanAxis")));
    t.Set(L("ScanLaserAccDecOverride"), s(L("ScanAccelOvr")));
    if (v >= 6) {
      t.Set(L("ScanLaserAnalogFilterTime"), s(L("ProbeAnalogFilterTime")));
      t.Set(L("ScanLaserMeasureCenter"), s(L("ProbeAnalogMeasureCenter")));
      t.Set(L("ScanLaserMeasureAtUpper"), s(L("ProbeAnalogMeasureAtUpper")));
      t.Set(L("ScanLaserMeasureAtLower"), s(L("ProbeAnalogMeasureAtLower")));
    }
  }

  // Operator and drive inputs that were renamed.
  if (v == 2) {
    t.Set(L("OptionalStopInputNum"), s(L("OptionaStopInputNum")));
    t.Set(L("OptionalStopInputLogic"), s(L("OptionaStopInputLogic")));
  }
  if (v >= 2 && v <= 4) {
    t.Set(L("DriverEnableInputNum"), s(L("DriveEnableInputNum")));
    t.Set(L("DriverEnableInputLogic"), s(L("DriveEnableInputLogic")));
    for (const char* a = "XYZABCS"; *a; ++a) {
      const QChar axis = QLatin1Char(*a);
      t.Set(Ax(axis, "DriverEnableInputNum"), s(Ax(axis, "DriveEnableInputNum")));
      t.Set(Ax(axis, "DriverEnableInputLogic"), s(Ax(axis, "DriveEnableInputLogic")));
    }
  }

  // Plasma torch.
  if (v >= 2 && v <= 11) {
    t.Set(L("PTorchEnabled"), s(L("EnablePlasmaTorch")));
    if (v == 11) t.Set(L("PTorchHeightControlMode"), s(L("TorchHeightControlMode")));
    t.Set(L("PTorchHeightControlVelocityMax"), s(L("TorchVelocity")));
    if (v >= 6) t.Set(L("PTorchHeightControlAutoDisableVelocity"), s(L("TorchDisableVelocity")));
    t.Set(L("PTorchHeightControlAccelerationOverride"), s(L("TorchAccelOvr")));
    t.Set(L("PTorchUpInputNum"), s(L("TorchUpInputNum")));
    t.Set(L("PTorchUpInputLogic"), s(L("TorchUpInputLogic")));
    t.Set(L("PTorchDownInputNum"), s(L("TorchDownInputNum")));
    t.Set(L("PTorchDownInputLogic"), s(L("TorchDownInputLogic")));
    if (v <= 4) {
      t.Set(L("PTorchArcOkInputNum"), s(L("ArcOkInputNum")));
      t.Set(L("PTorchArcOkInputLogic"), s(L("ArcOkInputLogic")));
    } else {
      t.Set(L("PTorchArcOkInputNum"), s(L("TorchArcOkInputNum")));
      t.Set(L("PTorchArcOkInputLogic"), s(L("TorchArcOkInputLogic")));
    }
    if (v >= 6) {
      t.Set(L("PTorchAntiCollInputNum"), s(L("TorchAntiCollInputNum")));
      t.Set(L("PTorchAntiCollInputLogic"), s(L("TorchAntiCollInputLogic")));
    }
    t.Set(L("PTorchControlStateOutNum"), v <= 4 ? s(L("ZExtControlledOutNum")) : s(L("TorchControlStateOutNum")));
    if (v >= 8) t.Set(L("PTorchOutNum"), s(L("PlasmaTorchOutNum")));
    if (v == 11) {
      t.Set(L("PTorchPowerAnalogOutputNum"), s(L("TorchPowerAnalogOutputNum")));
      t.Set(L("PTorchMaxPower"), s(L("TorchMaxPower")));
      t.Set(L("PTorchVoltageAnalogInputNum"), s(L("TorchVoltageAnalogInputNum")));
      t.Set(L("PTorchMaxVoltage"), s(L("TorchMaxVoltage")));
      t.Set(L("PTorchHeightControlVoltageBandwidthA"), s(L("TorchControlBandwidth")));
    }
  }

  // The auxiliary outputs became the first AUX parameters.
  if (v >= 1 && v <= 5) {
    const char* const oldNames[2][4] = {{"M90OutNum", "M92OutNum", "M94OutNum", "M96OutNum"},
                                        {"M62P1OutNum", "M62P2OutNum", "M62P3OutNum", "M62P4OutNum"}};
    for (int i = 0; i < 4; ++i) SetAUXParameters(i, int16_t(uint16_t(uint32_t(s(L(oldNames[v <= 2 ? 0 : 1][i]))))));
  }

  // Parameter arrays that the source already had, with the same lengths.
  auto copyArray = [](auto& target, const auto& source) {
    for (size_t i = 0; i < target.size() && i < source.size(); ++i) target[i] = source[i];
  };
  if (v >= 5) copyArray(FRTCPParameters, Source.FRTCPParameters);
  if (v >= 6) {
    copyArray(FAUXParameters, Source.FAUXParameters);
    copyArray(FPLCParameters, Source.FPLCParameters);
  }
  if (v >= 8) copyArray(FAdvancedParameters, Source.FAdvancedParameters);
  if (v >= 12) {
    copyArray(FScanLaserLinearizationPs, Source.FScanLaserLinearizationPs);
    copyArray(FScanLaserLinearizationMs, Source.FScanLaserLinearizationMs);
  }

  // Kinematics model numbers.
  if (v >= 1 && v <= 12) ConvertKinematics(t);
}
