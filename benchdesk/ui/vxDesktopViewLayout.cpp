// The widgets of the window: the seven axis groups and the machine information at the top, the tool line, the pages,
// and the host, port and connect controls above the status bar.
#include "vxDesktopView.h"

#include "vxDesktopViewParts.h"
#include "vxHtmlLabel.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSlider>
#include <QStatusBar>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

namespace {

// The fixed-pitch face of the text pages and value labels (installed with the system's fonts).
const QString MonospaceFamily = QStringLiteral("DejaVu Sans Mono");

// Prefix begins the object names of the labels in a group and Title is its visible heading. "WOF"
// yields "WOFTitle", which RefreshAxisGroups looks up by name to append the number of the working
// coordinate system, so a changed prefix has to be changed there too.
struct TGroupRow {
  const char* Prefix;
  const char* Title;
};
// The seven axis groups in their order: MCS machine, WCS program, AVL velocities, WOF working offsets, MTP and PTP the
// set (target) positions, JOP joints.
constexpr std::array<TGroupRow, 7> AxisGroups = {{{"MCS", "MACHINE POSITIONS"},
                                                  {"WCS", "PROGRAM POSITIONS"},
                                                  {"AVL", "ACTUAL VELOCITIES"},
                                                  {"WOF", "WORKING OFFSETS"},
                                                  {"MTP", "MAC SET POSITIONS"},
                                                  {"PTP", "PRG SET POSITIONS"},
                                                  {"JOP", "JOINT POSITIONS"}}};

// Titles and names run in parallel by index, and RefreshMachineInfo builds its five values in this
// same order. Moving an entry here without moving it there would put a value beside the wrong
// caption.
constexpr std::array<const char*, 5> MachineInfoTitles = {"Spindle", "Mist", "Flood", "GCode Line", "Worked Time"};
constexpr std::array<const char*, 5> MachineInfoNames = {"Spindle", "Mist", "Flood", "GCodeLine", "WorkedTime"};

// Indexed by TAPIOverride, as the titles below are: RefreshOverrides casts the row index back to
// that enum, so the order must match it. If apio_Count grows, the array still compiles with a null
// pointer in the new place, so both tables need an entry.
constexpr std::array<const char*, apio_Count> OverrideObjectNames = {
    "OverrideJog", "OverrideSpindle", "OverrideFast", "OverrideFeed", "OverrideFeedCustom1", "OverrideFeedCustom2"};
constexpr std::array<const char*, apio_Count> OverrideTitles = {"JOG",  "SPINDLE",   "FAST",
                                                                "FEED", "FEED CSM1", "FEED CSM2"};

// The parent owns the label, so no caller deletes it. The object name is what findChild searches
// for later.
QLabel* NamedLabel(const QString& Text, const QString& Name, QWidget* Parent) {
  auto* label = new QLabel(Text, Parent);
  label->setObjectName(Name);
  // The labels show the server's texts (a compile message quotes the G-code): never read as mark-up.
  label->setTextFormat(Qt::PlainText);
  return label;
}

// Makes the edit but attaches no behaviour: what it accepts is registered through the rule lambdas
// at the end of BuildPages and BuildBottomBar.
QLineEdit* NamedEdit(const char* Name, QWidget* Parent) {
  auto* edit = new QLineEdit(Parent);
  edit->setObjectName(QString::fromLatin1(Name));
  return edit;
}

// A whole number greater than 0.
bool ReadLineNumber(const QString& Text, int32_t& Out) {
  // Out is written on success alone, so a refused text leaves the last accepted number in place;
  // the edit rules rely on this and ignore the result. "12" stores 12, while "0", "-3", "1.5" and
  // an empty text return false.
  bool ok = false;
  const int value = Text.toInt(&ok);
  if (!ok || value <= 0) return false;
  Out = value;
  return true;
}

// Returns the button it was given, so that the call can be nested between ActionButton and
// addWidget. The JOG and Homing pages use it for their large stop button.
QPushButton* BigStopButton(QPushButton* Button) {
  QFont font = Button->font();
  font.setPointSize(50);
  Button->setFont(font);
  Button->setMinimumHeight(110);
  return Button;
}

}  // namespace

