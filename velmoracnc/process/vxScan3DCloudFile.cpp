// The point-cloud text file of a scan: a commented header of "#key=value" lines (system identity, date, settings, the
// board's scan settings and the laser linearization tables) followed by one "X;Y;Z" line per point in millimetres
// with three decimals. Windows-1252 with CR LF; other programs read it, so the layout is fixed line by line.
//
// Coordinates are thousandths of a millimetre: written straight from the integers and read by exact decimal
// arithmetic on the digits (a double misses halves such as 0.0025 x 1000), rounded half to even.
#include "vxScan3DManager.h"

#include "vxCNCManagerInstance.h"
#include "vxCNCSystemInfo.h"
#include "vxDateTimeFormat.h"
#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxProcessLog.h"
#include "vxRegularFile.h"
#include "vxSysUtils.h"
#include "vxTimeUtils.h"

#include <QFile>
#include <QHash>
#include <QStringList>

#include <cstdint>
#include <limits>
#include <mutex>
#include <span>
#include <variant>

namespace {

using TSettingsField = std::variant<int8_t TScan3DSettings::*, int16_t TScan3DSettings::*, int32_t TScan3DSettings::*>;

struct TScanFileKey {
  const char* Key;
  TSettingsField Field;
};

// "Scan Settings", in file order.
const TScanFileKey kScanSettingsKeys[] = {
    {"#scan_mode", &TScan3DSettings::ScanMode},
    {"#scan_axis", &TScan3DSettings::ScanAxis},
    {"#scan_size_x", &TScan3DSettings::ScanSizeX},
    {"#scan_size_y", &TScan3DSettings::ScanSizeY},
    {"#scan_size_z", &TScan3DSettings::ScanSizeZ},
    {"#scan_resolution_x", &TScan3DSettings::ScanResolutionX},
    {"#scan_resolution_y", &TScan3DSettings::ScanResolutionY},
    {"#scan_data_top", &TScan3DSettings::ScanDataTop},
    {"#scan_origin_x", &TScan3DSettings::ScanOriginX},
    {"#scan_origin_y", &TScan3DSettings::ScanOriginY},
    {"#scan_origin_z", &TScan3DSettings::ScanOriginZ},
    {"#scan_axis_offset_x", &TScan3DSettings::ScanAxisOffsetX},
    {"#scan_axis_offset_y", &TScan3DSettings::ScanAxisOffsetY},
    {"#scan_axis_offset_z", &TScan3DSettings::ScanAxisOffsetZ},
    {"#scan_probe_offset_x", &TScan3DSettings::ScanProbeOffsetX},
    {"#scan_probe_offset_y", &TScan3DSettings::ScanProbeOffsetY},
    {"#scan_probe_offset_z", &TScan3DSettings::ScanProbeOffsetZ},
    {"#scan_probe_tip_radius", &TScan3DSettings::ScanProbeTipRadius},
    {"#scan_feed_in_scanning", &TScan3DSettings::ScanFeedInScanning},
    {"#scan_feed_in_repositioning", &TScan3DSettings::ScanFeedInRepositioning},
};

// "Board NC Settings", in file order; the linearization tables follow the last.
const TScanFileKey kBoardSettingsKeys[] = {
    {"#scan_probe_axis", &TScan3DSettings::ScanProbeAxis},
    {"#scan_probe_acc_dec_override", &TScan3DSettings::ScanProbeAccDecOverride},
    {"#scan_probe_approach_velocity", &TScan3DSettings::ScanProbeApproachVelocity},
    {"#scan_probe_detach_velocity", &TScan3DSettings::ScanProbeDetachVelocity},
    {"#scan_laser_axis", &TScan3DSettings::ScanLaserAxis},
    {"#scan_laser_offset_x", &TScan3DSettings::ScanLaserOffsetX},
    {"#scan_laser_offset_y", &TScan3DSettings::ScanLaserOffsetY},
    {"#scan_laser_offset_z", &TScan3DSettings::ScanLaserOffsetZ},
    {"#scan_laser_acc_dec_override", &TScan3DSettings::ScanLaserAccDecOverride},
    {"#scan_laser_max_vel_in_scanning", &TScan3DSettings::ScanLaserMaxVelInScanning},
    {"#scan_laser_max_vel_in_repositioning", &TScan3DSettings::ScanLaserMaxVelInRepositioning},
    {"#scan_laser_analog_filter_time", &TScan3DSettings::ScanLaserAnalogFilterTime},
    {"#scan_laser_measure_center", &TScan3DSettings::ScanLaserMeasureCenter},
    {"#scan_laser_measure_at_upper", &TScan3DSettings::ScanLaserMeasureAtUpper},
    {"#scan_laser_measure_at_lower", &TScan3DSettings::ScanLaserMeasureAtLower},
    {"#scan_laser_linearization_points", &TScan3DSettings::ScanLaserLinearizationPoints},
};

// "NC System Info", in file order.
struct TSystemInfoKey {
  const char* Key;
  QString TCNCSystemInfo::*Field;
};
const TSystemInfoKey kSystemInfoKeys[] = {
    {"#machine_name", &TCNCSystemInfo::MachineName},
    {"#control_software_version", &TCNCSystemInfo::ControlSoftwareVersion},
    {"#core_version", &TCNCSystemInfo::CoreVersion},
    {"#api_server_version", &TCNCSystemInfo::APIServerVersion},
    {"#firmware_version", &TCNCSystemInfo::FirmwareVersion},
    {"#firmware_version_tag", &TCNCSystemInfo::FirmwareVersionTag},
    {"#firmware_interface_level", &TCNCSystemInfo::FirmwareInterfaceLevel},
    {"#order_code", &TCNCSystemInfo::OrderCode},
    {"#customer_id", &TCNCSystemInfo::CustomerID},
    {"#serial_number", &TCNCSystemInfo::SerialNumber},
    {"#part_number", &TCNCSystemInfo::PartNumber},
    {"#customization_number", &TCNCSystemInfo::CustomizationNumber},
    {"#hardware_version", &TCNCSystemInfo::HardwareVersion},
    {"#operative_system", &TCNCSystemInfo::OperativeSystem},
    {"#operative_system.crc", &TCNCSystemInfo::OperativeSystemCRC},
    {"#pld_version", &TCNCSystemInfo::PLDVersion},
};

const char kVersionKey[] = "#version";
const char kDataBegin[] = "#scan_acquired_data[";
const char kDataEnd[] = "#]";
const char kSection[] = "#===";

QString LinearizationKey(char Table, int Index) {
  return QString::asprintf("#scan_laser_linearization_%c[%.2d]", Table, Index);
}

// Thousandths as a decimal text with exactly three decimals: 12345 "12.345", -600 "-0.600".
QString ThousandthsText(int32_t Value) {
  const int64_t v = Value;
  const int64_t a = v < 0 ? -v : v;
  return QString::asprintf("%s%lld.%03lld", v < 0 ? "-" : "", static_cast<long long>(a / 1000),
                           static_cast<long long>(a % 1000));
}

bool IsBlankOrControl(QChar C) { return C.unicode() <= 0x20; }

// Without leading and trailing blanks and control characters.
QStringView TrimBlanks(QStringView S) {
  qsizetype b = 0, e = S.size();
  while (b < e && IsBlankOrControl(S[b])) ++b;
  while (e > b && IsBlankOrControl(S[e - 1])) --e;
  return S.mid(b, e - b);
}

// A decimal number ("-1.5", "2", ".25", "3e-2"; "." as decimal separator) times 1000, rounded to the nearest integer
// with halves to even, computed on the digits; false for anything else or a value outside 32 bits.
bool DecimalToThousandths(QStringView Text, int32_t& Value) {
  qsizetype i = 0;
  const qsizetype n = Text.size();
  bool negative = false;
  if (i < n && (Text[i] == u'+' || Text[i] == u'-')) negative = Text[i++] == u'-';
  QByteArray digits;  // every mantissa digit, point left out
  int64_t scale = 3;  // the value is digits x 10^scale
  bool any = false, point = false;
  for (; i < n; ++i) {
    const QChar c = Text[i];
    if (c >= u'0' && c <= u'9') {
      digits.append(char(c.unicode()));
      if (point) --scale;
      any = true;
    } else if (c == u'.' && !point) {
      point = true;
    } else {
      break;
    }
  }
  if (!any) return false;
  if (i < n && (Text[i] == u'e' || Text[i] == u'E')) {
    ++i;
    bool expNegative = false;
    if (i < n && (Text[i] == u'+' || Text[i] == u'-')) expNegative = Text[i++] == u'-';
    int64_t exponent = 0;
    bool expAny = false;
    for (; i < n && Text[i] >= u'0' && Text[i] <= u'9'; ++i) {
      exponent = std::min<int64_t>(exponent * 10 + (Text[i].unicode() - u'0'), 100000);
      expAny = true;
    }
    if (!expAny) return false;
    scale += expNegative ? -exponent : exponent;
  }
  if (i != n) return false;
  // Leading zeros carry nothing.
  qsizetype lead = 0;
  while (lead < digits.size() && digits[lead] == '0') ++lead;
  digits.remove(0, lead);
  if (digits.isEmpty()) {
    Value = 0;
    return true;
  }
  // Integer part: the digits that stay left of the point after scaling; the rest decide the rounding.
  const int64_t keep = int64_t(digits.size()) + scale;
  if (keep > 10) return false;  // above 9,999,999,999 whatever follows
  int64_t whole = 0;
  for (int64_t k = 0; k < keep; ++k) whole = whole * 10 + (k < digits.size() ? digits[qsizetype(k)] - '0' : 0);
  if (keep < int64_t(digits.size())) {
    const qsizetype first = qsizetype(std::max<int64_t>(keep, 0));
    // Digits between the kept ones and the mantissa (keep < 0) are zeros: below one half.
    int cmp;  // dropped part against one half
    if (keep < 0) {
      cmp = -1;
    } else {
      cmp = digits[first] > '5' ? 1 : digits[first] < '5' ? -1 : 0;
      for (qsizetype k = first + 1; cmp == 0 && k < digits.size(); ++k)
        if (digits[k] != '0') cmp = 1;
    }
    if (cmp > 0 || (cmp == 0 && (whole & 1))) ++whole;
  }
  const int64_t v = negative ? -whole : whole;
  if (v < std::numeric_limits<int32_t>::min() || v > std::numeric_limits<int32_t>::max()) return false;
  Value = int32_t(v);
  return true;
}

// The keys of the file: the first line whose part before the first "=" is the key (any case) gives its value.
class TKeyLines {
 public:
  explicit TKeyLines(const QStringList& Lines) {
    for (const QString& line : Lines) {
      const qsizetype eq = line.indexOf(u'=');
      if (eq < 0) continue;
      const QString key = line.left(eq).toLower();
      if (!FValues.contains(key)) FValues.insert(key, line.mid(eq + 1));
    }
  }
  // The value as a decimal integer; false with Why when the key is missing or its value is not one.
  bool Integer(const QString& Key, int32_t& Value, QString& Why) const {
    const auto it = FValues.find(Key.toLower());
    if (it == FValues.end()) {
      Why = QStringLiteral("no key \"%1\"").arg(Key);
      return false;
    }
    bool ok = false;
    Value = it.value().toInt(&ok, 10);
    if (!ok) Why = QStringLiteral("the value \"%1\" of \"%2\" is not an integer").arg(it.value(), Key);
    return ok;
  }

