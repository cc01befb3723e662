#include "vxAPIReplyReader.h"

#include <nlohmann/json.hpp>

#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

using json = nlohmann::json;

const std::array<const char*, apio_Count> APIOverrideNames = {"jog",  "spindle",       "fast",
                                                              "feed", "feed.custom.1", "feed.custom.2"};

const std::array<const char*, apsi_Count> APISystemInfoKeys = {"control.software.version",
                                                               "core.version",
                                                               "api.server.version",
                                                               "firmware.version",
                                                               "firmware.version.tag",
                                                               "firmware.interface.level",
                                                               "order.code",
                                                               "customer.id",
                                                               "serial.number",
                                                               "part.number",
                                                               "customization.number",
                                                               "hardware.version",
                                                               "operative.system",
                                                               "operative.system.crc",
                                                               "pld.version"};

namespace {

using TPath = std::initializer_list<std::string_view>;

// How a whole-number field takes a JSON number with a fraction.
enum class TFraction {
  Refuse,  // a whole number only (3.0 counts as whole)
  // Rounded to the nearest: an inch-mode server writes feeds and axis velocities with one decimal.
  Round,
};

bool WholeNumber(const json& Value, double Min, double Max, TFraction Fraction, double& Out) {
  if (Value.is_number_integer()) {
    // Integers beyond the double's exact range are far outside every field's range anyway.
    Out = Value.is_number_unsigned() ? static_cast<double>(Value.get<uint64_t>())
                                     : static_cast<double>(Value.get<int64_t>());
  } else if (Value.is_number_float()) {
    const double v = Value.get<double>();
    if (!std::isfinite(v)) return false;
    if (Fraction == TFraction::Round)
      Out = std::round(v);
    else if (std::trunc(v) == v)
      Out = v;
    else
      return false;
  } else {
    return false;
  }
  return Out >= Min && Out <= Max;
}

// One reply's "res" object, read field by field; the first failure sticks.
class TReader {
 public:
  explicit TReader(const json& Res) : FRes(Res) {}
  bool Ok() const { return FOk; }

  void Int(TPath Path, int32_t& Out, TFraction Fraction = TFraction::Refuse) {
    if (const json* v = Find(Path)) Check(ToInt(*v, Out, Fraction));
  }
  void UInt(TPath Path, uint32_t& Out, TFraction Fraction = TFraction::Refuse) {
    if (const json* v = Find(Path)) Check(ToUInt(*v, Out, Fraction));
  }
  void Double(TPath Path, double& Out) {
    if (const json* v = Find(Path)) Check(ToDouble(*v, Out));
  }
  void Bool(TPath Path, bool& Out) {
    if (const json* v = Find(Path)) Check(ToBool(*v, Out));
  }
  void Text(TPath Path, QString& Out) {
    if (const json* v = Find(Path)) Check(ToText(*v, Out));
  }
  // A fixed array: exactly N elements, each converted by Convert.
  template <typename T, size_t N, typename F>
  void Array(TPath Path, std::array<T, N>& Out, F Convert) {
    const json* v = Find(Path);
    if (!v) return;
    if (!v->is_array() || v->size() != N) return Fail();
    for (size_t i = 0; i < N && FOk; ++i) Check(Convert((*v)[i], Out[i]));
  }
  const json* Find(TPath Path) {
    if (!FOk) return nullptr;
    const json* at = &FRes;
    for (std::string_view key : Path) {
      if (!at->is_object()) return Fail(), nullptr;
      const auto it = at->find(key);
      if (it == at->end()) return Fail(), nullptr;
      at = &*it;
    }
    return at;
  }
  void Fail() { FOk = false; }
  void Check(bool Converted) {
    if (!Converted) FOk = false;
  }

