/*
 * Builds the board settings pages from the row tables, shows the stored settings in them and
 * writes each edit back. A timer runs the start-up in steps whose order matters: the controls must
 * exist before they are registered by name, and be registered before translation and refresh can
 * find them. From then on a handler stores its value and calls UpdatePageControls, which fills the
 * whole shown page again, so that rows depending on one another stay in step. FInInit and
 * FInUpdate keep the handlers from storing values while the frame itself changes the controls.
 * UpdateObjects is a separate path that brings in the live board readings.
 */
#include "vxControllerSettingsFrame.h"

#include "vxAxesPageRules.h"
#include "vxHTMLStaticText.h"

#include "vxCNCManagerRoles.h"
#include "vxControllerSettings.h"
#include "vxControllerSettingsGrids.h"
#include "vxDialogUtils.h"
#include "vxGCodeEditor.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxKinematicsModelCombo.h"
#include "vxKyronDataMonitor.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"
#include "vxSwitchToggle.h"
#include "vxSysUtils.h"
#include "vxTargetKyronAccess.h"
#include "vxUnitsUtils.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cstring>

namespace {

// The untranslated texts of labels, group boxes and tabs, kept on each control; ReTranslate and ApplyUnitsMode start
// from them.
constexpr const char* kCaptionProperty = "vxCaption";
// The steps are numbered 0 to 4. FInitPhase ends at 5, for which InitTimerTimer has nothing to do.
constexpr int kInitPhaseCount = 5;
constexpr int kChoiceListLength = 129;  // "None" and 1 to 128
constexpr int kInitTimerMs = 1;
const char* const kFileFilter = "File Settings (*.xml);;All files (*)";

constexpr const char* kArrayMarker = "_ARRAY";
constexpr const char* kLaserPositions = "ScanLaserLinearizationPs";
constexpr const char* kLaserReadings = "ScanLaserLinearizationMs";
// Parsing and formatting of the positions must use the same number of decimals, or a value would
// change each time the field is left.
constexpr int kLaserPositionDecimals = 3;
constexpr size_t kWrappedCaptionLength = 40;  // longer captions wrap, so that no page widens the window

// The array an "_ARRAY_nn" control edits; empty for other controls.
QString ArrayOfControl(const QString& ControlName) {
  // For "ScanLaserLinearizationPs_ARRAY_03" the marker is found at 24 and the 24 characters before
  // it are the array's name. A name that starts with the marker has no array name in front and
  // counts as an ordinary control.
  const int marker = ControlName.indexOf(QLatin1String(kArrayMarker));
  return marker > 0 ? ControlName.left(marker) : QString();
}

// Indexed by the grid kind in BuildGridPage, so the order here must follow TSettingsGridKind.
const char* const kGridNames[] = {"AdvancedParameters", "PLCParameters", "AUXParameters", "RTCPParameters"};

// Creates the label without any text: only the untranslated caption is stored, and the label stays
// blank until ReTranslate has run.
QLabel* CaptionLabel(const QString& Name, const char* Caption, QWidget* Parent) {
  auto* label = new QLabel(Parent);
  label->setObjectName(Name);
  label->setProperty(kCaptionProperty, QString::fromUtf8(Caption));
  return label;
}

// The object name of a page's tabs.
QString PageControlName(TSettingsPage Page) {
  // The page number is used directly as an index, so the table of pages has to be in the order of
  // TSettingsPage.
  const TSettingsPageInfo& info = SettingsPages()[size_t(Page)];
  return info.PageControlName ? QLatin1String(info.PageControlName)
                              : QLatin1String(info.PanelName) + QLatin1String("Tabs");
}

// A tab caption's translation keeps the blanks around its text (" Jog " reads " " + the translation of "Jog" + " ").
QString TabCaption(const QString& Untranslated) {
  // For " Jog " the trimmed text starts at 1, so the part before it is one blank, and the part
  // from 1 + 3 on is the other. A caption of blanks alone gives an empty tab text.
  const QString text = Untranslated.trimmed();
  if (text.isEmpty()) return QString();
  const qsizetype leading = Untranslated.indexOf(text);
  return Untranslated.left(leading) + _(text) + Untranslated.mid(leading + text.size());
}

// A "&&" in a label's caption shows as one "&".
QString LabelCaption(const QString& Untranslated) {
  // The replacement comes after the translation, because the catalogue is searched with the
  // caption as written, "&&" included.
  return _(Untranslated).replace(QLatin1String("&&"), QLatin1String("&"));
}

constexpr const char* kOverrideInputsPanel = "OverrideInputsPanel";
constexpr const char* kContactOpen = "N/O";
constexpr const char* kContactClosed = "N/C";

// Each text asks for sixteen values in one request and is also the key for adding, reading and
// removing the symbol, so the three calls must use the same constant.
const std::string kAnalogInputsSymbol = "I_O.AnalogInputsValue[1, 16]";
const std::string kMPGInputsSymbol = "I_O.MPGInputsValue[1, 16]";

}  // namespace

// Tag is the index of the element within its array. False means that nothing was stored, either
// because the text was refused or because the control does not belong to one of the two arrays.
bool StoreArrayElementText(TControllerSettings& Settings, TUnitsMode Mode, const QString& ControlName, int Tag,
                           const QString& Text) {
  const QString array = ArrayOfControl(ControlName);
  int64_t value = 0;
  if (array == QLatin1String(kLaserPositions)) {
    if (!ParseScaledUnitsValueEx(Mode, Text, QLatin1Char('L'), QStringLiteral("-2000000"), QStringLiteral("2000000"),
                                 kLaserPositionDecimals, udtpSpace, value))
      return false;
    Settings.SetScanLaserLinearizationPs(Tag, int32_t(value));
    return true;
  }
  if (array == QLatin1String(kLaserReadings)) {
    // The limits 0 to 4096 without decimals keep the value within what the int16_t below can hold.
    if (!ParseScaledUnitsValue(Text, QLatin1Char('W'), QStringLiteral("0"), QStringLiteral("4096"), 0, udtpDummy,
                               value))
      return false;
    Settings.SetScanLaserLinearizationMs(Tag, int16_t(value));
    return true;
  }
  return false;
}

// The counterpart of StoreArrayElementText for showing an element. A control outside the two
// arrays gives an empty text.
QString ArrayElementText(const TControllerSettings& Settings, TUnitsMode Mode, const QString& ControlName, int Tag) {
  const QString array = ArrayOfControl(ControlName);
  if (array == QLatin1String(kLaserPositions))
    return FormatScaledUnitsValueEx(Mode, Settings.GetScanLaserLinearizationPs(Tag), kLaserPositionDecimals, udtpSpace);
  if (array == QLatin1String(kLaserReadings)) return QString::number(Settings.GetScanLaserLinearizationMs(Tag));
  return QString();
}

