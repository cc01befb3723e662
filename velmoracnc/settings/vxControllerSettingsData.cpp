// Builds the item tables of every board settings version once and hands them out read-only.
#include "vxControllerSettingsData.h"

#include <array>
#include <unordered_set>

namespace {

// Items, advanced, AUX, PLC, RTCP, Ps, Ms, RTCP mode tables; index = version - 1.
constexpr std::array<TControllerSettingsLayout, 14> kLayouts = {{
    {152, 0, 0, 0, 0, 0, 0, 0},
    {234, 0, 0, 0, 0, 0, 0, 0},
    {249, 0, 0, 0, 0, 0, 0, 0},
    {259, 0, 0, 0, 0, 0, 0, 0},
    {306, 0, 0, 0, 30, 0, 0, 3},
    {519, 0, 32, 100, 30, 0, 0, 3},
    {519, 0, 32, 100, 30, 0, 0, 3},
    {581, 150, 32, 100, 30, 0, 0, 3},
    {593, 150, 32, 100, 30, 0, 0, 4},
    {636, 150, 32, 100, 30, 0, 0, 4},
    {658, 150, 32, 100, 30, 0, 0, 4},
    {695, 150, 32, 100, 30, 20, 20, 4},
    {695, 150, 32, 100, 30, 20, 20, 12},
    {697, 150, 32, 100, 30, 20, 20, 16},
}};

using TEditFn = void (*)(TControllerSettingsTableEditor&);
// Editing step that derives version (index + 1) from the next newer one.
constexpr std::array<TEditFn, 13> kEdits = {
    ControllerSettingsEditV1,  ControllerSettingsEditV2,  ControllerSettingsEditV3,  ControllerSettingsEditV4,
    ControllerSettingsEditV5,  ControllerSettingsEditV6,  ControllerSettingsEditV7,  ControllerSettingsEditV8,
    ControllerSettingsEditV9,  ControllerSettingsEditV10, ControllerSettingsEditV11, ControllerSettingsEditV12,
    ControllerSettingsEditV13,
};

TRTCPParameterInfos MakeModeInfos(std::initializer_list<const char*> Descriptions) {
  TRTCPParameterInfos infos;
  for (const char* d : Descriptions) infos.push_back({udtpSpace, QString::fromLatin1(d)});
  return infos;
}

// RTCP mode descriptions of a version. Up to version 12 the boards knew three or four modes, described in short
// form; version 13 has the first twelve modes of version 14 (the head-table modes came later).
TRTCPParameterModeInfos BuildModeInfos(int Version, int ModeTables) {
  // Zero mode tables means the version has no RTCP modes at all, as for versions 1 to 4, so the
  // list stays empty.
  TRTCPParameterModeInfos modes;
  if (ModeTables == 0) return modes;
  if (Version >= 13) {
    const TControllerSettingsRTCPModes& v14 = ControllerSettingsRTCPModesV14();
    // The layout's count cuts the version 14 list short: 12 modes for version 13, 16 for version
    // 14. The second bound keeps the index inside the list if it is shorter than the layout
    // claims.
    for (int m = 0; m < ModeTables && m < int(v14.size()); ++m) {
      TRTCPParameterInfos infos;
      for (const char* d : v14[m]) infos.push_back({udtpSpace, QString::fromLatin1(d)});
      modes.push_back(std::move(infos));
    }
    return modes;
  }
  const TRTCPParameterInfos tableTable = MakeModeInfos({"Table-Table D:X", "Table-Table D:Y", "Table-Table D:Z"});
  const TRTCPParameterInfos headHead = MakeModeInfos(
      {"Head-Head H:X", "Head-Head H:Y", "Head-Head H:Z", "Head-Head J:X", "Head-Head J:Y", "Head-Head J:Z"});
  modes.push_back(tableTable);
  modes.push_back(tableTable);
  modes.push_back(headHead);
  // Versions 5 to 8 have three mode tables and stop at one head-head entry; versions 9 to 12 have
  // four, and the last repeats the same six descriptions.
  if (ModeTables >= 4) modes.push_back(headHead);
  return modes;
}

TControllerSettingsInfos RowsToInfos(std::span<const TControllerSettingsTableRow> Rows) {
  TControllerSettingsInfos infos;
  infos.reserve(Rows.size());
  for (const TControllerSettingsTableRow& r : Rows) {
    TControllerSettingsInfo info;
    info.Size = QLatin1Char(r.Size);
    info.Name = QString::fromLatin1(r.Name);
    info.Symbol = QString::fromLatin1(r.Symbol);
    info.Min = QString::fromLatin1(r.Min);
    info.Max = QString::fromLatin1(r.Max);
    info.DP = QString::fromLatin1(r.DP);
    info.Units = r.Units;
    info.Value = r.Value;
    infos.push_back(std::move(info));
  }
  return infos;
}

// Fills one table from its finished rows and checks them against kLayouts. Layout has to be set
// first, since both the row count check and the mode list read it. A wrong count or a repeated
// name throws std::logic_error, so a faulty editing step stops the build instead of yielding a
// shifted table.
void Finish(TControllerSettingsTable& Table, int version, TControllerSettingsInfos infos) {
  Table.Version = version;
  Table.Layout = kLayouts[version - 1];
  if (int(infos.size()) != Table.Layout.Items)
    throw std::logic_error("board settings table " + std::to_string(version) + " has " + std::to_string(infos.size()) +
                           " items");
  Table.Infos = std::move(infos);
  Table.NameHash.Map.reserve(Table.Infos.size());
  for (int i = 0; i < int(Table.Infos.size()); ++i) {
    // The hash maps a name to its row position, so the rows must keep their order from here on.
    // emplace reports false when the name is already present.
    if (!Table.NameHash.Map.emplace(Table.Infos[i].Name, i).second)
      throw std::logic_error("duplicate board settings item " + Table.Infos[i].Name.toStdString());
  }
  Table.RTCPModeInfos = BuildModeInfos(version, Table.Layout.RTCPModeTables);
}

// Derives the tables backwards, each from the next newer one, so a change to the version 14 rows
// or to one editing step carries into every older version below it.
struct TAllTables {
  std::array<TControllerSettingsTable, 14> Tables;

