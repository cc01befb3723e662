/*
 * Gives the program settings their defaults, copies them, and turns them into a versioned memento
 * element and back. The plain values sit in the base TProgramSettingsFields and are reset or
 * copied in one assignment, while the access-level manager, held by pointer, is handled separately
 * each time. A load resets everything, picks the layout for the version it finds and overlays what
 * that layout reads; if this raises, everything is reset again. The outcome of a load is kept in
 * FLoadWarnings and FLastLoadFailed, which neither a reset nor a copy touches.
 */
#include "vxProgramSettings.h"

#include "vxAccessLevel.h"
#include "vxExceptionUtils.h"
#include "vxProgramSettingsLayout.h"

// Sets the inherited theme part only; the program's own fields take their defaults from the
// initialisers in their declaration.
TProgramSettingsFields::TProgramSettingsFields() {
  // gcode_view > general
  GridSize = 10.0;
  GridZPosition = 0.0;
  InitialView = gcvm_ISO_1;
  SceneAntiAliasing = aa16x;
  SceneNuanceMode = scnm_None;
  SceneShaderMode = scsm_None;
  ScanPointsColorMode = sccm_FixedColor;
  ScanMeshColorMode = sccm_FixedColor;
  HideTool = false;
  PathLineSize = 19;  // tenths of a pixel
  ToolTipSize = 8;
  ToolPathPreviewResolution = 0.2;
  SetPointsForBlock = false;
  PointsForBlock = 100;

  // gcode_view > colors
  Toolxx0Color = 0x1D2EC0;
  // Blue comes first in these values: 0x206CF1 is blue 0x20, green 0x6C, red 0xF1, an orange.
  Toolxx1Color = 0x206CF1;
  Toolxx2Color = 0x17B4DB;
  Toolxx3Color = 0x4D9F87;
  Toolxx4Color = 0x978002;
  Toolxx5Color = 0x563C0D;
  Toolxx6Color = 0x800080;
  Toolxx7Color = 0x000080;
  Toolxx8Color = 0x586B43;
  Toolxx9Color = 0xFF0080;
  ModelColor = 0x9ACB00;
  BackgroundFileName.clear();
  BackgroundColor = 0xEBEBEB;
  BackgroundGradientLuminance = 0;
  RapidMoveColor = 0x8000FF;
  GridColor = 0x000000;
  ToolColor = 0xFF00FF;
  ToolTipColor = 0xFF8080;
  ScanAreaBlockColor = 0xFF0000;
  ScanPointsColor = 0x0000FF;
  ScanMeshColor = 0xFF8000;
  AxisTextColor = 0x000000;
  TCPAxesReferenceColor = 0x404040;
  UserMessageTextColor = 0x0066CC;
  FloatPanelsBorderColor = 0xA1684A;

  // gcode_view > editor
  EditorFontName = QStringLiteral("Consolas");
  EditorFontSize = 10;
  EditorTabSize = 4;
  EditorBackgroundInEditColor = 0xFFFFFF;
  EditorBackgroundInRunColor = 0xFF00000F;  // the system's button face
  EditorBlockDeleteColor = 0xFF00FF;
  EditorCommentColor = 0x008000;
  EditorIdentifierColor = 0x000000;
  EditorKeywordColor = 0x800000;
  EditorGCodeColor = 0x800000;
  EditorMCodeColor = 0x800000;
  EditorNOPColor = 0x000000;
  EditorNumberColor = 0xFF0000;
  EditorStringColor = 0x000080;
  EditorSymbolColor = 0x0000FF;
  EditorVariableColor = 0x800080;
  EditorActiveLineRunColor = 0xD2BDB6;
  EditorActiveLineEditColor = 0xFBA900;
  EditorActiveLineIconColor = 0xFBA900;
  EditorStartResumePointIconColor = 0x000000;

  // gcode_view > analysis_and_simulation
  RFThreshold = 50;
  RFThresholdColorLower = 0xFF0000;
  RFThresholdColorEqual = 0x00FF00;
  RFThresholdColorUpper = 0x0000FF;
  RVColorMode = rvcmSpectral;
  RVWavelengthMin = 520;
  RVWavelengthMax = 700;
  RVGradientColorMin = 0xFFFF00;
  RVGradientColorMax = 0x0000FF;
  RZColorMode = rzcmGradient;
  RZWavelengthMin = 520;
  RZWavelengthMax = 700;
  RZGradientColorMin = 0x000000;
  RZGradientColorMax = 0xFFFFFF;
}