// Creates just the empty page panels and the waiting panel, so that the window can appear at once.
// The controls follow from the timer, which cannot fire before the event loop runs again.
TControllerSettingsFrame::TControllerSettingsFrame(IMachineStateLink& MachineState,
                                                   IMachineSettingsLink& MachineSettings, TControllerSettings& Settings,
                                                   TMessagesManager& Messages, QWidget* Parent)
    : QWidget(Parent),
      FMachineState(MachineState),
      FMachineSettings(MachineSettings),
      FSettings(Settings),
      FMessagesManager(Messages),
      FCurrentLanguage(GNURetranslateManager().CurrentLocaleName()) {
  setObjectName(QStringLiteral("ControllerSettingsFrame"));
  resize(832, 533);
  auto* layout = new QHBoxLayout(this);
  FPanelsView = new QTreeWidget(this);
  FPanelsView->setObjectName(QStringLiteral("PanelsView"));
  FPanelsView->setHeaderHidden(true);
  FPanelsView->setRootIsDecorated(false);
  FPanelsView->setFixedWidth(160);
  layout->addWidget(FPanelsView);
  auto* pages = new QWidget(this);
  auto* pagesLayout = new QVBoxLayout(pages);
  pagesLayout->setContentsMargins(0, 0, 0, 0);
  for (const TSettingsPageInfo& info : SettingsPages()) {
    auto* panel = new QWidget(pages);
    panel->setObjectName(QLatin1String(info.PanelName));
    panel->hide();
    pagesLayout->addWidget(panel);
    // The panels are stored in table order and later indexed by page number, so both orders must
    // agree.
    FPanels.push_back(panel);
  }
  layout->addWidget(pages, 1);
  // Tree and pages stay hidden until the last start-up step, which leaves the waiting panel alone
  // in the window.
  FPanelsView->hide();
  pages->hide();
  // The signal also comes when ReTranslate clears and refills the tree, which is why
  // PanelsViewChange checks FPanelsViewInUpdate.
  connect(FPanelsView, &QTreeWidget::currentItemChanged, this, [this]() { PanelsViewChange(); });

  FInitializationDataPanel = new QWidget(this);
  FInitializationDataPanel->setObjectName(QStringLiteral("InitializationDataPanel"));
  FInitializationDataPanel->setAutoFillBackground(true);
  auto* initLayout = new QVBoxLayout(FInitializationDataPanel);
  FTitleLabel = new QLabel(_("Recovering Data..."), FInitializationDataPanel);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  QFont font = FTitleLabel->font();
  font.setPointSize(20);
  FTitleLabel->setFont(font);
  FTitleLabel->setAlignment(Qt::AlignCenter);
  initLayout->addWidget(FTitleLabel);
  layout->addWidget(FInitializationDataPanel, 1);

  FInitTimer.setInterval(kInitTimerMs);
  connect(&FInitTimer, &QTimer::timeout, this, &TControllerSettingsFrame::InitTimerTimer);
  FInitTimer.start();
}

// Taking the frame off the retranslation list first ensures that no language change calls into it
// any more. The second call gives up the two input symbols if they are still registered for the
// background refresh.
TControllerSettingsFrame::~TControllerSettingsFrame() {
  GNURetranslateManager().Remove(this);
  UpdateOverrideInputValues(false);
}

// Does one step per tick and then returns to the event loop, so the waiting panel can be painted
// between the steps.
void TControllerSettingsFrame::InitTimerTimer() {
  switch (FInitPhase) {
    case 0: BuildPages(); break;
    case 1: RegisterComponents(); break;
    case 2:
      // Without program settings the editor keeps its own defaults, and the macro is loaded all
      // the same.
      if (const TProgramSettings* program = FMachineSettings.ProgramSettings())
        ApplyGCodeEditorSettings(*FCustomMacroEditor, *program);
      // A missing or unreadable macro leaves the editor empty.
      try {
        FCustomMacroEditor->setText(
            LoadASCIITextFile(FMachineSettings.MachineMacrosPath() + QLatin1String("tool_change.ngc")));
      } catch (const std::exception&) {
        FCustomMacroEditor->setText(QString());
      }
      break;
    case 3:
      // This first translation also fills the choice lists and the page tree. FInInit is still
      // set, so the page refresh at its end does nothing yet.
      GNURetranslateManager().Add(this, [this](QObject*) { ReTranslate(); });
      ReTranslate();
      break;
    case 4:
      FInitTimer.stop();
      // Must be cleared before SelectPage below, or the page would be shown without its values.
      FInInit = false;
      FInitializationDataPanel->hide();
      FPanelsView->show();
      FPanels.front()->parentWidget()->show();
      // A page chosen during the start-up has only been noted in FNodeIndex and is opened here.
      SelectPage(FNodeIndex);
      emit Ready();
      break;
    default: break;
  }
  if (FInitPhase < kInitPhaseCount) ++FInitPhase;
}

// The row pages come first, because the additions after the loop look up controls, tabs and
// layouts which the rows have created.
void TControllerSettingsFrame::BuildPages() {
  for (const TSettingsPageInfo& info : SettingsPages()) {
    QWidget* panel = FPanels[size_t(info.Page)];
    const std::vector<TSettingsTab>& tabs = SettingsPageTabs(info.Page);
    if (!tabs.empty()) BuildRowPage(info.Page, panel, tabs);
  }
  // The picture of the spindle's analog mode, under its explanation.
  if (QLabel* explanation = FPanels[sp_Spindle]->findChild<QLabel*>(QStringLiteral("SpindleAnalogModeSelectedLabel"))) {
    // BuildRowPage nests a control in its group's box and that box in the tab, so two steps up
    // from the label lead to the tab. The picture then goes in front of the stretch that ends the
    // tab's layout.
    QWidget* tab = explanation->parentWidget()->parentWidget();
    auto* image = new QLabel(tab);
    image->setObjectName(QStringLiteral("SpindleAnalogModeImage"));
    image->setFixedSize(480, 240);
    if (auto* tabLayout = qobject_cast<QVBoxLayout*>(tab->layout()))
      tabLayout->insertWidget(tabLayout->count() - 1, image, 0, Qt::AlignHCenter);
    FSpindleAnalogModeImage = image;
  }
  BuildGridPage(FPanels[sp_Advanced], sgk_Advanced);
  BuildGridPage(FPanels[sp_PLC], sgk_PLC);
  // The AUX outputs belong to the M-Code tab of the Outputs page.
  auto* outputTabs = FPanels[sp_Outputs]->findChild<QTabWidget*>(PageControlName(sp_Outputs));
  // Without tabs the page's panel itself takes the caption and the grid.
  QWidget* mCodes = outputTabs ? outputTabs->widget(0) : FPanels[sp_Outputs];
  // The caption goes in front of the closing stretch. BuildGridPage then replaces that stretch by
  // the grid, so the caption stands directly above it.
  if (auto* mCodesLayout = qobject_cast<QVBoxLayout*>(mCodes->layout()))
    mCodesLayout->insertWidget(
        mCodesLayout->count() - 1,
        CaptionLabel(QStringLiteral("AUXParametersLabel"), "Controlled by M62 Pn (ON) && M63 Pn (OFF)", mCodes));
  BuildGridPage(mCodes, sgk_AUX);
  // The hint to the linearization table, above it.
  if (auto* points = qobject_cast<QWidget*>(
          FPanels[sp_Scan3D]->findChild<QLineEdit*>(QStringLiteral("ScanLaserLinearizationPoints")))) {
    // From the edit over its group box up to the tab. Position 1 in the tab's layout is behind the
    // first group, the one with the number of points if the table lists it first.
    QWidget* tab = points->parentWidget()->parentWidget();
    FScanLaserInfoLabel = new THTMLStaticText(tab);
    FScanLaserInfoLabel->setObjectName(QStringLiteral("ScanLaserInfoLabel"));
    if (auto* tabLayout = qobject_cast<QVBoxLayout*>(tab->layout())) tabLayout->insertWidget(1, FScanLaserInfoLabel);
  }
  // The page's tabs move the live inputs along.
  if (auto* overrides = FPanels[sp_Overrides]->findChild<QTabWidget*>(PageControlName(sp_Overrides)))
    connect(overrides, &QTabWidget::currentChanged, this, [this](int index) { OverridesPageChange(index); });
  BuildAxesPage();
  // The tool-change macro is edited with the program's G-code editor, on the tab of the macro under its rows, in the
  // room they leave.
  QWidget* toolChange = FPanels[sp_ToolChange]->findChild<QWidget*>(QStringLiteral("ToolChangeMacroSheet"));
  if (!toolChange) toolChange = FPanels[sp_ToolChange];
  FCustomMacroEditorPanel = new QWidget(toolChange);
  FCustomMacroEditorPanel->setObjectName(QStringLiteral("CustomMacroEditorPanel"));
  auto* toolChangeLayout =
      toolChange->layout() ? static_cast<QVBoxLayout*>(toolChange->layout()) : new QVBoxLayout(toolChange);
  // The closing stretch would share the free height with the editor. takeAt hands the item over to
  // the caller, so it has to be deleted here.
  if (toolChangeLayout->count() > 0 && toolChangeLayout->itemAt(toolChangeLayout->count() - 1)->spacerItem())
    delete toolChangeLayout->takeAt(toolChangeLayout->count() - 1);
  toolChangeLayout->addWidget(FCustomMacroEditorPanel, 1);
  FCustomMacroEditor = new TGCodeEditor(FCustomMacroEditorPanel);
  FCustomMacroEditor->setObjectName(QStringLiteral("CustomMacroEditor"));
  (new QVBoxLayout(FCustomMacroEditorPanel))->addWidget(FCustomMacroEditor);
}

