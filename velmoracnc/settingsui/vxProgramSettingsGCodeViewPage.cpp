// The GCode View page of the program settings frame: how the 3D view draws the machine, tool and path, its colours,
// the G-code editor's font and colours with a live preview editor, the colour scales of the analysis modes, and the
// theme files that save and load all of these.
#include "vxProgramSettingsFrame.h"

#include "vxCNCManagerRoles.h"
#include "vxColorSwatch.h"
#include "vxDialogUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxProgramSettings.h"
#include "vxQtColor.h"
#include "vxSpectraFrame.h"
#include "vxThemeManager.h"

#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QStylePainter>
#include <QVBoxLayout>

#include <array>

namespace GCodeViewPageInternal {

using S = TProgramSettings;

constexpr double kGridSizeMin = 0.01;
constexpr double kGridSizeMax = 9999.99;
// Used with both signs as the range of the grid's Z position, so the grid may lie below zero as
// well as above it.
constexpr double kGridZLimit = 99999.999;
constexpr double kPreviewResolutionMin = 0.001;
constexpr double kPreviewResolutionMax = 100;

// The colours of the editor that the colour list edits, in the list's order (names are not translated).
struct TEditorColor {
  const char* Name;
  // A pointer to the member, not a value, so one table serves both reading and writing:
  // FSettings.*Field is the stored colour of the entry.
  uint32_t TThemeSettings::*Field;
};
// The position in this array is also the item index in the colour list: UpdateGCodeView fills the
// list in this order and ColorMouseDown uses the list's current index to pick the field. Sorting
// the list or putting items into it elsewhere would store a colour in the wrong field. The array
// size must go along with the entries, since a size that is too large leaves entries with a null
// name and field at the end.
const std::array<TEditorColor, 17> kEditorColors = {{
    {"Background In Edit", &TThemeSettings::EditorBackgroundInEditColor},
    {"Background In Run", &TThemeSettings::EditorBackgroundInRunColor},
    {"Active Line in Edit", &TThemeSettings::EditorActiveLineEditColor},
    {"Active Line in Run", &TThemeSettings::EditorActiveLineRunColor},
    {"Block Delete", &TThemeSettings::EditorBlockDeleteColor},
    {"Comment", &TThemeSettings::EditorCommentColor},
    {"Identifier", &TThemeSettings::EditorIdentifierColor},
    {"Reserved Word", &TThemeSettings::EditorKeywordColor},
    {"G Code", &TThemeSettings::EditorGCodeColor},
    {"M Code", &TThemeSettings::EditorMCodeColor},
    {"N O P", &TThemeSettings::EditorNOPColor},
    {"Number", &TThemeSettings::EditorNumberColor},
    {"String", &TThemeSettings::EditorStringColor},
    {"Symbol", &TThemeSettings::EditorSymbolColor},
    {"# Variable", &TThemeSettings::EditorVariableColor},
    {"Active Line Icon", &TThemeSettings::EditorActiveLineIconColor},
    {"Start/Resume Point Icon", &TThemeSettings::EditorStartResumePointIconColor},
}};

// The preview's program: every kind of word the highlighter colours.
const char* const kSampleProgram[] = {"G17 G21 G40 G49 G54 G80 G90 F1000",
                                      "G64 P0.2 Q0",
                                      "M109 P\"start sin path\" Q4",
                                      "n1 G00 X0 Y0 Z0  ( start point )",
                                      "/ n2 S500 M03    ; optional",
                                      "G65 P1000",
                                      "M02",
                                      "",
                                      "o1000 ; sin path",
                                      "    #1=0",
                                      "    WHILE [#1 LT 150] DO01",
                                      "        #1=[#1+0.1]",
                                      "        G01 X#1 Y[SIN[#1*360/50]*50]",
                                      "    END01",
                                      "M99"};

constexpr const char* kThemeFilter = "Theme File (*.vth);;All files (*)";
// Added by ThemeClick when a theme is saved under a name without a suffix; loading takes the name
// as chosen.
constexpr const char* kThemeExtension = ".vth";

// Leaves the list of choices empty and gives no unit type (udtpDummy), so Unit is a plain label
// here. Min and Max stay 0 for kinds where a range has no meaning, such as check boxes and
// colours.
TProgramSettingsRow Row(const char* Name, TProgramSettingsControlKind Kind, const char* Caption,
                        TProgramSettingsField Field, double Min = 0, double Max = 0, const char* Unit = nullptr) {
  return {Name, Kind, Caption, std::move(Field), {}, udtpDummy, Unit, Min, Max};
}

// Differs from Row in passing udtpSpace, which marks the value as a length, with the limits and
// the label given in mm. Use it for distances; sizes in pt or px go through Row.
TProgramSettingsRow Length(const char* Name, const char* Caption, TProgramSettingsField Field, double Min, double Max) {
  return {Name, pck_Real, Caption, std::move(Field), {}, udtpSpace, "mm", Min, Max};
}

// The order of Choices matters: for the RV and RZ colour modes UpdateGCodeView selects item 0 or 1
// by number, so "Spectral" must stay first and "Gradient" second.
TProgramSettingsRow Combo(const char* Name, const char* Caption, TProgramSettingsField Field, QStringList Choices) {
  return {Name, pck_Combo, Caption, std::move(Field), std::move(Choices)};
}

TProgramSettingsRow Color(const char* Name, const char* Caption, TProgramSettingsField Field) {
  return Row(Name, pck_Color, Caption, std::move(Field));
}

// Builds the table of tabs, groups and rows from which BuildTablePage makes the page. The object
// names given to groups and rows are looked up again as strings by BuildGCodeViewPage,
// UpdateGCodeView and ColorMouseDown, so a name changed here must be changed there too.
std::vector<TProgramSettingsTab> BuildGCodeView() {
  const QStringList scanColors = {"Fixed Color", "Full Spectrum"};
  TProgramSettingsRow points =
      Row("PointsForBlockEdit", pck_Integer, "Points per Block", SettingsField<&S::PointsForBlock>(), 10, 100, "pt");
  // The number of points can be edited only while the check box "Set Number of Points per Block"
  // is on. The helpers take no such condition, which is why this row is made ahead of the table.
  points.EnabledWhen = [](const S& s) { return s.SetPointsForBlock; };
  // Written out in full because Combo makes a pck_Combo row, while the font name needs
  // pck_ComboText together with a list of choices.
  TProgramSettingsRow font{
      "EditorFontNameEdit",
      pck_ComboText,
      "Name",
      SettingsField<&S::EditorFontName>(),
      {"Cascadia Mono", "Consolas", "Courier New", "Hack Regular", "Inconsolata", "KlarText Mono"}};
  // Groups with an empty row list (themes, editor colours, preview) only reserve a named box that
  // BuildGCodeViewPage fills. The RV and RZ groups have their mode row here and get their panels
  // below it later. The two background image rows, text and file button, share one field, so both
  // edit the same file name.
  return {
      {"General",
       {{"",
         {Length("GridSizeEdit", "Grid Size", SettingsField<&S::GridSize>(), kGridSizeMin, kGridSizeMax),
          Length("GridZPositionEdit", "Grid Z Position", SettingsField<&S::GridZPosition>(), -kGridZLimit, kGridZLimit),
          Combo("InitialViewEdit", "Initial View", SettingsField<&S::InitialView>(),
                {"Front", "Back", "Top", "Bottom", "Left", "Right", "ISO 1", "ISO 2", "ISO 3", "ISO 4", "ISO 5",
                 "ISO 6", "ISO 7", "ISO 8", "Custom View 1", "Custom View 2", "Custom View 3", "Custom View 4"}),
          Row("HideToolEdit", pck_CheckBox, "Hide Tool", SettingsField<&S::HideTool>()),
          Combo("SceneAntiAliasingEdit", "Scene AntiAliasing", SettingsField<&S::SceneAntiAliasing>(),
                {"Default", "None", "(MSAA): 2x", "(MSAA): 2xHQ", "(MSAA): 4x", "(MSAA): 4xHQ", "(MSAA): 6x",
                 "(MSAA): 8x", "(MSAA): 16x", "(CSAA): 8x", "(CSAA): 8xHQ", "(CSAA): 16x", "(CSAA): 16xQH"}),
          Combo("SceneNuanceModeEdit", "Scene Nuance Mode", SettingsField<&S::SceneNuanceMode>(), {"None", "Fog"}),
          Combo("SceneShaderModeEdit", "Shader Mode", SettingsField<&S::SceneShaderMode>(), {"None", "Phong"}),
          Combo("ScanPointsColorModeEdit", "Scan Points Colors", SettingsField<&S::ScanPointsColorMode>(), scanColors),
          Combo("ScanMeshColorModeEdit", "Scan Mesh Colors", SettingsField<&S::ScanMeshColorMode>(), scanColors),
          Row("PathLineSizeEdit", pck_TrackBarTenths, "Path Line Size", SettingsField<&S::PathLineSize>(), 1, 30, "px"),
          Row("ToolTipSizeEdit", pck_TrackBar, "Tool Tip Size", SettingsField<&S::ToolTipSize>(), 0, 20, "px")}},
        {"Tool Path Preview Settings",
         {Length("ToolPathPreviewResolutionEdit", "Resolution", SettingsField<&S::ToolPathPreviewResolution>(),
                 kPreviewResolutionMin, kPreviewResolutionMax),
          Row("SetPointsForBlockEdit", pck_CheckBox, "Set Number of Points per Block",
              SettingsField<&S::SetPointsForBlock>()),
          points},
         1,
         nullptr,
         true},
        {" Theme Management ", {}, 1, "ThemeManagementGroup"}},
       nullptr,
       "GeneralTabSheet"},
      {"Colors",
       {{"",
         {Color("Toolxx0ColorEdit", "Tool xx0", SettingsField<&S::Toolxx0Color>()),
          Color("Toolxx1ColorEdit", "Tool xx1", SettingsField<&S::Toolxx1Color>()),
          Color("Toolxx2ColorEdit", "Tool xx2", SettingsField<&S::Toolxx2Color>()),
          Color("Toolxx3ColorEdit", "Tool xx3", SettingsField<&S::Toolxx3Color>()),
          Color("Toolxx4ColorEdit", "Tool xx4", SettingsField<&S::Toolxx4Color>()),
          Color("Toolxx5ColorEdit", "Tool xx5", SettingsField<&S::Toolxx5Color>()),
          Color("Toolxx6ColorEdit", "Tool xx6", SettingsField<&S::Toolxx6Color>()),
          Color("Toolxx7ColorEdit", "Tool xx7", SettingsField<&S::Toolxx7Color>()),
          Color("Toolxx8ColorEdit", "Tool xx8", SettingsField<&S::Toolxx8Color>()),
          Color("Toolxx9ColorEdit", "Tool xx9", SettingsField<&S::Toolxx9Color>()),
          Color("BackgroundColorEdit", "Fixed Color", SettingsField<&S::BackgroundColor>()),
          Color("RapidMoveColorEdit", "Rapid Move", SettingsField<&S::RapidMoveColor>()),
          Color("GridColorEdit", "Grid", SettingsField<&S::GridColor>()),
          Color("ToolColorEdit", "Tool", SettingsField<&S::ToolColor>()),
          Color("ToolTipColorEdit", "Tool Tip", SettingsField<&S::ToolTipColor>()),
          Color("ScanPointsColorEdit", "Scan Points", SettingsField<&S::ScanPointsColor>()),
          Color("ScanMeshColorEdit", "Scan Mesh", SettingsField<&S::ScanMeshColor>()),
          Color("ScanAreaBlockColorEdit", "Scan Area Block", SettingsField<&S::ScanAreaBlockColor>()),
          Color("AxisTextColorEdit", "Axis Text", SettingsField<&S::AxisTextColor>()),
          Color("ModelColorEdit", "Model", SettingsField<&S::ModelColor>()),
          Color("TCPAxesReferenceColorEdit", "TCP Axes Reference", SettingsField<&S::TCPAxesReferenceColor>()),
          Color("FloatPanelsBorderColorEdit", "Float Panels Border", SettingsField<&S::FloatPanelsBorderColor>()),
          Color("UserMessageTextColorEdit", "User Message Text", SettingsField<&S::UserMessageTextColor>())},
         4},
        {" Background Settings  ",
         {Row("BackgroundFileNameEdit", pck_Text, "Background Image", SettingsField<&S::BackgroundFileName>()),
          Row("BackgroundFileNameButton", pck_File, "Background Image", SettingsField<&S::BackgroundFileName>()),
          Row("BackgroundGradientLuminanceEdit", pck_TrackBarTenths, "Gradient Luminance",
              SettingsField<&S::BackgroundGradientLuminance>(), -300, 300, "%")}}},
       nullptr,
       "ColorsTabSheet"},
      {"Editor",
       {{" Font Settings  ",
         {font, Row("EditorFontSizeEdit", pck_Integer, "Size", SettingsField<&S::EditorFontSize>(), 7, 32),
          Row("EditorTabSizeEdit", pck_Integer, "Tab Size", SettingsField<&S::EditorTabSize>(), 1, 16)}},
        {" Colors Settings  ", {}, 1, "EditorColorsGroup"},
        {"", {}, 1, "GCodeEditorGroup", true}},
       nullptr,
       "EditorTabSheet"},
      {"Analysis && Simulation",
       {{" RF Settings  ",
         {Row("RFThresholdEdit", pck_Integer, "Threshold on the Feed", SettingsField<&S::RFThreshold>(), 1, 100, "%"),
          Color("RFThresholdColorLower", "Lower Threshold", SettingsField<&S::RFThresholdColorLower>()),
          Color("RFThresholdColorEqual", "Equal", SettingsField<&S::RFThresholdColorEqual>()),
          Color("RFThresholdColorUpper", "Upper Threshold", SettingsField<&S::RFThresholdColorUpper>())}},
        {" RV Settings  ",
         {Combo("RVColorMode", "Velocity Color Mode", SettingsField<&S::RVColorMode>(), {"Spectral", "Gradient"})},
         1,
         "RVSettingsGroup"},
        {" RZ Settings  ",
         {Combo("RZColorMode", "Feed Z Level Color Mode", SettingsField<&S::RZColorMode>(), {"Spectral", "Gradient"})},
         1,
         "RZSettingsGroup",
         true}},
       nullptr,
       "AnalysisAndSimulatorTabSheet"},
  };
}

// The gradient swatches, shown in their own panels of the RV and RZ groups.
const std::vector<TProgramSettingsRow>& GradientRows() {
  // The order is fixed by the FirstGradientRow numbers in BuildGCodeViewPage: RV takes rows 0 and
  // 1, RZ takes rows 2 and 3. Being static, the rows stay at the same address until the program
  // ends, so a pointer to one remains valid.
  static const std::vector<TProgramSettingsRow> rows = {
      Color("RVGradientColorMin", "Min", SettingsField<&S::RVGradientColorMin>()),
      Color("RVGradientColorMax", "Max", SettingsField<&S::RVGradientColorMax>()),
      Color("RZGradientColorMin", "Min", SettingsField<&S::RZGradientColorMin>()),
      Color("RZGradientColorMax", "Max", SettingsField<&S::RZGradientColorMax>())};
  return rows;
}

// One entry of the colour list: its name, then a box of its colour from 68 to 8 pixels before the right edge.
void DrawEditorColorEntry(QPainter& Painter, const QRect& Rect, const QString& Name, const QColor& Color,
                          bool Highlighted, bool InEditField, const QPalette& Palette) {
  // The painter belongs to the caller; saving it here and restoring it at the end keeps the
  // changed pen and brush from leaking into later drawing.
  Painter.save();
  Painter.fillRect(Rect, Palette.color(Highlighted ? QPalette::Highlight : QPalette::Base));
  Painter.setPen(Palette.color(Highlighted ? QPalette::HighlightedText : QPalette::Text));
  // The text ends 72 pixels before the right edge so that it stays clear of the colour box. With a
  // Rect from x = 0 to 199, the text ends at 127 and the box starts at 131 and ends at 191. The
  // left margin is 1 in the edit field and 8 in the drop-down.
  const QRect text = Rect.adjusted(InEditField ? 1 : 8, 0, -72, 0);
  Painter.drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, Name);
  const QRect box(QPoint(Rect.right() - 68, Rect.top() + 2), QPoint(Rect.right() - 8, Rect.bottom() - 2));
  // The outline is black whatever the entry's colour, so a box whose colour equals the background
  // can still be made out on a light palette.
  Painter.setPen(QPen(Qt::black, 1, Qt::SolidLine));
  Painter.setBrush(Color);
  Painter.drawRect(box);
  Painter.restore();
}

