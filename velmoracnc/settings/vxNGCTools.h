// The machine's tools library: one record per tool (tool number, changer slot, type, diameter, offsets, twenty free
// parameters, description), its library file, and the tool table that the G-code interpreter reads and rewrites.
//
// The list index (0 .. Count - 1) is the handle of every per-tool operation. Tool numbers and slots need not be
// unique: lookups answer the first match in list order. The library raises no events: what a setter changed is
// marked in the tool's ModifiedFields, and telling the rest of the program is the business of whoever changed it.
// No lock: the machine's instance lives on the main thread, every other user works on a Clone.
#pragma once

#include "vxIMemento.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <vector>

// Tool types; the ordinal is the value stored in files (other values are kept and named "Unknown").
enum TNGCToolType : uint8_t {
  ngctty_Generic,
  ngctty_FlatEndMill,
  ngctty_BallNoseEndMill,
  ngctty_Drill,
  ngctty_Probe,
  ngctty_Saw,
  ngctty_Plasma,
  ngctty_DragKnife,
  ngctty_Lathe,
  ngctty_Laser,
  ngctty_Waterjet,
};
constexpr int NGCToolTypeCount = 11;

// Fields of a tool record; the ordinal is the bit number in a TNGCToolInfoFields set.
enum TNGCToolInfoField : uint8_t {
  ngctif_ToolID,
  ngctif_SlotID,
  ngctif_Diameter,
  ngctif_OffsetX,
  ngctif_OffsetY,
  ngctif_OffsetZ,
  ngctif_ToolType,
  ngctif_ToolParam01,                            // .. ngctif_ToolParam10 = 16
  ngctif_ToolParam51 = ngctif_ToolParam01 + 10,  // .. ngctif_ToolParam60 = 26
  ngctif_Description = ngctif_ToolParam51 + 10,
};

// A set of TNGCToolInfoField held in 32 bits.
class TNGCToolInfoFields {
 public:
  constexpr TNGCToolInfoFields() = default;
  constexpr explicit TNGCToolInfoFields(uint32_t Bits) : FBits(Bits) {}

  bool Contains(TNGCToolInfoField Field) const { return (FBits >> Field) & 1u; }
  void Include(TNGCToolInfoField Field) { FBits |= 1u << Field; }
  void Exclude(TNGCToolInfoField Field) { FBits &= ~(1u << Field); }
  void Clear() { FBits = 0; }
  bool IsEmpty() const { return FBits == 0; }
  uint32_t Bits() const { return FBits; }
  bool operator==(const TNGCToolInfoFields& Other) const = default;

 private:
  uint32_t FBits = 0;
};

enum TNGCToolSortMode : uint8_t { ngctsm_ToolID, ngctsm_SlotID, ngctsm_ToolType, ngctsm_Diameter, ngctsm_OffsetZ };

// Numbers of the free tool parameters: 1 .. 10 are lengths (millimetres, shown in the operator's units), 51 .. 60
// hold values of any kind (angles, counts, ...) and are never converted.
constexpr int NGCToolLengthParamFirst = 1;
constexpr int NGCToolLengthParamLast = 10;
constexpr int NGCToolValueParamFirst = 51;
constexpr int NGCToolValueParamLast = 60;
constexpr int NGCToolParamCount = 20;
constexpr bool IsNGCToolParamNumber(int Number) {
  return (Number >= NGCToolLengthParamFirst && Number <= NGCToolLengthParamLast) ||
         (Number >= NGCToolValueParamFirst && Number <= NGCToolValueParamLast);
}

struct TNGCToolInfo;
using PNGCToolInfo = TNGCToolInfo*;

