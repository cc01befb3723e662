// The pages of the program settings frame that are not plain field rows: Language, Connection, Access Levels,
// Custom Alarms and Custom Descriptions.
#include "vxProgramSettingsFrame.h"

#include "vxAccessLevelManager.h"
#include "vxAccessLevelView.h"
#include "vxGNUGetTextUtils.h"
#include "vxIDesktopManager.h"
#include "vxMessagesManager.h"
#include "vxProgramSettings.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// Builds the hand-made pages of the frame and keeps them in step with the edited settings and
// message catalogue. The Build methods create controls, give them object names, register them and
// connect their signals; the Update methods later find them by those names and fill them in. User
// actions arrive in the handlers, which change the access level manager, the message catalogue or
// the current language. Access level changes are followed by a full UpdateObjects. Handlers count
// rows from 1 while Qt counts from 0, so the signal connections add one and grid accesses take it
// off.
constexpr const char* kPageCaptionProperty = "vxCaption";
// The index of a level column is also the numeric value of the TAccessLevel it stands for:
// AccessLevelMark compares the two and AccessLevelsGridClickCell casts one to the other.
// Reordering the columns would change the stored levels.
constexpr int kAccessLevelColumns = 3;  // L1 to L3, then the description
constexpr int kAccessLevelColumnWidth = 64;
constexpr int kHeaderRowHeight = 22;
constexpr int kDescriptionRowHeight = 23;
constexpr int kLanguageTwoLetters = 2;
constexpr int kLocaleWithCountry = 5;   // "it_IT"
constexpr int kLanguageTextInset = 16;  // the languages' texts start this far into their cells

// Leaves the box without a title and keeps the untranslated text in the vxCaption property, so
// that a caption can be translated again from its source. The blanks around the captions are part
// of that text.
QGroupBox* Group(const char* Caption, QWidget* Parent) {
  auto* box = new QGroupBox(Parent);
  box->setProperty(kPageCaptionProperty, QString::fromUtf8(Caption));
  return box;
}

// Paints the access-level marks centred in their cells.
class TAccessLevelsMarkDelegate final : public QStyledItemDelegate {
 public:
  // Keeps only a reference to the frame, so the frame must outlive the delegate; the delegate is
  // parented to the grid inside that frame.
  TAccessLevelsMarkDelegate(const TProgramSettingsFrame& Frame, QObject* Parent)
      : QStyledItemDelegate(Parent), FFrame(Frame) {}
  // Draws the normal cell first and the mark over it. The mark is asked from the frame at each
  // paint and is not stored in an item, so a changed level or state shows as soon as the viewport
  // repaints. The description column gets a null pixmap and keeps just its text.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyledItemDelegate::paint(Painter, Option, Index);
    const QPixmap mark = FFrame.AccessLevelMark(Index.row() + 1, Index.column());
    if (mark.isNull()) return;
    // Half the mark's size is taken off the centre: in a cell spanning x 0 to 63 the centre is 31,
    // so a mark 16 wide starts at 23.
    const QRect r = Option.rect;
    Painter->drawPixmap(r.center().x() - mark.width() / 2, r.center().y() - mark.height() / 2, mark);
  }

 private:
  const TProgramSettingsFrame& FFrame;
};

// A language's locale and description: one line, vertically centred, inset from the cell's left edge and ended by an
// ellipsis when too long, over the cell's normal (or selected) background.
class TLanguageCellDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;
  // Splits the painting in two: the style draws the cell with its text removed, which keeps the
  // usual background and selection, then the text is drawn separately with its own inset.
  void paint(QPainter* Painter, const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
    QStyleOptionViewItem option = Option;
    initStyleOption(&option, Index);
    // The text has to be saved before it is cleared; otherwise the style would draw it too, at its
    // own position, under the inset text.
    const QString text = option.text;
    option.text.clear();
    const QStyle* style = option.widget ? option.widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &option, Painter, option.widget);
    // The width left for the text also decides where it is cut: a cell 100 wide leaves 100 - 16 -
    // 2 = 82 pixels, and longer text ends in an ellipsis.
    const QRect area = option.rect.adjusted(kLanguageTextInset, 0, -2, 0);
    // The view uses the same painter for the other cells, so the font and pen set here must be
    // restored.
    Painter->save();
    Painter->setFont(option.font);
    Painter->setPen(option.palette.color(
        QPalette::Active, option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    Painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      option.fontMetrics.elidedText(text, Qt::ElideRight, area.width()));
    Painter->restore();
  }
};

}  // namespace