  static bool ToInt(const json& v, int32_t& Out, TFraction Fraction = TFraction::Refuse) {
    double d;
    if (!WholeNumber(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), Fraction, d))
      return false;
    Out = static_cast<int32_t>(d);
    return true;
  }
  static bool ToUInt(const json& v, uint32_t& Out, TFraction Fraction = TFraction::Refuse) {
    double d;
    if (!WholeNumber(v, 0, std::numeric_limits<uint32_t>::max(), Fraction, d)) return false;
    Out = static_cast<uint32_t>(d);
    return true;
  }
  static bool ToRoundedInt(const json& v, int32_t& Out) { return ToInt(v, Out, TFraction::Round); }
  static bool ToByte(const json& v, uint8_t& Out) {
    double d;
    if (!WholeNumber(v, 0, 255, TFraction::Refuse, d)) return false;
    Out = static_cast<uint8_t>(d);
    return true;
  }
  static bool ToDouble(const json& v, double& Out) {
    if (!v.is_number()) return false;
    Out = v.get<double>();
    return true;
  }
  static bool ToBool(const json& v, bool& Out) {
    if (v.is_boolean()) {
      Out = v.get<bool>();
    } else if (v.is_number()) {
      Out = v.get<double>() != 0;
    } else if (v.is_string()) {
      const QString t = QString::fromStdString(v.get<std::string>()).toLower();
      if (t != QLatin1String("true") && t != QLatin1String("false")) return false;
      Out = t == QLatin1String("true");
    } else {
      return false;
    }
    return true;
  }
  static bool ToText(const json& v, QString& Out) {
    if (v.is_string())
      Out = QString::fromStdString(v.get<std::string>());
    else if (v.is_number() || v.is_boolean())
      Out = QString::fromStdString(v.dump());
    else
      return false;
    return true;
  }

 private:
  const json& FRes;
  bool FOk = true;
};

// The reply's "res" object, or null when the reply is no JSON object holding one.
json ResObject(const QByteArray& Reply) {
  if (Reply.isEmpty()) return nullptr;
  json document = json::parse(Reply.cbegin(), Reply.cend(), nullptr, false);
  if (!document.is_object()) return nullptr;
  const auto res = document.find("res");
  if (res == document.end() || !res->is_object()) return nullptr;
  return std::move(*res);
}

// Reads Record with Fill, or leaves it initial: no partial record.
template <typename R, typename F>
bool ReadRecord(const QByteArray& Reply, R& Record, F Fill) {
  Record.Init();
  const json res = ResObject(Reply);
  if (res.is_null()) return false;
  R read;
  TReader reader(res);
  Fill(reader, read);
  if (!reader.Ok()) return false;
  Record = std::move(read);
  Record.HasData = true;
  return true;
}

bool ToAxis(const json& v, double& Out) { return TReader::ToDouble(v, Out); }

}  // namespace

bool ReadAPIReply(const QByteArray& Reply, TAPIAxesInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPIAxesInfo& a) {
    r.Array({"joint.position"}, a.JointPosition.V, ToAxis);
    r.Array({"machine.position"}, a.MachinePosition.V, ToAxis);
    r.Array({"program.position"}, a.ProgramPosition.V, ToAxis);
    r.Array({"machine.target.position"}, a.MachineTargetPosition.V, ToAxis);
    r.Array({"program.target.position"}, a.ProgramTargetPosition.V, ToAxis);
    r.Array({"actual.velocity"}, a.ActualVelocity.V, TReader::ToRoundedInt);
    r.UInt({"working.wcs"}, a.WorkingWCS);
    r.Array({"working.offset"}, a.WorkingOffset.V, ToAxis);
    r.Bool({"homing.done"}, a.HomingDone);
    r.UInt({"homing.done.mask"}, a.HomingDoneMask);
  });
}

