/*
 * Saves a compile info as an XML memento tree and reads it back, and keeps its owned settings
 * objects in step when it is cleared or copied. SaveToFile builds the whole tree in memory, each
 * part adding its own element under the info element, and only then writes it. LoadFromFile checks
 * the root name and lets LoadFromMemento fill the fields directly, so a failure halfway leaves
 * mixed contents that it must clear before it returns. The compile arguments work differently:
 * they are read into a local record that replaces the old one only when it is complete.
 */
#include "vxProjectManagerTypes.h"

#include <exception>
#include <limits>

#include <QFile>
#include <QLoggingCategory>

#include "vxControllerSettings.h"
#include "vxExceptionUtils.h"
#include "vxIPersistable.h"
#include "vxNGCParameters.h"
#include "vxNGCTools.h"
#include "vxProgramSettings.h"
#include "vxXMLMemento.h"

namespace {

Q_LOGGING_CATEGORY(lcCompileInfo, "velmoracnc.pipeline.compileinfo")

constexpr int32_t CompileArgumentsVersion = 1;
// The same two names serve writing and reading; changing one makes files written before
// unreadable.
const QString RootName = QStringLiteral("compile_info_root");
const QString InfoName = QStringLiteral("compile_info");

// A required attribute: a missing one ends the load with its name (a text that does not convert raises
// EConvertError).
void Need(bool Found, const char* Name) {
  if (!Found)
    RaiseAbortWithReason(lcCompileInfo,
                         QStringLiteral("compile arguments: attribute %1 missing").arg(QLatin1String(Name)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------------
// TCompileArguments

void TCompileArguments::Init(TCompileMode AMode, const QString& ACode, double AX, double AY, double AZ, double AA,
                             double AB, double AC, TToolPathMode AToolPathMode, uint32_t ALine, uint32_t AFirstCmdId,
                             uint32_t ALastLine, uint32_t ALastCmdId) {
  *this = {AMode, ACode, AX, AY, AZ, AA, AB, AC, AToolPathMode, ALine, AFirstCmdId, ALastLine, ALastCmdId};
}

// Exceptions end here as a warning and false, so the caller needs to look only at the answer. On
// false the memento may already hold a part of the element and should be dropped.
bool TCompileArguments::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  try {
    IMementoPtr element = Memento->CreateChild(QStringLiteral("compile_arguments"));
    if (!element) return false;
    element->PutInteger(QStringLiteral("version"), CompileArgumentsVersion);
    IMementoPtr g = element->CreateChild(QStringLiteral("general"));
    if (!g) return false;
    // Enumerations are stored by their ordinal, so inserting or reordering values in TCompileMode
    // or TToolPathMode changes the meaning of files already written.
    g->PutInteger(QStringLiteral("mode"), Mode);
    g->PutString(QStringLiteral("code"), Code);
    g->PutDouble(QStringLiteral("x"), X);
    g->PutDouble(QStringLiteral("y"), Y);
    g->PutDouble(QStringLiteral("z"), Z);
    g->PutDouble(QStringLiteral("a"), A);
    g->PutDouble(QStringLiteral("b"), B);
    g->PutDouble(QStringLiteral("c"), C);
    g->PutInteger(QStringLiteral("tool_path_mode"), ToolPathMode);
    g->PutCardinal(QStringLiteral("line"), Line);
    g->PutCardinal(QStringLiteral("first_cmd_id"), FirstCmdId);
    g->PutCardinal(QStringLiteral("last_line"), LastLine);
    g->PutCardinal(QStringLiteral("last_cmd_id"), LastCmdId);
    return true;
  } catch (const std::exception& e) {
    qCWarning(lcCompileInfo) << "TCompileArguments::SaveToMemento:" << e.what();
    return false;
  }
}

// Reads strictly: RaiseAbortWithReason and Need leave the try block at the first defect, and both
// handlers lead to the Init at the end.
bool TCompileArguments::LoadFromMemento(const IMementoPtr& Memento) {
  Init();
  if (!Memento) return false;
  try {
    const IMementoPtr element = Memento->GetChild(QStringLiteral("compile_arguments"));
    int32_t version = 0;
    // Only the exact version is accepted here, unlike the compile info around it, which also takes
    // older ones. A new attribute therefore needs either a new version with its own reading path
    // or old files are refused.
    if (!element || !element->GetInteger(QStringLiteral("version"), version) || version != CompileArgumentsVersion)
      RaiseAbortWithReason(lcCompileInfo,
                           QStringLiteral("compile arguments: no element of version %1").arg(CompileArgumentsVersion));
    const IMementoPtr g = element->GetChild(QStringLiteral("general"));
    if (!g) RaiseAbortWithReason(lcCompileInfo, QStringLiteral("compile arguments: no general element"));
    // Collects the values apart from this object, which is assigned in one go after the last
    // check.
    TCompileArguments r;
    // The ordinals are read as 32-bit numbers because the range check must come before the cast.
    // TCompileMode has 8 bits: a stored 256 cast at once would become 0, cmmd_None, and pass.
    int32_t mode = 0, toolPathMode = 0;
    Need(g->GetInteger(QStringLiteral("mode"), mode), "mode");
    Need(g->GetString(QStringLiteral("code"), r.Code), "code");
    Need(g->GetDouble(QStringLiteral("x"), r.X), "x");
    Need(g->GetDouble(QStringLiteral("y"), r.Y), "y");
    Need(g->GetDouble(QStringLiteral("z"), r.Z), "z");
    Need(g->GetDouble(QStringLiteral("a"), r.A), "a");
    Need(g->GetDouble(QStringLiteral("b"), r.B), "b");
    Need(g->GetDouble(QStringLiteral("c"), r.C), "c");
    Need(g->GetInteger(QStringLiteral("tool_path_mode"), toolPathMode), "tool_path_mode");
    Need(g->GetCardinal(QStringLiteral("line"), r.Line), "line");
    Need(g->GetCardinal(QStringLiteral("first_cmd_id"), r.FirstCmdId), "first_cmd_id");
    Need(g->GetCardinal(QStringLiteral("last_line"), r.LastLine), "last_line");
    Need(g->GetCardinal(QStringLiteral("last_cmd_id"), r.LastCmdId), "last_cmd_id");
    // An ordinal outside its enumeration is as unreadable as a text that is no number.
    if (mode < cmmd_None || mode > cmmd_ProgramForAnalysis)
      RaiseAbortWithReason(lcCompileInfo, QStringLiteral("compile arguments: mode %1 unknown").arg(mode));
    // The bounds are the first and last enumerators, so a value added after tpmd_RealFeedZLevel
    // has to move the upper one.
    if (toolPathMode < tpmd_ModelTool || toolPathMode > tpmd_RealFeedZLevel)
      RaiseAbortWithReason(lcCompileInfo,
                           QStringLiteral("compile arguments: tool path mode %1 unknown").arg(toolPathMode));
    r.Mode = static_cast<TCompileMode>(mode);
    r.ToolPathMode = static_cast<TToolPathMode>(toolPathMode);
    *this = r;
    return true;
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    // Reached by other exceptions, such as a number text that does not convert; the aborts raised
    // above are taken by the handler before it, which must stay first if EAbort derives from
    // std::exception.
    qCWarning(lcCompileInfo) << "TCompileArguments::LoadFromMemento:" << e.what();
  }
  // Both handlers fall through to here, so a failed load never keeps old arguments.
  Init();
  return false;
}

// ---------------------------------------------------------------------------------------------------------------------
// TCompileInfoManager

TCompileInfoManager::TCompileInfoManager()
    : FControllerSettings(std::make_unique<TControllerSettings>()),
      FNGCParameters(std::make_unique<TNGCParameters>()),
      FNGCTools(std::make_unique<TNGCTools>()),
      FProgramSettings(std::make_unique<TProgramSettings>()),
      FRuntimeDataManager(std::make_unique<TCompileRuntimeDataManager>()) {
  // The homing fields have no initialisers in the class, so they would be indeterminate without
  // this call.
  SetHomingPositionsNaN();
}

// Defined here and not in the header, because unique_ptr needs the complete type to delete its
// object and the header only declares the settings classes forward.
TCompileInfoManager::~TCompileInfoManager() = default;

// NaN marks a position as not set, since 0 is a valid coordinate. NaN compares unequal even to
// itself, so a reader has to test with std::isnan and not with ==.
void TCompileInfoManager::SetHomingPositionsNaN() {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  HomingPositionX = HomingPositionY = HomingPositionZ = HomingPositionA = HomingPositionB = HomingPositionC = nan;
}

// References taken earlier from ControllerSettings(), NGCParameters(), NGCTools() or
// ProgramSettings() end with this call and must be fetched again. The runtime data manager is the
// exception.
void TCompileInfoManager::Clear() {
  FArguments.Init();
  HasData = false;
  FileName.clear();
  FirstToolIDInUse = 0;
  HasResumeData = false;
  FHashes.Init();
  SetHomingPositionsNaN();
  FControllerSettings = std::make_unique<TControllerSettings>();
  FNGCParameters = std::make_unique<TNGCParameters>();
  FNGCTools = std::make_unique<TNGCTools>();
  FProgramSettings = std::make_unique<TProgramSettings>();
  // Cleared in place: the compile-runtime thread and the operator's answers reach it while a job runs.
  FRuntimeDataManager->Clear();
}

// Content is copied into the existing objects, so references to this info's settings stay valid,
// unlike after Clear. A field added to the class must be added here, in Clear and in both memento
// methods as well.
void TCompileInfoManager::Assign(const TCompileInfoManager& Source) {
  if (&Source == this) return;
  FArguments = Source.FArguments;
  FControllerSettings->Assign(*Source.FControllerSettings);
  HasData = Source.HasData;
  FileName = Source.FileName;
  FirstToolIDInUse = Source.FirstToolIDInUse;
  HasResumeData = Source.HasResumeData;
  FHashes = Source.FHashes;
  HomingPositionX = Source.HomingPositionX;
  HomingPositionY = Source.HomingPositionY;
  HomingPositionZ = Source.HomingPositionZ;
  HomingPositionA = Source.HomingPositionA;
  HomingPositionB = Source.HomingPositionB;
  HomingPositionC = Source.HomingPositionC;
  FNGCParameters->Assign(*Source.FNGCParameters);
  FNGCTools->Assign(*Source.FNGCTools);
  FProgramSettings->Assign(*Source.FProgramSettings);
  FRuntimeDataManager->Assign(*Source.FRuntimeDataManager);
}

// Stops at the first part that fails, and the tree is then incomplete. SaveToFile discards it in
// that case, and it also catches the exceptions that this method lets through.
bool TCompileInfoManager::SaveToMemento(const IMementoPtr& Memento) const {
  if (!Memento) return false;
  IMementoPtr info = Memento->CreateChild(InfoName);
  if (!info) return false;
  // The reader uses this number to decide which attributes it may demand, so a change of the
  // layout needs a higher CurrentVersion.
  info->PutInteger(QStringLiteral("version"), CurrentVersion);
  IMementoPtr general = info->CreateChild(QStringLiteral("general"));
  if (!general) return false;
  general->PutBoolean(QStringLiteral("has_data"), HasData);
  general->PutBoolean(QStringLiteral("has_resume_data"), HasResumeData);
  general->PutString(QStringLiteral("file_name"), FileName);
  general->PutInteger(QStringLiteral("first_tool_id_in_use"), FirstToolIDInUse);
  IMementoPtr homing = info->CreateChild(QStringLiteral("homing_positions"));
  if (!homing) return false;
  homing->PutDouble(QStringLiteral("x"), HomingPositionX);
  homing->PutDouble(QStringLiteral("y"), HomingPositionY);
  homing->PutDouble(QStringLiteral("z"), HomingPositionZ);
  homing->PutDouble(QStringLiteral("a"), HomingPositionA);
  homing->PutDouble(QStringLiteral("b"), HomingPositionB);
  homing->PutDouble(QStringLiteral("c"), HomingPositionC);
  // The chain short-circuits: after a part that answers false, the later ones are not written.
  // Each part puts its element beside general and homing_positions.
  return FArguments.SaveToMemento(info) && FControllerSettings->SaveToMemento(info) && FHashes.SaveToMemento(info) &&
         FNGCParameters->SaveToMemento(info) && FNGCTools->SaveToMemento(info) &&
         FProgramSettings->SaveToMemento(info) && FRuntimeDataManager->SaveToMemento(info);
}

bool TCompileInfoManager::SaveToFile(const QString& AFileName) const {
  try {
    IMementoPtr root = CreateXMLMemento(RootName);
    // Nothing has touched the disk up to here, so an incomplete tree leaves the file alone.
    if (!SaveToMemento(root)) return false;
    IPersistablePtr persistable = AsPersistable(root);
    return persistable && persistable->SaveToFile(AFileName, MementoEncodingUTF8, false);
  } catch (const std::exception& e) {
    qCWarning(lcCompileInfo) << "SaveToFile:" << AFileName << e.what();
    return false;
  }
}

// Fills the fields of this object as it goes. A false answer can therefore leave some of them
// loaded; LoadFromFile clears them.
bool TCompileInfoManager::LoadFromMemento(const IMementoPtr& Memento) {
  Clear();
  if (!Memento) return false;
  // A text that does not convert raises EConvertError; LoadFromFile turns it into the failure.
  const IMementoPtr info = Memento->GetChild(InfoName);
  int32_t version = 0;
  // Accepts the versions 1 to CurrentVersion. A higher number comes from a layout this code does
  // not know and is refused.
  if (!info || !info->GetInteger(QStringLiteral("version"), version) || version < 1 || version > CurrentVersion)
    return false;
  const IMementoPtr general = info->GetChild(QStringLiteral("general"));
  // Each getter answers whether its attribute was there, and the first one missing ends the load.
  if (!general || !general->GetBoolean(QStringLiteral("has_data"), HasData) ||
      !general->GetBoolean(QStringLiteral("has_resume_data"), HasResumeData) ||
      !general->GetString(QStringLiteral("file_name"), FileName))
    return false;
  // Version 1 knows no first tool; it stays 0.
  if (version >= 2 && !general->GetInteger(QStringLiteral("first_tool_id_in_use"), FirstToolIDInUse)) return false;
  const IMementoPtr homing = info->GetChild(QStringLiteral("homing_positions"));
  if (!homing || !homing->GetDouble(QStringLiteral("x"), HomingPositionX) ||
      !homing->GetDouble(QStringLiteral("y"), HomingPositionY) ||
      !homing->GetDouble(QStringLiteral("z"), HomingPositionZ) ||
      !homing->GetDouble(QStringLiteral("a"), HomingPositionA) ||
      !homing->GetDouble(QStringLiteral("b"), HomingPositionB) ||
      !homing->GetDouble(QStringLiteral("c"), HomingPositionC))
    return false;
  // The program settings reader falls back on its parent element when it finds no child of its own: require it here.
  if (!info->GetChild(QStringLiteral("program_settings"))) return false;
  // Runs in the same order as saving and stops at the first part that fails, so later parts keep
  // the defaults from Clear until the caller clears everything.
  return FArguments.LoadFromMemento(info) && FControllerSettings->LoadFromMemento(info) &&
         FHashes.LoadFromMemento(info) && FNGCParameters->LoadFromMemento(info) && FNGCTools->LoadFromMemento(info) &&
         FProgramSettings->LoadFromMemento(info) && FRuntimeDataManager->LoadFromMemento(info);
}

// The first Clear drops the old contents even if the file cannot be opened; the one at the end
// removes what a failed load had already filled in.
bool TCompileInfoManager::LoadFromFile(const QString& AFileName) {
  Clear();
  try {
    const IMementoPtr root = LoadXMLMemento(AFileName);
    // The root name is compared first, so a well-formed XML file of another kind is refused before
    // its contents are looked at.
    if (root && root->GetName() == RootName && LoadFromMemento(root)) return true;
  } catch (const std::exception& e) {
    qCWarning(lcCompileInfo) << "LoadFromFile:" << AFileName << e.what();
  }
  Clear();
  return false;
}

bool TCompileInfoManager::DeleteFile(const QString& AFileName) { return QFile::remove(AFileName); }