// Creates the languages grid empty; BuildLanguageInfos fills it and therefore needs this page to
// be built first. The information label is filled by UpdateLanguageInfo.
void TProgramSettingsFrame::BuildLanguagePage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  QGroupBox* select = Group("  Select Language to Use  ", Panel);
  auto* selectLayout = new QVBoxLayout(select);
  FLanguagesGrid = new QTableWidget(0, 2, select);
  FLanguagesGrid->setObjectName(QStringLiteral("LanguagesGrid"));
  FLanguagesGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FLanguagesGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FLanguagesGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FLanguagesGrid->verticalHeader()->hide();
  FLanguagesGrid->horizontalHeader()->setStretchLastSection(true);
  FLanguagesGrid->setTextElideMode(Qt::ElideRight);
  // setItemDelegate does not take ownership, so the grid is made the delegate's parent to have it
  // deleted along with the grid.
  FLanguagesGrid->setItemDelegate(new TLanguageCellDelegate(FLanguagesGrid));
  FLanguagesGrid->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  Register(FLanguagesGrid);
  // A row chosen with the mouse or moved to with the keyboard switches the language alike.
  connect(FLanguagesGrid, &QTableWidget::currentCellChanged, this, [this](int row, int, int previousRow, int) {
    // The signal also comes when only the column changes, and with row -1 when there is no current
    // cell; neither may switch the language.
    if (row >= 0 && row != previousRow) LanguagesGridSelectCell(row + 1);
  });
  selectLayout->addWidget(FLanguagesGrid);
  layout->addWidget(select, 3);
  QGroupBox* info = Group("  Selected Language Info  ", Panel);
  auto* infoLayout = new QVBoxLayout(info);
  auto* infoPanel = new QWidget(info);
  infoPanel->setObjectName(QStringLiteral("LanguageInfoPanel"));
  auto* infoPanelLayout = new QVBoxLayout(infoPanel);
  auto* label = new QLabel(infoPanel);
  label->setObjectName(QStringLiteral("LanguageInfo"));
  label->setTextFormat(Qt::RichText);
  label->setAlignment(Qt::AlignTop | Qt::AlignLeft);
  Register(label);
  infoPanelLayout->addWidget(label);
  infoLayout->addWidget(infoPanel);
  layout->addWidget(info, 4);
}

