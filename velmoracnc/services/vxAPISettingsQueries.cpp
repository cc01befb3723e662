/*
 * Answers four read-only queries by collecting values from the board settings, the numbered G-code
 * parameters and the live board monitor into JSON text. Each handler takes the manager from the
 * engine, reads what it needs, has the engine convert lengths and speeds to the units of the
 * reply, and ends in a single APIAnswerData call. The handlers share no state of their own, so
 * they can be called in any order. Only the parameter query takes arguments, and it returns
 * without answering when they are missing or out of range.
 */
#include "vxAPISettingsQueries.h"

#include "vxAPIHandlerSupport.h"
#include "vxAPIReplyBuilder.h"
#include "vxCNCManager.h"
#include "vxControllerSettings.h"
#include "vxKyronDataMonitor.h"
#include "vxNGCParameters.h"

#include <array>

namespace {

// The axes' letters in the names of their board settings.

// The ranges of numbered parameters a client may read: the user parameters and the two free blocks. The system
// parameters 5000-5999 are not among them.
constexpr std::array<std::pair<int64_t, int64_t>, 3> kReadableParameters = {{{100, 499}, {4000, 4999}, {6000, 6999}}};

int32_t Setting(const TControllerSettings& Settings, const QString& Name) { return Settings.GetValueByName(Name); }
// Board settings of an axis are named by its letter followed directly by the item: "X" and
// "MaxLimit" give "XMaxLimit".
QString AxisSetting(const char* Letter, const char* Item) { return QLatin1String(Letter) + QLatin1String(Item); }

}  // namespace

void DoGetMachineSettings(TAPIRequestsManager& Engine, const TAPICall&) {
  const TControllerSettings& settings = *APIManager(Engine).ControllerSettings();
  TAPIJSONObject axis;
  axis.Add("machine.type", APIInt(Setting(settings, QStringLiteral("MachineType"))))
      .Add("kinematics.model", APIInt(Setting(settings, QStringLiteral("KinematicsModel"))));
  // Two numberings meet here: the name and letter lookups take the index from 0, while the unit
  // conversions take the axis number from 1. Passing one for the other would convert a value by
  // the rules of the neighbouring axis.
  for (int i = 0; i < kAPIAxisCount; ++i) {
    const QString name = QLatin1String(APIAxisName(i));
    const char* letter = AxisLetterName(i);
    const int number = i + 1;
    axis.Add(name + QLatin1String(".type"), APIInt(Setting(settings, AxisSetting(letter, "AxisType"))))
        .Add(name + QLatin1String(".max.vel"),
             Engine.AxisSpeedToUnitsText(number, Setting(settings, AxisSetting(letter, "MaxVelocity"))))
        // Without an axis number: the acceleration of a rotary axis is converted in inch mode like a length.
        .Add(name + QLatin1String(".acc"),
             Engine.MicronsToUnitsText(Setting(settings, AxisSetting(letter, "Acceleration"))))
        .Add(name + QLatin1String(".min.lim"),
             Engine.AxisMicronsToUnitsText(number, Setting(settings, AxisSetting(letter, "MinLimit"))))
        .Add(name + QLatin1String(".max.lim"),
             Engine.AxisMicronsToUnitsText(number, Setting(settings, AxisSetting(letter, "MaxLimit"))));
  }
  // RTCP parameters 0-2 are the head offsets H, 3-5 the joint offsets J, each X, Y, Z.
  const char* const kinematics[] = {"kinematics.h.x", "kinematics.h.y", "kinematics.h.z",
                                    "kinematics.j.x", "kinematics.j.y", "kinematics.j.z"};
  // The remainder maps both triples onto axes 1 to 3. For i = 4 it gives 4 % 3 + 1 = 2, so
  // "kinematics.j.y" is converted as a Y value.
  for (int i = 0; i < 6; ++i)
    axis.Add(kinematics[i], Engine.AxisValueToUnitsText(i % 3 + 1, settings.GetRTCPParameters(i)));
  APIAnswerData(Engine, TAPIJSONObject().Add("axis", axis.Text()).Text());
}

