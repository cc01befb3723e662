// Board settings file (settings.xml with its backup copy) and the "controller_settings" element that also travels
// inside other documents.
#include "vxControllerSettings.h"

#include "vxControllerSettingsLog.h"
#include "vxExceptionUtils.h"
#include "vxFileUtils.h"
#include "vxXMLMemento.h"

namespace {

// Saves the settings as a tree of elements and reads them back, with an optional backup copy of
// the file. SaveToMemento and LoadFromMemento handle the element itself, WriteOneFile and
// LoadOneFile deal with one XML file, and SaveToFile and LoadFromFile add the backup. The table
// version stored with the items picks the table for reading, which fixes the known names and the
// array lengths. Reading fills a temporary object first; a failed load from file leaves defaults,
// not the earlier values.
const QString kRootName = QStringLiteral("controller_settings_root");
const QString kElementName = QStringLiteral("controller_settings");
const QString kVersion = QStringLiteral("version");
const QString kId = QStringLiteral("id");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
// Version of the element's layout, apart from the table version stored in infos; the loader
// refuses any other number.
constexpr int32_t kFormatVersion = 1;

[[noreturn]] void Fail() { throw EAbort(); }

IMementoPtr NewChild(const IMementoPtr& Parent, const QString& Name) {
  IMementoPtr child = Parent->CreateChild(Name);
  if (!child) Fail();
  return child;
}

// An empty array still writes its group, without elements; LoadGroup accepts that because it
// returns before looking for the group.
template <typename T, typename Put>
void SaveGroup(const IMementoPtr& Parent, const QString& Group, const QString& Element, int32_t Version,
               const std::vector<T>& Values, Put put) {
  IMementoPtr g = NewChild(Parent, Group);
  g->PutInteger(kVersion, Version);
  for (size_t i = 0; i < Values.size(); ++i) {
    IMementoPtr e = NewChild(g, Element);
    // Ids start at 1, so Values[0] is written with id 1 and the loader subtracts one again.
    e->PutInteger(kId, int32_t(i + 1));
    put(*e, Values[i]);
  }
}

// Reads one parameter group into values (whose length the table version fixes). The group must exist and hold at
// least one element; every element needs an id, ids outside the array are skipped, the others need a value.
template <typename T, typename Get>
void LoadGroup(const IMementoPtr& Parent, const QString& Group, const QString& Element, std::vector<T>& Values,
               Get get) {
  if (Values.empty()) return;
  IMementoPtr g = Parent->GetChild(Group);
  if (!g) Fail();
  const IMementoArray children = g->GetChildren(Element);
  if (children.empty()) Fail();
  for (const IMementoPtr& e : children) {
    int32_t id = 0;
    if (!e->GetInteger(kId, id)) Fail();
    // With 10 values, id 10 fills index 9 and id 11 is skipped. A repeated id overwrites the
    // earlier value, and an id that does not occur leaves its entry as LoadTable set it.
    if (id < 1 || id > int32_t(Values.size())) continue;
    if (!get(*e, Values[size_t(id - 1)])) Fail();
  }
}

bool GetDoubleValue(IMemento& E, double& V) { return E.GetDouble(kValue, V); }

bool GetInt32Value(IMemento& E, int32_t& V) { return E.GetInteger(kValue, V); }

// Signed 16-bit values are kept from their low 16 bits.
bool GetInt16Value(IMemento& E, int16_t& V) {
  int32_t i = 0;
  if (!E.GetInteger(kValue, i)) return false;
  // The unsigned steps wrap rather than refuse: 65535 gives -1 and 70000 gives 4464.
  V = int16_t(uint16_t(uint32_t(i)));
  return true;
}

void PutDoubleValue(IMemento& E, double V) { E.PutDouble(kValue, V); }

void PutIntegerValue(IMemento& E, int32_t V) { E.PutInteger(kValue, V); }

}  // namespace

