/*
 * Holds the tool library as an ordered list of records and moves it to and from a versioned file.
 * Callers address tools by list index; the setters store a value only if it differs and mark the
 * field as modified. Loading runs from LoadFromFile through ReadFile to ReadMemento, which fills
 * new records through the same setters, while saving runs from SaveToFile through WriteFile to
 * SaveToMemento and then refreshes the backup. The field tables drive comparison, loading, saving
 * and range checks alike, so a numeric field added there takes part in all of them. FBackupPath
 * has to be set before a load or save that should use a backup.
 */
#include "vxNGCTools.h"

#include "vxEditUtils.h"
#include "vxFileUtils.h"
#include "vxFormatArgs.h"
#include "vxGNUGetTextUtils.h"
#include "vxMachineDataFiles.h"
#include "vxNGCValueLimits.h"

#include <QLoggingCategory>

#include <algorithm>
#include <array>
#include <cmath>
#include <new>

Q_LOGGING_CATEGORY(lcNGCTools, "vx.settings.tools")

using namespace vxMachineData;

namespace {

// These names are the file format: the root holds one ngc_tools element, which carries the
// version, the settings element and one tool element per record. Changing a name makes existing
// files unreadable.
const QString kToolsRootName = QStringLiteral("ngc_tools_root");
const QString kToolsElementName = QStringLiteral("ngc_tools");
const QString kToolsSettings = QStringLiteral("settings");
const QString kToolsTool = QStringLiteral("tool");
// Written to each file and the highest version that ReadMemento accepts. A change of attributes
// needs a new number here and a branch there for the older layouts.
constexpr int32_t kToolsFormatVersion = 4;

// The free parameters in record order with their field marks and attribute names.
struct TToolParamField {
  int Number;
  // A pointer to member lets one loop read or write the field in whatever record it is given.
  double TNGCToolInfo::*Member;
  TNGCToolInfoField Field;
  const char* Attribute;
};
// The order is part of the logic. FindToolParam computes a position from the number, and
// ReadMemento stops at the first number above 10 for version 3, so 1 .. 10 must come first and 51
// .. 60 after them, without gaps.
constexpr std::array<TToolParamField, NGCToolParamCount> kToolParams{{
    {1, &TNGCToolInfo::ToolParam01, TNGCToolInfoField(ngctif_ToolParam01 + 0), "tool_param_01"},
    {2, &TNGCToolInfo::ToolParam02, TNGCToolInfoField(ngctif_ToolParam01 + 1), "tool_param_02"},
    {3, &TNGCToolInfo::ToolParam03, TNGCToolInfoField(ngctif_ToolParam01 + 2), "tool_param_03"},
    {4, &TNGCToolInfo::ToolParam04, TNGCToolInfoField(ngctif_ToolParam01 + 3), "tool_param_04"},
    {5, &TNGCToolInfo::ToolParam05, TNGCToolInfoField(ngctif_ToolParam01 + 4), "tool_param_05"},
    {6, &TNGCToolInfo::ToolParam06, TNGCToolInfoField(ngctif_ToolParam01 + 5), "tool_param_06"},
    {7, &TNGCToolInfo::ToolParam07, TNGCToolInfoField(ngctif_ToolParam01 + 6), "tool_param_07"},
    {8, &TNGCToolInfo::ToolParam08, TNGCToolInfoField(ngctif_ToolParam01 + 7), "tool_param_08"},
    {9, &TNGCToolInfo::ToolParam09, TNGCToolInfoField(ngctif_ToolParam01 + 8), "tool_param_09"},
    {10, &TNGCToolInfo::ToolParam10, TNGCToolInfoField(ngctif_ToolParam01 + 9), "tool_param_10"},
    {51, &TNGCToolInfo::ToolParam51, TNGCToolInfoField(ngctif_ToolParam51 + 0), "tool_param_51"},
    {52, &TNGCToolInfo::ToolParam52, TNGCToolInfoField(ngctif_ToolParam51 + 1), "tool_param_52"},
    {53, &TNGCToolInfo::ToolParam53, TNGCToolInfoField(ngctif_ToolParam51 + 2), "tool_param_53"},
    {54, &TNGCToolInfo::ToolParam54, TNGCToolInfoField(ngctif_ToolParam51 + 3), "tool_param_54"},
    {55, &TNGCToolInfo::ToolParam55, TNGCToolInfoField(ngctif_ToolParam51 + 4), "tool_param_55"},
    {56, &TNGCToolInfo::ToolParam56, TNGCToolInfoField(ngctif_ToolParam51 + 5), "tool_param_56"},
    {57, &TNGCToolInfo::ToolParam57, TNGCToolInfoField(ngctif_ToolParam51 + 6), "tool_param_57"},
    {58, &TNGCToolInfo::ToolParam58, TNGCToolInfoField(ngctif_ToolParam51 + 7), "tool_param_58"},
    {59, &TNGCToolInfo::ToolParam59, TNGCToolInfoField(ngctif_ToolParam51 + 8), "tool_param_59"},
    {60, &TNGCToolInfo::ToolParam60, TNGCToolInfoField(ngctif_ToolParam51 + 9), "tool_param_60"},
}};

const TToolParamField* FindToolParam(int Number) {
  if (!IsNGCToolParamNumber(Number)) return nullptr;
  // The second block starts at position 10: number 53 gives 53 - 51 + 10 = 12. The check above has
  // to keep out the numbers between the blocks, as 11 would give a negative position.
  return &kToolParams[static_cast<size_t>(Number <= 10 ? Number - 1 : Number - 51 + 10)];
}

// The other numeric fields, for the memento and the comparisons.
struct TToolDoubleField {
  double TNGCToolInfo::*Member;
  TNGCToolInfoField Field;
  const char* Attribute;
};
constexpr std::array<TToolDoubleField, 4> kToolDoubles{{
    {&TNGCToolInfo::Diameter, ngctif_Diameter, "diameter"},
    {&TNGCToolInfo::OffsetX, ngctif_OffsetX, "offset_x"},
    {&TNGCToolInfo::OffsetY, ngctif_OffsetY, "offset_y"},
    {&TNGCToolInfo::OffsetZ, ngctif_OffsetZ, "offset_z"},
}};

// Attribute names as texts, made once: a load or save of a full library names 280,000 attributes.
template <typename T, size_t N>
std::array<QString, N> AttributeNames(const std::array<T, N>& fields) {
  std::array<QString, N> names;
  for (size_t i = 0; i < N; ++i) names[i] = QLatin1String(fields[i].Attribute);
  return names;
}
const std::array<QString, NGCToolParamCount>& ToolParamNames() {
  // Built on the first call and kept until the program ends; the language guarantees a single
  // initialisation even if several threads arrive together.
  static const auto names = AttributeNames(kToolParams);
  return names;
}
const std::array<QString, kToolDoubles.size()>& ToolDoubleNames() {
  static const auto names = AttributeNames(kToolDoubles);
  return names;
}

// Indexed by the tool type, so the order must follow the enumeration. A type added to the count
// without a name here would still compile and leave a null pointer in the last entry.
constexpr std::array<const char*, NGCToolTypeCount> kToolTypeNames{
    "Generic", "Flat end mill", "Ball nose end mill", "Drill", "Probe", "Saw", "Plasma", "Drag knife", "Lathe",
    "Laser",   "Waterjet"};

// First line of the summary text of each type; an empty entry: the type carries no diameter and length lines.
struct TToolTypeSummary {
  const char* TypeLine;
  // False leaves out the diameter and length lines, and with them the drill's extra line, in
  // GetToolInfoAsText.
  bool Geometry;
};
// Also indexed by the tool type. The spelling differs from kToolTypeNames ("Flat End Mill",
// "DragKnife"), and each spelling is its own translation key, so the two tables cannot simply be
// merged.
constexpr std::array<TToolTypeSummary, NGCToolTypeCount> kToolTypeSummaries{{
    {"Type : Generic", true},
    {"Type : Flat End Mill", true},
    {"Type : Ball Nose End mill", true},
    {"Type : Drill", true},
    {"Type : Probe", true},
    {"Type : Saw", false},
    {"Type : Plasma", false},
    {"Type : DragKnife", false},
    {"Type : Lathe", false},
    {"Type : Laser", false},
    {"Type : Waterjet", false},
}};

// One NaN in a record makes the library unequal even to its own Clone, so a caller that compares
// the two sees a difference where nothing was edited.
bool SameDouble(double a, double b) { return a == b; }  // NaN never equals anything, itself included

// Sort key: a key of 0 (or NaN, which has no order) goes after every other key; the pair keeps a total order.
struct TSortKey {
  bool Last;
  double Value;
  // Sends unset values to the end: the tool numbers 0, 5, 2 sort as 2, 5, 0. A 32-bit number
  // converts to double exactly, so large tool numbers do not collide.
  static TSortKey Of(double v) { return (v == 0 || std::isnan(v)) ? TSortKey{true, 0} : TSortKey{false, v}; }
  // -1, 0, 1
  int Compare(const TSortKey& o) const {
    // The flag decides before the value, otherwise the 0 stored for an unset key would sort ahead
    // of the positive ones.
    if (Last != o.Last) return Last ? 1 : -1;
    return Value < o.Value ? -1 : (Value > o.Value ? 1 : 0);
  }
};

// Plain ascending comparison for the tie-breaks (NaN as 0, so that the order stays total).
int CompareTie(double a, double b) {
  // Unlike the main key, a tie-break of 0 comes first: of two 6 mm tools, the one with length 0
  // precedes the one with length 40.
  if (std::isnan(a)) a = 0;
  if (std::isnan(b)) b = 0;
  return a < b ? -1 : (a > b ? 1 : 0);
}

int CompareTools(const TNGCToolInfo& a, const TNGCToolInfo& b, TNGCToolSortMode mode) {
  switch (mode) {
    case ngctsm_ToolID: return TSortKey::Of(a.ToolID).Compare(TSortKey::Of(b.ToolID));
    case ngctsm_SlotID: return TSortKey::Of(a.SlotID).Compare(TSortKey::Of(b.SlotID));
    case ngctsm_ToolType:
      // Type 0, the generic one, counts as unset here and sorts after all other types.
      if (int c = TSortKey::Of(a.ToolType).Compare(TSortKey::Of(b.ToolType))) return c;
      return TSortKey::Of(a.ToolID).Compare(TSortKey::Of(b.ToolID));
    case ngctsm_Diameter:
      if (int c = TSortKey::Of(a.Diameter).Compare(TSortKey::Of(b.Diameter))) return c;
      return CompareTie(a.OffsetZ, b.OffsetZ);
    case ngctsm_OffsetZ:
      if (int c = TSortKey::Of(a.OffsetZ).Compare(TSortKey::Of(b.OffsetZ))) return c;
      return CompareTie(a.Diameter, b.Diameter);
  }
  // A mode without a case makes all tools equal, which under a stable sort leaves the list as it
  // was.
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// TNGCToolInfo

bool TNGCToolInfo::IsEqualTo(const TNGCToolInfo& ToolInfo) const {
  if (ToolID != ToolInfo.ToolID || SlotID != ToolInfo.SlotID || ToolType != ToolInfo.ToolType) return false;
  for (const auto& f : kToolDoubles)
    if (!SameDouble(this->*f.Member, ToolInfo.*f.Member)) return false;
  for (const auto& p : kToolParams)
    if (!SameDouble(this->*p.Member, ToolInfo.*p.Member)) return false;
  // The modified marks count too, so two records with the same values but a different editing
  // history are unequal. The library comparison evens the marks out first.
  return Description == ToolInfo.Description && ModifiedFields == ToolInfo.ModifiedFields;
}

double TNGCToolInfo::GetToolParam(int Number) const {
  const TToolParamField* p = FindToolParam(Number);
  // An unknown number gives 0, which a caller cannot tell from a stored 0.
  return p ? this->*p->Member : 0.0;
}

void TNGCToolInfo::SetToolParam(int Number, double Value) {
  // Writes the record without marking the field; TNGCTools::SetToolParam is the one that also sets
  // the mark.
  if (const TToolParamField* p = FindToolParam(Number)) this->*p->Member = Value;
}

// ---------------------------------------------------------------------------------------------------------------------
// TNGCTools: list

TNGCTools::TNGCTools() = default;
TNGCTools::~TNGCTools() = default;

// The pointer leads into the vector and is good only until a tool is added, deleted or sorted.
// Writing through it bypasses the modified marks.
TNGCToolInfo* TNGCTools::Tool(int32_t Index) {
  return Index >= 0 && Index < Count() ? &FTools[static_cast<size_t>(Index)] : nullptr;
}

const TNGCToolInfo* TNGCTools::Tool(int32_t Index) const {
  return Index >= 0 && Index < Count() ? &FTools[static_cast<size_t>(Index)] : nullptr;
}

void TNGCTools::Clear() { FTools.clear(); }

int32_t TNGCTools::Insert(int32_t Index) {
  if (Count() >= MaxTools) return -1;
  // An index outside the list means append, so the caller must use the returned index and not the
  // one it passed.
  if (Index < 0 || Index > Count()) Index = Count();
  FTools.insert(FTools.begin() + Index, TNGCToolInfo());
  return Index;
}

void TNGCTools::Delete(int32_t Index) {
  // Tool() doubles as the range check; a wrong index changes nothing. The tools behind the deleted
  // one move down by one index.
  if (Tool(Index)) FTools.erase(FTools.begin() + Index);
}

void TNGCTools::Assign(const TNGCTools& Source) {
  if (&Source == this) return;
  // Taken over before the copy that may fail, so the backup path is right even if the list ends up
  // empty.
  FBackupPath = Source.FBackupPath;
  try {
    FTools = Source.FTools;
  } catch (const std::bad_alloc&) {
    qCWarning(lcNGCTools) << "Assign: out of memory copying" << Source.Count() << "tools; the library is left empty";
    FTools.clear();
  }
}

// If the tool list cannot be copied for lack of memory, the result is an empty library and not
// null, since Assign deals with that itself. Compare the counts where it matters.
std::unique_ptr<TNGCTools> TNGCTools::Clone() const {
  auto copy = std::make_unique<TNGCTools>();
  copy->Assign(*this);
  return copy;
}

bool TNGCTools::IsEqualTo(const TNGCTools& NGCTools) const {
  if (Count() != NGCTools.Count()) return false;
  for (size_t i = 0; i < FTools.size(); ++i) {
    TNGCToolInfo a = FTools[i];
    // Works on a copy so that the marks can be made equal without touching either library. Order
    // matters in this comparison: the same tools in another sequence are unequal.
    a.ModifiedFields = NGCTools.FTools[i].ModifiedFields;
    if (!a.IsEqualTo(NGCTools.FTools[i])) return false;
  }
  return true;
}

// The setters do not refuse duplicate numbers; with duplicates the tool with the lowest index is
// found.
int32_t TNGCTools::GetToolIndex(int32_t ATool) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FTools[static_cast<size_t>(i)].ToolID == ATool) return i;
  return -1;
}

