/*
 * Turns one reply line into a record. ReadRecord parses the line, takes its "res" object and hands
 * a TReader over it, with a fresh record, to the lambda of the matching ReadAPIReply overload,
 * which names a key path and a target for every field. The reader remembers the first failure and
 * skips all later reads, so the lambdas need no checks of their own, and the record is handed over
 * only if nothing failed. IsAPIResultTrue goes its own way because the "res" of a command is a
 * plain value, not an object.
 */
#include "vxAPIReplyReader.h"

#include "vxAPIReplyKeys.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string_view>

using json = nlohmann::json;

// The client's overrides are the first of the server's, in its order.
const std::array<const char*, apio_Count> APIOverrideNames = [] {
  // Stops the build if the client's enum outgrows the server's list, where copy_n would read past
  // the end of Names.
  static_assert(apio_Count <= APIReplyKey::CNCInfo::Override::Names.size());
  std::array<const char*, apio_Count> names{};
  std::copy_n(APIReplyKey::CNCInfo::Override::Names.begin(), apio_Count, names.begin());
  return names;
}();

// Read by index with TAPISystemInfoField, so the order here must follow that enum. A missing entry
// would still compile and leave a null pointer at the end.
const std::array<const char*, apsi_Count> APISystemInfoKeys = {APIReplyKey::SystemInfo::ControlSoftwareVersion,
                                                               APIReplyKey::SystemInfo::CoreVersion,
                                                               APIReplyKey::SystemInfo::APIServerVersion,
                                                               APIReplyKey::SystemInfo::FirmwareVersion,
                                                               APIReplyKey::SystemInfo::FirmwareVersionTag,
                                                               APIReplyKey::SystemInfo::FirmwareInterfaceLevel,
                                                               APIReplyKey::SystemInfo::OrderCode,
                                                               APIReplyKey::SystemInfo::CustomerID,
                                                               APIReplyKey::SystemInfo::SerialNumber,
                                                               APIReplyKey::SystemInfo::PartNumber,
                                                               APIReplyKey::SystemInfo::CustomizationNumber,
                                                               APIReplyKey::SystemInfo::HardwareVersion,
                                                               APIReplyKey::SystemInfo::OperativeSystem,
                                                               APIReplyKey::SystemInfo::OperativeSystemCRC,
                                                               APIReplyKey::SystemInfo::PLDVersion};

namespace {

using TPath = std::initializer_list<std::string_view>;

// How a whole-number field takes a JSON number with a fraction.
enum class TFraction {
  Refuse,  // a whole number only (3.0 counts as whole)
  // Rounded to the nearest: an inch-mode server writes feeds and axis velocities with one decimal.
  Round,
};

// Common range and fraction test behind every whole-number field. With Round, 12.5 becomes 13 and
// -12.5 becomes -13, as std::round moves halves away from zero; with Refuse, both are rejected and
// 12.0 passes. Booleans, texts and null are no numbers and are rejected. Out may already be
// written when the answer is false, so callers use it only on true.
bool WholeNumber(const json& Value, double Min, double Max, TFraction Fraction, double& Out) {
  // is_number_integer also holds for unsigned values, so the unsigned case is separated inside to
  // read values above the int64_t maximum correctly.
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
  // The range is tested after rounding and before the callers narrow the type, which keeps their
  // casts from double within the target's range.
  return Out >= Min && Out <= Max;
}

// One reply's "res" object, read field by field; the first failure sticks.
class TReader {
 public:
  // Only a reference is kept, so the JSON value must outlive the reader and every pointer Find
  // returns.
  explicit TReader(const json& Res) : FRes(Res) {}
  bool Ok() const { return FOk; }

