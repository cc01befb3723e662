/*
 * Shows one of four lists, current or past alarms or warnings, in a grid that a 50 ms timer keeps
 * up to date while the window is visible. Each tick copies the list for the current mode from the
 * manager and touches the grid only if something differs. The model holds no entries of its own:
 * it reads the window's copy and code prefix whenever a cell is asked for, so the copy must be
 * replaced before the model signals a change. SetMode changes the title, prefix and buttons, while
 * the rows follow at the next UpdateTimerTimer.
 */
#include "vxAlarmsWarningsView.h"

#include "vxAlarmsWarningsManager.h"
#include "vxCNCManagerRoles.h"
#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"

#include <QAbstractTableModel>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kAlarmsRefreshMs = 50;
constexpr int kCurrentRows = 20;   // below the header
constexpr int kHistoryRows = 100;  // below the header
constexpr int kCodeDigits = 4;

// Fixed data of one page. Title and Caption are untranslated and go through _() when they are
// applied; Icon is looked up by name; History picks 100 rows instead of 20.
struct TPage {
  const char* Title;
  QColor TitleColour;
  const char* Prefix;
  const char* Caption;
  const char* Icon;
  bool History;
};

// Indexed by TAlarmsWarningsMode, so the rows must stay in the order of that enum, as must the
// button names in the constructor.
const std::array<TPage, awmd_Count>& Pages() {
  static const std::array<TPage, awmd_Count> pages = {{
      {"CURRENT ALARMS", QColor(255, 0, 0), "A", "Current\r\nAlarms", "alarms", false},
      {"ALARMS HISTORY", QColor(128, 0, 0), "A", "Alarms\r\nHistory", "alarms-history", true},
      {"CURRENT WARNINGS", QColor(255, 165, 0), "W", "Current\r\nWarnings", "warnings", false},
      {"WARNINGS HISTORY", QColor(255, 140, 0), "W", "Warning\r\nHistory", "warnings-history", true},
  }};
  return pages;
}

}  // namespace

QString AlarmWarningDescriptionText(const QString& Text) {
  QString text = Text;
  if (text.startsWith(QLatin1Char('['))) {
    // The text starts with '[', so a found ']' is at 1 or later, and -1 means none, which leaves
    // the text whole. "[12] Pump" gives close 3, the rest after it trims to "Pump", and the result
    // is " Pump".
    const int close = text.indexOf(QLatin1Char(']'));
    if (close > 0) text = text.mid(close + 1).trimmed();
  }
  return QLatin1Char(' ') + text;
}

QString AlarmWarningCodeText(const QString& Prefix, int32_t Code) {
  // Pads to at least four digits and never cuts: prefix A with 7 gives A0007, with 12345 gives
  // A12345.
  return Prefix + QString::asprintf("%.*d", kCodeDigits, Code);
}