// Builds the window from top to bottom and leaves the widgets in members that the refresh methods
// use without a null test, so it has to run before the first tick. FActions must be filled earlier
// still, because ActionButton searches it while the pages and the bottom bar are made.
void TDesktopView::BuildForm() {
  setWindowTitle(QStringLiteral("API Client Engine Demo"));
  // setWindowFlags replaces the whole set, so each wanted hint is listed. The maximize button is
  // left out because the window has a fixed size.
  setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                 Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
  auto* central = new QWidget(this);
  auto* column = new QVBoxLayout(central);
  column->setContentsMargins(6, 6, 6, 2);
  column->setSpacing(4);
  column->addWidget(BuildAxisGroups());

  auto* toolPanel = new QFrame(central);
  toolPanel->setObjectName(QStringLiteral("ToolInfoPanel"));
  toolPanel->setFrameShape(QFrame::StyledPanel);
  auto* toolRow = new QHBoxLayout(toolPanel);
  toolRow->setContentsMargins(8, 2, 2, 2);
  FToolInfoLabel = new THtmlLabel(toolPanel);
  FToolInfoLabel->setObjectName(QStringLiteral("ToolInfoLabel"));
  FToolInfoLabel->setMinimumHeight(18);
  toolRow->addWidget(FToolInfoLabel);
  column->addWidget(toolPanel);

  FTabControl = new QTabWidget(central);
  FTabControl->setObjectName(QStringLiteral("TabControl"));
  // All eleven page titles in one row of the fixed-width window, without scrolling.
  FTabControl->setUsesScrollButtons(false);
  FTabControl->tabBar()->setStyleSheet(QStringLiteral("QTabBar::tab { padding: 4px 5px; }"));
  // The stretch of 1 gives the pages the height that the other rows do not need.
  column->addWidget(FTabControl, 1);
  // Needs FTabControl, which is the parent of the new pages and receives them as tabs.
  BuildPages();
  column->addWidget(BuildBottomBar());
  setCentralWidget(central);

  // The two labels start as children of the window; the status bar takes them over when they are
  // added below. The permanent one sits at the right and is not covered by temporary status
  // messages.
  FStateMachineLabel = NamedLabel(QString(), QStringLiteral("StateMachineLabel"), this);
  FAPIServerConnectionStateLabel = NamedLabel(QString(), QStringLiteral("APIServerConnectionStateLabel"), this);
  statusBar()->addWidget(FStateMachineLabel, 1);
  statusBar()->addPermanentWidget(FAPIServerConnectionStateLabel);
  statusBar()->setSizeGripEnabled(false);

  // Set before the centring below, which reads rect() and so needs the final size.
  setFixedSize(ClientWidth, ClientHeight);
  // Moves the top left corner to the screen centre less half the window. With an available area of
  // 1920 x 1040 at the origin and a window of 800 x 600, the centres are (959, 519) and (399,
  // 299), so it moves to (560, 220).
  if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  // Connected last on purpose: adding the first tab already emits currentChanged, and
  // TabControlChange would then run while the remaining pages and widgets do not exist yet.
  connect(FTabControl, &QTabWidget::currentChanged, this, [this] { TabControlChange(); });
}