// Paints the drop-down's items entirely by itself, without the base class's paint, so the
// background, highlight and focus frame must all be drawn here.
class TEditorColorDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    const bool highlighted = Option.state & (QStyle::State_Selected | QStyle::State_HasFocus);
    // The colour comes from Qt::UserRole, where UpdateGCodeView stores it as a QColor. Data of
    // another type there would give an invalid colour.
    DrawEditorColorEntry(*Painter, Option.rect, Index.data(Qt::DisplayRole).toString(),
                         Index.data(Qt::UserRole).value<QColor>(), highlighted, false, Option.palette);
    if (Option.state & QStyle::State_HasFocus) {
      Painter->save();
      Painter->setPen(QPen(Option.palette.color(QPalette::HighlightedText), 1, Qt::DotLine));
      Painter->setBrush(Qt::NoBrush);
      // With a pen one pixel wide, drawRect reaches one pixel beyond the rectangle's right and
      // bottom edges; taking one off both keeps the dotted frame inside the item.
      Painter->drawRect(Option.rect.adjusted(0, 0, -1, -1));
      Painter->restore();
    }
  }
  // Raises the height to at least 20 pixels to leave room for the colour box and keeps the base
  // width: a hint of 90 x 16 becomes 90 x 20, one of 90 x 24 stays as it is.
  QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    return QStyledItemDelegate::sizeHint(Option, Index).expandedTo(QSize(0, 20));
  }
};