int32_t TNGCTools::GetSlotIndex(int32_t ASlot) const {
  for (int32_t i = 0; i < Count(); ++i)
    if (FTools[static_cast<size_t>(i)].SlotID == ASlot) return i;
  return -1;
}

namespace {

// Smallest of 0 .. MaxTools - 1 that Taken does not hold; -1 when all are.
template <typename Get>
int32_t SmallestFree(const std::vector<TNGCToolInfo>& tools, Get get) {
  // One pass marks the used numbers and one finds the gap, instead of searching the list for each
  // candidate. The search starts at 0: used numbers 1, 2, 4 give 0, and 0, 1, 3 give 2. Numbers
  // outside the range are ignored, as they cannot collide with a result.
  std::vector<bool> taken(TNGCTools::MaxTools, false);
  for (const TNGCToolInfo& t : tools) {
    const int32_t n = get(t);
    if (n >= 0 && n < TNGCTools::MaxTools) taken[static_cast<size_t>(n)] = true;
  }
  for (int32_t n = 0; n < TNGCTools::MaxTools; ++n)
    if (!taken[static_cast<size_t>(n)]) return n;
  return -1;
}

}  // namespace

int32_t TNGCTools::GetToolFree() const {
  return SmallestFree(FTools, [](const TNGCToolInfo& t) { return t.ToolID; });
}