// The base constructor has already set the values, but AccessLevelManager is still null until
// LoadDefaults makes one.
TProgramSettings::TProgramSettings() { LoadDefaults(); }

TProgramSettings::~TProgramSettings() = default;

// Leaves FLoadWarnings and FLastLoadFailed alone, so that a failed load can reset the settings and
// still report its reason.
void TProgramSettings::LoadDefaults() {
  // Assigns the base part only; the manager and the load state belong to the derived class and are
  // not touched.
  static_cast<TProgramSettingsFields&>(*this) = TProgramSettingsFields();
  // A new manager, made before the old one goes, so that it is always another object: no reference to the old
  // one may outlive a reset. A new manager stands at the lowest level, alvl_EndUser, with no password entered.
  auto manager = std::make_unique<TAccessLevelManager>();
  RegisterAccessLevelFeatures(manager.get());
  AccessLevelManager = std::move(manager);
  SceneCameraViewInfo01.Init();
  SceneCameraViewInfo02.Init();
  SceneCameraViewInfo03.Init();
  SceneCameraViewInfo04.Init();
}

// The load state is not copied: it describes the file this object was loaded from, so assigning an
// edited clone back does not clear LastLoadFailed().
void TProgramSettings::Assign(const TProgramSettings& Source) {
  if (&Source == this) return;
  static_cast<TProgramSettingsFields&>(*this) = Source;
  if (!AccessLevelManager) AccessLevelManager = std::make_unique<TAccessLevelManager>();
  // Copies into the existing manager instead of replacing it, so references to this object's
  // manager survive an Assign, though not a load.
  if (Source.AccessLevelManager) AccessLevelManager->Assign(*Source.AccessLevelManager);
}

std::unique_ptr<TProgramSettings> TProgramSettings::Clone() const {
  auto clone = std::make_unique<TProgramSettings>();
  clone->Assign(*this);
  return clone;
}

bool TProgramSettings::SaveToMemento(const IMementoPtr& Memento) const {
  return CallProtected(lcProgramSettings, Q_FUNC_INFO, [&] {
    if (!Memento) return false;
    const IMementoPtr element = Memento->CreateChild(QStringLiteral("program_settings"));
    if (!element) return false;
    // Read back by LoadFromMemento to choose the layout, so CurrentVersion and the layout written
    // below must change together.
    element->PutInteger(QStringLiteral("version"), CurrentVersion);
    ProgramSettingsLayout::WriteLayout(*this, element, ProgramSettingsLayout::LayoutVersion13());
    return true;
  });
}

bool TProgramSettings::LoadFromMemento(const IMementoPtr& Memento) {
  LoadDefaults();
  FLoadWarnings.clear();
  try {
    if (!Memento) {
      FLoadWarnings.append(QStringLiteral("program_settings: nothing to read"));
      RaiseAbort();
    }
    IMementoPtr element = Memento->GetChild(QStringLiteral("program_settings"));
    int32_t version = 1;  // the legacy layout: the groups stand under the memento itself
    if (element) {
      version = 0;  // an element without "version" is no readable version
      element->GetInteger(QStringLiteral("version"), version);
    } else {
      element = Memento;
    }
    // With CurrentVersion 13, an element of version 14 is refused as a whole instead of being read
    // with a layout that may not fit it.
    if (version < 1 || version > CurrentVersion) {
      FLoadWarnings.append(QStringLiteral("program_settings: version %1 cannot be read").arg(version));
      RaiseAbort();
    }
    ProgramSettingsLayout::ReadLayout(*this, element, ProgramSettingsLayout::LayoutOfVersion(version), FLoadWarnings);
    // Reached even when single settings were refused: those add warnings but do not fail the load.
    FLastLoadFailed = false;
    return true;
  } catch (const Exception& e) {
    if (!e.Message().isEmpty()) FLoadWarnings.append(QStringLiteral("program_settings: %1").arg(e.Message()));
  } catch (...) {
    LogCaughtException(lcProgramSettings, Q_FUNC_INFO);
  }
  // ReadLayout may have raised halfway, so the settings it had already taken are dropped again.
  LoadDefaults();
  FLastLoadFailed = true;
  qCWarning(lcProgramSettings).noquote()
      << QStringLiteral("program settings not loaded, every setting is at its default%1")
             .arg(FLoadWarnings.isEmpty() ? QString() : QStringLiteral(": ") + FLoadWarnings.last());
  return false;
}