// The list draws its chosen entry in its edit field as the drop-down draws every entry.
class TEditorColorCombo final : public QComboBox {
 public:
  // setItemDelegate does not take ownership, so the delegate gets the combo box as its parent and
  // is deleted with it.
  explicit TEditorColorCombo(QWidget* Parent) : QComboBox(Parent) { setItemDelegate(new TEditorColorDelegate(this)); }

 protected:
  // Replaces the base painting: the style draws the frame and the arrow, then DrawEditorColorEntry
  // fills the edit field. The style's own label step is not called, as it would draw the plain
  // name without the colour box.
  void paintEvent(QPaintEvent*) override {
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Leaves the style no text to draw underneath the entry that is painted afterwards.
    option.currentText.clear();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    // Until UpdateGCodeView has filled the list the index is -1, and only the empty frame is
    // shown.
    if (currentIndex() < 0) return;
    const QRect field = style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this);
    // Passed as not highlighted, so the field keeps the base colours even while the combo box has
    // the focus.
    DrawEditorColorEntry(painter, field, currentText(), currentData(Qt::UserRole).value<QColor>(), false, true,
                         palette());
  }
};

// Put together on every call rather than kept, so the text comes from the translation in force at
// that moment.
QString ThemeManagementHTML() {
  return QStringLiteral("<P align=\"center\">") +
         _("Themes permits to fastly Save or Load the GCode View settings to/from a theme file") +
         QStringLiteral("</P>");
}

}  // namespace GCodeViewPageInternal

