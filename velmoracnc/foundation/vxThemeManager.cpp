/*
 * Saves and loads theme settings as a versioned XML tree, driven by one table instead of code per
 * version. Each table row ties a stored attribute to a settings field, a storage form and the
 * range of file versions that use it. Loading checks the root name and the version, then reads the
 * rows valid for that version into a copy of the settings, which replaces the live ones only at
 * the end. Saving writes just the rows that reach the current version, so an old file is converted
 * by loading and saving it.
 */
#include "vxThemeManager.h"

#include "vxExceptionUtils.h"
#include "vxFoundationLog.h"
#include "vxXMLMemento.h"

#include <iterator>

namespace {

// Says both how a value is stored and which C++ type the field has: int32_t for Int, uint32_t for
// Colour, one byte for Enum, double for Double and for the two scaled integer forms, bool and
// QString for the rest. The scaled forms are read but not written.
enum class TKind { Int, Colour, Enum, Double, Bool, Text, IntHundredths, IntThousandths };

// One attribute of one file version range: where it is stored, how, and which settings field it fills.
struct TThemeAttribute {
  // Must be one of the four section constants below, because sections are matched by pointer and
  // not by text.
  const char* Section;
  const char* Name;
  TKind Kind;
  // Gives the field's address without its type. The read and write functions cast it according to
  // Kind without a check, so a row whose Kind does not fit the field would corrupt memory.
  void* (*Field)(TThemeSettings&);
  // First file version that uses this form, inclusive.
  int Since;
  // Last file version that uses this form, inclusive. A row that ends at the current version is
  // also the one written on saving. Ranges of rows that fill the same field must not overlap, or a
  // file could set the field twice.
  int Until;
  // Highest ordinal accepted on reading. Used for Enum rows only; the others hold 0.
  uint8_t EnumMax;
};

// The lambda captures nothing, so it converts to the plain function pointer that Field needs and
// the table can name any member whatever its type.
#define FIELD(member) [](TThemeSettings& s) -> void* { return &s.member; }

// These pointers serve as section identities as well as XML names. Table rows, loops and
// SectionSince must all use them; a separate literal with the same text may have another address
// and would not match.
const char* const General = "general";
const char* const Colors = "colors";
const char* const Editor = "editor";
const char* const Analysis = "analysis_and_simulation";
// Rows ending in Now stay current when CurrentVersion is raised. To change a stored form, close
// its row at the last version that used it and add a row starting at the next, as grid_size does:
// scaled integer for 1 to 8, double from 9.
constexpr int Now = TThemeManager::CurrentVersion;

// Every attribute form of every version. The entries reaching the current version are in the order the writer
// puts them.
const TThemeAttribute Attributes[] = {
    {General, "grid_size", TKind::IntHundredths, FIELD(GridSize), 1, 8, 0},
    {General, "grid_size", TKind::Double, FIELD(GridSize), 9, Now, 0},
    {General, "grid_z_position", TKind::IntThousandths, FIELD(GridZPosition), 1, 8, 0},
    {General, "grid_z_position", TKind::Double, FIELD(GridZPosition), 9, Now, 0},
    {General, "initial_view", TKind::Enum, FIELD(InitialView), 1, Now, gcvm_CustomView4},
    {General, "scene_anti_aliasing", TKind::Enum, FIELD(SceneAntiAliasing), 1, Now, csa16xHQ},
    {General, "scene_nuance_mode", TKind::Enum, FIELD(SceneNuanceMode), 1, Now, scnm_Fog},
    {General, "scene_shader_mode", TKind::Enum, FIELD(SceneShaderMode), 12, Now, scsm_Phong},
    {General, "scan_points_color_mode", TKind::Enum, FIELD(ScanPointsColorMode), 1, Now, sccm_FullSpectrum},
    {General, "scan_mesh_color_mode", TKind::Enum, FIELD(ScanMeshColorMode), 1, Now, sccm_FullSpectrum},
    {General, "hide_tool", TKind::Bool, FIELD(HideTool), 1, Now, 0},
    {General, "path_line_size", TKind::Int, FIELD(PathLineSize), 1, Now, 0},
    {General, "tool_tip_size", TKind::Int, FIELD(ToolTipSize), 1, Now, 0},
    {General, "toolpath_preview_resolution", TKind::IntThousandths, FIELD(ToolPathPreviewResolution), 2, 8, 0},
    {General, "toolpath_preview_resolution", TKind::Double, FIELD(ToolPathPreviewResolution), 9, Now, 0},
    {General, "set_points_for_block", TKind::Bool, FIELD(SetPointsForBlock), 2, Now, 0},
    {General, "points_for_block", TKind::Int, FIELD(PointsForBlock), 2, Now, 0},

    {Colors, "toolxx0", TKind::Colour, FIELD(Toolxx0Color), 1, Now, 0},
    {Colors, "toolxx1", TKind::Colour, FIELD(Toolxx1Color), 1, Now, 0},
    {Colors, "toolxx2", TKind::Colour, FIELD(Toolxx2Color), 1, Now, 0},
    {Colors, "toolxx3", TKind::Colour, FIELD(Toolxx3Color), 1, Now, 0},
    {Colors, "toolxx4", TKind::Colour, FIELD(Toolxx4Color), 1, Now, 0},
    {Colors, "toolxx5", TKind::Colour, FIELD(Toolxx5Color), 1, Now, 0},
    {Colors, "toolxx6", TKind::Colour, FIELD(Toolxx6Color), 1, Now, 0},
    {Colors, "toolxx7", TKind::Colour, FIELD(Toolxx7Color), 1, Now, 0},
    {Colors, "toolxx8", TKind::Colour, FIELD(Toolxx8Color), 1, Now, 0},
    {Colors, "toolxx9", TKind::Colour, FIELD(Toolxx9Color), 1, Now, 0},
    {Colors, "model", TKind::Colour, FIELD(ModelColor), 8, Now, 0},
    {Colors, "background_file_name", TKind::Text, FIELD(BackgroundFileName), 10, Now, 0},
    {Colors, "background", TKind::Colour, FIELD(BackgroundColor), 1, Now, 0},
    {Colors, "background_gradient_luminance", TKind::Int, FIELD(BackgroundGradientLuminance), 12, Now, 0},
    {Colors, "rapid_move", TKind::Colour, FIELD(RapidMoveColor), 1, Now, 0},
    {Colors, "grid", TKind::Colour, FIELD(GridColor), 1, Now, 0},
    {Colors, "tool", TKind::Colour, FIELD(ToolColor), 1, Now, 0},
    {Colors, "tool_tip", TKind::Colour, FIELD(ToolTipColor), 1, Now, 0},
    {Colors, "scan_area_block_color", TKind::Colour, FIELD(ScanAreaBlockColor), 11, Now, 0},
    {Colors, "scan_points", TKind::Colour, FIELD(ScanPointsColor), 1, Now, 0},
    {Colors, "scan_mesh", TKind::Colour, FIELD(ScanMeshColor), 1, Now, 0},
    {Colors, "axis_text", TKind::Colour, FIELD(AxisTextColor), 1, Now, 0},
    {Colors, "tcp_axes_reference", TKind::Colour, FIELD(TCPAxesReferenceColor), 10, Now, 0},
    {Colors, "user_message_text", TKind::Colour, FIELD(UserMessageTextColor), 7, Now, 0},
    {Colors, "float_panels_border", TKind::Colour, FIELD(FloatPanelsBorderColor), 6, Now, 0},

    {Editor, "editor_font_name", TKind::Text, FIELD(EditorFontName), 4, Now, 0},
    {Editor, "editor_font_size", TKind::Int, FIELD(EditorFontSize), 4, Now, 0},
    {Editor, "editor_tab_size", TKind::Int, FIELD(EditorTabSize), 5, Now, 0},
    {Editor, "editor_background_color", TKind::Colour, FIELD(EditorBackgroundInEditColor), 4, 4, 0},
    {Editor, "editor_background_in_edit_color", TKind::Colour, FIELD(EditorBackgroundInEditColor), 5, Now, 0},
    {Editor, "editor_background_in_run_color", TKind::Colour, FIELD(EditorBackgroundInRunColor), 5, Now, 0},
    {Editor, "editor_block_delete_color", TKind::Colour, FIELD(EditorBlockDeleteColor), 4, Now, 0},
    {Editor, "editor_comment_color", TKind::Colour, FIELD(EditorCommentColor), 4, Now, 0},
    {Editor, "editor_identifier_color", TKind::Colour, FIELD(EditorIdentifierColor), 4, Now, 0},
    {Editor, "editor_keyword_color", TKind::Colour, FIELD(EditorKeywordColor), 4, Now, 0},
    {Editor, "editor_gcode_color", TKind::Colour, FIELD(EditorGCodeColor), 4, Now, 0},
    {Editor, "editor_mocde_color", TKind::Colour, FIELD(EditorMCodeColor), 4, 9, 0},
    {Editor, "editor_mcode_color", TKind::Colour, FIELD(EditorMCodeColor), 10, Now, 0},
    {Editor, "editor_nop_color", TKind::Colour, FIELD(EditorNOPColor), 4, Now, 0},
    {Editor, "editor_number_color", TKind::Colour, FIELD(EditorNumberColor), 4, Now, 0},
    {Editor, "editor_string_color", TKind::Colour, FIELD(EditorStringColor), 4, Now, 0},
    {Editor, "editor_symbol_color", TKind::Colour, FIELD(EditorSymbolColor), 4, Now, 0},
    {Editor, "editor_variable_color", TKind::Colour, FIELD(EditorVariableColor), 4, Now, 0},
    {Editor, "editor_active_line_run_color", TKind::Colour, FIELD(EditorActiveLineRunColor), 4, Now, 0},
    {Editor, "editor_active_line_edit_color", TKind::Colour, FIELD(EditorActiveLineEditColor), 4, Now, 0},
    {Editor, "editor_active_line_icon_color", TKind::Colour, FIELD(EditorActiveLineIconColor), 10, Now, 0},
    {Editor, "editor_start_resume_point_icon_color", TKind::Colour, FIELD(EditorStartResumePointIconColor), 10, Now, 0},

    {Analysis, "rf_feed_threshold", TKind::Int, FIELD(RFThreshold), 4, 6, 0},
    {Analysis, "rf_feed_threshold_color_lower", TKind::Colour, FIELD(RFThresholdColorLower), 4, 6, 0},
    {Analysis, "rf_feed_threshold_color_equal", TKind::Colour, FIELD(RFThresholdColorEqual), 4, 6, 0},
    {Analysis, "rf_feed_threshold_color_upper", TKind::Colour, FIELD(RFThresholdColorUpper), 4, 6, 0},
    {Analysis, "rf_threshold", TKind::Int, FIELD(RFThreshold), 7, Now, 0},
    {Analysis, "rf_threshold_color_lower", TKind::Colour, FIELD(RFThresholdColorLower), 7, Now, 0},
    {Analysis, "rf_threshold_color_equal", TKind::Colour, FIELD(RFThresholdColorEqual), 7, Now, 0},
    {Analysis, "rf_threshold_color_upper", TKind::Colour, FIELD(RFThresholdColorUpper), 7, Now, 0},
    {Analysis, "velocity_color_mode", TKind::Enum, FIELD(RVColorMode), 3, 6, rvcmGradient},
    {Analysis, "velocity_wavelength_min", TKind::Int, FIELD(RVWavelengthMin), 3, 6, 0},
    {Analysis, "velocity_wavelength_max", TKind::Int, FIELD(RVWavelengthMax), 3, 6, 0},
    {Analysis, "velocity_gradient_color_min", TKind::Colour, FIELD(RVGradientColorMin), 3, 6, 0},
    {Analysis, "velocity_gradient_color_max", TKind::Colour, FIELD(RVGradientColorMax), 3, 6, 0},
    {Analysis, "rv_color_mode", TKind::Enum, FIELD(RVColorMode), 7, Now, rvcmGradient},
    {Analysis, "rv_wavelength_min", TKind::Int, FIELD(RVWavelengthMin), 7, Now, 0},
    {Analysis, "rv_wavelength_max", TKind::Int, FIELD(RVWavelengthMax), 7, Now, 0},
    {Analysis, "rv_gradient_color_min", TKind::Colour, FIELD(RVGradientColorMin), 7, Now, 0},
    {Analysis, "rv_gradient_color_max", TKind::Colour, FIELD(RVGradientColorMax), 7, Now, 0},
    {Analysis, "rz_color_mode", TKind::Enum, FIELD(RZColorMode), 7, Now, rzcmGradient},
    {Analysis, "rz_wavelength_min", TKind::Int, FIELD(RZWavelengthMin), 7, Now, 0},
    {Analysis, "rz_wavelength_max", TKind::Int, FIELD(RZWavelengthMax), 7, Now, 0},
    {Analysis, "rz_gradient_color_min", TKind::Colour, FIELD(RZGradientColorMin), 7, Now, 0},
    {Analysis, "rz_gradient_color_max", TKind::Colour, FIELD(RZGradientColorMax), 7, Now, 0},
};

#undef FIELD

// First version whose files hold the section.
int SectionSince(const char* Section) {
  // Compares addresses, which works because callers pass the constants themselves. The numbers
  // must not exceed the lowest Since in the section's rows, or those rows would be skipped for the
  // older files that use them.
  if (Section == Editor) return 4;
  if (Section == Analysis) return 3;
  return 1;
}

// Fills one field from one attribute. When the getter reports no value, the field is left alone,
// so S must already hold the value wanted for attributes that are absent.
void ReadAttribute(const IMementoPtr& Element, const TThemeAttribute& A, TThemeSettings& S) {
  const QString name = QString::fromLatin1(A.Name);
  void* field = A.Field(S);
  switch (A.Kind) {
    case TKind::Int: {
      int32_t v = 0;
      if (Element->GetInteger(name, v)) *static_cast<int32_t*>(field) = v;
      break;
    }
    case TKind::Colour: {
      int32_t v = 0;
      if (Element->GetInteger(name, v)) *static_cast<uint32_t*>(field) = static_cast<uint32_t>(v);  // the same 32 bits
      break;
    }
    case TKind::Enum: {
      int32_t v = 0;
      if (Element->GetInteger(name, v)) {
        // Only the low eight bits count: a stored 258 is tested as 2.
        const uint8_t ordinal = static_cast<uint8_t>(v & 0xFF);
        // An ordinal outside the enumeration is not taken: the field keeps its value.
        if (ordinal <= A.EnumMax) *static_cast<uint8_t*>(field) = ordinal;
      }
      break;
    }
    case TKind::Double: {
      double v = 0;
      if (Element->GetDouble(name, v)) *static_cast<double*>(field) = v;
      break;
    }
    case TKind::IntHundredths:
    case TKind::IntThousandths: {
      int32_t v = 0;
      // The divisor is a double, so the fraction survives: a stored 250 becomes 2.5 as hundredths
      // and 0.25 as thousandths.
      if (Element->GetInteger(name, v))
        *static_cast<double*>(field) = v / (A.Kind == TKind::IntHundredths ? 100.0 : 1000.0);
      break;
    }
    case TKind::Bool: {
      bool v = false;
      if (Element->GetBoolean(name, v)) *static_cast<bool*>(field) = v;
      break;
    }
    case TKind::Text: {
      QString v;
      if (Element->GetString(name, v)) *static_cast<QString*>(field) = v;
      break;
    }
  }
}

// Mirror of ReadAttribute for current forms. S is not changed; it is a non-const reference only
// because Field takes one.
void WriteAttribute(const IMementoPtr& Element, const TThemeAttribute& A, TThemeSettings& S) {
  const QString name = QString::fromLatin1(A.Name);
  void* field = A.Field(S);
  switch (A.Kind) {
    case TKind::Int: Element->PutInteger(name, *static_cast<int32_t*>(field)); break;
    // Stored as a signed number with the same bits, so 0xFF000000 is written as -16777216 and the
    // cast in ReadAttribute restores it.
    case TKind::Colour: Element->PutInteger(name, static_cast<int32_t>(*static_cast<uint32_t*>(field))); break;
    case TKind::Enum: Element->PutInteger(name, *static_cast<uint8_t*>(field)); break;
    case TKind::Double: Element->PutDouble(name, *static_cast<double*>(field)); break;
    case TKind::Bool: Element->PutBoolean(name, *static_cast<bool*>(field)); break;
    case TKind::Text: Element->PutString(name, *static_cast<QString*>(field)); break;
    case TKind::IntHundredths:
    case TKind::IntThousandths: break;  // older forms are never written
  }
}

// Expects a Version already checked by the caller. It may raise after some fields are set, so S
// should be a scratch copy.
void ReadVersion(const IMementoPtr& Root, int Version, TThemeSettings& S) {
  IMementoPtr viewer = Root->ForceChild(QStringLiteral("gcode_viewer"));
  if (!viewer) RaiseAbort();
  for (const char* section : {General, Colors, Editor, Analysis}) {
    // A section the file's version did not have yet is ignored even if present, and its fields
    // keep their values.
    if (Version < SectionSince(section)) continue;
    IMementoPtr element = viewer->GetChild(QString::fromLatin1(section));
    // A missing section is no error; its settings stay as they were.
    if (!element) continue;
    // The version picks one name per field at most: a version 6 file fills RVColorMode from
    // velocity_color_mode, a version 7 file from rv_color_mode.
    for (const TThemeAttribute& a : Attributes)
      if (a.Section == section && Version >= a.Since && Version <= a.Until) ReadAttribute(element, a, S);
  }
}

}  // namespace