// Rebuilds the language list and its grid together, so that grid row i shows FLanguageInfos[i];
// LanguagesGridSelectCell relies on that match. Calling it again is fine, since the list is
// cleared and the grid is resized and refilled.
void TProgramSettingsFrame::BuildLanguageInfos() {
  FLanguageInfos.clear();
  // Entry 0 is the default language, with an empty locale. It is also the row selected when no
  // other entry matches FCurrentLanguage.
  FLanguageInfos.push_back({QString(), _("default")});
  for (const QString& locale : DefaultInstance().GetListOfLanguages()) {
    QString name = GetLanguageName(locale);
    // A locale with a country but no name of its own takes the name of its language: for "it_IT"
    // the second lookup uses "it". If that fails too, the description stays empty.
    if (name.isEmpty() && locale.size() == kLocaleWithCountry) name = GetLanguageName(locale.left(kLanguageTwoLetters));
    FLanguageInfos.push_back({locale, name});
  }
  // Selecting a row emits currentCellChanged, which would switch the language while the list is
  // merely being filled. The earlier blocking state is put back afterwards, so nested blocking
  // keeps working.
  const bool blocked = FLanguagesGrid->blockSignals(true);
  FLanguagesGrid->setRowCount(int(FLanguageInfos.size()));
  int selected = 0;
  for (size_t i = 0; i < FLanguageInfos.size(); ++i) {
    FLanguagesGrid->setItem(int(i), 0, new QTableWidgetItem(FLanguageInfos[i].Locale));
    FLanguagesGrid->setItem(int(i), 1, new QTableWidgetItem(FLanguageInfos[i].Description));
    // The first match wins, because the search stops once selected is no longer 0; the default
    // entry is left out of the comparison.
    if (selected == 0 && i > 0 && FLanguageInfos[i].Locale == FCurrentLanguage) selected = int(i);
  }
  FLanguagesGrid->selectRow(selected);
  FLanguagesGrid->blockSignals(blocked);
}

// Row counts from 1, and a row outside the list is ignored. Selects the row, switches the language
// of the running program and then refreshes the information text. The language is switched
// directly, not through the edited settings.
void TProgramSettingsFrame::LanguagesGridSelectCell(int Row) {
  if (Row < 1 || Row > int(FLanguageInfos.size())) return;
  const QString locale = FLanguageInfos[size_t(Row - 1)].Locale;
  // When called other than by the grid's own signal, selectRow would emit currentCellChanged and
  // enter this method a second time.
  const bool blocked = FLanguagesGrid->blockSignals(true);
  FLanguagesGrid->selectRow(Row - 1);
  FLanguagesGrid->blockSignals(blocked);
  // With a desktop manager the change is left to it; without one the retranslate manager is told
  // the new locale and then asked to retranslate, in that order.
  if (IDesktopManager* desktop = DesktopManager()) {
    desktop->ChangeLanguage(locale);
  } else {
    GNURetranslateManager().ChangeCurrentLanguage(locale);
    GNURetranslateManager().Retranslate();
  }
  // Must follow the switch, as the information is read from the translation then in use.
  UpdateLanguageInfo();
}

// Composes the text from the header properties of the current translation. FLanguageInfoText keeps
// the composed form with its indent tag; only the copy given to the label has the tag replaced.
void TProgramSettingsFrame::UpdateLanguageInfo() {
  const TGnuGettextInstance& engine = DefaultInstance();
  FLanguageInfoText = LanguageInfoHTML(engine.GetTranslationProperty(QStringLiteral("LANGUAGE")),
                                       engine.GetTranslationProperty(QStringLiteral("LANGUAGE-TEAM")),
                                       engine.GetTranslationProperty(QStringLiteral("LAST-TRANSLATOR")),
                                       engine.GetTranslationProperty(QStringLiteral("PROJECT-ID-VERSION")),
                                       engine.GetTranslationProperty(QStringLiteral("PO-REVISION-DATE")),
                                       engine.GetTranslationProperty(QStringLiteral("X-GENERATOR")));
  // The label draws the indent as blanks.
  QString shown = FLanguageInfoText;
  shown.replace(QStringLiteral("<IND x=\"16\">"), QStringLiteral("&nbsp;&nbsp;&nbsp;&nbsp;"));
  if (auto* label = qobject_cast<QLabel*>(FindComponent(QStringLiteral("LanguageInfo")))) label->setText(shown);
}