int32_t TNGCTools::GetSlotFree() const {
  return SmallestFree(FTools, [](const TNGCToolInfo& t) { return t.SlotID; });
}

// Moves the records themselves, marks included, so an index remembered from before may now name
// another tool. Look the tool up again with GetToolIndex.
bool TNGCTools::Sort(TNGCToolSortMode Mode) {
  if (Mode > ngctsm_OffsetZ) return true;
  try {
    // Stable, so that tools that compare equal keep their order from one run to the next.
    std::stable_sort(FTools.begin(), FTools.end(),
                     [Mode](const TNGCToolInfo& a, const TNGCToolInfo& b) { return CompareTools(a, b, Mode) < 0; });
    return true;
  } catch (const std::bad_alloc&) {
    qCWarning(lcNGCTools) << "Sort: out of memory";
    return false;
  }
}

// A load goes through the setters and so leaves marks on fields that differ from a new record.
// Call this when the present values are to count as unmodified.
void TNGCTools::ClearModifiedFields() {
  for (TNGCToolInfo& t : FTools) t.ModifiedFields.Clear();
}

QString TNGCTools::GetToolTypeEnumName(TNGCToolType ToolType) {
  // ReadMemento lets in types up to 255, so a type beyond the table can really occur and must not
  // be used as an index.
  if (ToolType < NGCToolTypeCount) return _(kToolTypeNames[ToolType]);
  return _("Unknown");
}