bool TControllerSettings::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  return CallProtected(lcControllerSettings, Q_FUNC_INFO, [&] {
    IMementoPtr cs = NewChild(Memento, kElementName);
    cs->PutInteger(kVersion, kFormatVersion);
    IMementoPtr infos = NewChild(cs, QStringLiteral("infos"));
    // LoadFromMemento builds its table from this number, so it must be the version the items and
    // arrays belong to.
    infos->PutInteger(kVersion, FVersion);
    for (const TControllerSettingsInfo& i : FInfos) {
      IMementoPtr info = NewChild(infos, QStringLiteral("info"));
      info->PutString(kName, i.Symbol.isEmpty() ? i.Name : i.Symbol);
      info->PutInteger(kValue, i.Value);
    }
    SaveGroup(cs, QStringLiteral("advanced_parameters"), QStringLiteral("advanced_parameter"), FVersion,
              FAdvancedParameters, PutDoubleValue);
    SaveGroup(cs, QStringLiteral("aux_parameters"), QStringLiteral("aux_parameter"), FVersion, FAUXParameters,
              [](IMemento& e, int16_t v) { PutIntegerValue(e, v); });
    SaveGroup(cs, QStringLiteral("plc_parameters"), QStringLiteral("plc_parameter"), FVersion, FPLCParameters,
              PutDoubleValue);
    SaveGroup(cs, QStringLiteral("rtcp_parameters"), QStringLiteral("rtcp_parameter"), FVersion, FRTCPParameters,
              PutDoubleValue);
    SaveGroup(cs, QStringLiteral("scan_laser_linearization_ps"), QStringLiteral("scan_laser_linearization_p"), FVersion,
              FScanLaserLinearizationPs, PutIntegerValue);
    SaveGroup(cs, QStringLiteral("scan_laser_linearization_ms"), QStringLiteral("scan_laser_linearization_m"), FVersion,
              FScanLaserLinearizationMs, [](IMemento& e, int16_t v) { PutIntegerValue(e, v); });
    return true;
  });
}

bool TControllerSettings::LoadFromMemento(const IMementoPtr& Memento) {
  LoadDefaults();
  return CallProtected(
      lcControllerSettings, Q_FUNC_INFO,
      [&] {
        if (!Memento) Fail();
        // The caller may pass the element itself or its parent, which is why LoadOneFile accepts
        // both root names.
        const IMementoPtr cs = Memento->GetName() == kElementName ? Memento : Memento->GetChild(kElementName);
        if (!cs) Fail();
        int32_t formatVersion = 1;
        cs->GetInteger(kVersion, formatVersion);
        if (formatVersion != kFormatVersion) Fail();

        const IMementoPtr infos = cs->GetChild(QStringLiteral("infos"));
        if (!infos) Fail();
        int32_t tableVersion = 1;
        infos->GetInteger(kVersion, tableVersion);
        // An element from a table newer than this program knows is refused as a whole rather than
        // read in part.
        if (tableVersion < kControllerSettingsVersionMin || tableVersion > kControllerSettingsVersionCurrent) Fail();
        TControllerSettings temp;
        temp.LoadTable(tableVersion);

        const IMementoArray items = infos->GetChildren(QStringLiteral("info"));
        if (items.empty()) Fail();
        for (const IMementoPtr& item : items) {
          QString name;
          if (!item->GetString(kName, name)) Fail();
          // Older tables write some items under the spare board symbol they occupy.
          int index = temp.GetIndex(name);
          // The symbol search runs only for names the table does not know and stops at the first
          // match.
          for (int i = 0; index < 0 && i < temp.Count(); ++i) {
            if (temp.FInfos[size_t(i)].Symbol == name) index = i;
          }
          // Unknown items are passed over without a look at their value; items absent from the
          // element keep the value from LoadTable.
          if (index < 0) continue;
          int32_t value = 0;
          if (!item->GetInteger(kValue, value)) Fail();
          temp.SetValue(index, value);
        }

        LoadGroup(cs, QStringLiteral("advanced_parameters"), QStringLiteral("advanced_parameter"),
                  temp.FAdvancedParameters, GetDoubleValue);
        LoadGroup(cs, QStringLiteral("aux_parameters"), QStringLiteral("aux_parameter"), temp.FAUXParameters,
                  GetInt16Value);
        LoadGroup(cs, QStringLiteral("plc_parameters"), QStringLiteral("plc_parameter"), temp.FPLCParameters,
                  GetDoubleValue);
        LoadGroup(cs, QStringLiteral("rtcp_parameters"), QStringLiteral("rtcp_parameter"), temp.FRTCPParameters,
                  GetDoubleValue);
        LoadGroup(cs, QStringLiteral("scan_laser_linearization_ps"), QStringLiteral("scan_laser_linearization_p"),
                  temp.FScanLaserLinearizationPs, GetInt32Value);
        LoadGroup(cs, QStringLiteral("scan_laser_linearization_ms"), QStringLiteral("scan_laser_linearization_m"),
                  temp.FScanLaserLinearizationMs, GetInt16Value);

        // The element carries no backup folder: this object keeps its own.
        temp.FBackupPath = FBackupPath;
        // Reached only when the items and all groups were read, so this object takes over the
        // whole set or none of it.
        Assign(temp);
        return true;
      },
      [this] { LoadDefaults(); });
}