 private:
  QHash<QString, QString> FValues;
};

// Text lines ended by CR LF, LF or CR.
QStringList SplitLines(const QString& Text) {
  QStringList lines;
  qsizetype start = 0;
  const qsizetype n = Text.size();
  for (qsizetype i = 0; i < n; ++i) {
    const QChar c = Text[i];
    if (c != u'\r' && c != u'\n') continue;
    lines.append(Text.mid(start, i - start));
    if (c == u'\r' && i + 1 < n && Text[i + 1] == u'\n') ++i;
    start = i + 1;
  }
  if (start < n) lines.append(Text.mid(start));
  return lines;
}

void StoreField(TScan3DSettings& S, const TSettingsField& Field, int32_t Value) {
  // The 8- and 16-bit fields take the low byte or the low two bytes.
  std::visit([&](auto Member) { S.*Member = static_cast<std::remove_reference_t<decltype(S.*Member)>>(Value); }, Field);
}

int32_t FieldValue(const TScan3DSettings& S, const TSettingsField& Field) {
  return std::visit([&](auto Member) { return int32_t(S.*Member); }, Field);
}

}  // namespace

bool TScan3DManager::SaveAcquiredData(const QString& FileName) {
  return CallProtected(lcProcess, Q_FUNC_INFO, [&] {
    ICNCManager* manager = CNCManager();
    const TCNCSystemInfo info = manager ? manager->CNCSystemInfo() : TCNCSystemInfo();
    QString text;
    auto line = [&text](const QString& Line) {
      text += Line;
      text += QLatin1String("\r\n");
    };
    auto key = [&line](const char* Key, const QString& Value) { line(QLatin1String(Key) + u'=' + Value); };
    auto number = [&key](const char* Key, int32_t Value) { key(Key, QString::number(Value)); };
    auto section = [&line](const char* Title) {
      line(QString());
      line(QLatin1String(kSection));
      line(QLatin1String(Title));
      line(QStringLiteral("#"));
    };

    line(QLatin1String(kSection));
    line(QStringLiteral("#   3D Cloud of Scanned Points"));
    line(QStringLiteral("#"));
    line(QStringLiteral("#   MeshLab compatible file"));
    line(QStringLiteral("#"));
    number(kVersionKey, kScanFileVersion);

    section("#   NC System Info");
    for (const TSystemInfoKey& k : kSystemInfoKeys) {
      QString value = info.*k.Field;
      if (k.Field == &TCNCSystemInfo::OrderCode) value.remove(u' ');  // "0 / 0 / 1 ..." as one word
      key(k.Key, value);
    }

    section("#   Scan Date/Time");
    const TFormatSettings& format = DefaultFormatSettings();
    key("#scan_date", FormatDateTime(format.ShortDateFormat + u' ' + format.LongTimeFormat, DateTimeNow()));
    key("#scan_time", FormatElapsedMs(ScanTime, false) + QLatin1String(" (HH:MM:SS)"));

    section("#   Scan Settings");
    for (const TScanFileKey& k : kScanSettingsKeys) number(k.Key, FieldValue(*this, k.Field));

    section("#   Board NC Settings");
    for (const TScanFileKey& k : kBoardSettingsKeys) number(k.Key, FieldValue(*this, k.Field));
    // The count and the tables come from the board settings separately: write no entry a table does not hold.
    const int count = std::max<int>(ScanLaserLinearizationPoints, 0);
    const int ps = std::min<int>(count, int(ScanLaserLinearizationPs.size()));
    const int ms = std::min<int>(count, int(ScanLaserLinearizationMs.size()));
    for (int i = 1; i <= ps; ++i)
      line(LinearizationKey('p', i) + u'=' + QString::number(ScanLaserLinearizationPs[i - 1]));
    for (int i = 1; i <= ms; ++i)
      line(LinearizationKey('m', i) + u'=' + QString::number(ScanLaserLinearizationMs[i - 1]));

    section("#   Scan Acquired Data as MCS.TCP XYZ");
    line(QLatin1String(kDataBegin));
    {
      TScan3DBlockDataStorage& data = *FScanData;
      std::lock_guard lock(data);
      for (int32_t c = 0; c < data.CountCols(); ++c)
        for (int32_t r = 0; r < data.GetCountRows(c); ++r) {
          const TScan3DBlockData& p = *data.GetData(c, r);
          line(ThousandthsText(p.MachineCoordX) + u';' + ThousandthsText(p.MachineCoordY) + u';' +
               ThousandthsText(p.MachineCoordZ));
        }
    }
    line(QLatin1String(kDataEnd));

    QString why;
    if (WriteFileAtomic(FileName, StringToWindows1252(text), &why)) return true;
    qCWarning(lcProcess).noquote() << "the point-cloud file cannot be written:" << why;
    return false;
  });
}