// Builds the adapters list, the board address and the change button. The list starts empty and is
// filled by UpdateNetworkAdapters; both buttons report to ButtonClick, passing themselves as the
// sender.
void TProgramSettingsFrame::BuildConnectionPage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  QGroupBox* adapters = Group("  Network Adapters [ IPv4 ]  ", Panel);
  auto* adaptersLayout = new QVBoxLayout(adapters);
  auto* list = new QTreeWidget(adapters);
  list->setObjectName(QStringLiteral("NetworkAdapters"));
  list->setRootIsDecorated(false);
  list->setColumnCount(3);
  list->setHeaderLabels({QStringLiteral("IP"), QStringLiteral("Mask"), QStringLiteral("Adapter")});
  Register(list);
  adaptersLayout->addWidget(list);
  auto* update = new QPushButton(adapters);
  update->setObjectName(QStringLiteral("UpdateNetworkAdaptersButton"));
  update->setProperty(kPageCaptionProperty, QStringLiteral("Update List"));
  connect(update, &QPushButton::clicked, this, [this, update]() { ButtonClick(update); });
  Register(update);
  adaptersLayout->addWidget(update, 0, Qt::AlignRight);
  layout->addWidget(adapters, 1);

  QGroupBox* board = Group("  CNC Board Connection Settings  ", Panel);
  auto* boardLayout = new QGridLayout(board);
  boardLayout->addWidget(Caption(QStringLiteral("ResourceIPLabel"), "IP", board), 0, 0);
  auto* ip = new QLineEdit(board);
  ip->setObjectName(QStringLiteral("ResourceIPEdit"));
  // editingFinished comes on Enter or when the focus leaves, not at each keystroke, so a
  // half-typed address is not handed on.
  connect(ip, &QLineEdit::editingFinished, this, [this, ip]() { EditExit(ip); });
  Register(ip);
  boardLayout->addWidget(ip, 0, 1);
  boardLayout->setColumnStretch(1, 1);
  layout->addWidget(board);

  QGroupBox* advanced = Group("  Advanced Settings  ", Panel);
  auto* advancedLayout = new QGridLayout(advanced);
  advancedLayout->addWidget(Caption(QStringLiteral("ChangeCNCBoardIPLabel"), "Change CNC Board IP", advanced), 0, 0);
  auto* change = new QPushButton(advanced);
  change->setObjectName(QStringLiteral("ChangeCNCBoardIPLabelButton"));
  change->setProperty(kPageCaptionProperty, QStringLiteral("Change IP"));
  connect(change, &QPushButton::clicked, this, [this, change]() { ButtonClick(change); });
  Register(change);
  advancedLayout->addWidget(change, 0, 1, Qt::AlignLeft);
  advancedLayout->setColumnStretch(1, 1);
  layout->addWidget(advanced);
  layout->addStretch(1);
}

// Reads the adapters afresh and replaces the whole list. FNetworkAdapters is refreshed even when
// the list control is not there.
void TProgramSettingsFrame::UpdateNetworkAdapters() {
  FNetworkAdapters = GetNetworkAdapters();
  auto* list = qobject_cast<QTreeWidget*>(FindComponent(QStringLiteral("NetworkAdapters")));
  if (!list) return;
  list->clear();
  // Constructing an item with the list as parent inserts it and gives the list ownership; clear()
  // deletes the items of the previous run.
  for (const TNetworkAdapter& a : FNetworkAdapters) new QTreeWidgetItem(list, {a.IP, a.Mask, a.Name});
}