bool ReadAPIReply(const QByteArray& Reply, TAPICNCInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPICNCInfo& c) {
    r.UInt({"units.mode"}, c.UnitsMode);
    r.UInt({"axes.mask"}, c.AxesMask);
    r.Int({"state.machine"}, c.StateMachine);
    r.Int({"gcode.line"}, c.GCodeLine);
    r.Text({"worked.time"}, c.WorkedTime);
    r.Bool({"coolant", "mist"}, c.CoolantMist);
    r.Bool({"coolant", "flood"}, c.CoolantFlood);
    r.Int({"feed", "programmed"}, c.FeedProgrammed, TFraction::Round);
    r.Int({"feed", "target"}, c.FeedTarget, TFraction::Round);
    r.Int({"feed", "reference"}, c.FeedReference, TFraction::Round);
    r.Int({"spindle", "programmed"}, c.SpindleProgrammed);
    r.Int({"spindle", "target"}, c.SpindleTarget);
    r.Int({"spindle", "actual"}, c.SpindleActual);
    r.Int({"spindle", "load"}, c.SpindleLoad);
    r.Int({"spindle", "torque"}, c.SpindleTorque);
    r.Int({"spindle", "status"}, c.SpindleStatus);
    r.Int({"spindle", "direction"}, c.SpindleDirection);
    for (int i = 0; i < apio_Count; ++i) {
      const std::string name = APIOverrideNames[i];
      const std::string min = name + ".min", max = name + ".max", enabled = name + ".enabled",
                        locked = name + ".locked";
      TAPIOverrideValues& o = c.Override[i];
      r.Int({"override", name}, o.Value);
      r.Int({"override", min}, o.Min);
      r.Int({"override", max}, o.Max);
      r.Bool({"override", enabled}, o.Enabled);
      r.Bool({"override", locked}, o.Locked);
    }
    r.UInt({"tool", "id"}, c.ToolId);
    r.UInt({"tool", "slot"}, c.ToolSlot);
    r.UInt({"tool", "type"}, c.ToolType);
    r.Double({"tool", "diameter"}, c.ToolDiameter);
    r.Double({"tool", "offset.x"}, c.ToolOffsetX);
    r.Double({"tool", "offset.y"}, c.ToolOffsetY);
    r.Double({"tool", "offset.z"}, c.ToolOffsetZ);
    r.Double({"tool", "param.1"}, c.ToolParam1);
    r.Double({"tool", "param.2"}, c.ToolParam2);
    r.Double({"tool", "param.3"}, c.ToolParam3);
  });
}

bool ReadAPIReply(const QByteArray& Reply, TAPICompileInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPICompileInfo& c) {
    r.Int({"code"}, c.Code);
    r.Int({"code.line"}, c.CodeLine);
    r.Int({"file.line"}, c.FileLine);
    r.Text({"file.name"}, c.FileName);
    r.Text({"message"}, c.CodeMessage);
    r.Int({"state"}, c.State);
  });
}

bool ReadAPIReply(const QByteArray& Reply, TAPIDigitalInputs& Record) {
  return ReadRecord(Reply, Record,
                    [](TReader& r, TAPIDigitalInputs& d) { r.Array({"value"}, d.Value, TReader::ToByte); });
}

bool ReadAPIReply(const QByteArray& Reply, TAPIAnalogInputs& Record) {
  return ReadRecord(Reply, Record,
                    [](TReader& r, TAPIAnalogInputs& a) { r.Array({"value"}, a.Value, TReader::ToDouble); });
}