// An abort midway leaves the memento partly filled, so a caller must not use it unless the result
// is true.
bool TThemeManager::SaveToMemento(const IMementoPtr& Memento) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (!Memento) RaiseAbort();
    // LoadFromMemento refuses a tree without this number, since it decides which rows apply.
    Memento->PutInteger(QStringLiteral("version"), CurrentVersion);
    IMementoPtr viewer = Memento->ForceChild(QStringLiteral("gcode_viewer"));
    if (!viewer) RaiseAbort();
    for (const char* section : {General, Colors, Editor, Analysis}) {
      IMementoPtr element = viewer->ForceChild(QString::fromLatin1(section));
      if (!element) RaiseAbort();
      // Testing Until alone selects the current forms, and table order becomes the order in which
      // attributes are put.
      for (const TThemeAttribute& a : Attributes)
        if (a.Section == section && a.Until == CurrentVersion) WriteAttribute(element, a, FSettings);
    }
    return true;
  });
}

bool TThemeManager::SaveToFile(const QString& FileName) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    // The root name must equal the one LoadFromMemento checks.
    IMementoPtr root = CreateXMLMemento(QStringLiteral("theme_manager"));
    // Turns a false result into an abort, so an incomplete tree never reaches the file.
    if (!SaveToMemento(root)) RaiseAbort();
    if (!AsPersistable(root)->SaveToFile(FileName, MementoEncodingUTF8, false)) RaiseAbort();
    return true;
  });
}

bool TThemeManager::LoadFromMemento(const IMementoPtr& Memento) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    if (!Memento || Memento->GetName() != QLatin1String("theme_manager")) RaiseAbort();
    int32_t version = 0;
    if (!Memento->GetInteger(QStringLiteral("version"), version)) RaiseAbort();
    // A file newer than this program is refused, because the table cannot know its forms.
    if (version < 1 || version > CurrentVersion) RaiseAbort();
    // Starting from the live settings lets attributes absent from the file keep their present
    // values rather than defaults. Working on a copy means that a raise inside ReadVersion leaves
    // FSettings untouched.
    TThemeSettings copy = FSettings;
    ReadVersion(Memento, version, copy);
    FSettings = copy;
    return true;
  });
}

bool TThemeManager::LoadFromFile(const QString& FileName) {
  return CallProtected(lcFoundation, Q_FUNC_INFO, [&] {
    IMementoPtr root = LoadXMLMemento(FileName);
    // With no tree loaded, this reports failure directly instead of going through the abort that
    // LoadFromMemento would raise for a null memento.
    if (!root) return false;
    return LoadFromMemento(root);
  });
}