// The table is built on the first call; later calls return the same object, so references to its
// tabs and rows stay valid.
const std::vector<TProgramSettingsTab>& GCodeViewPageTabs() {
  using namespace GCodeViewPageInternal;
  static const std::vector<TProgramSettingsTab> tabs = BuildGCodeView();
  return tabs;
}

// The table part must come first, because it creates the group boxes that the rest looks up and
// fills. Controls made here are named and passed to Register, since UpdateGCodeView finds several
// of them again by name through FindComponent.
void TProgramSettingsFrame::BuildGCodeViewPage(QWidget* Panel) {
  using namespace GCodeViewPageInternal;
  BuildTablePage(Panel, GCodeViewPageTabs());
  // Expects the object name of a group from the table whose layout is a grid. The result is used
  // without a check, so a name that does not match would be a null pointer.
  const auto groupGrid = [this](const char* Name) {
    return qobject_cast<QGridLayout*>(FindComponent(QLatin1String(Name))->layout());
  };

  // Themes.
  QGridLayout* theme = groupGrid("ThemeManagementGroup");
  QWidget* themeBox = theme->parentWidget();
  const struct {
    const char* Name;
    const char* Caption;
    const char* Hint;
  } themeButtons[] = {{"LoadTheme", "Load", "Load Theme from File"}, {"SaveTheme", "Save", "Save Theme to File"}};
  int column = 0;
  for (const auto& b : themeButtons) {
    auto* button = new QPushButton(themeBox);
    button->setObjectName(QLatin1String(b.Name));
    // The caption is kept untranslated in a property and no button text is set here, whereas the
    // hint below is translated at once.
    button->setProperty("vxCaption", QString::fromLatin1(b.Caption));
    button->setToolTip(_(b.Hint));
    // Both buttons share one handler, which tells them apart by object name; "SaveTheme" is the
    // name it compares with.
    connect(button, &QPushButton::clicked, this, [this, button]() { ThemeClick(button); });
    Register(button);
    theme->addWidget(button, 0, column++);
  }
  auto* themeLabel = new QLabel(themeBox);
  // Created without text; UpdateGCodeView sets it.
  themeLabel->setObjectName(QStringLiteral("ThemeManagementLabel"));
  themeLabel->setTextFormat(Qt::RichText);
  themeLabel->setWordWrap(true);
  // A widget paints the colour of its background role only when filling is on, so this and the
  // next line work as a pair.
  themeLabel->setAutoFillBackground(true);
  themeLabel->setBackgroundRole(QPalette::Base);
  Register(themeLabel);
  theme->addWidget(themeLabel, 1, 0, 1, 2);
  theme->setColumnStretch(0, 1);
  theme->setColumnStretch(1, 1);

  // The editor's colour list and the swatch of the chosen entry.
  QGridLayout* colors = groupGrid("EditorColorsGroup");
  QWidget* colorsBox = colors->parentWidget();
  // Left empty here. UpdateGCodeView fills it on its first run, when it finds no items.
  FEditComboBox = new TEditorColorCombo(colorsBox);
  FEditComboBox->setObjectName(QStringLiteral("EditComboBox"));
  // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
  // filling the list in code does not lead back into an update.
  connect(FEditComboBox, &QComboBox::activated, this, [this](int index) { EditComboBoxClick(index); });
  Register(FEditComboBox);
  colors->addWidget(FEditComboBox, 0, 0, 1, 2);
  colors->addWidget(Caption(QStringLiteral("EditorDefineColorLabel"), "Color", colorsBox), 1, 0);
  auto* define = new TColorSwatch(colorsBox);
  define->setObjectName(QStringLiteral("EditorDefineColorEdit"));
  // This swatch belongs to no table row, so ColorMouseDown recognises it by its object name and
  // takes the field from the colour list.
  define->OnMouseDown = [this, define]() { ColorMouseDown(define); };
  Register(define);
  colors->addWidget(define, 1, 1, Qt::AlignLeft);

  // The preview editor, showing the edited editor settings at once.
  QGridLayout* preview = groupGrid("GCodeEditorGroup");
  auto* editorPanel = new QWidget(preview->parentWidget());
  editorPanel->setObjectName(QStringLiteral("GCodeEditorPanel"));
  Register(editorPanel);
  auto* editorLayout = new QVBoxLayout(editorPanel);
  editorLayout->setContentsMargins(0, 0, 0, 0);
  FGCodeEditor = new TGCodeEditor(editorPanel);
  FGCodeEditor->setObjectName(QStringLiteral("GCodeEditor"));
  FGCodeEditor->setFrameShape(QFrame::NoFrame);
  // Neither Tab nor a click gives the preview the keyboard focus, so typing does not go to the
  // sample program.
  FGCodeEditor->setFocusPolicy(Qt::NoFocus);
  FGCodeEditor->setTabWidth(4);
  QStringList sample;
  for (const char* line : kSampleProgram) sample << QLatin1String(line);
  FGCodeEditor->SetText(sample.join(QStringLiteral("\r\n")));
  editorLayout->addWidget(FGCodeEditor);
  preview->addWidget(editorPanel, 0, 0, 1, 3);
  // Gives the group's spare height to the preview, and the minimum height below keeps it usable
  // when there is little to spare.
  preview->setRowStretch(0, 1);
  if (auto* box = qobject_cast<QGroupBox*>(preview->parentWidget())) box->setMinimumHeight(360);

  // The colour scales: a spectrum range or two gradient swatches, by the mode.
  const struct {
    const char* Group;
    const char* Prefix;
    // The address of the frame's own member, so the loop can store the new frame in
    // FRVSpectraFrame or FRZSpectraFrame, which the update and change handlers use later.
    TSpectraFrame** Frame;
    size_t FirstGradientRow;
  } scales[] = {{"RVSettingsGroup", "RV", &FRVSpectraFrame, 0}, {"RZSettingsGroup", "RZ", &FRZSpectraFrame, 2}};
  // Both panels are built for each scale whatever the present mode; UpdateGCodeView then shows one
  // and hides the other, so changing the mode needs no rebuilding.
  for (const auto& scale : scales) {
    QGridLayout* grid = groupGrid(scale.Group);
    QWidget* box = grid->parentWidget();
    auto* spectrumPanel = new QWidget(box);
    spectrumPanel->setObjectName(QLatin1String(scale.Prefix) + QStringLiteral("SpectrumPanel"));
    Register(spectrumPanel);
    auto* spectrumLayout = new QVBoxLayout(spectrumPanel);
    spectrumLayout->setContentsMargins(0, 0, 0, 0);
    auto* frame = new TSpectraFrame(spectrumPanel);
    frame->setObjectName(QLatin1String(scale.Prefix) + QStringLiteral("SpectraFrame"));
    // Both frames call the same handler, which finds out from the frame passed to it which pair of
    // wavelengths to store.
    frame->OnChange = [this](TSpectraFrame* Changed) { SpectraFrameChange(Changed); };
    Register(frame);
    spectrumLayout->addWidget(frame);
    *scale.Frame = frame;
    auto* gradientPanel = new QWidget(box);
    gradientPanel->setObjectName(QLatin1String(scale.Prefix) + QStringLiteral("GradientPanel"));
    Register(gradientPanel);
    auto* gradientGrid = new QGridLayout(gradientPanel);
    gradientGrid->setContentsMargins(0, 0, 0, 0);
    // The layout counters start afresh for each scale, because each gradient panel has a grid of
    // its own.
    int line = 0;
    QGridLayout* flow = nullptr;
    int flowCount = 0;
    for (size_t r = scale.FirstGradientRow; r < scale.FirstGradientRow + 2; ++r)
      AddRow(GradientRows()[r], gradientPanel, gradientGrid, line, 2, flow, flowCount);
    // Read before adding anything, so the panels go below the rows made from the table. If the
    // grid has rows 0 and 1, the spectrum panel lands in row 2 and the gradient panel in row 3;
    // the hidden one takes up no height.
    const int row = grid->rowCount();
    grid->addWidget(spectrumPanel, row, 0, 1, 3);
    grid->addWidget(gradientPanel, row + 1, 0, 1, 3);
  }
}