// Fills FAxisLetter and FAxisValue by group and axis, the indices that RefreshAxisGroups and
// RefreshAxesMask use later. The group index follows AxisGroups, so the order of that table
// decides both the place on the grid and the data a group shows.
QWidget* TDesktopView::BuildAxisGroups() {
  auto* panel = new QWidget(this);
  panel->setObjectName(QStringLiteral("AxesPanel"));
  // A plain child widget does not paint its palette's window colour by itself; without this the
  // dark background would be missing behind the white text.
  panel->setAutoFillBackground(true);
  // The labels inherit this palette from the panel. SetColor later overrides the active and
  // inactive text colours of single labels and leaves the disabled one as set here.
  QPalette dark = panel->palette();
  dark.setColor(QPalette::Window, QColor(0x20, 0x24, 0x2A));
  dark.setColor(QPalette::WindowText, Qt::white);
  // Rows of axes outside the machine's mask are disabled: dimmed.
  dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x6A, 0x70, 0x78));
  panel->setPalette(dark);
  auto* grid = new QGridLayout(panel);
  grid->setContentsMargins(6, 4, 6, 4);
  grid->setHorizontalSpacing(10);
  grid->setVerticalSpacing(6);
  QFont mono(MonospaceFamily);
  mono.setPointSize(9);
  for (size_t g = 0; g < AxisGroups.size(); ++g) {
    auto* box = new QWidget(panel);
    auto* rows = new QGridLayout(box);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setVerticalSpacing(0);
    auto* title = NamedLabel(QString::fromLatin1(AxisGroups[g].Title),
                             QString::fromLatin1(AxisGroups[g].Prefix) + QStringLiteral("Title"), box);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    rows->addWidget(title, 0, 0, 1, 2);
    for (int axis = 0; axis < APIAxesCount; ++axis) {
      // Group prefix plus axis letter: the first group and the letter X give "MCSXLabel" and
      // "MCSXValue".
      const QString name = QString::fromLatin1(AxisGroups[g].Prefix) + QChar::fromLatin1(APIAxisLetters[axis]);
      FAxisLetter[g][axis] = NamedLabel(QChar::fromLatin1(APIAxisLetters[axis]), name + QStringLiteral("Label"), box);
      // Empty until the first refresh writes a value.
      FAxisValue[g][axis] = NamedLabel(QString(), name + QStringLiteral("Value"), box);
      // A fixed-pitch face and right alignment keep the digits in their columns while the values
      // change on each tick.
      FAxisValue[g][axis]->setFont(mono);
      FAxisValue[g][axis]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      rows->addWidget(FAxisLetter[g][axis], axis + 1, 0);
      rows->addWidget(FAxisValue[g][axis], axis + 1, 1);
    }
    rows->setColumnStretch(1, 1);
    // Four groups to a row: the last one, index 6, lands in row 1, column 2, which leaves row 1,
    // column 3 free for the machine information. An eighth group would collide with it.
    grid->addWidget(box, static_cast<int>(g) / 4, static_cast<int>(g) % 4);
  }
  grid->addWidget(BuildMachineInfo(), 1, 3);
  return panel;
}

// Built like an axis group, with a bold title over rows of caption and value. The box begins as a
// child of the window and moves to the axes panel when the caller adds it to the grid, which is
// how it gets the dark palette.
QWidget* TDesktopView::BuildMachineInfo() {
  auto* box = new QWidget(this);
  auto* rows = new QGridLayout(box);
  rows->setContentsMargins(0, 0, 0, 0);
  rows->setVerticalSpacing(0);
  auto* title = NamedLabel(QStringLiteral("MACHINE INFO"), QStringLiteral("MachineInfoTitle"), box);
  QFont bold = title->font();
  bold.setBold(true);
  title->setFont(bold);
  rows->addWidget(title, 0, 0, 1, 2);
  for (size_t i = 0; i < MachineInfoTitles.size(); ++i) {
    const QString name = QString::fromLatin1(MachineInfoNames[i]);
    FMachineInfoLabel[i] = NamedLabel(QString::fromLatin1(MachineInfoTitles[i]), name + QStringLiteral("Label"), box);
    FMachineInfoValue[i] = NamedLabel(QString(), name + QStringLiteral("Value"), box);
    FMachineInfoValue[i]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    rows->addWidget(FMachineInfoLabel[i], static_cast<int>(i) + 1, 0);
    rows->addWidget(FMachineInfoValue[i], static_cast<int>(i) + 1, 1);
  }
  // The empty row below the last value takes the spare height, so that the five rows stay together
  // at the top beside the taller axis groups.
  rows->setRowStretch(static_cast<int>(MachineInfoTitles.size()) + 1, 1);
  return box;
}

// Makes a button that stands for an existing action: a click triggers the action, and the button
// copies the action's text and enabled state. Several buttons may share one action, as the three
// for "CNCStopAction" do. ActionName has to be the object name of a row in FActions; the assertion
// reports a wrong name in debug builds.
QPushButton* TDesktopView::ActionButton(const char* ActionName, QWidget* Parent) {
  QAction* action = nullptr;
  for (const TActionRow& row : FActions)
    if (row.Action->objectName() == QLatin1String(ActionName)) action = row.Action;
  Q_ASSERT(action);
  auto* button = new QPushButton(action->text(), Parent);
  // "CNCStopAction" becomes "CNCStopButton". Since that action has a button on three pages, the
  // object name is not unique in the window, and a search by name should start from the page.
  button->setObjectName(QString::fromLatin1(ActionName).replace(QStringLiteral("Action"), QStringLiteral("Button")));
  connect(button, &QPushButton::clicked, action, &QAction::trigger);
  auto follow = [button, action] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
  };
  // The button is the context object, so the connection ends with the button and the lambda cannot
  // run on a deleted one.
  connect(action, &QAction::changed, button, follow);
  // The changed signal reports later changes alone; this first call takes over a state the action
  // already has, such as being disabled.
  follow();
  return button;
}