// Builds the grid with one row per feature, or none without an access level manager. The row count
// is set only here: UpdateAccessLevels fills the rows but does not add any, so the features must
// not grow after the page is built.
void TProgramSettingsFrame::BuildAccessLevelsPage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  const int features = FSettings.AccessLevelManager ? FSettings.AccessLevelManager->Count() : 0;
  FAccessLevelsGrid = new QTableWidget(features, kAccessLevelColumns + 1, Panel);
  FAccessLevelsGrid->setObjectName(QStringLiteral("AccessLevelsGrid"));
  FAccessLevelsGrid->verticalHeader()->hide();
  FAccessLevelsGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FAccessLevelsGrid->setSelectionMode(QAbstractItemView::NoSelection);
  FAccessLevelsGrid->horizontalHeader()->setFixedHeight(kHeaderRowHeight);
  FAccessLevelsGrid->verticalHeader()->setDefaultSectionSize(kHeaderRowHeight);
  for (int c = 0; c < kAccessLevelColumns; ++c) FAccessLevelsGrid->setColumnWidth(c, kAccessLevelColumnWidth);
  FAccessLevelsGrid->horizontalHeader()->setStretchLastSection(true);
  FAccessLevelsGrid->setItemDelegate(new TAccessLevelsMarkDelegate(*this, FAccessLevelsGrid));
  // The row is passed on counted from 1, the column unchanged, since it already equals the level
  // to assign.
  connect(FAccessLevelsGrid, &QTableWidget::cellClicked, this,
          [this](int row, int column) { AccessLevelsGridClickCell(row + 1, column); });
  Register(FAccessLevelsGrid);
  layout->addWidget(FAccessLevelsGrid, 1);

  auto* info = new QLabel(Panel);
  info->setObjectName(QStringLiteral("AccessLevelsInfo"));
  info->setTextFormat(Qt::RichText);
  info->setWordWrap(true);
  Register(info);
  layout->addWidget(info);
  auto* controls = new QWidget(Panel);
  auto* grid = new QGridLayout(controls);
  auto* master = new QPushButton(controls);
  master->setObjectName(QStringLiteral("MasterPasswordButton"));
  connect(master, &QPushButton::clicked, this, [this]() { MasterPasswordButtonClick(); });
  Register(master);
  grid->addWidget(master, 0, 0, 1, 2);
  int line = 1;
  for (const char* level : {"L2", "L3"}) {
    // These names are a contract: UpdateAccessLevels looks up "PasswordL2", "PasswordL3" and the
    // same names with "Label" added, and PasswordExit tells the two levels apart by the edit's
    // name.
    const QString name = QStringLiteral("Password") + QLatin1String(level);
    auto* label = new QLabel(controls);
    label->setObjectName(name + QStringLiteral("Label"));
    label->setProperty(kPageCaptionProperty, QStringLiteral("Password ") + QLatin1String(level));
    Register(label);
    auto* edit = new QLineEdit(controls);
    edit->setObjectName(name);
    edit->setEchoMode(QLineEdit::Password);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { PasswordExit(edit); });
    Register(edit);
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line++, 1);
  }
  grid->setColumnStretch(2, 1);
  layout->addWidget(controls);
}

// Decides which single level column of a feature carries a mark. Row counts from 1; a row below 1,
// the description column, an unknown feature or a missing manager gives a null pixmap.
QPixmap TProgramSettingsFrame::AccessLevelMark(int Row, int Column) const {
  const TAccessLevelManager* levels = FSettings.AccessLevelManager.get();
  if (!levels || Row < 1 || Column < 0 || Column >= kAccessLevelColumns) return {};
  // The settings are const here but GetInfo is called on a non-const manager; the feature is only
  // read.
  auto* manager = const_cast<TAccessLevelManager*>(levels);
  const TAccessLevelFeatureInfo* info = manager->GetInfo(Row - 1);
  if (!info) return {};
  // Without a master password every feature is open to every level.
  if (!levels->HasMasterPassword()) return Column == 0 ? FStateImages[0] : QPixmap();
  // A feature at staff level shows no mark at all. Otherwise only the column equal to the level
  // does: level value 1 marks column 1, the one for L2.
  if (info->Level == alvl_VEKStaff || int(info->Level) != Column) return {};
  // The first image stands for a locked or unprotected grid, the second for one whose levels can
  // be changed by clicking.
  return FStateImages[FAccessLevelsState == alst_MasterUnlocked ? 1 : 0];
}