// ---------------------------------------------------------------------------------------------------------------------
// TNGCTools: per tool

namespace {

template <typename T>
bool Differs(const T& stored, const T& value) {
  return !(stored == value);  // for doubles: a NaN on either side differs
}

// The field of a tool; missing for an index without a tool.
template <typename T>
T GetField(const TNGCToolInfo* tool, T TNGCToolInfo::*member, const T& missing = T()) {
  return tool ? tool->*member : missing;
}

// Leaving early on an equal value keeps the marks to real changes. Setting a field back to its
// earlier value does not remove its mark, and storing NaN over NaN marks the field again.
template <typename T>
void SetField(TNGCToolInfo* tool, T TNGCToolInfo::*member, TNGCToolInfoField field, const T& value) {
  if (!tool || !Differs(tool->*member, value)) return;
  tool->*member = value;
  tool->ModifiedFields.Include(field);
}

}  // namespace

int32_t TNGCTools::GetToolID(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::ToolID); }

void TNGCTools::SetToolID(int32_t Index, int32_t Value) {
  TNGCToolInfo* t = Tool(Index);
  if (!t || t->ToolID == Value) return;
  t->ToolID = Value;
  t->ModifiedFields.Include(ngctif_ToolID);
  // Taking the number away also empties the slot and marks it, even if it was empty. A tool whose
  // number is 0 already has returned above and keeps its slot.
  if (Value == 0) {
    t->SlotID = 0;
    t->ModifiedFields.Include(ngctif_SlotID);
  }
}