// Brings the controls of this page into line with FSettings; apart from the colour list's own
// selection, the settings are the source of what is shown.
void TProgramSettingsFrame::UpdateGCodeView() {
  using namespace GCodeViewPageInternal;
  // FGCodeEditor stands for the whole page having been built. BuildGCodeViewPage sets it before it
  // creates the spectrum and gradient panels, so no update may run in the middle of the build.
  if (!FGCodeEditor) return;
  // A stored view outside the list shows the first item; it is stored again only when the user picks one.
  if (auto* view = qobject_cast<QComboBox*>(FindComponent(QStringLiteral("InitialViewEdit"))))
    if (view->currentIndex() < 0) view->setCurrentIndex(0);
  if (auto* background = qobject_cast<QLineEdit*>(FindComponent(QStringLiteral("BackgroundFileNameEdit")))) {
    QPalette palette = background->palette();
    // Spaces around the name do not count. The test asks only whether the path exists, so a folder
    // passes too, and the file is not checked for being an image.
    const bool exists = QFileInfo::exists(FSettings.BackgroundFileName.trimmed());
    // The normal colour is taken from the frame's palette, not from the field's, because the
    // field's own may still be red from an earlier update.
    palette.setColor(QPalette::Text, exists ? this->palette().color(QPalette::Text) : QColor(Qt::red));
    background->setPalette(palette);
  }
  // Setting the text only when it differs spares the label a new layout on each update, yet lets
  // it follow a changed translation.
  if (auto* label = qobject_cast<QLabel*>(FindComponent(QStringLiteral("ThemeManagementLabel"))))
    if (const QString html = ThemeManagementHTML(); label->text() != html) label->setText(html);

  // The colour list: filled once, then only its colours follow the settings.
  if (FEditComboBox->count() == 0) {
    // The colour passed as the item's data is stored under Qt::UserRole, the role that the
    // delegate, the edit field and the swatch read.
    for (const TEditorColor& entry : kEditorColors)
      FEditComboBox->addItem(QLatin1String(entry.Name), TColorToQColor(FSettings.*entry.Field));
    // Makes room for all entries, so the drop-down opens without scrolling.
    FEditComboBox->setMaxVisibleItems(int(kEditorColors.size()));
    FEditComboBox->setCurrentIndex(0);
  } else {
    // Only the data is replaced; clearing and refilling the list would lose the entry the user has
    // chosen.
    for (size_t i = 0; i < kEditorColors.size(); ++i)
      FEditComboBox->setItemData(int(i), TColorToQColor(FSettings.*kEditorColors[i].Field), Qt::UserRole);
  }
  FEditComboBox->update();
  // Must follow the refresh of the list, since the swatch takes its colour from the current item
  // and not from the settings directly.
  if (auto* define = dynamic_cast<TColorSwatch*>(FindComponent(QStringLiteral("EditorDefineColorEdit"))))
    define->SetColor(FEditComboBox->currentData(Qt::UserRole).value<QColor>());

  const struct {
    bool Gradient;
    const char* Prefix;
    TSpectraFrame* Frame;
    int32_t Min;
    int32_t Max;
  } scales[] = {{FSettings.RVColorMode == rvcmGradient, "RV", FRVSpectraFrame, FSettings.RVWavelengthMin,
                 FSettings.RVWavelengthMax},
                {FSettings.RZColorMode == rzcmGradient, "RZ", FRZSpectraFrame, FSettings.RZWavelengthMin,
                 FSettings.RZWavelengthMax}};
  for (const auto& scale : scales) {
    const QString prefix = QLatin1String(scale.Prefix);
    // Any stored mode other than gradient is shown as item 0, "Spectral". The setting itself is
    // not changed here.
    if (auto* mode = qobject_cast<QComboBox*>(FindComponent(prefix + QStringLiteral("ColorMode"))))
      mode->setCurrentIndex(scale.Gradient ? 1 : 0);
    // The two calls use opposite conditions, so exactly one of the panels is set visible for each
    // scale.
    FindComponent(prefix + QStringLiteral("SpectrumPanel"))->setVisible(!scale.Gradient);
    FindComponent(prefix + QStringLiteral("GradientPanel"))->setVisible(scale.Gradient);
    scale.Frame->SetWavelengthMin(scale.Min);
    scale.Frame->SetWavelengthMax(scale.Max);
  }
  ApplyGCodeEditorSettings(*FGCodeEditor, FSettings);
}