// Brings the state in line with the manager first, then derives texts, button and enabled edits
// from it. Without a master password the state becomes alst_NoMaster; when one appears while in
// that state it becomes locked; an unlocked state is kept as long as the password exists.
void TProgramSettingsFrame::UpdateAccessLevels() {
  TAccessLevelManager* levels = FSettings.AccessLevelManager.get();
  if (!levels || !FAccessLevelsGrid) return;
  if (!levels->HasMasterPassword())
    FAccessLevelsState = alst_NoMaster;
  else if (FAccessLevelsState == alst_NoMaster)
    FAccessLevelsState = alst_MasterLocked;
  // Descriptions are translated on each update, so they follow a language change. setItem deletes
  // the item it replaces.
  for (int r = 0; r < levels->Count(); ++r) {
    auto* item = new QTableWidgetItem(_(levels->GetInfo(r)->Description));
    item->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    FAccessLevelsGrid->setItem(r, kAccessLevelColumns, item);
  }
  QString text;
  QString button;
  switch (FAccessLevelsState) {
    case alst_MasterLocked:
      text = _("System locked. Use 'Enter Master Password' button to unlock settings.");
      button = _("Enter Master Password");
      break;
    case alst_MasterUnlocked:
      text = _("System unlocked. You can change features access levels and related passwords.") +
             QStringLiteral("<BR>") + _("Use 'Change Master Password' button to change or delete master password.");
      button = _("Change Master Password");
      break;
    case alst_NoMaster:
      text = _("System unlocked. None master password and related level passwords are enabled.") +
             QStringLiteral("<BR>") + _("Use 'Set Master Password' button to enable access levels management.");
      button = _("Set Master Password");
      break;
  }
  // The lookups are used without a check: the label, button and password edits are registered by
  // the same builder that creates FAccessLevelsGrid, which was tested above.
  qobject_cast<QLabel*>(FindComponent(QStringLiteral("AccessLevelsInfo")))
      ->setText(QStringLiteral("<P align=\"center\">") + text + QStringLiteral("<P>"));
  qobject_cast<QPushButton*>(FindComponent(QStringLiteral("MasterPasswordButton")))->setText(button);
  // Level passwords can be edited only after the master password was entered; with no master
  // password they are disabled as well.
  const bool unlocked = FAccessLevelsState == alst_MasterUnlocked;
  for (const char* name : {"PasswordL2", "PasswordL3"}) {
    auto* edit = qobject_cast<QLineEdit*>(FindComponent(QLatin1String(name)));
    // The stored passwords are hashes: a fixed placeholder stands for them, whatever their length.
    edit->setText(PasswordPlaceholder());
    edit->setEnabled(unlocked);
    FindComponent(QLatin1String(name) + QStringLiteral("Label"))->setEnabled(unlocked);
  }
  // The marks are painted by the delegate and are not item data, so a change of level or state
  // alone would not cause a repaint.
  FAccessLevelsGrid->viewport()->update();
}

// Takes over a level password when its edit is left or Enter is pressed. Calls made while the
// frame itself sets the controls are ignored. An edit not named "PasswordL2" is taken as the one
// for L3.
void TProgramSettingsFrame::PasswordExit(QObject* Sender) {
  if (FInUpdate) return;
  auto* edit = qobject_cast<QLineEdit*>(Sender);
  TAccessLevelManager* levels = FSettings.AccessLevelManager.get();
  if (!edit || !levels) return;
  // The untouched placeholder is no new password.
  if (edit->text() != PasswordPlaceholder()) {
    if (edit->objectName() == QLatin1String("PasswordL2"))
      levels->ChangeL2Password(edit->text());
    else
      levels->ChangeL3Password(edit->text());
  }
  // The redraw puts the placeholder back in place of the typed password; selecting it all then
  // lets the next typing replace it as a whole instead of being added to it.
  UpdateObjects();
  edit->selectAll();
}

