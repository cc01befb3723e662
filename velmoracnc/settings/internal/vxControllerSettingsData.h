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
    size_t operator()(QStringView s) const noexcept { return qHash(s); }
    size_t operator()(const QString& s) const noexcept { return qHash(QStringView(s)); }
  };
  struct Equal {
    using is_transparent = void;
    bool operator()(QStringView a, QStringView b) const noexcept { return a == b; }
  };
  std::unordered_map<QString, int, Hash, Equal> Map;

  int Find(QStringView name) const {
    auto it = Map.find(name);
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
const TControllerSettingsTable* GetControllerSettingsTable(int version);

// ---- Table modules ----

std::span<const TControllerSettingsTableRow> ControllerSettingsRowsV14();
const TControllerSettingsRTCPModes& ControllerSettingsRTCPModesV14();

// An item name, optionally a pattern: "{}" stands for each letter of Letters in turn ("{}HomeMode" with "XYZ" names
// XHomeMode, YHomeMode and ZHomeMode).
class TItemPattern {
 public:
  TItemPattern(const char* name) : FPattern(name) {}
  TItemPattern(const char* pattern, const char* letters) : FPattern(pattern), FLetters(letters) {}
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
  explicit TControllerSettingsTableEditor(TControllerSettingsInfos rows) : FRows(std::move(rows)) {}

  void Lacks(std::initializer_list<TItemPattern> names);
  void Adds(std::initializer_list<TNewItem> items);
  void Sizes(std::initializer_list<TSizeChange> changes);
  void Symbols(std::initializer_list<TSymbolChange> changes);
  void Defaults(std::initializer_list<TDefaultChange> changes);

  TControllerSettingsInfos& Rows() { return FRows; }
  TControllerSettingsInfo& Item(const QString& name);

 private:
  TControllerSettingsInfos FRows;
};

// Each older module turns the rows of the next newer version into its own.
void ControllerSettingsEditV13(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV12(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV11(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV10(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV9(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV8(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV7(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV6(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV5(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV4(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV3(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV2(TControllerSettingsTableEditor& e);
void ControllerSettingsEditV1(TControllerSettingsTableEditor& e);