  // Find returns null only when a failure is already recorded, so skipping the conversion here, as
  // in the other typed reads, never hides a missing key.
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
    // The length is checked before any element is read: a reply with five or seven axis values
    // fails rather than being padded or cut.
    if (!v->is_array() || v->size() != N) return Fail();
    // Stops at the first bad element, with the earlier ones already written to Out; ReadRecord
    // discards such a half-filled record.
    for (size_t i = 0; i < N && FOk; ++i) Check(Convert((*v)[i], Out[i]));
  }
  // Walks down from "res" one key at a time, so a path of two keys reads a member of a nested
  // object. A missing key and a step into something that is no object fail alike. A key holding
  // null is found, but then every converter below refuses it.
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
  // Nothing sets the flag back to true, so a reader that has failed is finished.
  void Fail() { FOk = false; }
  void Check(bool Converted) {
    if (!Converted) FOk = false;
  }

  // Both int32_t limits are exact in a double, so the comparison loses nothing at the edges:
  // 2147483647 passes and 2147483648 is refused. Out is left alone on failure.
  static bool ToInt(const json& v, int32_t& Out, TFraction Fraction = TFraction::Refuse) {
    double d;
    if (!WholeNumber(v, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max(), Fraction, d))
      return false;
    Out = static_cast<int32_t>(d);
    return true;
  }
  // Negative numbers are refused rather than wrapped, so -1 never turns into a mask with all bits
  // set.
  static bool ToUInt(const json& v, uint32_t& Out, TFraction Fraction = TFraction::Refuse) {
    double d;
    if (!WholeNumber(v, 0, std::numeric_limits<uint32_t>::max(), Fraction, d)) return false;
    Out = static_cast<uint32_t>(d);
    return true;
  }
  // Array calls its converter with two arguments, and default arguments are lost when a function
  // is passed as a pointer. This wrapper fixes the rounding mode and has the two-argument shape.
  static bool ToRoundedInt(const json& v, int32_t& Out) { return ToInt(v, Out, TFraction::Round); }
  // Takes 0 to 255; 256, 0.5 and the literals true and false fail, and with them the whole array.
  static bool ToByte(const json& v, uint8_t& Out) {
    double d;
    if (!WholeNumber(v, 0, 255, TFraction::Refuse, d)) return false;
    Out = static_cast<uint8_t>(d);
    return true;
  }
  // Whole numbers are accepted too, so a position sent as 3 reads as 3.0.
  static bool ToDouble(const json& v, double& Out) {
    if (!v.is_number()) return false;
    Out = v.get<double>();
    return true;
  }
  // Accepts the three ways a flag may be written: a literal, a number where anything but zero is
  // true, or the text "true" or "false" in any case. Other texts fail, so the number 1 reads as
  // true while the text "1" is refused.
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
  // Numbers and booleans are taken over in their JSON spelling: 7 gives "7" and the literal true
  // gives "true". IsAPIResultTrue relies on this to treat the literal and the text alike. Null,
  // arrays and objects are refused.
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
  // The last argument turns parse exceptions off. Malformed text then yields a discarded value,
  // which is no object and leaves by the next test.
  json document = json::parse(Reply.cbegin(), Reply.cend(), nullptr, false);
  if (!document.is_object()) return nullptr;
  const auto res = document.find("res");
  if (res == document.end() || !res->is_object()) return nullptr;
  // Moves the object out of the document, which ends with this function, without copying a large
  // reply.
  return std::move(*res);
}

// Reads Record with Fill, or leaves it initial: no partial record.
template <typename R, typename F>
bool ReadRecord(const QByteArray& Reply, R& Record, F Fill) {
  // Reset first, so that each early return below leaves the initial record and not the values of
  // an earlier reply.
  Record.Init();
  // Held in a local because the reader refers to it until Fill has finished.
  const json res = ResObject(Reply);
  if (res.is_null()) return false;
  // Fill works on a separate record, so a failure halfway through cannot show in the caller's.
  R read;
  TReader reader(res);
  Fill(reader, read);
  if (!reader.Ok()) return false;
  Record = std::move(read);
  // Set after the move, since the moved record brings its own HasData, which is still false.
  Record.HasData = true;
  return true;
}