int32_t TNGCTools::GetSlotID(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::SlotID); }

void TNGCTools::SetSlotID(int32_t Index, int32_t Value) {
  SetField(Tool(Index), &TNGCToolInfo::SlotID, ngctif_SlotID, Value);
}

double TNGCTools::GetDiameter(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::Diameter); }

void TNGCTools::SetDiameter(int32_t Index, double Value) {
  SetField(Tool(Index), &TNGCToolInfo::Diameter, ngctif_Diameter, Value);
}

double TNGCTools::GetOffsetX(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::OffsetX); }

void TNGCTools::SetOffsetX(int32_t Index, double Value) {
  SetField(Tool(Index), &TNGCToolInfo::OffsetX, ngctif_OffsetX, Value);
}

double TNGCTools::GetOffsetY(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::OffsetY); }

void TNGCTools::SetOffsetY(int32_t Index, double Value) {
  SetField(Tool(Index), &TNGCToolInfo::OffsetY, ngctif_OffsetY, Value);
}

double TNGCTools::GetOffsetZ(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::OffsetZ); }

void TNGCTools::SetOffsetZ(int32_t Index, double Value) {
  SetField(Tool(Index), &TNGCToolInfo::OffsetZ, ngctif_OffsetZ, Value);
}

TNGCToolType TNGCTools::GetToolType(int32_t Index) const {
  return GetField(Tool(Index), &TNGCToolInfo::ToolType, ngctty_Generic);
}