// Adds to the axes page what the row tables cannot describe. It relies on the tabs and the
// vertical layouts made by BuildRowPage and does nothing on a page without tabs.
void TControllerSettingsFrame::BuildAxesPage() {
  auto* tabs = FPanels[sp_Axes]->findChild<QTabWidget*>(PageControlName(sp_Axes));
  if (!tabs) return;
  // The name must be final before RegisterComponents enters it in the name table. AxesPageControl
  // finds the tabs by it, while UpdatePageControls searches by type and does not depend on the
  // name.
  tabs->setObjectName(QStringLiteral("AxesPageControl"));
  // The kinematics model beside its picture, under the axis types, with the note of a deprecated model.
  QWidget* machine = tabs->widget(0);
  auto* machineLayout = static_cast<QVBoxLayout*>(machine->layout());
  auto* kinematics = new QWidget(machine);
  auto* row = new QHBoxLayout(kinematics);
  row->addWidget(CaptionLabel(QStringLiteral("KinematicsModelLabel"), "Kinematics Model", kinematics));
  auto* model = new TKinematicsModelCombo(kinematics);
  model->setObjectName(QStringLiteral("KinematicsModel"));
  model->setMinimumWidth(260);
  connect(model, &QComboBox::activated, this, [this](int index) { KinematicsModelClick(index); });
  row->addWidget(model);
  FKinematicsModelImage = new QLabel(kinematics);
  FKinematicsModelImage->setObjectName(QStringLiteral("KinematicsModelImage"));
  FKinematicsModelImage->setFixedSize(QSize(128, 128));
  row->addWidget(FKinematicsModelImage);
  row->addStretch(1);
  FKinematicsModelInfoLabel = new THTMLStaticText(machine);
  FKinematicsModelInfoLabel->setObjectName(QStringLiteral("KinematicsModelInfoLabel"));
  FKinematicsModelInfoLabel->setWordWrap(true);
  // With three items in the layout the stretch is at 2: the model row takes 2, the note takes 3
  // and the stretch moves to 4.
  const int stretch = machineLayout->count() - 1;  // the rows' stretch stays last
  machineLayout->insertWidget(stretch, kinematics);
  machineLayout->insertWidget(stretch + 1, FKinematicsModelInfoLabel);
  // The RTCP parameters of the model under the rotary axes.
  BuildGridPage(tabs->widget(1 + kAxesCount), sgk_RTCP);
}