// One tool. ToolID 0 means an empty record (no tool); SlotID 0 means outside the tool changer. Lengths in mm.
struct TNGCToolInfo {
  int32_t ToolID = 0;
  int32_t SlotID = 0;
  double Diameter = 0;
  double OffsetX = 0;
  double OffsetY = 0;
  double OffsetZ = 0;  // the tool length
  TNGCToolType ToolType = ngctty_Generic;
  double ToolParam01 = 0, ToolParam02 = 0, ToolParam03 = 0, ToolParam04 = 0, ToolParam05 = 0;
  double ToolParam06 = 0, ToolParam07 = 0, ToolParam08 = 0, ToolParam09 = 0, ToolParam10 = 0;
  double ToolParam51 = 0, ToolParam52 = 0, ToolParam53 = 0, ToolParam54 = 0, ToolParam55 = 0;
  double ToolParam56 = 0, ToolParam57 = 0, ToolParam58 = 0, ToolParam59 = 0, ToolParam60 = 0;
  QString Description;
  TNGCToolInfoFields ModifiedFields;  // fields changed through the library's setters since the marks were cleared

  void Init() { *this = TNGCToolInfo(); }
  void Assign(const TNGCToolInfo& Source) { *this = Source; }
  void Assign(const TNGCToolInfo* Source) {
    if (Source) *this = *Source;
  }
  // Every field equal: numbers exactly (two NaN values are unequal), the description case-sensitively, and the marks.
  bool IsEqualTo(const TNGCToolInfo& ToolInfo) const;

  // The free parameter of that number (1 .. 10, 51 .. 60); 0 / nothing for another number.
  double GetToolParam(int Number) const;
  void SetToolParam(int Number, double Value);
};

class TNGCTools {
 public:
  static constexpr int32_t MaxTools = 9999;  // the most tools the library holds

  TNGCTools();
  ~TNGCTools();
  TNGCTools(const TNGCTools&) = delete;
  TNGCTools& operator=(const TNGCTools&) = delete;

  // Folder (with a trailing delimiter) that receives the backup copy of the library file; empty: no copy.
  const QString& BackupPath() const { return FBackupPath; }
  void SetBackupPath(const QString& Value) { FBackupPath = Value; }
  int32_t Count() const { return static_cast<int32_t>(FTools.size()); }

  // ---- List ----
  // Removes every tool; BackupPath stays.
  void Clear();
  int32_t Add() { return Insert(Count()); }
  // A cleared record at Index (outside 0 .. Count: appended); answers its index, or -1 when the library is full.
  int32_t Insert(int32_t Index);
  // Nothing for an index outside the list.
  void Delete(int32_t Index);
  // BackupPath and a copy of every record (marks included); left empty if the copy fails.
  void Assign(const TNGCTools& Source);
  std::unique_ptr<TNGCTools> Clone() const;
  // Same count and, index by index, the same tool values (marks and BackupPath are not compared).
  bool IsEqualTo(const TNGCTools& NGCTools) const;
  // First list index with that tool number / slot; -1 when none.
  int32_t GetToolIndex(int32_t ATool) const;
  int32_t GetSlotIndex(int32_t ASlot) const;
  // Smallest number 0 .. 9998 that no tool holds as tool number / slot; -1 when all are taken.
  int32_t GetToolFree() const;
  int32_t GetSlotFree() const;
  // Ascending by the mode's key, records whose key is 0 (or NaN) last; false only when sorting failed.
  bool Sort(TNGCToolSortMode Mode);
  void ClearModifiedFields();
  // Translated display name of a type value ("Unknown" for values outside the table).
  static QString GetToolTypeEnumName(TNGCToolType ToolType);