void TNGCTools::SetToolType(int32_t Index, TNGCToolType Value) {
  SetField(Tool(Index), &TNGCToolInfo::ToolType, ngctif_ToolType, Value);
}

double TNGCTools::GetToolParam(int32_t Index, int Number) const {
  const TNGCToolInfo* t = Tool(Index);
  return t ? t->GetToolParam(Number) : 0.0;
}

void TNGCTools::SetToolParam(int32_t Index, int Number, double Value) {
  // The table row supplies both the member and its mark, so the two cannot get out of step. An
  // unknown number is ignored.
  if (const TToolParamField* p = FindToolParam(Number)) SetField(Tool(Index), p->Member, p->Field, Value);
}

QString TNGCTools::GetDescription(int32_t Index) const { return GetField(Tool(Index), &TNGCToolInfo::Description); }

void TNGCTools::SetDescription(int32_t Index, const QString& Value) {
  SetField(Tool(Index), &TNGCToolInfo::Description, ngctif_Description, Value);
}

QString TNGCTools::GetToolTypeName(int32_t Index) const { return GetToolTypeEnumName(GetToolType(Index)); }

TNGCToolInfo TNGCTools::GetToolInfo(int32_t Index) const {
  const TNGCToolInfo* t = Tool(Index);
  return t ? *t : TNGCToolInfo();
}

TNGCToolInfoFields TNGCTools::GetModifiedFields(int32_t Index) const {
  return GetField(Tool(Index), &TNGCToolInfo::ModifiedFields);
}

QString TNGCTools::GetToolInfoAsText(int32_t Index, const QString& EOL) const {
  const TNGCToolInfo* t = Tool(Index);
  if (!t) return QString();
  // Has to come before the summary table is indexed, because loaded types may lie beyond it.
  if (t->ToolType >= NGCToolTypeCount) return _("Tool Without Info");
  auto number = [](double v) { return FloatToStrDec(v, 4, true); };
  const TToolTypeSummary& summary = kToolTypeSummaries[t->ToolType];
  QStringList lines{_(summary.TypeLine)};
  if (summary.Geometry) {
    lines << Format(_("Diameter : %s mm"), {number(t->Diameter)});
    lines << Format(_("Length : %s mm"), {number(t->OffsetZ)});
    if (t->ToolType == ngctty_Drill) lines << Format(_("Point Angle : %s mm"), {number(t->ToolParam51)});
  }
  const QString description = t->Description.trimmed();
  if (!description.isEmpty()) lines << Format(_("Description : %s"), {description});
  // The line end stands between lines only, with none after the last.
  return lines.join(EOL);
}

// ---------------------------------------------------------------------------------------------------------------------
// TNGCTools: memento and library file

