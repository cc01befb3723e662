// Compiled-in item tables of every board settings version and the access to them.
//
// Table 14 is stored whole. Each older table is derived from the next newer one by the editing steps of its own
// module (items dropped, items added, sizes, board symbols and defaults changed), so that a table only states what
// changed between two board interface levels.
#pragma once

#include "vxControllerSettingsTypes.h"

#include <QHash>
#include <QStringView>

#include <initializer_list>
#include <span>
#include <stdexcept>
#include <unordered_map>

// One row of a compiled-in table.
struct TControllerSettingsTableRow {
  char Size;
  const char* Name;
  const char* Symbol;
  const char* Min;
  const char* Max;
  const char* DP;
  TUnitsDataType Units;
  int32_t Value;
};

using TControllerSettingsRTCPModes = std::vector<std::vector<const char*>>;

// Exact, case-sensitive map from item name to table index; looked up with any string view.
struct TControllerSettingsNameHash {
  struct Hash {
    using is_transparent = void;
    size_t operator()(QStringView S) const noexcept { return qHash(S); }
    size_t operator()(const QString& S) const noexcept { return qHash(QStringView(S)); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(QStringView A, QStringView B) const noexcept { return A == B; }
  };
  std::unordered_map<QString, int, Hash, Equal> Map;

  int Find(QStringView Name) const {
    auto it = Map.find(Name);
    return it == Map.end() ? -1 : it->second;
  }
};

// Everything LoadTable needs of one version, built once and shared by every object of that version.
struct TControllerSettingsTable {
  int Version = 0;
  TControllerSettingsLayout Layout{};
  TControllerSettingsInfos Infos;        // rows in table order, Value = default
  TControllerSettingsNameHash NameHash;  // Name -> index in Infos
  TRTCPParameterModeInfos RTCPModeInfos;
};

// The table of a version 1..14; nullptr for any other version.
const TControllerSettingsTable* GetControllerSettingsTable(int Version);

// ---- Table modules ----

std::span<const TControllerSettingsTableRow> ControllerSettingsRowsV14();
const TControllerSettingsRTCPModes& ControllerSettingsRTCPModesV14();

// An item name, optionally a pattern: "{}" stands for each letter of Letters in turn ("{}HomeMode" with "XYZ" names
// XHomeMode, YHomeMode and ZHomeMode).
class TItemPattern {
 public:
  TItemPattern(const char* Name) : FPattern(Name) {}
  TItemPattern(const char* Pattern, const char* Letters) : FPattern(Pattern), FLetters(Letters) {}
  std::vector<QString> Names() const;

 private:
  const char* FPattern;
  const char* FLetters = nullptr;
};

struct TNewItem {
  TItemPattern Name;
  char Size;
  int32_t Value = 0;
  const char* Symbol = "";
};
struct TSizeChange {
  TItemPattern Name;
  char Size;
};
struct TSymbolChange {
  TItemPattern Name;
  const char* Symbol;
};
struct TDefaultChange {
  TItemPattern Name;
  int32_t Value;
};

// Edits a copy of the next newer table into an older one. Every step names only items that must (or, for Add, must
// not) be there; a mismatch raises std::logic_error, so a transcription slip cannot pass unnoticed.
class TControllerSettingsTableEditor {
 public:
  explicit TControllerSettingsTableEditor(TControllerSettingsInfos Rows) : FRows(std::move(Rows)) {}

  void Lacks(std::initializer_list<TItemPattern> names);
  void Adds(std::initializer_list<TNewItem> Items);
  void Sizes(std::initializer_list<TSizeChange> Changes);
  void Symbols(std::initializer_list<TSymbolChange> Changes);
  void Defaults(std::initializer_list<TDefaultChange> Changes);

  TControllerSettingsInfos& Rows() { return FRows; }
  TControllerSettingsInfo& Item(const QString& name);

 private:
  TControllerSettingsInfos FRows;
};

// Each older module turns the rows of the next newer version into its own.
void ControllerSettingsEditV13(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV12(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV11(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV10(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV9(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV8(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV7(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV6(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV5(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV4(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV3(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV2(TControllerSettingsTableEditor& E);
void ControllerSettingsEditV1(TControllerSettingsTableEditor& E);