// Answers with two parallel arrays, values and descriptions, in which the same index belongs to
// the same parameter. Each early return leaves the handler before APIAnswerData, so a refused
// request gets no partial data.
void DoGetCNCParameters(TAPIRequestsManager& Engine, const TAPICall& Call) {
  TCNCManager& manager = APIManager(Engine);
  if (!manager.AvailableFeatures().Contains(cncf_CNCParameters)) return;
  int32_t address = 0;
  int32_t elements = 0;
  if (!Call.Request.GetInt32({"address"}, address) || !Call.Request.GetInt32({"elements"}, elements)) return;
  // A count below 1 would put the last number before the first, and such an empty range could
  // still pass the check against the blocks.
  if (elements < 1) return;
  // In 64 bits: a huge count must not wrap round into a range that passes.
  const int64_t first = address;
  const int64_t last = first + elements - 1;
  bool readable = false;
  // The whole range has to fit inside one block. Address 100 with 400 elements ends at 499 and
  // passes; with 401 it ends at 500 and is refused, as is a range that starts in one block and
  // ends in another.
  for (const auto& [low, high] : kReadableParameters) readable = readable || (first >= low && last <= high);
  if (!readable) return;
  const TNGCParameters& parameters = *manager.NGCParameters();
  TAPIJSONArray values;
  TAPIJSONArray descriptions;
  for (int64_t number = first; number <= last; ++number) {
    // The cast loses nothing, because the range check has already limited the number to 6999.
    const auto id = static_cast<int32_t>(number);
    values.Add(FloatToJSONText(parameters.GetValue(id)));
    descriptions.Add(APIQuoted(Engine, parameters.GetDescription(id)));
  }
  APIAnswerData(Engine, TAPIJSONObject().Add("values", values.Text()).Add("descriptions", descriptions.Text()).Text());
}

void DoGetCoordinateSystemsInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  const TKyronDataMonitor& monitor = *manager.KyronDataMonitor();
  const TNGCParameters& parameters = *manager.NGCParameters();
  TAPIJSONArray offset;
  // The active offset comes from the board in integer microns, by index from 0, whereas the table
  // of systems below is read from the G-code parameters, by axis number from 1.
  for (int i = 0; i < kAPIAxisCount; ++i) offset.Add(Engine.AxisMicronsToUnitsText(i + 1, monitor.Offset(i)));
  TAPIJSONObject reply;
  reply.Add("working.wcs", APIInt(monitor.OriginID())).Add("working.offset", offset.Text());
  // Systems are numbered from 1, which gives the member names "wcs.1", "wcs.2" and so on, each
  // holding one array with a value per axis.
  for (int system = 1; system <= kNGCWorkCoordinateSystems; ++system) {
    TAPIJSONArray values;
    for (int axis = 1; axis <= kAPIAxisCount; ++axis)
      values.Add(Engine.AxisValueToUnitsTextFine(axis, parameters.GetValue(NGCWorkCoordinateParameter(system, axis))));
    reply.Add(QStringLiteral("wcs.%1").arg(system), values.Text());
  }
  APIAnswerData(Engine, reply.Text());
}

void DoGetScanningLaserInfo(TAPIRequestsManager& Engine, const TAPICall&) {
  TCNCManager& manager = APIManager(Engine);
  const TKyronDataMonitor& monitor = *manager.KyronDataMonitor();
  const TControllerSettings& settings = *manager.ControllerSettings();
  // Held in 64 bits so that the Z sum below stays wide. The reply reports this reading as it is;
  // the measuring centre is subtracted only for the Z position.
  const int64_t measure = monitor.Scan3DLaserHMeasure();
  // The laser head in machine coordinates (0.001 mm), summed in 64 bits so that no sum wraps.
  const int64_t x = int64_t(monitor.JointPosition(0)) + Setting(settings, QStringLiteral("ScanLaserOffsetX"));
  const int64_t y = int64_t(monitor.JointPosition(1)) + Setting(settings, QStringLiteral("ScanLaserOffsetY"));
  // Z also follows the measured height, relative to the centre of the measuring range. With a
  // joint at -50000, an offset of 2000, a measure of 10500 and a centre of 10000, the sum is
  // -47500, that is -47.5 mm.
  const int64_t z = int64_t(monitor.JointPosition(2)) + Setting(settings, QStringLiteral("ScanLaserOffsetZ")) +
                    measure - Setting(settings, QStringLiteral("ScanLaserMeasureCenter"));
  APIAnswerData(Engine, TAPIJSONObject()
                            .Add("laser.out.bit", APIInt(APISigned16(monitor.Scan3DLaserOutbit())))
                            .Add("laser.out.umf", APIInt(APISigned16(monitor.Scan3DLaserOutUmF())))
                            .Add("laser.h.measure", Engine.AxisMicronsToUnitsText(3, measure))
                            .Add("laser.mcs.x.position", Engine.AxisMicronsToUnitsText(1, x))
                            .Add("laser.mcs.y.position", Engine.AxisMicronsToUnitsText(2, y))
                            .Add("laser.mcs.z.position", Engine.AxisMicronsToUnitsText(3, z))
                            .Text());
}