bool ReadAPIReply(const QByteArray& Reply, TAPIEnabledCommands& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPIEnabledCommands& e) {
    r.Bool({"cnc.continue"}, e.CNCContinue);
    r.UInt({"cnc.homing"}, e.CNCHoming);
    r.UInt({"cnc.jog.command"}, e.CNCJogCommand);
    r.Bool({"cnc.mdi.command"}, e.CNCMDICommand);
    r.Bool({"cnc.parameters"}, e.CNCParameters);
    r.Bool({"cnc.pause"}, e.CNCPause);
    r.Bool({"cnc.resume"}, e.CNCResume);
    r.Bool({"cnc.start"}, e.CNCStart);
    r.Bool({"cnc.start.from.line"}, e.CNCStartFromLine);
    r.Bool({"cnc.stop"}, e.CNCStop);
    r.Bool({"program.analysis"}, e.ProgramAnalysis);
    r.Bool({"program.analysis.abort"}, e.ProgramAnalysisAbort);
    r.Bool({"program.gcode.add.text"}, e.ProgramGCodeAddText);
    r.Bool({"program.gcode.clear"}, e.ProgramGCodeClear);
    r.Bool({"program.gcode.set.text"}, e.ProgramGCodeSetText);
    r.Bool({"program.load"}, e.ProgramLoad);
    r.Bool({"program.new"}, e.ProgramNew);
    r.Bool({"program.save"}, e.ProgramSave);
    r.UInt({"set.program.position"}, e.SetProgramPosition);
  });
}

namespace {

constexpr std::array<const char*, 3> ExtentKinds = {"min.", "max.", "length."};

template <size_t N>
void ReadExtents(TReader& r, const char* Group, std::array<double, N>& Min, std::array<double, N>& Max,
                 std::array<double, N>& Length) {
  std::array<std::array<double, N>*, 3> parts = {&Min, &Max, &Length};
  for (size_t k = 0; k < ExtentKinds.size(); ++k)
    for (size_t axis = 0; axis < N; ++axis) {
      const std::string key = std::string(ExtentKinds[k]) + char(std::tolower(APIAxisLetters[axis]));
      r.Double({Group, key}, (*parts[k])[axis]);
    }
}

}  // namespace

bool ReadAPIReply(const QByteArray& Reply, TAPIMachiningInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPIMachiningInfo& m) {
    r.Double({"tool.path", "in.fast"}, m.ToolPathInFast);
    r.Double({"tool.path", "in.feed"}, m.ToolPathInFeed);
    r.Double({"tool.path", "total.path"}, m.TotalPath);
    r.Text({"tool.path", "planned.time"}, m.EstimatedTime);
    if (const json* used = r.Find({"tool.path", "used.tool"})) {
      if (!used->is_array()) return r.Fail();
      for (const json& tool : *used) {
        TAPIMachiningInfoUsedTool& t = m.UsedTool.emplace_back();
        TReader element(tool);
        element.UInt({"id"}, t.ToolId);
        element.Double({"in.fast"}, t.InFast);
        element.Double({"in.feed"}, t.InFeed);
        if (!element.Ok()) return r.Fail();
      }
    }
    ReadExtents(r, "tcp.extents.in.fast", m.TCPExtentsInFast.Min, m.TCPExtentsInFast.Max, m.TCPExtentsInFast.Length);
    ReadExtents(r, "tcp.extents.in.feed", m.TCPExtentsInFeed.Min, m.TCPExtentsInFeed.Max, m.TCPExtentsInFeed.Length);
    ReadExtents(r, "joints.in.fast", m.JointsInFast.Min, m.JointsInFast.Max, m.JointsInFast.Length);
    ReadExtents(r, "joints.in.feed", m.JointsInFeed.Min, m.JointsInFeed.Max, m.JointsInFeed.Length);
  });
}

bool ReadAPIReply(const QByteArray& Reply, TAPISystemInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPISystemInfo& s) {
    for (int i = 0; i < apsi_Count; ++i) r.Text({APISystemInfoKeys[i]}, s.Value[i]);
  });
}

bool IsAPIResultTrue(const QByteArray& Reply) {
  if (Reply.isEmpty()) return false;
  const json document = json::parse(Reply.cbegin(), Reply.cend(), nullptr, false);
  if (!document.is_object()) return false;
  const auto res = document.find("res");
  if (res == document.end()) return false;
  QString text;
  if (!TReader::ToText(*res, text)) return false;
  return text.toLower() == QLatin1String("true");
}