  TAllTables() {
    TControllerSettingsInfos rows = RowsToInfos(ControllerSettingsRowsV14());
    // Passed as a copy, because the loop goes on editing the same rows.
    Finish(Tables[13], 14, rows);
    for (int version = 13; version >= 1; --version) {
      TControllerSettingsTableEditor editor(std::move(rows));
      // The first pass runs kEdits[12], which turns the 697 rows of version 14 into the 695 of
      // version 13; the last runs kEdits[0] and leaves the 152 rows of version 1.
      kEdits[version - 1](editor);
      // The move into the editor gave the rows away, so they are taken back before Finish copies
      // them and the next pass edits them further.
      rows = std::move(editor.Rows());
      Finish(Tables[version - 1], version, rows);
    }
  }
};

[[noreturn]] void Mismatch(const char* What, const QString& Name) {
  throw std::logic_error(std::string(What) + " " + Name.toStdString());
}

}  // namespace

// Without letters the pattern itself is the only name. With letters, each one replaces "{}" in
// turn: "{}HomeMode" with "XY" gives XHomeMode, then YHomeMode.
std::vector<QString> TItemPattern::Names() const {
  const QString pattern = QString::fromLatin1(FPattern);
  if (!FLetters) return {pattern};
  std::vector<QString> names;
  for (const char* l = FLetters; *l; ++l) {
    QString name = pattern;
    name.replace(QLatin1String("{}"), QString(QLatin1Char(*l)));
    names.push_back(name);
  }
  return names;
}

// Throws when the name is missing, so a misspelt name in an editing step can't pass unnoticed. Use
// the reference at once: adding or dropping rows can invalidate it.
TControllerSettingsInfo& TControllerSettingsTableEditor::Item(const QString& name) {
  for (TControllerSettingsInfo& info : FRows) {
    if (info.Name == name) return info;
  }
  Mismatch("no board settings item", name);
}

// Dropping a row moves the later ones up but keeps their order. A name listed twice throws the
// second time, as its row is already gone.
void TControllerSettingsTableEditor::Lacks(std::initializer_list<TItemPattern> names) {
  for (const TItemPattern& p : names) {
    for (const QString& name : p.Names()) {
      auto it = std::find_if(FRows.begin(), FRows.end(), [&](const auto& i) { return i.Name == name; });
      if (it == FRows.end()) Mismatch("cannot drop missing board settings item", name);
      FRows.erase(it);
    }
  }
}

// New rows go to the end of the table, in the order of the list and of each pattern's letters. To
// move an existing item there, drop it with Lacks first; adding it while it is still present
// throws.
void TControllerSettingsTableEditor::Adds(std::initializer_list<TNewItem> Items) {
  for (const TNewItem& item : Items) {
    for (const QString& name : item.Name.Names()) {
      if (std::any_of(FRows.begin(), FRows.end(), [&](const auto& i) { return i.Name == name; }))
        Mismatch("board settings item added twice", name);
      TControllerSettingsInfo info;
      info.Size = QLatin1Char(item.Size);
      info.Name = name;
      info.Symbol = QString::fromLatin1(item.Symbol);
      info.Units = udtpDummy;
      info.Value = item.Value;
      FRows.push_back(std::move(info));
    }
  }
}

void TControllerSettingsTableEditor::Sizes(std::initializer_list<TSizeChange> Changes) {
  for (const TSizeChange& c : Changes) {
    for (const QString& name : c.Name.Names()) Item(name).Size = QLatin1Char(c.Size);
  }
}

void TControllerSettingsTableEditor::Symbols(std::initializer_list<TSymbolChange> Changes) {
  for (const TSymbolChange& c : Changes) {
    for (const QString& name : c.Name.Names()) Item(name).Symbol = QString::fromLatin1(c.Symbol);
  }
}

void TControllerSettingsTableEditor::Defaults(std::initializer_list<TDefaultChange> Changes) {
  for (const TDefaultChange& c : Changes) {
    for (const QString& name : c.Name.Names()) Item(name).Value = c.Value;
  }
}

const TControllerSettingsTable* GetControllerSettingsTable(int Version) {
  if (Version < kControllerSettingsVersionMin || Version > kControllerSettingsVersionCurrent) return nullptr;
  // Built on the first request for a valid version; C++ makes this initialization thread-safe. The
  // tables then live until the program ends, so callers may keep the pointer but don't own it. If
  // the build throws, the next call tries again.
  static const TAllTables all;
  return &all.Tables[Version - 1];
}