// Turns the table of one page into widgets, tab by tab, group by group and row by row. Tabs must
// not be empty, since its first entry is read at once, and BuildPages skips pages without tabs for
// that reason. Controls get their item's name, by which the refresh and the handlers find them
// again, but no values yet.
void TControllerSettingsFrame::BuildRowPage(TSettingsPage Page, QWidget* Panel, const std::vector<TSettingsTab>& Tabs) {
  auto* pageLayout = new QVBoxLayout(Panel);
  QTabWidget* tabWidget = nullptr;
  // A single tab without a caption needs no tab widget, and its groups go straight onto the panel.
  if (Tabs.size() > 1 || Tabs.front().Caption[0] != '\0') {
    tabWidget = new QTabWidget(Panel);
    tabWidget->setObjectName(PageControlName(Page));
    pageLayout->addWidget(tabWidget);
  }
  int above = 0;  // rows above the tabs go before them
  for (const TSettingsTab& tab : Tabs) {
    QWidget* host = Panel;
    QVBoxLayout* hostLayout = pageLayout;
    // On a page with tabs, a table entry without a caption is no sheet but a block of rows above
    // the tabs. Counting up in "above" keeps several such blocks in table order and in front of
    // the tab widget.
    const bool aboveTabs = tabWidget && tab.Caption[0] == '\0';
    if (aboveTabs) {
      host = new QWidget(Panel);
      hostLayout = new QVBoxLayout(host);
      hostLayout->setContentsMargins(0, 0, 0, 0);
      pageLayout->insertWidget(above++, host);
    } else if (tabWidget) {
      host = new QWidget(tabWidget);
      if (tab.Name) host->setObjectName(QLatin1String(tab.Name));
      hostLayout = new QVBoxLayout(host);
      tabWidget->addTab(host, QString());
      // The tab is added with an empty text and gets its caption from this property in
      // ReTranslate.
      host->setProperty(kCaptionProperty, QString::fromUtf8(tab.Caption));
    }
    for (const TSettingsGroup& group : tab.Groups) {
      QWidget* box = host;
      if (group.Caption[0] != '\0') {
        auto* groupBox = new QGroupBox(host);
        groupBox->setProperty(kCaptionProperty, QString::fromUtf8(group.Caption));
        box = groupBox;
      } else {
        box = new QWidget(host);
      }
      if (group.Name) box->setObjectName(QLatin1String(group.Name));
      auto* grid = new QGridLayout(box);
      // Column captions take the first line.
      const int firstLine = group.Headers.empty() ? 0 : 1;
      for (const TSettingsColumnHeader& header : group.Headers)
        grid->addWidget(CaptionLabel(QLatin1String(header.Name), header.Caption, box), 0, header.Column,
                        Qt::AlignHCenter);
      int lines = 0;
      for (const TSettingsControlRow& row : group.Rows)
        if (!row.SameLine) ++lines;
      const int linesPerColumn = std::max(1, (lines + group.Columns - 1) / std::max(1, group.Columns));
      constexpr int kBlockWidth = 6;  // label, control, and up to four more beside it
      // The first row of a group must start a line of its own, because a row marked SameLine does
      // not advance the counter and would be placed with -1.
      int line = -1;
      int next = 0;  // the next free grid column of the line
      for (const TSettingsControlRow& row : group.Rows) {
        if (!row.SameLine) ++line;
        const int at = firstLine + line % linesPerColumn;
        const int column = (line / linesPerColumn) * kBlockWidth;
        // The caption takes the block's first column and the control its second, so anything
        // further on the line starts at the third.
        if (!row.SameLine) next = column + 2;
        const QString item = QString::fromLatin1(row.Item);
        const QString labelName = row.LabelName ? QString::fromLatin1(row.LabelName) : item + QLatin1String("Label");
        if (row.Kind == sck_Note) {
          // A line of its own across the group's columns.
          QLabel* note = CaptionLabel(item, row.Caption, box);
          note->setWordWrap(true);
          grid->addWidget(note, at, column, 1, kBlockWidth);
          continue;
        }
        // Rows that name the same label within a box share one caption, created by the first of
        // them. A row on a shared line gets none.
        if (!row.SameLine && !box->findChild<QLabel*>(labelName)) {
          QLabel* caption = CaptionLabel(labelName, row.Caption, box);
          caption->setWordWrap(std::strlen(row.Caption) > kWrappedCaptionLength);
          grid->addWidget(caption, at, column);
        }
        QWidget* control = nullptr;
        switch (row.Kind) {
          case sck_Note: continue;  // laid out above, on a line of its own
          case sck_Edit: {
            auto* edit = new QLineEdit(box);
            // This signal comes on Enter or when the field loses the focus, not with each key, so
            // a half-typed number is not parsed.
            connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { EditFinished(edit); });
            control = edit;
            break;
          }
          case sck_Combo:
          case sck_IOCombo: {
            auto* combo = new QComboBox(box);
            // Long entries must not widen the window beyond the screen.
            combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
            combo->setMinimumContentsLength(8);
            // Unlike currentIndexChanged, activated comes only from a choice by the user, so
            // filling the list or selecting an entry in the code is not stored as an edit.
            connect(combo, &QComboBox::activated, this, [this, combo](int index) { ComboBoxActivated(combo, index); });
            control = combo;
            break;
          }
          case sck_CheckBox: {
            auto* check = new QCheckBox(box);
            connect(check, &QCheckBox::clicked, this, [this, check](bool on) { CheckBoxClicked(check, on); });
            control = check;
            break;
          }
          case sck_Switch: {
            auto* toggle = new TSwitchToggle(box);
            connect(toggle, &TSwitchToggle::clicked, this, [this, toggle](bool on) { CheckBoxClicked(toggle, on); });
            control = toggle;
            break;
          }
          case sck_Button: {
            auto* button = new QPushButton(QString::fromUtf8(row.Caption), box);
            // The tag is copied into the handler and becomes the index of the array element that
            // the button captures.
            const int tag = row.Tag;
            connect(button, &QPushButton::clicked, this, [this, tag]() { ScanLaserLinearizationCapture(tag); });
            control = button;
            break;
          }
          case sck_Display: {
            auto* panel = new QLabel(box);
            // A captioned panel shows a value; one without a caption is an explanation.
            if (row.Caption[0] != '\0') {
              panel->setFrameShape(QFrame::StyledPanel);
              panel->setFrameShadow(QFrame::Sunken);
              panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            }
            control = panel;
            break;
          }
        }
        control->setObjectName(item);
        // The element index of an array control, read again by RefreshRow and EditFinished. A
        // negative tag marks a row without one.
        if (row.Tag >= 0) control->setProperty("Tag", row.Tag);
        // A switch with its contact labels takes the columns of the input rows' switches.
        int slot = row.SameLine ? next++ : row.ContactLabels ? next++ : column + 1;
        // An input's contact: normally open with the switch off, normally closed with it on.
        if (row.ContactLabels) {
          // In the first block the open label stands in column 2, the switch in 3 and the closed
          // label in 4. A control without contact labels takes column 1, with its unit in 2 and
          // its information text after that.
          grid->addWidget(CaptionLabel(item + QLatin1String("LabelNO"), kContactOpen, box), at, slot, Qt::AlignRight);
          slot = next++;
        }
        // A switch keeps its size in a stretching column.
        if (row.Kind == sck_Switch)
          grid->addWidget(control, at, slot, Qt::AlignLeft);
        else
          grid->addWidget(control, at, slot);
        if (row.ContactLabels)
          grid->addWidget(CaptionLabel(item + QLatin1String("LabelNC"), kContactClosed, box), at, next++);
        if (row.Unit[0] != '\0') grid->addWidget(CaptionLabel(item + QLatin1String("Unit"), row.Unit, box), at, next++);
        if (row.Info) grid->addWidget(CaptionLabel(item + QLatin1String("InfoLabel"), row.Info, box), at, next++);
      }
      for (int c = 0; c < group.Columns; ++c) {
        // The control columns, 1 and 7 and so on, take up the spare width, while captions and
        // units keep theirs. From the second block on, the last column of the block before it is
        // held open as a gap, for instance column 5.
        grid->setColumnStretch(c * kBlockWidth + 1, 1);
        if (group.Columns > 1 && c > 0) grid->setColumnMinimumWidth(c * kBlockWidth - 1, 12);
      }
      hostLayout->addWidget(box);
    }
    // Other methods count on this stretch being the last item: they insert their widgets in front
    // of it or take it out to make room. A block above the tabs gets none, as it would take height
    // from the tabs.
    if (!aboveTabs) hostLayout->addStretch(1);
  }
}

// The model belongs to the frame and the view to the panel, so FGridModels holds plain pointers
// that stay valid as long as the frame lives. A panel that already has a layout keeps it and gets
// the grid appended, and that layout must be a QVBoxLayout because it is cast unchecked.
void TControllerSettingsFrame::BuildGridPage(QWidget* Panel, int Kind) {
  auto* model = new TSettingsGridModel(TSettingsGridKind(Kind), FSettings, FMessagesManager, FCurrentLanguage, this);
  auto* view = new QTableView(Panel);
  view->setObjectName(QLatin1String(kGridNames[Kind]));
  view->setModel(model);
  view->verticalHeader()->hide();
  view->verticalHeader()->setDefaultSectionSize(23);
  view->horizontalHeader()->setStretchLastSection(true);
  view->setColumnWidth(0, 85);
  view->setColumnWidth(1, 120);
  if (Kind == sgk_RTCP) view->setColumnWidth(2, 90);
  view->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
  auto* layout = Panel->layout() ? static_cast<QVBoxLayout*>(Panel->layout()) : new QVBoxLayout(Panel);
  // The grid takes the room a row page leaves below its controls.
  if (layout->count() > 0 && layout->itemAt(layout->count() - 1)->spacerItem())
    delete layout->takeAt(layout->count() - 1);
  layout->addWidget(view);
  FGridModels.push_back(model);
}

// Answers null for a kind whose page has not been built, which callers must check.
TSettingsGridModel* TControllerSettingsFrame::GridModel(int Kind) const {
  for (TSettingsGridModel* model : FGridModels)
    if (model->Kind() == Kind) return model;
  return nullptr;
}