bool ToAxis(const json& v, double& Out) { return TReader::ToDouble(v, Out); }

}  // namespace

// The arrays need exactly six elements each, even when the machine uses fewer axes.
bool ReadAPIReply(const QByteArray& Reply, TAPIAxesInfo& Record) {
  namespace A = APIReplyKey::AxesInfo;
  return ReadRecord(Reply, Record, [](TReader& r, TAPIAxesInfo& a) {
    r.Array({A::JointPosition}, a.JointPosition.V, ToAxis);
    r.Array({A::MachinePosition}, a.MachinePosition.V, ToAxis);
    r.Array({A::ProgramPosition}, a.ProgramPosition.V, ToAxis);
    r.Array({A::MachineTargetPosition}, a.MachineTargetPosition.V, ToAxis);
    r.Array({A::ProgramTargetPosition}, a.ProgramTargetPosition.V, ToAxis);
    // Velocities may carry a fraction and are rounded, so -12.7 is stored as -13; the positions
    // keep their full value.
    r.Array({A::ActualVelocity}, a.ActualVelocity.V, TReader::ToRoundedInt);
    r.UInt({A::WorkingWCS}, a.WorkingWCS);
    r.Array({A::WorkingOffset}, a.WorkingOffset.V, ToAxis);
    r.Bool({A::HomingDone}, a.HomingDone);
    r.UInt({A::HomingDoneMask}, a.HomingDoneMask);
  });
}

// Feeds are rounded, while spindle values, line numbers and override values must be whole: a feed
// of 12.5 is stored as 13, but a spindle value of 12.5 fails the entire record.
bool ReadAPIReply(const QByteArray& Reply, TAPICNCInfo& Record) {
  namespace C = APIReplyKey::CNCInfo;
  return ReadRecord(Reply, Record, [](TReader& r, TAPICNCInfo& c) {
    r.UInt({C::UnitsMode}, c.UnitsMode);
    r.UInt({C::AxesMask}, c.AxesMask);
    r.Int({C::StateMachine}, c.StateMachine);
    r.Int({C::GCodeLine}, c.GCodeLine);
    r.Text({C::WorkedTime}, c.WorkedTime);
    r.Bool({C::Coolant::Name, C::Coolant::Mist}, c.CoolantMist);
    r.Bool({C::Coolant::Name, C::Coolant::Flood}, c.CoolantFlood);
    r.Int({C::Feed::Name, C::Feed::Programmed}, c.FeedProgrammed, TFraction::Round);
    r.Int({C::Feed::Name, C::Feed::Target}, c.FeedTarget, TFraction::Round);
    r.Int({C::Feed::Name, C::Feed::Reference}, c.FeedReference, TFraction::Round);
    r.Int({C::Spindle::Name, C::Spindle::Programmed}, c.SpindleProgrammed);
    r.Int({C::Spindle::Name, C::Spindle::Target}, c.SpindleTarget);
    r.Int({C::Spindle::Name, C::Spindle::Actual}, c.SpindleActual);
    r.Int({C::Spindle::Name, C::Spindle::Load}, c.SpindleLoad);
    r.Int({C::Spindle::Name, C::Spindle::Torque}, c.SpindleTorque);
    r.Int({C::Spindle::Name, C::Spindle::Status}, c.SpindleStatus);
    r.Int({C::Spindle::Name, C::Spindle::Direction}, c.SpindleDirection);
    for (int i = 0; i < apio_Count; ++i) {
      const std::string name = APIOverrideNames[i];
      // A path holds views that do not own their text. The joined keys are therefore kept in named
      // strings that live through the five reads below.
      const std::string min = name + C::Override::MinSuffix, max = name + C::Override::MaxSuffix,
                        enabled = name + C::Override::EnabledSuffix, locked = name + C::Override::LockedSuffix;
      TAPIOverrideValues& o = c.Override[i];
      r.Int({C::Override::Name, name}, o.Value);
      r.Int({C::Override::Name, min}, o.Min);
      r.Int({C::Override::Name, max}, o.Max);
      r.Bool({C::Override::Name, enabled}, o.Enabled);
      r.Bool({C::Override::Name, locked}, o.Locked);
    }
    r.UInt({C::Tool::Name, C::Tool::ID}, c.ToolId);
    r.UInt({C::Tool::Name, C::Tool::Slot}, c.ToolSlot);
    r.UInt({C::Tool::Name, C::Tool::Type}, c.ToolType);
    r.Double({C::Tool::Name, C::Tool::Diameter}, c.ToolDiameter);
    r.Double({C::Tool::Name, C::Tool::OffsetX}, c.ToolOffsetX);
    r.Double({C::Tool::Name, C::Tool::OffsetY}, c.ToolOffsetY);
    r.Double({C::Tool::Name, C::Tool::OffsetZ}, c.ToolOffsetZ);
    r.Double({C::Tool::Name, C::Tool::Param1}, c.ToolParam1);
    r.Double({C::Tool::Name, C::Tool::Param2}, c.ToolParam2);
    r.Double({C::Tool::Name, C::Tool::Param3}, c.ToolParam3);
  });
}