// Creates the eleven pages and then registers the rules of their edits. The CNC, D I/O, Overrides,
// A I/O, Machining Info and System Info pages are kept in members because RefreshShownPage
// compares the current page with them to decide what to fetch and show.
void TDesktopView::BuildPages() {
  // Adds the page at the end of the tab row, so the order of these calls is the order of the tabs.
  auto page = [this](const char* Title, const char* Name) {
    auto* w = new QWidget(FTabControl);
    w->setObjectName(QString::fromLatin1(Name));
    FTabControl->addTab(w, QString::fromLatin1(Title));
    return w;
  };
  auto titled = [](const char* Title, QWidget* Parent) {
    auto* box = new QGroupBox(QString::fromLatin1(Title), Parent);
    return box;
  };

  // Program
  FProgramPage = page("Program", "ProgramPage");
  {
    auto* v = new QVBoxLayout(FProgramPage);
    auto* fresh = titled("NEW PROGRAM", FProgramPage);
    (new QHBoxLayout(fresh))->addWidget(ActionButton("ProgramNewAction", fresh), 0, Qt::AlignLeft);
    auto* load = titled("LOAD PROGRAM", FProgramPage);
    auto* loadRow = new QHBoxLayout(load);
    // The text becomes the stored file name through the rule registered at the end of this method,
    // not at the moment of typing.
    FProgramLoadFileNameEdit = NamedEdit("ProgramLoadFileNameEdit", load);
    loadRow->addWidget(FProgramLoadFileNameEdit, 1);
    loadRow->addWidget(ActionButton("ProgramLoadAction", load));
    auto* save = titled("SAVE PROGRAM", FProgramPage);
    auto* saveRow = new QHBoxLayout(save);
    FProgramSaveFileNameEdit = NamedEdit("ProgramSaveFileNameEdit", save);
    saveRow->addWidget(FProgramSaveFileNameEdit, 1);
    saveRow->addWidget(ActionButton("ProgramSaveAction", save));
    v->addWidget(fresh);
    v->addWidget(load);
    v->addWidget(save);
    v->addStretch(1);
  }

  // G-Code
  {
    QWidget* p = page("G-Code", "GCodePage");
    auto* grid = new QGridLayout(p);
    // A QPlainTextEdit has no editingFinished signal, so this memo gets no entry in FEditRules,
    // unlike the line edits.
    FProgramGCodeSetTextMemo = new QPlainTextEdit(p);
    FProgramGCodeSetTextMemo->setObjectName(QStringLiteral("ProgramGCodeSetTextMemo"));
    grid->addWidget(FProgramGCodeSetTextMemo, 0, 0);
    grid->addWidget(ActionButton("ProgramGCodeSetTextAction", p), 0, 1, Qt::AlignTop);
    FProgramGCodeAddTextEdit = NamedEdit("ProgramGCodeAddTextEdit", p);
    grid->addWidget(FProgramGCodeAddTextEdit, 1, 0);
    grid->addWidget(ActionButton("ProgramGCodeAddTextAction", p), 1, 1);
    grid->addWidget(ActionButton("ProgramGCodeClearAction", p), 2, 1);
  }

  // CNC
  FCNCPage = page("CNC", "CNCPage");
  {
    auto* v = new QVBoxLayout(FCNCPage);
    auto* commands = titled("CNC COMMANDS", FCNCPage);
    auto* commandsRow = new QHBoxLayout(commands);
    for (const char* name : {"CNCStartAction", "CNCPauseAction", "CNCStopAction", "CNCContinueAction"})
      commandsRow->addWidget(ActionButton(name, commands));
    auto* special = titled("CNC COMMANDS - SPECIAL", FCNCPage);
    auto* specialGrid = new QGridLayout(special);
    FCNCStartFromLineEdit = NamedEdit("CNCStartFromLineEdit", special);
    FCNCResumeAfterStopFromLineEdit = NamedEdit("CNCResumeAfterStopFromLineEdit", special);
    specialGrid->addWidget(ActionButton("CNCStartFromLineAction", special), 0, 0);
    specialGrid->addWidget(FCNCStartFromLineEdit, 0, 1);
    // This row has no edit beside it; the variant that takes a line number is in the row below.
    specialGrid->addWidget(ActionButton("CNCResumeAfterStopAction", special), 1, 0);
    specialGrid->addWidget(ActionButton("CNCResumeAfterStopFromLineAction", special), 2, 0);
    specialGrid->addWidget(FCNCResumeAfterStopFromLineEdit, 2, 1);
    auto* analysis = titled("PROGRAM ANALYSIS", FCNCPage);
    auto* analysisGrid = new QGridLayout(analysis);
    int i = 0;
    for (const char* name : {"ProgramAnalysisMTAction", "ProgramAnalysisRTAction", "ProgramAnalysisRFAction",
                             "ProgramAnalysisRVAction", "ProgramAnalysisRZAction", "ProgramAnalysisAbortAction"}) {
      // Three buttons to a row: the fourth name, i = 3, starts row 1, and the abort button, i = 5,
      // ends it.
      analysisGrid->addWidget(ActionButton(name, analysis), i / 3, i % 3);
      ++i;
    }
    // Both labels get their text from RefreshShownPage while the CNC page is the current one.
    FCompilationStateLabel = NamedLabel(QString(), QStringLiteral("CompilationStateLabel"), FCNCPage);
    FCompilationMessageLabel = NamedLabel(QString(), QStringLiteral("CompilationMessageLabel"), FCNCPage);
    v->addWidget(commands);
    v->addWidget(special);
    v->addWidget(analysis);
    v->addWidget(FCompilationStateLabel);
    v->addWidget(FCompilationMessageLabel);
    v->addStretch(1);
  }

  // JOG
  {
    QWidget* p = page("JOG", "JOGPage");
    auto* h = new QHBoxLayout(p);
    auto* jogGrid = new QGridLayout();
    for (int i = 0; i < JogButtonCount; ++i) {
      auto* b = new QPushButton(QString::fromLatin1(JogButtonCaptions[i]), p);
      // The number in the name is the jog code, one more than the index. Index 3, "Y +", is
      // "CNCJogCommand4Button" with code 4, and JogAxisOf(3) = 1 gives its axis.
      b->setObjectName(QStringLiteral("CNCJogCommand%1Button").arg(i + 1));
      b->setMinimumHeight(30);
      // The window's eventFilter sees the events of the jog buttons before the buttons do.
      b->installEventFilter(this);
      // Press and release are wired separately in place of clicked, because a jog needs both a
      // start and an end. Qt also emits released when the pointer is dragged off a held button.
      connect(b, &QPushButton::pressed, this, [this, b] { CNCJogCommandMouseDown(b); });
      connect(b, &QPushButton::released, this, [this, b] { CNCJogCommandMouseUp(b); });
      FJogButtons[i] = b;
      // Two columns: the even indices, the minus directions, at the left and the plus directions
      // at the right, with one axis in a row.
      jogGrid->addWidget(b, i / 2, i % 2);
    }
    h->addLayout(jogGrid);
    h->addWidget(BigStopButton(ActionButton("CNCStopAction", p)), 1);
    auto* set = titled("Set Axis Position", p);
    auto* setGrid = new QGridLayout(set);
    for (int axis = 0; axis < APIAxesCount; ++axis) {
      const QString letter(QChar::fromLatin1(APIAxisLetters[axis]));
      auto* edit = new QLineEdit(QStringLiteral("0.0"), set);
      edit->setObjectName(QStringLiteral("SetProgramPosition%1Edit").arg(letter));
      FSetProgramPositionEdit[axis] = edit;
      // Kept in a variable so that the bytes are still there when ActionButton reads them through
      // the pointer.
      const QByteArray action = QStringLiteral("SetProgramPosition%1Action").arg(letter).toLatin1();
      QPushButton* b = ActionButton(action.constData(), set);
      // These buttons run the press and release handlers of the jog buttons in addition to their
      // action. Qt emits pressed, released and then clicked, so the action is triggered after both
      // handlers.
      connect(b, &QPushButton::pressed, this, [this, b] { CNCJogCommandMouseDown(b); });
      connect(b, &QPushButton::released, this, [this, b] { CNCJogCommandMouseUp(b); });
      setGrid->addWidget(edit, axis, 0);
      setGrid->addWidget(b, axis, 1);
    }
    h->addWidget(set);
  }

  // Overrides
  FOverridesPage = page("Overrides", "OverridesPage");
  {
    auto* grid = new QGridLayout(FOverridesPage);
    // The row index is the TAPIOverride value; slider, value label and the argument of
    // OverrideChange share it.
    for (int i = 0; i < apio_Count; ++i) {
      grid->addWidget(new QLabel(QString::fromLatin1(OverrideTitles[i]), FOverridesPage), i, 0);
      auto* slider = new QSlider(Qt::Horizontal, FOverridesPage);
      slider->setObjectName(QString::fromLatin1(OverrideObjectNames[i]));
      // A provisional range: RefreshOverrides replaces it with the limits from the server once
      // there is data.
      slider->setRange(0, 100);
      FOverrideSlider[i] = slider;
      FOverrideValue[i] = NamedLabel(
          QStringLiteral("100"), QString::fromLatin1(OverrideObjectNames[i]) + QStringLiteral("Value"), FOverridesPage);
      FOverrideValue[i]->setMinimumWidth(40);
      grid->addWidget(slider, i, 1);
      grid->addWidget(FOverrideValue[i], i, 2);
      // valueChanged fires for changes made by code as well as by the user, which is why
      // RefreshOverrides raises FInUpdate while it sets the sliders. Connecting after setRange
      // keeps the set-up itself from calling OverrideChange.
      connect(slider, &QSlider::valueChanged, this, [this, i](int position) { OverrideChange(i, position); });
    }
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(apio_Count, 1);
  }

  // Homing
  {
    QWidget* p = page("Homing", "HomingPage");
    auto* h = new QHBoxLayout(p);
    auto* v = new QVBoxLayout();
    for (const char* name : {"CNCHomingXAction", "CNCHomingYAction", "CNCHomingZAction", "CNCHomingAAction",
                             "CNCHomingBAction", "CNCHomingCAction", "CNCHomingAllAction"})
      v->addWidget(ActionButton(name, p));
    v->addStretch(1);
    h->addLayout(v);
    h->addWidget(BigStopButton(ActionButton("CNCStopAction", p)), 1);
  }

  // MDI
  {
    QWidget* p = page("MDI", "MDIPage");
    auto* v = new QVBoxLayout(p);
    FCNCMDICommandMemo = new QPlainTextEdit(p);
    FCNCMDICommandMemo->setObjectName(QStringLiteral("CNCMDICommandMemo"));
    v->addWidget(FCNCMDICommandMemo, 1);
    v->addWidget(ActionButton("CNCMDICommandAction", p), 0, Qt::AlignRight);
  }

  // D I/O
  FDIOPage = page("D I/O", "DIOPage");
  {
    auto* v = new QVBoxLayout(FDIOPage);
    FDIOImage = NamedLabel(QString(), QStringLiteral("DIOImage"), FDIOPage);
    // DrawTextPage takes the size of its bitmap from the label when it first draws and keeps that
    // bitmap, so the size must be fixed before then.
    FDIOImage->setFixedSize(650, 300);
    auto* radios = new QHBoxLayout();
    // Radio buttons with the same parent exclude one another, so this one alone needs a member:
    // when it is not checked, the outputs are shown.
    FDigitalInputsRadio = new QRadioButton(QStringLiteral("DIGITAL INPUTS"), FDIOPage);
    FDigitalInputsRadio->setObjectName(QStringLiteral("DigitalInputsRadioButton"));
    FDigitalInputsRadio->setChecked(true);
    auto* outputs = new QRadioButton(QStringLiteral("DIGITAL OUTPUTS"), FDIOPage);
    outputs->setObjectName(QStringLiteral("DigitalOutputsRadioButton"));
    radios->addWidget(FDigitalInputsRadio);
    radios->addWidget(outputs);
    radios->addStretch(1);
    v->addWidget(FDIOImage);
    v->addLayout(radios);
    v->addStretch(1);
  }

  // A I/O
  FAIOPage = page("A I/O", "AIOPage");
  {
    auto* h = new QHBoxLayout(FAIOPage);
    for (int side = 0; side < 2; ++side) {
      auto* box = titled(side == 0 ? "ANALOG INPUTS" : "ANALOG OUTPUTS", FAIOPage);
      auto* grid = new QGridLayout(box);
      grid->setVerticalSpacing(0);
      for (int i = 0; i < APIAnalogCount; ++i) {
        // The number counts from 1 and is padded to two digits: i = 0 gives "AN.01 :". The value
        // label beside it is named "ANI01Value" for an input and "ANO01Value" for an output.
        grid->addWidget(new QLabel(QStringLiteral("AN.%1 :").arg(i + 1, 2, 10, QChar(u'0')), box), i, 0);
        auto* value = NamedLabel(QString(),
                                 QStringLiteral("AN%1%2Value")
                                     .arg(side == 0 ? QStringLiteral("I") : QStringLiteral("O"))
                                     .arg(i + 1, 2, 10, QChar(u'0')),
                                 box);
        value->setFont(QFont(MonospaceFamily, 9));
        (side == 0 ? FANIValue : FANOValue)[i] = value;
        grid->addWidget(value, i, 1);
      }
      h->addWidget(box);
    }
  }

  // Machining Info
  FMachiningInfoPage = page("Machining Info", "MachiningInfoPage");
  {
    auto* v = new QVBoxLayout(FMachiningInfoPage);
    FMachiningInfoImage = NamedLabel(QString(), QStringLiteral("MachiningInfoImage"), FMachiningInfoPage);
    FMachiningInfoImage->setFixedSize(650, 300);
    // The group uses the TMachiningInfoPage values as button ids, so RefreshShownPage can cast
    // checkedId() straight back to the enum. The group draws nothing; the radio buttons are placed
    // by the layout.
    FMachiningInfoRadios = new QButtonGroup(FMachiningInfoPage);
    auto* radios = new QHBoxLayout();
    const std::array<std::pair<const char*, TMachiningInfoPage>, 3> choices = {
        {{"TCP EXTENTS INFO", apmi_TCPExtents}, {"JOINTS INFO", apmi_Joints}, {"USED TOOL INFO", apmi_UsedTools}}};
    for (const auto& [caption, id] : choices) {
      auto* r = new QRadioButton(QString::fromLatin1(caption), FMachiningInfoPage);
      // The spaces are dropped from the caption: "USED TOOL INFO" gives "USEDTOOLINFORadioButton".
      // A changed caption therefore changes the object name as well.
      r->setObjectName(QString::fromLatin1(caption).replace(u' ', QString()) + QStringLiteral("RadioButton"));
      r->setChecked(id == apmi_TCPExtents);
      FMachiningInfoRadios->addButton(r, id);
      radios->addWidget(r);
    }
    radios->addStretch(1);
    v->addWidget(FMachiningInfoImage);
    v->addLayout(radios);
    v->addStretch(1);
  }

  // System Info
  FSystemInfoPage = page("System Info", "SystemInfoPage");
  {
    auto* v = new QVBoxLayout(FSystemInfoPage);
    FSystemInfoMemo = new QPlainTextEdit(FSystemInfoPage);
    FSystemInfoMemo->setObjectName(QStringLiteral("SystemInfoMemo"));
    FSystemInfoMemo->setReadOnly(true);
    FSystemInfoMemo->setFont(QFont(MonospaceFamily, 9));
    v->addWidget(FSystemInfoMemo);
  }
  FTabControl->setCurrentIndex(0);

  // The edits and what each accepts; "Add Line" reads its edit itself.
  auto rule = [this](QLineEdit* edit, std::function<void(TDesktopView&, const QString&)> accept) {
    // One entry for each edit, with its test and the store in one function. An accept function
    // that refuses a text simply stores nothing, so the member keeps its last good value.
    FEditRules.push_back(TEditRule{edit, std::move(accept)});
    // editingFinished comes on Enter or when the edit loses the focus. The lambda holds the edit
    // and not the address of its rule, because FEditRules still grows, in BuildBottomBar too, and
    // may move its entries.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { EditExit(edit); });
  };
  rule(FProgramLoadFileNameEdit, [](TDesktopView& v, const QString& t) {
    // The file has to exist at the time the edit is left; a directory or a missing file leaves the
    // stored name unchanged.
    if (QFileInfo(t).isFile()) v.FProgramLoadFileName = t;
  });
  rule(FProgramSaveFileNameEdit, [](TDesktopView& v, const QString& t) {
    // The file itself may be new, but its directory must exist. A bare name is resolved against
    // the current directory, and an empty text is refused first.
    if (!t.isEmpty() && QFileInfo(t).absoluteDir().exists()) v.FProgramSaveFileName = t;
  });
  rule(FCNCResumeAfterStopFromLineEdit,
       [](TDesktopView& v, const QString& t) { ReadLineNumber(t, v.FCNCResumeAfterStopFromLine); });
  rule(FCNCStartFromLineEdit, [](TDesktopView& v, const QString& t) { ReadLineNumber(t, v.FCNCStartFromLine); });
  for (int axis = 0; axis < APIAxesCount; ++axis)
    rule(FSetProgramPositionEdit[axis], [axis](TDesktopView& v, const QString& t) {
      bool ok = false;
      const double value = t.toDouble(&ok);
      // A request must stay JSON: no NaN or infinity.
      if (ok && std::isfinite(value)) v.FSetProgramPosition[axis] = value;
    });
  // Without an accept function the edit still calls EditExit when editing ends. Calling an empty
  // std::function throws, so code that runs the rules has to test Accept first.
  rule(FProgramGCodeAddTextEdit, nullptr);
}