// Enters the frame and its named descendants into the name table. It runs once, after BuildPages,
// so a control created later would not be found by name, and neither would one without an object
// name. The two number lists are filled by ReTranslate.
void TControllerSettingsFrame::RegisterComponents() {
  FInputList.clear();
  FOutputList.clear();
  FComponentsHashManager.Add(this);
  for (QObject* child : findChildren<QObject*>()) {
    if (!child->objectName().isEmpty()) FComponentsHashManager.Add(child);
  }
}

// A number outside the pages is ignored. The explicit call at the end is needed because
// setCurrentItem sends no signal for the node that is already current, and the tree has no nodes
// at all before the first translation.
void TControllerSettingsFrame::SelectPage(int Page) {
  if (Page < 0 || Page >= int(FPanels.size())) return;
  FNodeIndex = Page;
  if (QTreeWidgetItem* node = FPanelsView->topLevelItem(Page)) FPanelsView->setCurrentItem(node);
  PanelsViewChange();
}

void TControllerSettingsFrame::PanelsViewChange() {
  if (FPanelsViewInUpdate) return;
  // The page number is kept in the node's data. Without a current node the page chosen before
  // remains.
  if (QTreeWidgetItem* node = FPanelsView->currentItem()) FNodeIndex = node->data(0, Qt::UserRole).toInt();
  for (size_t i = 0; i < FPanels.size(); ++i) FPanels[i]->setVisible(int(i) == FNodeIndex);
  if (!FInInit) UpdatePageControls();
}

// No value means that the row has no rule for being enabled, and the refresh then leaves its state
// alone.
std::optional<bool> TControllerSettingsFrame::RowEnabled(const TSettingsControlRow& Row) const {
  return SettingsRowEnabled(Row, [this](const QString& Item) { return FSettings.GetValueByName(Item); });
}

// Brings one row in line with the settings: first the labels around it, then its content, and its
// enabled state last. A control that is not registered gives null, which the casts pass on, so
// such a row is skipped without an error.
void TControllerSettingsFrame::RefreshRow(const TSettingsControlRow& Row) {
  const QString item = QString::fromLatin1(Row.Item);
  const std::optional<bool> enabled = RowEnabled(Row);
  const QString labelName = Row.LabelName ? QString::fromLatin1(Row.LabelName) : item + QLatin1String("Label");
  if (enabled && !Row.SameLine)
    for (const QString& companion : {labelName, item + QLatin1String("Unit")})
      if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(companion))) label->setEnabled(*enabled);
  QObject* control = FComponentsHashManager.Find(item);
  // For these rows the label and the unit are handled here, and the control itself is left to the
  // page's own refresh, such as ShowAxesPage.
  if (Row.PageRefreshed) return;
  if (enabled) {
    if (Row.ContactLabels)
      for (const char* contact : {"LabelNO", "LabelNC"})
        if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(item + QLatin1String(contact))))
          label->setEnabled(*enabled);
    if (Row.Info)
      if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(item + QLatin1String("InfoLabel"))))
        label->setEnabled(*enabled);
    // A switch that cannot be used lies on the button face, as a disabled edit does.
    if (auto* toggle = qobject_cast<TSwitchToggle*>(control))
      toggle->SetBackgroundColor(*enabled ? toggle->palette().color(QPalette::Active, QPalette::Base)
                                          : toggle->palette().color(QPalette::Active, QPalette::Button));
  }
  if (Row.Kind == sck_Display) {
    // A null text leaves the panel's last text in place.
    if (Row.DisplayText) {
      const QString text = Row.DisplayText([this](const QString& Name) { return FSettings.GetValueByName(Name); });
      if (auto* panel = qobject_cast<QLabel*>(control); panel && !text.isNull()) panel->setText(_(text));
    }
  } else if (Row.Kind == sck_Button || Row.Kind == sck_Note) {
    // A capture button is enabled by the live reading; a note shows its caption.
  } else if (auto* edit = qobject_cast<QLineEdit*>(control); edit && Row.EmptyWhenDisabled && enabled && !*enabled) {
    // This case must come before the general one for edits, which would show the stored value.
    // Only the field is cleared and the setting keeps its value.
    edit->clear();
  } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
    // An array element has no item name of its own, so its text is read through the array and the
    // element index in the Tag property.
    edit->setText(ArrayOfControl(item).isEmpty()
                      ? FSettings.GetValueAsTextByName(SettingsItemOfControl(item), FUnitsMode)
                      : ArrayElementText(FSettings, FUnitsMode, item, edit->property("Tag").toInt()));
  } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
    const int value = FSettings.GetValueByName(SettingsItemOfControl(item));
    // A value without an entry leaves the box without a selection.
    combo->setCurrentIndex(value >= 0 && value < combo->count() ? value : -1);
  } else if (auto* button = qobject_cast<QAbstractButton*>(control)) {
    // setChecked sends toggled but not clicked, and the handlers are connected to clicked.
    button->setChecked(FSettings.GetValueByName(item) != 0);
  }
  if (auto* widget = qobject_cast<QWidget*>(control); widget && enabled) widget->setEnabled(*enabled);
}

