#include "vxAPISetRequests.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxGNUGetTextUtils.h"
#include "vxIDesktopManager.h"
#include "vxNGCParameters.h"
#include "vxNGCPositions.h"
#include "vxNGCValueLimits.h"
#include "vxProgramSettings.h"
#include "vxTargetKyronAccess.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>

namespace {

// The numbered parameters a client may write: a block must lie wholly inside one of these ranges.
struct TParameterRange {
  int64_t First;
  int64_t Last;
};
constexpr std::array<TParameterRange, 3> kWritableParameters = {{{100, 499}, {4000, 4999}, {6000, 6999}}};

// The RTCP kinematics parameters by member, with the axis whose units convert them.
struct TKinematicsMember {
  const char* Name;
  int Axis;
};
constexpr std::array<TKinematicsMember, 6> kKinematicsMembers = {
    {{"h.x", 1}, {"h.y", 2}, {"h.z", 3}, {"j.x", 1}, {"j.y", 2}, {"j.z", 3}}};
// Values closer than this are equal (the settings keep millimetres).
constexpr double kKinematicsTolerance = 0.000001;

constexpr int32_t kBoardWriteRetries = 3;

// The feature that lets a client set the program position of each axis (X..C), as "enabled.commands" reports it.
constexpr std::array<TCNCAvailableFeature, 6> kSetProgramPositionFeatures = {
    cncf_SetProgramPositionX, cncf_SetProgramPositionY, cncf_SetProgramPositionZ,
    cncf_SetProgramPositionA, cncf_SetProgramPositionB, cncf_SetProgramPositionC};
constexpr std::array<const char*, 6> kOriginOffsetSymbols = {
    "SYS_DATR.ActiveOriginOffsetX", "SYS_DATR.ActiveOriginOffsetY", "SYS_DATR.ActiveOriginOffsetZ",
    "SYS_DATR.ActiveOriginOffsetA", "SYS_DATR.ActiveOriginOffsetB", "SYS_DATR.ActiveOriginOffsetC"};

bool BlockWritable(int64_t Address, int64_t Count) {
  for (const TParameterRange& r : kWritableParameters)
    if (Address >= r.First && Address + Count - 1 <= r.Last) return true;
  return false;
}

// The elements of an array member, or nullptr when the member is absent or no array.
const nlohmann::json* ArrayMember(const TAPIRequest& Request, const char* Name) {
  const nlohmann::json* v = Request.Member({Name});
  return v && v->is_array() ? v : nullptr;
}

// Whether the work offset Value of Axis in coordinate system System is one a compile can hand to the board, alone and
// with the G92 offset that every compile adds to it (a compile that meets one beyond fails, and so would every later
// one). The reason of a refusal is logged here.
bool WorkOffsetHoldable(const TNGCParameters& Parameters, int32_t System, int32_t Axis, double Value) {
  const double g92 = Parameters.GetG92Offset(Axis);
  const double sum = Value + (std::isnan(g92) ? 0.0 : g92);
  if (FitsNGCStreamLength(Value) && FitsNGCStreamLength(sum)) return true;
  qCWarning(lcAPIEngine).noquote() << QStringLiteral(
                                          "wcs.info refused: work offset %1 of axis %2 in system %3 (with the G92 "
                                          "offset %4) is beyond what the machine can hold, +-%5 mm")
                                          .arg(Value, 0, 'g', 17)
                                          .arg(Axis)
                                          .arg(System)
                                          .arg(g92, 0, 'g', 17)
                                          .arg(NGCMaxStreamLength, 0, 'f', 4);
  return false;
}

}  // namespace

int32_t MillimetresToThousandths(double Value) {
  const double thousandths = std::trunc(Value * 1000.0 + std::copysign(1e-6, Value));
  if (!(thousandths >= std::numeric_limits<int32_t>::min() && thousandths <= std::numeric_limits<int32_t>::max()))
    // NaN or beyond the board's integer: nothing is written
    RaiseAbortWithReason(lcAPIEngine, QStringLiteral("API request refused: %1 mm is no board length").arg(Value));
  return static_cast<int32_t>(thousandths);
}