// The file name and message go through Text, so an empty string is valid but null fails the
// record.
bool ReadAPIReply(const QByteArray& Reply, TAPICompileInfo& Record) {
  namespace C = APIReplyKey::CompileInfo;
  return ReadRecord(Reply, Record, [](TReader& r, TAPICompileInfo& c) {
    r.Int({C::Code}, c.Code);
    r.Int({C::CodeLine}, c.CodeLine);
    r.Int({C::FileLine}, c.FileLine);
    r.Text({C::FileName}, c.FileName);
    r.Text({C::Message}, c.CodeMessage);
    r.Int({C::State}, c.State);
  });
}

// The digital outputs are an alias of the same type, so this overload reads their replies too. It
// needs exactly 128 values.
bool ReadAPIReply(const QByteArray& Reply, TAPIDigitalInputs& Record) {
  return ReadRecord(Reply, Record,
                    [](TReader& r, TAPIDigitalInputs& d) { r.Array({APIReplyKey::Value}, d.Value, TReader::ToByte); });
}

// Serves the analog outputs as well, for the same reason, and needs exactly 16 numbers.
bool ReadAPIReply(const QByteArray& Reply, TAPIAnalogInputs& Record) {
  return ReadRecord(Reply, Record,
                    [](TReader& r, TAPIAnalogInputs& a) { r.Array({APIReplyKey::Value}, a.Value, TReader::ToDouble); });
}

// Homing, jogging and setting the position are allowed per axis and come as bit masks, so they are
// read as numbers, and a literal true is refused there. A mask of 5 allows X and Z.
bool ReadAPIReply(const QByteArray& Reply, TAPIEnabledCommands& Record) {
  namespace E = APIReplyKey::EnabledCommands;
  return ReadRecord(Reply, Record, [](TReader& r, TAPIEnabledCommands& e) {
    r.Bool({E::Continue}, e.CNCContinue);
    r.UInt({E::Homing}, e.CNCHoming);
    r.UInt({E::JogCommand}, e.CNCJogCommand);
    r.Bool({E::MDICommand}, e.CNCMDICommand);
    r.Bool({E::Parameters}, e.CNCParameters);
    r.Bool({E::Pause}, e.CNCPause);
    r.Bool({E::Resume}, e.CNCResume);
    r.Bool({E::Start}, e.CNCStart);
    r.Bool({E::StartFromLine}, e.CNCStartFromLine);
    r.Bool({E::Stop}, e.CNCStop);
    r.Bool({E::ProgramAnalysis}, e.ProgramAnalysis);
    r.Bool({E::ProgramAnalysisAbort}, e.ProgramAnalysisAbort);
    r.Bool({E::ProgramGCodeAddText}, e.ProgramGCodeAddText);
    r.Bool({E::ProgramGCodeClear}, e.ProgramGCodeClear);
    r.Bool({E::ProgramGCodeSetText}, e.ProgramGCodeSetText);
    r.Bool({E::ProgramLoad}, e.ProgramLoad);
    r.Bool({E::ProgramNew}, e.ProgramNew);
    r.Bool({E::ProgramSave}, e.ProgramSave);
    r.UInt({E::SetProgramPosition}, e.SetProgramPosition);
  });
}