// Refreshes the shown page in a fixed order: values the Axes page forces, rows and sheets, the
// spindle picture, the special controls of the Axes page, and finally the grids. It is the last
// step of the edit handlers, as one changed item can enable, hide or alter others.
void TControllerSettingsFrame::UpdatePageControls() {
  if (FInInit) return;
  FInUpdate = true;
  // The destructor clears the flag on every way out, including an exception. A flag left set would
  // make the handlers ignore each later edit.
  struct TClear {
    bool& Flag;
    ~TClear() { Flag = false; }
  } clear{FInUpdate};
  // The Axes page makes the stored settings fit the machine type and the model before it shows them.
  if (FNodeIndex == sp_Axes) ApplyAxesPageWrites();
  const std::vector<TSettingsTab>& tabs = SettingsPageTabs(TSettingsPage(FNodeIndex));
  // Searching the direct children without a name finds the page's own tab widget whatever it is
  // called, and skips tab widgets nested deeper.
  auto* tabWidget = FNodeIndex < int(FPanels.size())
                        ? FPanels[size_t(FNodeIndex)]->findChild<QTabWidget*>(QString(), Qt::FindDirectChildrenOnly)
                        : nullptr;
  int sheet = 0;  // the tab's index among the sheets (rows above the tabs have none)
  for (size_t t = 0; t < tabs.size(); ++t) {
    const TSettingsTab& tab = tabs[t];
    // Tab widget indexes count the sheets alone. With a block above the tabs followed by two
    // captioned entries, table index 1 is sheet 0 and table index 2 is sheet 1.
    const bool isSheet = tabWidget && (tabs.size() == 1 || tab.Caption[0] != '\0');
    if (isSheet && tab.VisibleWhen) {
      const std::optional<bool> visible =
          tab.VisibleWhen([this](const QString& Name) { return FSettings.GetValueByName(Name); });
      // Without a result the sheet's visibility stays as it is.
      if (visible) tabWidget->setTabVisible(sheet, *visible);
    }
    if (isSheet) ++sheet;
    for (const TSettingsGroup& group : tab.Groups) {
      // Rows on hidden sheets are refreshed too, so changing the tab needs no refresh.
      for (const TSettingsControlRow& row : group.Rows) RefreshRow(row);
      const std::optional<bool> headers =
          group.HeadersEnabledWhen
              ? group.HeadersEnabledWhen([this](const QString& Name) { return FSettings.GetValueByName(Name); })
              : std::nullopt;
      if (headers)
        for (const TSettingsColumnHeader& header : group.Headers)
          if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(QLatin1String(header.Name))))
            label->setEnabled(*headers);
    }
  }
  if (FNodeIndex == sp_Spindle && FSpindleAnalogModeImage) {
    // Loaded only when the mode it shows changes.
    const QString image = SpindleAnalogModeImageName(FSettings.GetValueByName(QStringLiteral("SpindleAnalogMode")));
    // A null name stands for a picture that has never been loaded, so the first visit loads in any
    // case. The line below stores a non-null text even for a mode without a picture, which keeps
    // this case from repeating.
    if (FSpindleAnalogModeImageShown.isNull() || image != FSpindleAnalogModeImageShown) {
      FSpindleAnalogModeImageShown = image.isNull() ? QStringLiteral("") : image;
      const TSVGImagesRepository* repository = SVGImagesRepository();
      const QString svg = image.isEmpty() || !repository ? QString() : repository->GetSVGImageText(image);
      // Without a picture or a repository the text is empty and the renderer invalid. The pixmap
      // then stays transparent and the label is hidden.
      QSvgRenderer renderer(svg.toUtf8());
      QPixmap picture(FSpindleAnalogModeImage->size());
      picture.fill(Qt::transparent);
      if (renderer.isValid()) {
        QPainter painter(&picture);
        // The drawing keeps its proportions and starts at the top left: a square one is drawn 240
        // by 240 in the label of 480 by 240.
        renderer.render(&painter,
                        QRectF(QPointF(0, 0), renderer.defaultSize().scaled(picture.size(), Qt::KeepAspectRatio)));
      }
      FSpindleAnalogModeImage->setPixmap(picture);
      FSpindleAnalogModeImage->setVisible(renderer.isValid());
    }
  }
  if (FNodeIndex == sp_Axes) ShowAxesPage();
  // Grids of other pages are refreshed as well, so they are current when their page is opened.
  for (TSettingsGridModel* model : FGridModels) model->Refresh();
}

// The list position is not the stored model number, so it is converted here, and ShowAxesPage
// converts back when it selects the entry. The refresh then writes the settings the new model
// forces.
void TControllerSettingsFrame::KinematicsModelClick(int Index) {
  if (FInUpdate || FInInit) return;
  FSettings.SetValueByName(QStringLiteral("KinematicsModel"), KinematicsModelFromIndex(Index));
  UpdatePageControls();
}

// Must run on freshly translated captions, since converting a caption a second time would start
// from a text already converted. ReTranslate sets the captions first for that reason. Without
// program settings millimetres apply.
void TControllerSettingsFrame::ApplyUnitsMode() {
  const TProgramSettings* program = FMachineSettings.ProgramSettings();
  FUnitsMode = program ? program->UnitsMode : unmdMM;
  // Comes before the early return, so that the grids also learn of a change back to millimetres.
  for (TSettingsGridModel* model : FGridModels) model->SetUnitsMode(FUnitsMode);
  if (FUnitsMode == unmdMM) return;
  // Starts from the captions just translated, so switching back to millimetres is a retranslation.
  for (QLabel* label : findChildren<QLabel*>())
    if (label->property(kCaptionProperty).isValid()) label->setText(ConvertUnitsLabel(FUnitsMode, label->text()));
}

// Replaces the texts and keeps the selected position. Adding entries to an empty box makes Qt
// select the first one, so setting the old index again also restores "no selection" when that
// index was -1.
void TControllerSettingsFrame::SetComboItems(QObject* Combo, const QStringList& Items) {
  auto* combo = qobject_cast<QComboBox*>(Combo);
  if (!combo) return;
  const int index = combo->currentIndex();
  // A retranslation replaces texts only: the entries keep their indexes, which are the item values.
  Q_ASSERT(combo->count() == 0 || combo->count() == Items.size());
  combo->setUpdatesEnabled(false);
  combo->clear();
  combo->addItems(Items);
  combo->setCurrentIndex(index);
  combo->setUpdatesEnabled(true);
}

// A combo with neither a number name nor choices in its row is left alone here. The axis type
// lists are filled by FillAxisTypeChoices instead.
void TControllerSettingsFrame::FillChoices(const TSettingsControlRow& Row) {
  const QString name = QString::fromLatin1(Row.Item);
  QObject* combo = FComponentsHashManager.Find(name);
  // Inputs and outputs are chosen by number from "None" and 1 to 128, found by the control's name.
  if (name.contains(QLatin1String("InputNum"))) {
    SetComboItems(combo, FInputList);
  } else if (name.contains(QLatin1String("OutNum"))) {
    SetComboItems(combo, FOutputList);
  } else if (Row.Kind == sck_Combo && !Row.Choices.isEmpty()) {
    QStringList items;
    for (const QString& choice : Row.Choices) items << _(choice);
    SetComboItems(combo, items);
  }
}

// Sets the visible texts again from the untranslated ones, at start-up and at each language
// change. Captions and choices come before the units, which change the translated captions, and
// the page refresh comes last because it puts the values back.
void TControllerSettingsFrame::ReTranslate() {
  FInputList = QStringList{_("None")};
  // Entry n stands for number n and entry 0 for none, so the selected index can be stored as the
  // item's value without conversion.
  for (int i = 1; i < kChoiceListLength; ++i) FInputList << QString::number(i);
  FOutputList = FInputList;
  FTitleLabel->setText(_("Recovering Data..."));
  // Clearing the tree changes its current node. Without this flag PanelsViewChange would take over
  // another page number and FNodeIndex would be lost before it is used to select the node again.
  FPanelsViewInUpdate = true;
  FPanelsView->clear();
  for (const TSettingsPageInfo& info : SettingsPages()) {
    auto* node = new QTreeWidgetItem(FPanelsView, QStringList{_(info.Title)});
    node->setData(0, Qt::UserRole, int(info.Page));
  }
  if (QTreeWidgetItem* node = FPanelsView->topLevelItem(FNodeIndex)) FPanelsView->setCurrentItem(node);
  FPanelsViewInUpdate = false;
  for (QWidget* widget : findChildren<QWidget*>()) {
    const QVariant caption = widget->property(kCaptionProperty);
    if (!caption.isValid()) continue;
    const QString untranslated = caption.toString();
    // An empty caption is not looked up, because a gettext catalogue keeps its header under the
    // empty text.
    const QString text = untranslated.isEmpty() ? QString() : _(untranslated);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
      label->setText(untranslated.isEmpty() ? QString() : LabelCaption(untranslated));
    } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
      // A group box reads "&" as a shortcut mark and shows "&&" as one "&" by itself, so its
      // caption does not go through LabelCaption.
      box->setTitle(text);
    } else if (auto* tabs = qobject_cast<QTabWidget*>(widget->parentWidget() ? widget->parentWidget()->parentWidget()
                                                                             : nullptr)) {
      // A QTabWidget keeps its pages in an inner stack, so the tab widget is the page's
      // grandparent.
      tabs->setTabText(tabs->indexOf(widget), TabCaption(untranslated));
    }
  }
  if (FScanLaserInfoLabel)
    FScanLaserInfoLabel->setText(
        QStringLiteral("<FONT color=\"#0000FF\">") + _("N1 Measure is for the Laser Closest Measure to Object.") +
        QStringLiteral("</FONT><BR>") + _("Nn Measure is for the Laser Furthest Measure from Object."));
  for (const TSettingsPageInfo& info : SettingsPages())
    for (const TSettingsTab& tab : SettingsPageTabs(info.Page))
      for (const TSettingsGroup& group : tab.Groups)
        for (const TSettingsControlRow& row : group.Rows) FillChoices(row);
  QStringList models;
  // Short form and translated name travel in one entry text, separated by "|", and just the name
  // is translated.
  for (const TKinematicsModelEntry& entry : KinematicsModelEntries())
    models << QLatin1String(entry.ShortForm) + QLatin1Char('|') + _(entry.Name);
  SetComboItems(FComponentsHashManager.Find(QStringLiteral("KinematicsModel")), models);
  ApplyUnitsMode();
  UpdatePageControls();
}