// Writes a single file with a fresh root around the element and leaves the backup logic to its
// callers, so SaveToFile and LoadFromFile can use it for either path.
bool TControllerSettings::WriteOneFile(const QString& FileName) const {
  return CallProtected(lcControllerSettings, Q_FUNC_INFO, [&] {
    const IMementoPtr root = CreateXMLMemento(kRootName);
    if (!root || !SaveToMemento(root)) return false;
    const IPersistablePtr persistable = AsPersistable(root);
    return persistable && persistable->SaveToFile(FileName, MementoEncodingUTF8, false);
  });
}

bool TControllerSettings::SaveToFile(const QString& FileName) const {
  const QString backup = GetBackupFileName(FBackupPath, FileName);
  if (!WriteOneFile(FileName)) return false;
  if (backup.isEmpty()) return true;
  // The backup is what a start falls back on: it is never replaced by a file that does not load again.
  TControllerSettings written;
  // The check reads into another object, so this one stays as it is; it asks whether the file
  // loads, not whether the values match.
  if (!written.LoadOneFile(FileName)) {
    qCWarning(lcControllerSettings).noquote()
        << "Board settings file" << FileName << "does not load again; the backup copy is kept";
    return true;
  }
  // The result is dropped, as the return value reports the main file only.
  WriteOneFile(backup);
  return true;
}

bool TControllerSettings::LoadOneFile(const QString& FileName) {
  return CallProtected(lcControllerSettings, Q_FUNC_INFO, [&] {
    const IMementoPtr root = LoadXMLMemento(FileName);
    if (!root) return false;
    const QString name = root->GetName();
    if (name != kElementName && name != kRootName) return false;
    return LoadFromMemento(root);
  });
}

bool TControllerSettings::LoadFromFile(const QString& FileName) {
  LoadDefaults();
  try {
    const QString backup = GetBackupFileName(FBackupPath, FileName);
    if (LoadOneFile(FileName)) {
      // A main file that loads renews the backup, so the copy also follows changes made to the
      // file outside SaveToFile.
      if (!backup.isEmpty()) WriteOneFile(backup);
      return true;
    }
    if (!backup.isEmpty() && LoadOneFile(backup)) {
      // The main file is rebuilt from the backup. A failed write does not change the result, since
      // the settings are already loaded.
      SaveToFile(FileName);
      return true;
    }
  } catch (...) {
    LogCaughtException(lcControllerSettings, Q_FUNC_INFO);
  }
  // Reached when neither file loads or an exception was caught; it clears whatever an attempt left
  // behind.
  LoadDefaults();
  return false;
}