bool TNGCTools::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  try {
    const IMementoPtr element = Memento->CreateChild(kToolsElementName);
    if (!element) return false;
    element->PutInteger(QStringLiteral("version"), kToolsFormatVersion);
    // The element stays empty, but ReadMemento refuses a file of version 3 or later without it.
    if (!element->CreateChild(kToolsSettings)) return false;
    // Tools are written in list order, so a sort survives saving. The modified marks are not
    // written.
    for (const TNGCToolInfo& t : FTools) {
      const IMementoPtr e = element->CreateChild(kToolsTool);
      if (!e) return false;
      e->PutInteger(QStringLiteral("tool_id"), t.ToolID);
      e->PutInteger(QStringLiteral("slot_id"), t.SlotID);
      for (size_t f = 0; f < kToolDoubles.size(); ++f) e->PutDouble(ToolDoubleNames()[f], t.*kToolDoubles[f].Member);
      e->PutInteger(QStringLiteral("tool_type"), t.ToolType);
      for (size_t p = 0; p < kToolParams.size(); ++p) e->PutDouble(ToolParamNames()[p], t.*kToolParams[p].Member);
      e->PutString(QStringLiteral("description"), t.Description);
    }
    return true;
  } catch (...) {
    LogCaughtException(lcNGCTools, Q_FUNC_INFO);
  }
  return false;
}

bool TNGCTools::LoadFromMemento(const IMementoPtr& Memento) {
  QString error;
  if (ReadMemento(Memento, error)) return true;
  qCWarning(lcNGCTools).noquote() << "Tools library element not loaded:" << error;
  return false;
}

// All or nothing: the previous tools are dropped at the start, and a refusal or failed read
// anywhere ends in the catch, after which the partly filled list is dropped as well. An element
// without tools is valid and gives an empty library.
bool TNGCTools::ReadMemento(const IMementoPtr& Memento, QString& Error) {
  Clear();
  try {
    const IMementoPtr element = RequireElement(Memento, kToolsElementName);
    const QString place = ElementPlace(kToolsElementName, 0);
    const int32_t version = RequireVersion(*element, place);
    if (version < 1 || version > kToolsFormatVersion)
      Refuse(QStringLiteral("%1: version %2 is not one of 1 to %3").arg(place).arg(version).arg(kToolsFormatVersion));
    if (version >= 3 && !element->GetChild(kToolsSettings))
      Refuse(QStringLiteral("%1: element 'settings' is missing").arg(place));

    const IMementoArray tools = element->GetChildren(kToolsTool);
    for (size_t n = 0; n < tools.size(); ++n) {
      const IMemento& e = *tools[n];
      const TElementPlace where(kToolsTool, static_cast<int>(n));
      const int32_t i = Add();
      if (i < 0) Refuse(QStringLiteral("%1: the library holds %2 tools already").arg(where.Text()).arg(MaxTools));
      if (version <= 2) {
        // Versions 1 and 2 knew one number for both: slot 7 becomes tool 7 in slot 7. Their length
        // becomes the Z offset and their comment the description; type and free parameters keep
        // the values of a new record.
        const int32_t slot = RequireInteger(e, where, QStringLiteral("slot"));
        SetToolID(i, slot);
        SetSlotID(i, slot);
        SetOffsetZ(i, RequireDouble(e, where, QStringLiteral("length")));
        SetDiameter(i, RequireDouble(e, where, QStringLiteral("diameter")));
        SetOffsetX(i, RequireDouble(e, where, QStringLiteral("offset_x")));
        SetOffsetY(i, RequireDouble(e, where, QStringLiteral("offset_y")));
        SetDescription(i, RequireString(e, where, QStringLiteral("comment")));
        continue;
      }
      SetToolID(i, RequireInteger(e, where, QStringLiteral("tool_id")));
      SetSlotID(i, RequireInteger(e, where, QStringLiteral("slot_id")));
      for (size_t f = 0; f < kToolDoubles.size(); ++f)
        SetField(Tool(i), kToolDoubles[f].Member, kToolDoubles[f].Field, RequireDouble(e, where, ToolDoubleNames()[f]));
      const int32_t type = RequireInteger(e, where, QStringLiteral("tool_type"));
      // Checked before the cast, which must not turn an odd number into some other type. Numbers
      // without a name are accepted up to 255, so they survive a load and save unchanged.
      if (type < 0 || type > 255)
        Refuse(QStringLiteral("%1: attribute 'tool_type' = %2 is not a tool type").arg(where.Text()).arg(type));
      SetToolType(i, static_cast<TNGCToolType>(type));
      for (size_t n = 0; n < kToolParams.size(); ++n) {
        const TToolParamField& p = kToolParams[n];
        if (version == 3 && p.Number > 10) break;  // parameters 51 .. 60 came with version 4
        SetField(Tool(i), p.Member, p.Field, RequireDouble(e, where, ToolParamNames()[n]));
      }
      // The attribute was called comment up to version 3 and description from version 4 on.
      SetDescription(i,
                     RequireString(e, where, version == 3 ? QStringLiteral("comment") : QStringLiteral("description")));
    }
    return true;
  } catch (...) {
    Error = CaughtReason(lcNGCTools, Q_FUNC_INFO);
  }
  Clear();
  return false;
}