// Opens the password dialog in the mode that fits the current state. Anything but acceptance
// leaves state and controls as they were.
void TProgramSettingsFrame::MasterPasswordButtonClick() {
  TAccessLevelManager* levels = FSettings.AccessLevelManager.get();
  if (!levels) return;
  // Indexed by TAccessLevelsState, so the order must follow that enum: no master, locked,
  // unlocked.
  static const TAccessLevelEditMode kModes[] = {alem_SetMasterPassword, alem_EnterMasterPassword,
                                                alem_ChangeMasterPassword};
  TAccessLevelView view(window());
  view.SetAccessLevelManager(levels);
  view.SetTouchKeyboardVisible(false);
  view.SetAccessLevelEditMode(kModes[FAccessLevelsState]);
  if (view.exec() != QDialog::Accepted) return;
  // Setting or entering the password both end unlocked. This must come before UpdateObjects, or a
  // first password would turn alst_NoMaster into locked. If the dialog removed the password, the
  // update returns the state to alst_NoMaster.
  if (FAccessLevelsState != alst_MasterUnlocked) FAccessLevelsState = alst_MasterUnlocked;
  UpdateObjects();
}

// Gives the clicked feature the level of the clicked column, only while unlocked. A click in
// column 1 stores TAccessLevel(1), and the redraw moves the mark there. Clicks on the description
// do nothing.
void TProgramSettingsFrame::AccessLevelsGridClickCell(int Row, int Column) {
  TAccessLevelManager* levels = FSettings.AccessLevelManager.get();
  if (!levels || FAccessLevelsState != alst_MasterUnlocked || Column < 0 || Column >= kAccessLevelColumns) return;
  if (TAccessLevelFeatureInfo* info = levels->GetInfo(Row - 1)) info->Level = TAccessLevel(Column);
  UpdateObjects();
}

// Builds one sheet per tab caption and spreads the alarm edits over them. The edits get their
// texts in UpdateCustomTexts and report changes through EditExit.
void TProgramSettingsFrame::BuildCustomAlarmsPage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new QTabWidget(Panel);
  tabs->setObjectName(QStringLiteral("CustomAlarmsPageControl"));
  const char* const kTabs[] = {"Alarms [ From Inputs ]", "Warnings [ From Inputs ]", "Alarms [ From Modbus ]",
                               "Warnings [ From Modbus ]"};
  // Holds the sheets' layouts in the order of kTabs. TCustomAlarmEdit::Tab is used as an index
  // into it, so the captions must keep that order and each Tab must lie in 0 to 3.
  std::vector<QGridLayout*> grids;
  for (const char* caption : kTabs) {
    auto* sheet = new QWidget(tabs);
    auto* grid = new QGridLayout(sheet);
    grid->setColumnStretch(1, 1);
    grids.push_back(grid);
    // The tab is added without text; its untranslated caption waits in the tab data, as vxCaption
    // does for widgets.
    tabs->tabBar()->setTabData(tabs->addTab(sheet, QString()), QString::fromUtf8(caption));
  }
  int line = 0;
  for (const TCustomAlarmEdit& alarm : CustomAlarmEdits()) {
    QGridLayout* grid = grids[size_t(alarm.Tab)];
    QWidget* sheet = grid->parentWidget();
    line = grid->rowCount();
    auto* label = new QLabel(sheet);
    label->setProperty(kPageCaptionProperty, alarm.Caption);
    auto* edit = new QLineEdit(sheet);
    edit->setObjectName(alarm.EditName);
    connect(edit, &QLineEdit::editingFinished, this, [this, edit]() { EditExit(edit); });
    Register(edit);
    grid->addWidget(label, line, 0);
    grid->addWidget(edit, line, 1);
  }
  // The row after the last edit takes the spare height, which keeps the edits together at the top.
  for (QGridLayout* grid : grids) grid->setRowStretch(grid->rowCount(), 1);
  layout->addWidget(tabs);
}