namespace {

template <size_t N>
void ReadExtents(TReader& r, const char* Group, std::array<double, N>& Min, std::array<double, N>& Max,
                 std::array<double, N>& Length) {
  // The order must match ExtentPrefixes, as index k picks both the key prefix and the target
  // array.
  std::array<std::array<double, N>*, 3> parts = {&Min, &Max, &Length};
  const auto& prefixes = APIReplyKey::MachiningInfo::ExtentPrefixes;
  for (size_t k = 0; k < prefixes.size(); ++k)
    for (size_t axis = 0; axis < N; ++axis) {
      // The key is the prefix followed by the lower-case axis letter. N decides how far the
      // letters go: three values stop at z, six go on to c.
      const std::string key = std::string(prefixes[k]) + char(std::tolower(APIAxisLetters[axis]));
      r.Double({Group, key}, (*parts[k])[axis]);
    }
}

}  // namespace

bool ReadAPIReply(const QByteArray& Reply, TAPIMachiningInfo& Record) {
  namespace M = APIReplyKey::MachiningInfo;
  namespace P = M::ToolPath;
  return ReadRecord(Reply, Record, [](TReader& r, TAPIMachiningInfo& m) {
    r.Double({P::Name, P::InFast}, m.ToolPathInFast);
    r.Double({P::Name, P::InFeed}, m.ToolPathInFeed);
    r.Double({P::Name, P::TotalPath}, m.TotalPath);
    r.Text({P::Name, P::PlannedTime}, m.EstimatedTime);
    // The tool list has no fixed length, so it is walked by hand instead of through Array. An
    // empty list is valid and leaves UsedTool empty.
    if (const json* used = r.Find({P::Name, P::UsedTool})) {
      if (!used->is_array()) return r.Fail();
      for (const json& tool : *used) {
        TAPIMachiningInfoUsedTool& t = m.UsedTool.emplace_back();
        // Each tool gets its own reader, because paths start at the value a reader was given. Its
        // failure is passed on to r, so one bad tool rejects the whole reply; an element that is
        // no object fails at its first key.
        TReader element(tool);
        element.UInt({M::UsedTool::ID}, t.ToolId);
        element.Double({M::UsedTool::InFast}, t.InFast);
        element.Double({M::UsedTool::InFeed}, t.InFeed);
        if (!element.Ok()) return r.Fail();
      }
    }
    ReadExtents(r, M::TCPExtentsInFast, m.TCPExtentsInFast.Min, m.TCPExtentsInFast.Max, m.TCPExtentsInFast.Length);
    ReadExtents(r, M::TCPExtentsInFeed, m.TCPExtentsInFeed.Min, m.TCPExtentsInFeed.Max, m.TCPExtentsInFeed.Length);
    ReadExtents(r, M::JointsInFast, m.JointsInFast.Min, m.JointsInFast.Max, m.JointsInFast.Length);
    ReadExtents(r, M::JointsInFeed, m.JointsInFeed.Min, m.JointsInFeed.Max, m.JointsInFeed.Length);
  });
}

bool ReadAPIReply(const QByteArray& Reply, TAPISystemInfo& Record) {
  return ReadRecord(Reply, Record, [](TReader& r, TAPISystemInfo& s) {
    // Text also takes numbers, so a serial number sent without quotes is still read.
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
  // An object, array or null in "res" has no text form here and counts as refused.
  if (!TReader::ToText(*res, text)) return false;
  return text.toLower() == QLatin1String("true");
}
