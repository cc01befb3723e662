// Themes: the appearance part of the program settings (3D view options and colours, G-code editor font and
// colours, colour scales of the analysis and simulation views) saved to and loaded from theme files (".vth").
//
// TThemeSettings holds exactly the fields a theme carries. The program settings hold them as their theme part
// (deriving from TThemeSettings), so that a theme manager created on the program settings copies that part only.
#pragma once

#include "vxIMemento.h"

#include <QString>

#include <cstdint>

// View shown at start.
enum TGCodeViewMode : uint8_t {
  gcvm_Front,
  gcvm_Back,
  gcvm_Top,
  gcvm_Bottom,
  gcvm_Left,
  gcvm_Right,
  gcvm_ISO_1,
  gcvm_ISO_2,
  gcvm_ISO_3,
  gcvm_ISO_4,
  gcvm_ISO_5,
  gcvm_ISO_6,
  gcvm_ISO_7,
  gcvm_ISO_8,
  gcvm_CustomView1,
  gcvm_CustomView2,
  gcvm_CustomView3,
  gcvm_CustomView4
};
// Anti-aliasing of the 3D scene.
enum TGLAntiAliasing : uint8_t {
  aaDefault,
  aaNone,
  aa2x,
  aa2xHQ,
  aa4x,
  aa4xHQ,
  aa6x,
  aa8x,
  aa16x,
  csa8x,
  csa8xHQ,
  csa16x,
  csa16xHQ
};
enum TGLSceneNuanceMode : uint8_t { scnm_None, scnm_Fog };
enum TGLSceneShaderMode : uint8_t { scsm_None, scsm_Phong };
enum TScanColorMode : uint8_t { sccm_FixedColor, sccm_FullSpectrum };
enum TRVColorMode : uint8_t { rvcmSpectral, rvcmGradient };
enum TRZColorMode : uint8_t { rzcmSpectral, rzcmGradient };

// The theme part of the program settings. Colours are VCL colour values (red lowest; 0xFF in the top byte marks a
// system colour).
struct TThemeSettings {
  // general
  double GridSize = 0;
  double GridZPosition = 0;
  TGCodeViewMode InitialView = gcvm_Front;
  TGLAntiAliasing SceneAntiAliasing = aaDefault;
  TGLSceneNuanceMode SceneNuanceMode = scnm_None;
  TGLSceneShaderMode SceneShaderMode = scsm_None;
  TScanColorMode ScanPointsColorMode = sccm_FixedColor;
  TScanColorMode ScanMeshColorMode = sccm_FixedColor;
  bool HideTool = false;
  int32_t PathLineSize = 0;
  int32_t ToolTipSize = 0;
  double ToolPathPreviewResolution = 0;
  bool SetPointsForBlock = false;
  int32_t PointsForBlock = 0;
  // colors
  uint32_t Toolxx0Color = 0, Toolxx1Color = 0, Toolxx2Color = 0, Toolxx3Color = 0, Toolxx4Color = 0;
  uint32_t Toolxx5Color = 0, Toolxx6Color = 0, Toolxx7Color = 0, Toolxx8Color = 0, Toolxx9Color = 0;
  uint32_t ModelColor = 0;
  QString BackgroundFileName;
  uint32_t BackgroundColor = 0;
  int32_t BackgroundGradientLuminance = 0;
  uint32_t RapidMoveColor = 0;
  uint32_t GridColor = 0;
  uint32_t ToolColor = 0;
  uint32_t ToolTipColor = 0;
  uint32_t ScanAreaBlockColor = 0;
  uint32_t ScanPointsColor = 0;
  uint32_t ScanMeshColor = 0;
  uint32_t AxisTextColor = 0;
  uint32_t TCPAxesReferenceColor = 0;
  uint32_t UserMessageTextColor = 0;
  uint32_t FloatPanelsBorderColor = 0;
  // editor
  QString EditorFontName;
  int32_t EditorFontSize = 0;
  int32_t EditorTabSize = 0;
  uint32_t EditorBackgroundInEditColor = 0;
  uint32_t EditorBackgroundInRunColor = 0;
  uint32_t EditorBlockDeleteColor = 0;
  uint32_t EditorCommentColor = 0;
  uint32_t EditorIdentifierColor = 0;
  uint32_t EditorKeywordColor = 0;
  uint32_t EditorGCodeColor = 0;
  uint32_t EditorMCodeColor = 0;
  uint32_t EditorNOPColor = 0;
  uint32_t EditorNumberColor = 0;
  uint32_t EditorStringColor = 0;
  uint32_t EditorSymbolColor = 0;
  uint32_t EditorVariableColor = 0;
  uint32_t EditorActiveLineRunColor = 0;
  uint32_t EditorActiveLineEditColor = 0;
  uint32_t EditorActiveLineIconColor = 0;
  uint32_t EditorStartResumePointIconColor = 0;
  // analysis and simulation
  int32_t RFThreshold = 0;
  uint32_t RFThresholdColorLower = 0;
  uint32_t RFThresholdColorEqual = 0;
  uint32_t RFThresholdColorUpper = 0;
  TRVColorMode RVColorMode = rvcmSpectral;
  int32_t RVWavelengthMin = 0;
  int32_t RVWavelengthMax = 0;
  uint32_t RVGradientColorMin = 0;
  uint32_t RVGradientColorMax = 0;
  TRZColorMode RZColorMode = rzcmSpectral;
  int32_t RZWavelengthMin = 0;
  int32_t RZWavelengthMax = 0;
  uint32_t RZGradientColorMin = 0;
  uint32_t RZGradientColorMax = 0;

  bool operator==(const TThemeSettings&) const = default;
};

// Copies the theme part between one settings object and a theme file (root "theme_manager", versions 1 to 12;
// written as version 12). Loading reads into a copy and applies it only when the whole file was read. Failures are
// reported by the result only.
class TThemeManager {
 public:
  static constexpr int32_t CurrentVersion = 12;

  explicit TThemeManager(TThemeSettings& ASettings) : FSettings(ASettings) {}

  bool LoadFromFile(const QString& FileName);
  // Memento must stand on the "theme_manager" element.
  bool LoadFromMemento(const IMementoPtr& Memento);
  bool SaveToFile(const QString& FileName);
  // Writes "version" and the "gcode_viewer" subtree into the given element.
  bool SaveToMemento(const IMementoPtr& Memento);

 private:
  TThemeSettings& FSettings;
};