// Only reports and changes nothing. A tool with several such values gives one line for each, in
// list order.
QStringList TNGCTools::UnholdableValues() const {
  QStringList found;
  const auto check = [&found](const TNGCToolInfo& Tool, const QString& Field, double Value) {
    // With 17 significant digits a value just beyond the limit is not rounded to look like the
    // limit itself.
    if (!FitsNGCToolValue(Value))
      found << QStringLiteral("tool %1: %2 = %3").arg(Tool.ToolID).arg(Field).arg(Value, 0, 'g', 17);
  };
  for (const TNGCToolInfo& t : FTools) {
    for (size_t f = 0; f < kToolDoubles.size(); ++f) check(t, ToolDoubleNames()[f], t.*kToolDoubles[f].Member);
    for (size_t p = 0; p < kToolParams.size(); ++p) check(t, ToolParamNames()[p], t.*kToolParams[p].Member);
  }
  return found;
}

bool TNGCTools::WriteFile(const QString& FileName) const {
  return WriteLibraryFile(FileName, kToolsRootName, [this](const IMementoPtr& root) { return SaveToMemento(root); });
}

// True means that the main file was written. Trouble with the backup is only logged, because the
// user's data is already stored by then.
bool TNGCTools::SaveToFile(const QString& FileName) const {
  if (!WriteFile(FileName)) {
    qCWarning(lcNGCTools).noquote() << "Tools library file" << FileName << "not written";
    return false;
  }
  const QString backup = GetBackupFileName(FBackupPath, FileName);
  if (backup.isEmpty()) return true;
  // The backup is what a start falls back on: it is never replaced by a file that does not load again.
  TNGCTools written;
  QString error;
  // Read into a separate library, so the tools in memory stay untouched. ReadFile is used and not
  // LoadFromFile, which involves the backup and could hide that the new file is unreadable.
  if (!written.ReadFile(FileName, error)) {
    qCWarning(lcNGCTools).noquote() << "Tools library file" << FileName << "does not load again (" << error
                                    << "); the backup copy is kept";
    return true;
  }
  // Written from memory once more, not copied from the file just checked.
  if (!WriteFile(backup)) qCWarning(lcNGCTools).noquote() << "Tools library backup copy" << backup << "not written";
  return true;
}

// Leaves logging to the caller and returns the reason in Error. On failure the library is empty,
// whether the file or its content was at fault.
bool TNGCTools::ReadFile(const QString& FileName, QString& Error) {
  Clear();
  try {
    const IMementoPtr root = ReadLibraryRoot(FileName, kToolsRootName, kToolsElementName);
    return ReadMemento(root, Error);
  } catch (...) {
    Error = CaughtReason(lcNGCTools, Q_FUNC_INFO);
  }
  return false;
}

bool TNGCTools::LoadFromFile(const QString& FileName) {
  Clear();
  // Passes ReadFile and not LoadFromFile, which would lead straight back here. The functions
  // capture this library, so they work on its list and on the FBackupPath in force at the time of
  // the call.
  const TLibraryFileOps ops{
      [this](const QString& f, QString& e) { return ReadFile(f, e); },
      [this](const QString& f) { return WriteFile(f); },
      [this](const QString& f) { return SaveToFile(f); },
      [this] { Clear(); },
  };
  return LoadLibraryWithBackup(FileName, FBackupPath, ops, lcNGCTools(), "Tools library");
}