// Handles a click on a swatch: the swatch's colour goes to the chooser, the result goes into
// FSettings, and UpdateObjects brings it back to the controls. The swatch is not recoloured here.
void TProgramSettingsFrame::ColorMouseDown(QObject* Sender) {
  using namespace GCodeViewPageInternal;
  // Events that arrive while the controls are being filled from the settings must not write back
  // into them.
  if (FInUpdate) return;
  auto* swatch = dynamic_cast<TColorSwatch*>(Sender);
  if (!swatch) return;
  QColor color = swatch->Color();
  // The variable goes in as the present colour and holds the chosen one afterwards. When the
  // chooser returns false, neither the settings nor the display is touched.
  if (!OnChooseColor(this, color)) return;
  if (swatch->objectName() == QLatin1String("EditorDefineColorEdit")) {
    // The field of the entry chosen in the list; without one nothing is stored.
    const int entry = FEditComboBox->currentIndex();
    if (entry < 0 || entry >= int(kEditorColors.size())) return;
    // The list index selects the field: with "Comment" chosen the index is 5, and
    // EditorCommentColor is written. The conversion is needed because the settings hold colours as
    // uint32_t, not as QColor.
    FSettings.*kEditorColors[size_t(entry)].Field = QColorToTColor(color);
  } else if (const TProgramSettingsRow* row = RowOf(Sender)) {
    // Other swatches are matched to their table row, whose field does the storing. One without a
    // row changes no setting.
    row->Field.Set(FSettings, QColorToTColor(color));
  }
  UpdateObjects();
}