// The grid's texts, made at painting time from the list held by the window.
class TAlarmsWarningsModel final : public QAbstractTableModel {
 public:
  TAlarmsWarningsModel(const TAlarmsWarningsView& View, QObject* Parent) : QAbstractTableModel(Parent), FView(View) {}
  void SetRows(int Rows) {
    // A reset makes the view drop its selection, so it happens only when the row count really
    // changes.
    if (Rows == FRows) return;
    beginResetModel();
    FRows = Rows;
    endResetModel();
  }
  // Marks the whole grid, as the update doesn't track which entries differ.
  void Changed() { emit dataChanged(index(0, 0), index(FRows - 1, 3)); }
  // A valid parent means a cell, and the cells of a flat table have no children.
  int rowCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : FRows; }
  int columnCount(const QModelIndex& Parent) const override { return Parent.isValid() ? 0 : 4; }
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override {
    if (Orientation != Qt::Horizontal) return {};
    if (Role == Qt::DisplayRole) {
      switch (Section) {
        case 0: return QStringLiteral("N.");
        case 1: return _("Acquisition Date");
        case 2: return _("Code");
        case 3: return QLatin1Char(' ') + _("Description");
        default: return {};
      }
    }
    if (Role == Qt::TextAlignmentRole) return int((Section == 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    return {};
  }
  QVariant data(const QModelIndex& Index, int Role) const override {
    const int row = Index.row();
    const std::vector<TAlarmWarningInfo>& infos = FView.Infos();
    if (Role == Qt::TextAlignmentRole)
      return int((Index.column() == 3 ? Qt::AlignLeft : Qt::AlignHCenter) | Qt::AlignVCenter);
    // Answered before the range check below, so the stripes run over the empty rows too.
    if (Role == Qt::BackgroundRole) return row % 2 == 0 ? QColor(Qt::white) : QColor(246, 246, 246);
    // Rows past the end of the list stay blank; the grid keeps its 20 or 100 rows however short
    // the list is, and entries beyond them aren't shown.
    if (Role != Qt::DisplayRole || row >= int(infos.size())) return {};
    const TAlarmWarningInfo& info = infos[size_t(row)];
    switch (Index.column()) {
      case 0: return QString::number(row + 1);
      case 1: return info.DateTime.GetAsString();
      case 2: return AlarmWarningCodeText(FView.CodePrefix(), info.Code);
      case 3: return AlarmWarningDescriptionText(info.Text);
      default: return {};
    }
  }

 private:
  const TAlarmsWarningsView& FView;
  int FRows = kCurrentRows;
};

TAlarmsWarningsView::TAlarmsWarningsView(IMachineAlarmsLink& MachineAlarms, QWidget* Parent)
    : QDialog(Parent, Qt::Dialog | Qt::FramelessWindowHint), FMachineAlarms(MachineAlarms) {
  setObjectName(QStringLiteral("AlarmsWarningsView"));
  setFixedSize(910, 637);
  setStyleSheet(QStringLiteral("#AlarmsWarningsView { border: 2px solid #808080; background: white; }"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  FTitleBorderLine = new QWidget(this);
  FTitleBorderLine->setObjectName(QStringLiteral("TitleBorderLine"));
  FTitleBorderLine->setFixedHeight(46);
  FTitleBorderLine->setAutoFillBackground(true);
  auto* titleLayout = new QHBoxLayout(FTitleBorderLine);
  FTitleLabel = new QLabel(FTitleBorderLine);
  FTitleLabel->setObjectName(QStringLiteral("TitleLabel"));
  QFont titleFont(QStringLiteral("Roboto"), 18, QFont::Bold);
  FTitleLabel->setFont(titleFont);
  FTitleLabel->setStyleSheet(QStringLiteral("color: white;"));
  titleLayout->addWidget(FTitleLabel);
  layout->addWidget(FTitleBorderLine);
  FMessagesGrid = new QTableView(this);
  FMessagesGrid->setObjectName(QStringLiteral("MessagesGrid"));
  // The window is both data source and parent; the model keeps only a reference to it and is
  // destroyed with it.
  FModel = new TAlarmsWarningsModel(*this, this);
  FMessagesGrid->setModel(FModel);
  FMessagesGrid->verticalHeader()->hide();
  FMessagesGrid->verticalHeader()->setDefaultSectionSize(31);
  FMessagesGrid->horizontalHeader()->setFixedHeight(40);
  FMessagesGrid->horizontalHeader()->setStretchLastSection(true);
  FMessagesGrid->setColumnWidth(0, 60);
  FMessagesGrid->setColumnWidth(1, 140);
  FMessagesGrid->setColumnWidth(2, 70);
  FMessagesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FMessagesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FMessagesGrid->setFocusPolicy(Qt::NoFocus);
  FMessagesGrid->setStyleSheet(QStringLiteral(
      "QTableView { gridline-color: rgb(212,212,212); selection-background-color: rgb(246,220,198); "
      "selection-color: black; font-family: Roboto; font-size: 10pt; } "
      "QHeaderView::section { background: rgb(51,51,51); color: white; font-family: Roboto; font-size: 11pt; "
      "font-weight: bold; border: 1px solid rgb(212,212,212); }"));
  layout->addWidget(FMessagesGrid, 1);
  auto* buttons = new QHBoxLayout;
  FResetButton = new QPushButton(this);
  FResetButton->setObjectName(QStringLiteral("ResetButton"));
  FResetButton->setFixedSize(120, 60);
  FResetButton->setFont(QFont(QStringLiteral("Roboto"), 14, QFont::Bold));
  connect(FResetButton, &QPushButton::clicked, this, &TAlarmsWarningsView::ResetButtonClick);
  buttons->addWidget(FResetButton);
  buttons->addStretch(1);
  const TSVGImagesRepository* svg = SVGImagesRepository();
  for (int m = 0; m < awmd_Count; ++m) {
    auto* button = new QToolButton(this);
    static const char* const names[] = {"ModeAlarmsCurrentButton", "ModeAlarmsHistoryButton",
                                        "ModeWarningsCurrentButton", "ModeWarningsHistoryButton"};
    button->setObjectName(QLatin1String(names[m]));
    button->setFixedSize(130, 50);
    button->setCheckable(true);
    button->setAutoRaise(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(32, 32));
    button->setFont(QFont(QStringLiteral("Roboto"), 9));
    // Without an SVG repository the buttons keep just their captions.
    if (svg) {
      TPictureList& icons = const_cast<TSVGImagesRepository*>(svg)->SVGIconImageList();
      button->setIcon(icons.Icon(icons.IndexOf(QLatin1String(Pages()[size_t(m)].Icon))));
    }
    connect(button, &QToolButton::clicked, this, [this, m]() {
      SetMode(m);
      // Fills the new page at once instead of at the next tick.
      UpdateTimerTimer();
    });
    FModeButtons[size_t(m)] = button;
    buttons->addWidget(button);
  }
  buttons->addStretch(1);
  FExitButton = new QPushButton(this);
  FExitButton->setObjectName(QStringLiteral("ExitButton"));
  FExitButton->setFixedSize(120, 60);
  FExitButton->setFont(QFont(QStringLiteral("Roboto"), 14));
  connect(FExitButton, &QPushButton::clicked, this, &QDialog::reject);
  buttons->addWidget(FExitButton);
  layout->addLayout(buttons);
  FUpdateTimer.setInterval(kAlarmsRefreshMs);
  connect(&FUpdateTimer, &QTimer::timeout, this, &TAlarmsWarningsView::UpdateTimerTimer);
  FMode = awmd_Count;  // so that the first SetMode applies the page
  // Sets title, prefix and captions; the list itself waits for showEvent.
  SetMode(awmd_AlarmsCurrent);
}

TAlarmsWarningsView::~TAlarmsWarningsView() = default;

QString TAlarmsWarningsView::Title() const { return FTitleLabel->text(); }

void TAlarmsWarningsView::ApplyStyles() {
  FResetButton->setText(_("RESET"));
  FExitButton->setText(_("EXIT"));
  for (int m = 0; m < awmd_Count; ++m) FModeButtons[size_t(m)]->setText(_(Pages()[size_t(m)].Caption));
}

void TAlarmsWarningsView::SetMode(int32_t Value) {
  // Keeps FMode usable as an index into Pages() and FModeButtons.
  if (Value < 0 || Value >= awmd_Count) return;
  FMode = TAlarmsWarningsMode(Value);
  const TPage& page = Pages()[size_t(Value)];
  FTitleLabel->setText(_(page.Title));
  QPalette palette = FTitleBorderLine->palette();
  palette.setColor(QPalette::Window, page.TitleColour);
  FTitleBorderLine->setPalette(palette);
  FCodePrefix = QLatin1String(page.Prefix);
  // The buttons are checkable, so a click toggles the pressed one by itself; setting all four
  // keeps exactly one down, even when the active one is clicked again. setChecked emits no clicked
  // signal, so this doesn't call SetMode again.
  for (int m = 0; m < awmd_Count; ++m) FModeButtons[size_t(m)]->setChecked(m == Value);
  ApplyStyles();
}

void TAlarmsWarningsView::showEvent(QShowEvent* Event) {
  QDialog::showEvent(Event);
  FUpdateTimer.start();
  // Fills the grid without waiting 50 ms for the first timeout.
  UpdateTimerTimer();
}

void TAlarmsWarningsView::hideEvent(QHideEvent* Event) {
  // A hidden window stops polling the manager; showEvent starts it again.
  FUpdateTimer.stop();
  QDialog::hideEvent(Event);
}

void TAlarmsWarningsView::UpdateTimerTimer() {
  TAlarmsWarningsManager* manager = FMachineAlarms.AlarmsWarningsManager();
  // With no manager the grid keeps the rows it last showed.
  if (!manager) return;
  std::vector<TAlarmWarningInfo> copy;
  switch (FMode) {
    case awmd_AlarmsCurrent: copy = manager->AlarmCurrentInfoArray(); break;
    case awmd_AlarmsHistory: copy = manager->AlarmHistoryInfoArray(); break;
    case awmd_WarningsCurrent: copy = manager->WarningCurrentInfoArray(); break;
    case awmd_WarningsHistory: copy = manager->WarningHistoryInfoArray(); break;
    default: return;
  }
  const int rows = Pages()[size_t(FMode)].History ? kHistoryRows : kCurrentRows;
  // The row count counts as a difference too: going from an empty current list to an empty history
  // finds both sizes 0, but 20 rows against 100, so the grid still grows.
  bool same = copy.size() == FAlarmWarningInfoArray.size() && FModel->rowCount({}) == rows;
  for (size_t i = 0; same && i < copy.size(); ++i) same = copy[i].IsEqualTo(FAlarmWarningInfoArray[i]);
  if (same) return;
  // Stored before SetRows and Changed, because both make the view read the entries again.
  FAlarmWarningInfoArray = std::move(copy);
  FModel->SetRows(rows);
  FModel->Changed();
  ++FRepaints;
}

// Acts only on the list of the page shown. The grid isn't touched here: a changed list shows at
// the next tick.
void TAlarmsWarningsView::ResetButtonClick() {
  switch (FMode) {
    case awmd_AlarmsCurrent: FMachineAlarms.ResetAlarms(); break;
    case awmd_AlarmsHistory: FMachineAlarms.ResetAlarmsHistory(); break;
    case awmd_WarningsCurrent: FMachineAlarms.ResetWarnings(); break;
    case awmd_WarningsHistory: FMachineAlarms.ResetWarningsHistory(); break;
    default: break;
  }
}