// Runs after BuildPages and appends its two rules to the same FEditRules. RefreshEnabling locks
// both edits while connected, so host and port can be changed only between connections.
QWidget* TDesktopView::BuildBottomBar() {
  auto* bar = new QWidget(this);
  auto* h = new QHBoxLayout(bar);
  h->setContentsMargins(0, 0, 0, 0);
  // A single ampersand in a group box title marks a shortcut letter; the doubled one is displayed
  // as "&".
  auto* server = new QGroupBox(QStringLiteral("API Server Host && Port"), bar);
  auto* serverRow = new QHBoxLayout(server);
  serverRow->setContentsMargins(6, 2, 6, 2);
  FAPIServerHostEdit = NamedEdit("APIServerHostEdit", server);
  FAPIServerPortEdit = NamedEdit("APIServerPortEdit", server);
  FAPIServerPortEdit->setMaximumWidth(70);
  serverRow->addWidget(FAPIServerHostEdit, 1);
  serverRow->addWidget(FAPIServerPortEdit);
  h->addWidget(server, 1);
  FStayOnTopCheck = new QCheckBox(QStringLiteral("Stay on Top"), bar);
  FStayOnTopCheck->setObjectName(QStringLiteral("StayOnTopCheckBox"));
  connect(FStayOnTopCheck, &QCheckBox::toggled, this, [this](bool checked) { CheckBoxChange(checked); });
  h->addWidget(FStayOnTopCheck);
  // The caption follows the text of the action, so it may change while the window is open; the
  // minimum width limits how far that shifts the row.
  QPushButton* connectButton = ActionButton("ServerConnectDisconnectAction", bar);
  connectButton->setMinimumWidth(110);
  h->addWidget(connectButton);

  auto rule = [this](QLineEdit* edit, std::function<void(TDesktopView&, const QString&)> accept) {
    FEditRules.push_back(TEditRule{edit, std::move(accept)});
    connect(edit, &QLineEdit::editingFinished, this, [this, edit] { EditExit(edit); });
  };
  // Any text is stored, an empty one included; there is no check of the host here.
  rule(FAPIServerHostEdit, [](TDesktopView& v, const QString& t) { v.FAPIServerHost = t; });
  rule(FAPIServerPortEdit, [](TDesktopView& v, const QString& t) {
    bool ok = false;
    const int port = t.toInt(&ok);
    // The range is tested on the int before it is narrowed: 70000 cast directly to quint16 would
    // become port 4464. A refused text keeps the earlier port, and 0 is accepted.
    if (ok && port >= 0 && port <= 65535) v.FAPIServerPort = static_cast<quint16>(port);
  });
  return bar;
}