bool TScan3DManager::LoadAcquiredData(const QString& FileName) {
  Init();
  FScanData->Clear();
  auto fail = [&](const QString& Why) {
    qCWarning(lcProcess).noquote() << QStringLiteral("point-cloud file \"%1\" not loaded: %2").arg(FileName, Why);
    Init();
    FScanData->Clear();
    return false;
  };
  return CallProtected(
      lcProcess, Q_FUNC_INFO,
      [&] {
        QString error;
        const std::optional<QByteArray> bytes = ReadRegularFile(FileName, &error, kModelFileMaxSize);
        if (!bytes) return fail(error);
        const QStringList lines = SplitLines(DecodeTextWithBOM(*bytes));
        const TKeyLines keys(lines);
        QString why;
        int32_t value = 0;
        if (!keys.Integer(QLatin1String(kVersionKey), value, why)) return fail(why);
        if (value != kScanFileVersion)
          return fail(QStringLiteral("version %1 is not %2").arg(value).arg(kScanFileVersion));
        using TKeys = std::span<const TScanFileKey>;
        for (TKeys table : {TKeys(kScanSettingsKeys), TKeys(kBoardSettingsKeys)})
          for (const TScanFileKey& k : table) {
            if (!keys.Integer(QLatin1String(k.Key), value, why)) return fail(why);
            StoreField(*this, k.Field, value);
          }
        if (ScanLaserLinearizationPoints < 0)
          return fail(QStringLiteral("negative linearization count %1").arg(ScanLaserLinearizationPoints));
        ScanLaserLinearizationPs.assign(size_t(ScanLaserLinearizationPoints), 0);
        ScanLaserLinearizationMs.assign(size_t(ScanLaserLinearizationPoints), 0);
        for (int i = 1; i <= ScanLaserLinearizationPoints; ++i) {
          if (!keys.Integer(LinearizationKey('p', i), value, why)) return fail(why);
          ScanLaserLinearizationPs[size_t(i - 1)] = value;
          if (!keys.Integer(LinearizationKey('m', i), value, why)) return fail(why);
          ScanLaserLinearizationMs[size_t(i - 1)] = int16_t(value);
        }

        qsizetype at = 0;
        while (at < lines.size() && lines[at].compare(QLatin1String(kDataBegin), Qt::CaseInsensitive) != 0) ++at;
        if (at == lines.size()) return fail(QStringLiteral("no line \"%1\"").arg(QLatin1String(kDataBegin)));
        // Every later line that is not empty and holds no "#" is a point, also after the end marker.
        for (++at; at < lines.size(); ++at) {
          const QStringView l = TrimBlanks(lines[at]);
          if (l.isEmpty() || l.contains(u'#')) continue;
          const qsizetype s1 = l.indexOf(u';');
          const qsizetype s2 = s1 < 0 ? -1 : l.indexOf(u';', s1 + 1);
          const QStringView fields[3] = {
              TrimBlanks(s1 < 0 ? l : l.left(s1)),
              s1 < 0 ? QStringView() : TrimBlanks(s2 < 0 ? l.mid(s1 + 1) : l.mid(s1 + 1, s2 - s1 - 1)),
              s2 < 0 ? QStringView() : TrimBlanks(l.mid(s2 + 1))};
          auto point = std::make_unique<TScan3DBlockData>();
          int32_t* coords[3] = {&point->MachineCoordX, &point->MachineCoordY, &point->MachineCoordZ};
          for (int k = 0; k < 3; ++k)
            if (!DecimalToThousandths(fields[k], *coords[k]))
              return fail(QStringLiteral("line %1: \"%2\" is not a point").arg(at + 1).arg(l));
          FScanData->AddData(0, std::move(point));
        }
        return true;
      },
      [&] {
        Init();
        FScanData->Clear();
      });
}