// Builds one tab with a two-column grid for each entry of CustomDescriptionGrids: the number and
// its text. The object name ties the grid to its entry, for filling as well as for storing an
// edit.
void TProgramSettingsFrame::BuildCustomDescriptionsPage(QWidget* Panel) {
  auto* layout = new QVBoxLayout(Panel);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* tabs = new QTabWidget(Panel);
  tabs->setObjectName(QStringLiteral("CustomDescriptionsPageControl"));
  for (const TCustomDescriptionGrid& g : CustomDescriptionGrids()) {
    auto* sheet = new QWidget(tabs);
    auto* sheetLayout = new QVBoxLayout(sheet);
    auto* grid = new QTableWidget(g.Rows, 2, sheet);
    grid->setObjectName(QLatin1String(g.GridName));
    grid->verticalHeader()->hide();
    grid->verticalHeader()->setDefaultSectionSize(kDescriptionRowHeight);
    grid->setColumnWidth(0, 85);
    grid->horizontalHeader()->setStretchLastSection(true);
    // itemChanged also comes when the program sets an item, not only after a user's edit, so
    // filling the grid has to block the signals.
    connect(grid, &QTableWidget::itemChanged, this,
            [this](QTableWidgetItem* item) { CustomDescriptionsCellValidate(item); });
    Register(grid);
    sheetLayout->addWidget(grid, 1);
    auto* note = new QLabel(sheet);
    note->setProperty(kPageCaptionProperty,
                      QStringLiteral("PS: The custom descriptions will use the current selected language."));
    sheetLayout->addWidget(note);
    tabs->tabBar()->setTabData(tabs->addTab(sheet, QString()), QString::fromUtf8(g.Tab));
  }
  layout->addWidget(tabs);
}

// Shows the alarm texts and descriptions of the current locale, so the same controls show other
// texts after a language change. The line edits need no blocking: setText does not emit
// editingFinished.
void TProgramSettingsFrame::UpdateCustomTexts() {
  const QString locale = GNURetranslateManager().CurrentLocaleName();
  for (const TCustomAlarmEdit& alarm : CustomAlarmEdits())
    if (auto* edit = qobject_cast<QLineEdit*>(FindComponent(alarm.EditName)))
      edit->setText(FMessagesManager.GetValue(locale, alarm.MessageName));
  for (const TCustomDescriptionGrid& g : CustomDescriptionGrids()) {
    auto* grid = qobject_cast<QTableWidget*>(FindComponent(QLatin1String(g.GridName)));
    if (!grid) continue;
    const bool blocked = grid->blockSignals(true);
    // Numbers start at 1 and form the message name with the grid's prefix: n = 5 fills row 4 from
    // the prefix followed by "5". CustomDescriptionsCellValidate must build the same name.
    for (int n = 1; n <= g.Rows; ++n) {
      auto* number = new QTableWidgetItem(QString::number(n));
      // The number only identifies the row, so its cell is made read-only.
      number->setFlags(number->flags() & ~Qt::ItemIsEditable);
      number->setTextAlignment(Qt::AlignCenter);
      grid->setItem(n - 1, 0, number);
      grid->setItem(
          n - 1, 1,
          new QTableWidgetItem(FMessagesManager.GetValue(locale, QLatin1String(g.Prefix) + QString::number(n))));
    }
    grid->blockSignals(blocked);
  }
}

// Stores an edited description in the catalogue at once, under the locale current at that moment.
// Changes in the number column and those made during an update are ignored. The grid's object name
// selects the prefix, and row 4 gives number 5, matching UpdateCustomTexts.
void TProgramSettingsFrame::CustomDescriptionsCellValidate(QTableWidgetItem* Item) {
  if (FInUpdate || !Item || Item->column() != 1) return;
  for (const TCustomDescriptionGrid& g : CustomDescriptionGrids())
    if (Item->tableWidget()->objectName() == QLatin1String(g.GridName)) {
      FMessagesManager.SetValue(GNURetranslateManager().CurrentLocaleName(),
                                QLatin1String(g.Prefix) + QString::number(Item->row() + 1), Item->text());
      return;
    }
}