void DoSetCNCParameters(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (!manager.AvailableFeatures().Contains(cncf_CNCParameters)) return;
  int32_t address = 0;
  if (!Call.Request.GetInt32({"address"}, address)) return;
  const nlohmann::json* values = ArrayMember(Call.Request, "values");
  const nlohmann::json* descriptions = ArrayMember(Call.Request, "descriptions");
  const size_t v = values ? values->size() : 0;
  const size_t d = descriptions ? descriptions->size() : 0;
  if ((v == 0 && d == 0) || (values && descriptions && v != d)) return;
  const size_t n = std::max(v, d);
  if (!BlockWritable(address, static_cast<int64_t>(n))) return;
  TNGCParameters& parameters = *manager.NGCParameters();
  for (size_t i = 0; i < n; ++i) {
    const int32_t number = address + static_cast<int32_t>(i);
    // A bad element ends the request there; the elements before it stay written.
    if (values) {
      double value = 0;
      if (!TAPIRequest::ReadDouble((*values)[i], value)) return;
      if (!parameters.IsReadOnly(number)) parameters.SetValue(number, value);
    }
    if (descriptions) {
      QString text;
      if (!TAPIRequest::ReadText((*descriptions)[i], text)) return;
      if (!parameters.IsReadOnly(number)) parameters.SetDescription(number, text);
    }
  }
  APIAnswer(Engine, true);
}

void DoSetKinematics(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  std::unique_ptr<TControllerSettings> copy = manager.ControllerSettings()->Clone();
  bool changed = false;
  for (size_t i = 0; i < kKinematicsMembers.size(); ++i) {
    double value = 0;
    if (!Call.Request.GetDouble({kKinematicsMembers[i].Name}, value)) continue;
    value = Engine.UnitsValueToMM(kKinematicsMembers[i].Axis, value);
    const int index = static_cast<int>(i);
    if (std::abs(value - copy->GetRTCPParameters(index)) > kKinematicsTolerance) {
      copy->SetRTCPParameters(index, value);
      changed = true;
    }
  }
  if (!changed) return APIAnswer(Engine, true);
  if (!manager.GetAndUpdateAvailableFeatures().Contains(cncf_SetKinematics)) return;
  IDesktopManager* desktop = DesktopManager();
  APIAnswer(Engine, desktop && desktop->ControllerSettingsChanged(copy.get()));
}

void DoSetLocalization(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  TProgramSettings& settings = *manager.ProgramSettings();
  // A member of another type ("1" for the units) counts as not given: it changes nothing and refuses nothing.
  std::optional<TUnitsMode> units;
  int64_t mode = 0;
  if (Call.Request.GetInt64({"units.mode"}, mode)) {
    if (mode != unmdMM && mode != unmdINCH) return;
    if (static_cast<TUnitsMode>(mode) != settings.UnitsMode) units = static_cast<TUnitsMode>(mode);
  }
  std::optional<QString> language;
  QString name;
  if (Call.Request.GetText({"locale.name"}, name)) {
    if (!GNURetranslateManager().IsLanguageAvailable(name)) return;
    if (name != GNURetranslateManager().CurrentLocaleName()) language = name;
  }
  // Both checks passed: now apply.
  if (units) settings.UnitsMode = *units;
  if (language)
    if (IDesktopManager* desktop = DesktopManager()) desktop->ChangeLanguage(*language);
  APIAnswer(Engine, true);
}

void DoSetOperatorResponse(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  TOperatorResponseInfo response;
  response.Init();
  int64_t type = 0;
  int64_t elements = 0;
  if (!Call.Request.GetText({"id"}, response.ResponseID)) return;
  if (!Call.Request.GetInt64({"type"}, type) || (type != orptContinue && type != orptStop)) return;
  if (!Call.Request.GetInt64({"data", "elements"}, elements) || elements < 0 ||
      elements > static_cast<int64_t>(std::size(kOperatorValueNames)))
    return;
  response.ResponseType = static_cast<TOperatorResponseType>(type);
  response.ResponseData.UserMediaMessageElements = static_cast<uint32_t>(elements);
  int i = 1;
  for (const char* name : kOperatorValueNames) {
    const nlohmann::json* value = Call.Request.Member({"data", name});
    double number = 0;
    const bool read = value && TAPIRequest::ReadDouble(*value, number) && std::isfinite(number);
    const bool unset = value && value->is_null();
    // The values a Continue hands to the running program must all be given: a missing or non-numeric value would
    // reach the program as 0. Refused here, the request stays pending for a proper answer (or a Stop, which needs no
    // values). A null is the client's way to leave a value unset and reaches the program as such.
    if (i <= elements && type == orptContinue && !read && !unset) return;
    if (read)
      response.ResponseData.D(i) = number;
    else if (unset)
      response.ResponseData.D(i) = std::numeric_limits<double>::quiet_NaN();
    ++i;
  }
  APIAnswer(Engine, manager.OperatorResponseSet(response));
}