// The index is not needed, because UpdateGCodeView reads the current item itself. The update makes
// the swatch beside the list show the newly chosen entry's colour; no setting changes.
void TProgramSettingsFrame::EditComboBoxClick(int) {
  if (FInUpdate) return;
  UpdateObjects();
}

// Copies both ends of the range even if only one moved, so the stored minimum and maximum come
// from the same state of the frame.
void TProgramSettingsFrame::SpectraFrameChange(TSpectraFrame* Frame) {
  if (FInUpdate) return;
  if (Frame == FRVSpectraFrame) {
    FSettings.RVWavelengthMin = Frame->WavelengthMin();
    FSettings.RVWavelengthMax = Frame->WavelengthMax();
  } else if (Frame == FRZSpectraFrame) {
    FSettings.RZWavelengthMin = Frame->WavelengthMin();
    FSettings.RZWavelengthMax = Frame->WavelengthMax();
  }
  UpdateObjects();
}

void TProgramSettingsFrame::ThemeClick(QObject* Sender) {
  using namespace GCodeViewPageInternal;
  // Anything but the button named "SaveTheme", a null sender included, counts as loading.
  const bool save = Sender && Sender->objectName() == QLatin1String("SaveTheme");
  QString file = OnChooseFile(this, _(save ? "Theme Save" : "Theme Load"), FMachineSettings.UserDataPath(),
                              QLatin1String(kThemeFilter), save);
  // An empty name means that no file was chosen, and nothing is loaded or saved.
  if (file.isEmpty()) return;
  if (!save) {
    LoadTheme(file);
    return;
  }
  // Only a name without any suffix gets the extension: "dark" becomes "dark.vth", while "dark.txt"
  // and "shop.v2" are kept as they are.
  if (QFileInfo(file).suffix().isEmpty()) file += QLatin1String(kThemeExtension);
  SaveTheme(file);
}

bool TProgramSettingsFrame::LoadTheme(const QString& FileName) {
  using namespace GCodeViewPageInternal;
  // The theme part changes only when the whole file reads; a file that does not is passed over without a word.
  const bool loaded = TThemeManager(FSettings).LoadFromFile(FileName);
  // Runs after a failed load as well; the return value is what tells the caller whether the theme
  // was taken over.
  UpdateObjects();
  return loaded;
}

// Writes the theme from FSettings as edited on the page. Unlike a failed load, a failure is
// reported to the user, and no update follows because saving changes no control.
bool TProgramSettingsFrame::SaveTheme(const QString& FileName) {
  using namespace GCodeViewPageInternal;
  if (TThemeManager(FSettings).SaveToFile(FileName)) return true;
  // The file name is put in after translation, so the text looked up stays constant; a translation
  // has to keep the %s for the name to appear.
  ShowErrorMessage(_("Theme Save"), _("Press OK button to continue"),
                   _("The theme file ' %s ' could not be written !").replace(QLatin1String("%s"), FileName), QString());
  return false;
}