// Stores the user's choice. The item name is derived from the control's name, as RefreshRow does
// when it reads the value back, so both must use SettingsItemOfControl.
void TControllerSettingsFrame::ComboBoxActivated(QObject* Sender, int Index) {
  if (FInUpdate || FInInit) return;
  const QString name = Sender->objectName();
  auto* combo = qobject_cast<QComboBox*>(Sender);
  // An "_IDX" box carries the item value as the entry's data, so entry order and value may differ.
  const int32_t value = name.endsWith(QLatin1String("_IDX")) && combo ? combo->itemData(Index).toInt() : Index;
  FSettings.SetValueByName(SettingsItemOfControl(name), value);
  UpdatePageControls();
}

void TControllerSettingsFrame::CheckBoxClicked(QObject* Sender, bool Checked) {
  if (FInUpdate || FInInit) return;
  // The object name is used as the item name without conversion, just as RefreshRow does for
  // buttons.
  FSettings.SetValueByName(Sender->objectName(), Checked ? 1 : 0);
  UpdatePageControls();
}

// Passes the text to the parser that fits the control, an array element or a single item. In
// either case the field afterwards shows the stored value, written in the current unit.
void TControllerSettingsFrame::EditFinished(QObject* Sender) {
  if (FInUpdate || FInInit) return;
  auto* edit = qobject_cast<QLineEdit*>(Sender);
  if (!edit) return;
  // A refused text shows the parser's box and leaves the item as it was; the refresh below shows it again.
  if (!ArrayOfControl(edit->objectName()).isEmpty())
    StoreArrayElementText(FSettings, FUnitsMode, edit->objectName(), edit->property("Tag").toInt(), edit->text());
  else
    FSettings.SetValueAsTextByName(SettingsItemOfControl(edit->objectName()), FUnitsMode, edit->text());
  // The live panels depend on edited values too: the number of linearization points decides which
  // capture buttons can be used.
  UpdateObjects();
  UpdatePageControls();
  // With the text selected, the next key replaces the value.
  edit->selectAll();
}

// Brings the live readings to the screen and can be called again and again, because the panels
// take a new text only when it differs. It changes no settings.
void TControllerSettingsFrame::UpdateObjects() {
  if (FInInit) return;
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  bool live = false;
  if (monitor && FMachineState.ConnectionState() == cncs_Connected) {
    // Only the states listed count as not running. A state added to the enumeration later would
    // count as live unless it is listed here too.
    switch (monitor->StateMachine()) {
      case smDisconnected:
      case smSimulator:
      case smInit:
      case smInitFieldBus:
      case smWaitMainPower: break;
      default: live = true;
    }
  }
  // Live is true only with a data monitor present, and UpdateScanLaserMonitor relies on that when
  // it reads the monitor unchecked.
  UpdateScanLaserMonitor(live);
  // The live inputs are read only while the board runs and the Overrides page is shown.
  UpdateOverrideInputValues(live && FNodeIndex == sp_Overrides && FMachineState.TargetKyronAccess());
}

// One panel with the live inputs serves several sheets and is moved to the sheet that is opened.
// Nothing happens if it is already there.
void TControllerSettingsFrame::OverridesPageChange(int Index) {
  // The sheets of the override kinds follow the General sheet, which leaves the panel where it is.
  auto* tabs = FPanels[sp_Overrides]->findChild<QTabWidget*>(PageControlName(sp_Overrides));
  auto* inputs = FPanels[sp_Overrides]->findChild<QWidget*>(QLatin1String(kOverrideInputsPanel));
  if (!tabs || !inputs || Index < 1 || Index >= tabs->count()) return;
  QWidget* sheet = tabs->widget(Index);
  auto* sheetLayout = qobject_cast<QVBoxLayout*>(sheet->layout());
  if (!sheetLayout || inputs->parentWidget() == sheet) return;
  // The old layout has to let go of the panel before the panel changes its parent.
  if (QLayout* from = inputs->parentWidget()->layout()) from->removeWidget(inputs);
  inputs->setParent(sheet);
  // Under the sheet's own rows, above its stretch.
  sheetLayout->insertWidget(sheetLayout->count() - 1, inputs);
  // Changing the parent hides a widget in Qt, so it must be shown again.
  inputs->show();
}

// Live must be true only while FMachineState has a data monitor. The enabled state of the panels
// is touched just when Live changes, whereas texts and capture buttons are brought up to date on
// each call.
void TControllerSettingsFrame::UpdateScanLaserMonitor(bool Live) {
  static const char* const kPanels[] = {"ScanLaserAnalogInput", "ScanLaserLinearizedMeasure", "ScanLaserTCPZAxis"};
  auto find = [this](const QString& Name) { return qobject_cast<QWidget*>(FComponentsHashManager.Find(Name)); };
  auto button = [&find](int N) {
    // The number has two digits, so button 3 is "ScanLaserLinearizationMsButton_03".
    return find(QStringLiteral("ScanLaserLinearizationMsButton_%1").arg(N, 2, 10, QLatin1Char('0')));
  };
  if (Live != FScanLaserMonitorLive) {
    FScanLaserMonitorLive = Live;
    for (const char* panel : kPanels)
      for (const char* suffix : {"", "Label", "Unit"})
        if (QWidget* w = find(QLatin1String(panel) + QLatin1String(suffix))) w->setEnabled(Live);
  }
  if (!Live) {
    // The asterisks replace the last reading, so an old value cannot be taken for a live one.
    for (const char* panel : kPanels)
      if (auto* label = qobject_cast<QLabel*>(find(QLatin1String(panel)))) label->setText(QStringLiteral("***  "));
    for (int n = 1; n <= kLaserLinearizationRows; ++n)
      if (QWidget* b = button(n)) b->setEnabled(false);
    return;
  }
  // With 5 points set, buttons 1 to 5 can capture and the rest are disabled.
  const int32_t points = FSettings.GetValueByName(QStringLiteral("ScanLaserLinearizationPoints"));
  for (int n = 1; n <= kLaserLinearizationRows; ++n)
    if (QWidget* b = button(n)) b->setEnabled(points >= n);
  const int16_t reading = FMachineState.KyronDataMonitor()->Scan3DLaserOutUmF();
  std::vector<int16_t> analog;
  std::vector<int32_t> measures;
  for (int i = 0; i < FSettings.ScanLaserLinearizationMsCount(); ++i)
    analog.push_back(FSettings.GetScanLaserLinearizationMs(i));
  for (int i = 0; i < FSettings.ScanLaserLinearizationPsCount(); ++i)
    measures.push_back(FSettings.GetScanLaserLinearizationPs(i));
  // The measure is computed from the stored table, not from the board, so an edited point takes
  // effect with the next call. A result with "- -" in it stands for no measure and is then shown
  // in the third panel as well.
  const QString measure = LinearizedMeasureText(reading, points, analog, measures);
  // The TCP Z panel shows 0 beside a measure.
  const QString texts[] = {QString::number(reading) + QLatin1String("  "), measure,
                           measure.contains(QLatin1String("- -")) ? measure : QStringLiteral("0.000  ")};
  for (int i = 0; i < 3; ++i)
    if (auto* label = qobject_cast<QLabel*>(find(QLatin1String(kPanels[i]))); label && label->text() != texts[i])
      label->setText(texts[i]);
}