void DoSetOverride(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  QString name;
  int64_t value = 0;
  if (!Call.Request.GetText({"name"}, name) || !Call.Request.GetInt64({"value"}, value)) return;
  if (value < std::numeric_limits<int16_t>::min() || value > std::numeric_limits<int16_t>::max()) return;
  const QByteArray key = name.trimmed().toLower().toUtf8();
  const std::optional<TCNCOverrideType> type =
      APIOverrideTypeByName(std::string_view(key.constData(), static_cast<size_t>(key.size())));
  if (!type) return;
  APIAnswer(Engine, manager.SetOverrideValue(*type, static_cast<int16_t>(value)));
}

void DoSetProgramPosition(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  std::array<std::optional<double>, kAPIAxisCount> values;
  for (size_t i = 0; i < values.size(); ++i) {
    double value = 0;
    if (Call.Request.GetDouble({"data", APIAxisName(static_cast<int>(i))}, value)) values[i] = value;
  }
  // Every axis given is checked before any moves its origin: while the board works, or for a value the machine cannot
  // hold, the request changes nothing.
  const TCNCAvailableFeatures features = manager.GetAndUpdateAvailableFeatures();
  TNGCPositions* positions = manager.NGCPositions();
  if (!positions) return;
  for (size_t i = 0; i < values.size(); ++i) {
    const int axis = static_cast<int>(i) + 1;
    if (!values[i]) continue;
    if (!features.Contains(kSetProgramPositionFeatures[i])) {
      qCInfo(lcAPIEngine) << "program position of axis" << axis << "refused: not enabled now";
      return;
    }
    if (!positions->ProgramPositionFits(axis, Engine.UnitsValueToMM(axis, *values[i]))) return;
  }
  bool all = true;
  for (size_t i = 0; i < values.size(); ++i) {
    const int axis = static_cast<int>(i) + 1;
    if (values[i]) all = manager.ProgramPositionSet(axis, Engine.UnitsValueToMM(axis, *values[i])) && all;
  }
  APIAnswer(Engine, all);
}

void DoSetWCSInfo(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  int32_t wcs = 0;
  if (!Call.Request.GetInt32({"wcs"}, wcs) || wcs < 1 || wcs > 9) return;
  const bool activate = Call.Request.Member({"activate"}) != nullptr;  // its value is not consulted
  std::array<std::optional<double>, kAPIAxisCount> coordinates;
  bool given = activate;
  for (size_t i = 0; i < coordinates.size(); ++i) {
    double value = 0;
    if (Call.Request.GetDouble({"data", APIAxisName(static_cast<int>(i))}, value)) {
      coordinates[i] = value;
      given = true;
    }
  }
  if (!given || !manager.GetAndUpdateAvailableFeatures().Contains(cncf_CNCParameters)) return;
  TNGCParameters& parameters = *manager.NGCParameters();
  for (size_t i = 0; i < coordinates.size(); ++i)
    if (coordinates[i] && !WorkOffsetHoldable(parameters, wcs, static_cast<int32_t>(i) + 1, *coordinates[i])) return;
  // Changed on a copy: the live parameters take it once the board has every value.
  std::unique_ptr<TNGCParameters> changed = parameters.Clone();
  if (activate) changed->SetValue(nspActiveWCS, wcs);
  for (size_t i = 0; i < coordinates.size(); ++i)
    if (coordinates[i])
      changed->SetValue(NGCWorkCoordinateParameter(wcs, static_cast<int32_t>(i) + 1), *coordinates[i]);

  if (manager.ConnectionState() == cncs_Connected) {
    // The board works in the active system: it receives that system's number with its offsets (plus G92).
    std::array<int32_t, 6> offsets{};
    for (int axis = 1; axis <= 6; ++axis)
      offsets[static_cast<size_t>(axis - 1)] =
          MillimetresToThousandths(changed->GetCoordSystem(axis) + changed->GetG92Offset(axis));
    const int32_t active = static_cast<int32_t>(std::lround(changed->GetValue(nspActiveWCS)));
    TTargetKyronAccess& board = *manager.TargetKyronAccess();
    if (!board.WriteValue(active, "SYS_DATR.ActiveOriginOffsetID", kBoardWriteRetries)) return;
    for (size_t i = 0; i < offsets.size(); ++i)
      if (!board.WriteValue(offsets[i], kOriginOffsetSymbols[i], kBoardWriteRetries)) return;
    parameters.Assign(*changed);
    if (IProjectManagerLink* project = manager.ProjectManager()) {
      parameters.SaveToFile(project->GCodeParametersFileName());
      project->ClearData();  // compiled with the old offsets
    }
  } else {
    parameters.Assign(*changed);
  }
  APIAnswer(Engine, true);
}