  // ---- Per tool: getters answer a neutral value outside the list; setters ignore such an index and a value equal
  // to the stored one (a NaN on either side is a change), and otherwise mark the field as modified. ----
  int32_t GetToolID(int32_t Index) const;
  // Setting 0 also clears the slot (a record without a tool holds no slot).
  void SetToolID(int32_t Index, int32_t Value);
  int32_t GetSlotID(int32_t Index) const;
  void SetSlotID(int32_t Index, int32_t Value);
  double GetDiameter(int32_t Index) const;
  void SetDiameter(int32_t Index, double Value);
  double GetOffsetX(int32_t Index) const;
  void SetOffsetX(int32_t Index, double Value);
  double GetOffsetY(int32_t Index) const;
  void SetOffsetY(int32_t Index, double Value);
  double GetOffsetZ(int32_t Index) const;
  void SetOffsetZ(int32_t Index, double Value);
  TNGCToolType GetToolType(int32_t Index) const;
  void SetToolType(int32_t Index, TNGCToolType Value);
  // Free parameter Number (1 .. 10, 51 .. 60) of a tool; another number reads 0 and writes nothing.
  double GetToolParam(int32_t Index, int Number) const;
  void SetToolParam(int32_t Index, int Number, double Value);
  QString GetDescription(int32_t Index) const;
  void SetDescription(int32_t Index, const QString& Value);
  QString GetToolTypeName(int32_t Index) const;
  TNGCToolInfo GetToolInfo(int32_t Index) const;
  // Summary lines of a tool (type, diameter, length, description) joined by EOL; empty outside the list.
  QString GetToolInfoAsText(int32_t Index, const QString& EOL) const;
  TNGCToolInfoFields GetModifiedFields(int32_t Index) const;

  // Every size, offset or parameter that the machine cannot hold (vxNGCValueLimits), one text each naming the tool,
  // the field as the library file names it and the value; empty when all fit. A file written before such values were
  // refused may hold them: they load as they stand, and a compile that hands one to the board fails until it is set
  // again.
  QStringList UnholdableValues() const;

  // ---- Files ----
  // The library file (root "ngc_tools_root"), written plain, and its backup copy; false when the main file fails.
  bool SaveToFile(const QString& FileName) const;
  // The library file, or its backup copy when the file does not load (the file is then rewritten from it); false,
  // with an empty library, when both fail. Every refusal is logged with the file and the reason.
  bool LoadFromFile(const QString& FileName);
  // Appends the element "ngc_tools" (version 4) to Memento.
  bool SaveToMemento(const IMementoPtr& Memento) const;
  // Reads Memento itself when it is named "ngc_tools", else its first such child (versions 1 .. 4); false, with an
  // empty library, on any missing or unreadable value.
  bool LoadFromMemento(const IMementoPtr& Memento);

  // ---- The interpreter's tool table ----
  // Header, empty line, the row of the tool in use (LoadedTool, or zeros), then one row per tool keyed by its slot
  // (UseSlotID) or its tool number; tools with tool number 0 or key 0 are left out.
  bool ExportValuesToFile(const QString& FileName, int32_t LoadedTool, bool UseSlotID) const;
  // Applies the rows after the header part to the tools (through the setters); rows of unknown tool numbers are
  // appended, or skipped with IgnoreNewTools. False, with the library unchanged, on any failure, among them a value the
  // machine cannot hold where the tool held one it could (or is new).
  bool ImportValuesFromFile(const QString& FileName, bool IgnoreNewTools);
  // Takes over what a program run changed: every tool of After whose table values differ from Before (or that Before
  // lacks) gets those values here, added when this library lacks its number; every other tool stays as it is here, so
  // that a change made to this library while the program ran is kept.
  void TakeChanges(const TNGCTools& Before, const TNGCTools& After);

 private:
  TNGCToolInfo* Tool(int32_t Index);
  const TNGCToolInfo* Tool(int32_t Index) const;
  // The memento reader; false with the reason in Error.
  bool ReadMemento(const IMementoPtr& Memento, QString& Error);
  bool ReadFile(const QString& FileName, QString& Error);
  bool WriteFile(const QString& FileName) const;
  bool ReadTable(const QString& FileName, bool IgnoreNewTools, QString& Error);

  QString FBackupPath;
  std::vector<TNGCToolInfo> FTools;
};