// Stores the present laser reading as element Index of the table, counted from 0. An index outside
// the table is ignored, and without a data monitor the element becomes 0.
void TControllerSettingsFrame::ScanLaserLinearizationCapture(int Index) {
  if (FInUpdate || FInInit) return;
  if (Index < 0 || Index >= FSettings.ScanLaserLinearizationMsCount()) return;
  const TKyronDataMonitor* monitor = FMachineState.KyronDataMonitor();
  FSettings.SetScanLaserLinearizationMs(Index, monitor ? monitor->Scan3DLaserOutUmF() : int16_t(0));
  UpdatePageControls();
}

// Starts, feeds or ends the live display of the override inputs. The symbols are registered at the
// first enabled call and removed at the first disabled one, and FUpdateSymbolsEnabled keeps adding
// and removing in pairs however often this is called. Enabling without board access counts as
// disabling.
void TControllerSettingsFrame::UpdateOverrideInputValues(bool Enable) {
  TTargetKyronAccess* access = FMachineState.TargetKyronAccess();
  if (Enable && access) {
    if (!FUpdateSymbolsEnabled) {
      FUpdateSymbolsEnabled = true;
      access->AddSymbol(kAnalogInputsSymbol);
      access->AddSymbol(kMPGInputsSymbol);
    }
    access->GetSymbolValues(kAnalogInputsSymbol, FUpdateAnalogInputsValue);
    access->GetSymbolValues(kMPGInputsSymbol, FUpdateMPGInputsValue);
    // An answer of another length is dropped, because the texts are built for the full number of
    // inputs. Values are shown once both lists are complete, so the panels stay disabled until
    // then.
    if (FUpdateAnalogInputsValue.size() != size_t(kOverrideInputsCount)) FUpdateAnalogInputsValue.clear();
    if (FUpdateMPGInputsValue.size() != size_t(kOverrideInputsCount)) FUpdateMPGInputsValue.clear();
    ShowOverrideInputValues(!FUpdateAnalogInputsValue.empty() && !FUpdateMPGInputsValue.empty());
    return;
  }
  if (FUpdateSymbolsEnabled) {
    // The flag is cleared even when the board access is gone, so that the next enabled call
    // registers the symbols again.
    FUpdateSymbolsEnabled = false;
    FUpdateAnalogInputsValue.clear();
    FUpdateMPGInputsValue.clear();
    if (access) {
      access->RemoveSymbol(kAnalogInputsSymbol);
      access->RemoveSymbol(kMPGInputsSymbol);
    }
  }
  // During the start-up the panels may not be registered yet, and the destructor can also come
  // here before it is finished.
  if (!FInInit) ShowOverrideInputValues(false);
}

// Fills the two groups of panels from a single list, with the MPG inputs first and the analog
// inputs after them. The index i runs on across both groups, so with 16 inputs AnalogInput1 takes
// texts[16]. It also advances past a panel that is missing, which keeps the later ones matched.
void TControllerSettingsFrame::ShowOverrideInputValues(bool Show) {
  const QStringList texts = OverrideInputTexts(Show, FUpdateAnalogInputsValue, FUpdateMPGInputsValue);
  int i = 0;
  for (const char* kind : {"MPGInput", "AnalogInput"}) {
    for (int n = 1; n <= kOverrideInputsCount; ++n, ++i) {
      const QString name = QLatin1String(kind) + QString::number(n);
      if (auto* panel = qobject_cast<QLabel*>(FComponentsHashManager.Find(name))) {
        panel->setEnabled(Show);
        if (panel->text() != texts[i]) panel->setText(texts[i]);
      }
      if (auto* label = qobject_cast<QWidget*>(FComponentsHashManager.Find(name + QLatin1String("Label"))))
        label->setEnabled(Show);
    }
  }
}

// The file is loaded into a copy and assigned only after it was read in full, so a file that
// cannot be used leaves the present settings unchanged. The page and the live panels are then
// refreshed, since any item may differ.
bool TControllerSettingsFrame::ImportSettings(const QString& FileName) {
  // Only the chosen file is read: the temporary object has no backup folder, so no backup is read or written.
  std::unique_ptr<TControllerSettings> imported = FSettings.Clone();
  imported->SetBackupPath(QString());
  if (!imported->LoadFromFile(FileName)) {
    ShowErrorMessage(_("Import Settings"), _("Press OK button to continue"),
                     _("The file is not a CNC Board settings file: the settings are unchanged."), FileName);
    return false;
  }
  FSettings.Assign(*imported);
  UpdatePageControls();
  UpdateObjects();
  return true;
}

// Works on a copy so that its backup folder can be cleared without touching that of the live
// settings. Returns false after showing the error if the file could not be written.
bool TControllerSettingsFrame::ExportSettings(const QString& FileName) {
  std::unique_ptr<TControllerSettings> exported = FSettings.Clone();
  exported->SetBackupPath(QString());
  if (exported->SaveToFile(FileName)) return true;
  ShowErrorMessage(_("Export Settings"), _("Press OK button to continue"),
                   _("The settings could not be written to the file."), FileName);
  return false;
}

namespace {

// The file dialogs open at the screen's top left corner, where they cover none of the settings pages' middle.
QString ChooseSettingsFile(QWidget* Parent, const QString& Title, bool Save) {
  QFileDialog dialog(Parent, Title, QString(), _(kFileFilter));
  dialog.setAcceptMode(Save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(Save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  // A name typed without an extension gets ".xml".
  dialog.setDefaultSuffix(QStringLiteral("xml"));
  dialog.move(10, 10);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return QString();
  return dialog.selectedFiles().front();
}

}  // namespace

void TControllerSettingsFrame::SettingsImportDialogExecute() {
  const QString file = ChooseSettingsFile(this, _("Import Settings"), false);
  if (!file.isEmpty()) ImportSettings(file);
}

void TControllerSettingsFrame::SettingsExportDialogExecute() {
  const QString file = ChooseSettingsFile(this, _("Export Settings"), true);
  if (!file.isEmpty()) ExportSettings(file);
}
