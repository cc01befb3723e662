/*
 * Builds a modal message dialog whose parts start empty and are filled by the setters before
 * Execute runs it. The constructor creates every fixed widget; the buttons live in a container of
 * their own, so SetCustomButtons and SetOkButtonOnly can each throw out the previous set. The
 * result of Execute is whatever a button, or a permitted cancel, passes to done. The visibility of
 * the details view is itself the expanded state, and the toggle's caption is derived from it.
 */
#include "vxTaskDialog.h"

#include "vxGNUGetTextUtils.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

TTaskDialog::TTaskDialog(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("TaskDialog"));
  setModal(true);
  setMinimumWidth(420);
  auto* root = new QVBoxLayout(this);

  auto* head = new QHBoxLayout();
  FIcon = new QLabel(this);
  FIcon->setObjectName(QStringLiteral("Icon"));
  FIcon->setAlignment(Qt::AlignTop);
  head->addWidget(FIcon, 0, Qt::AlignTop);
  auto* texts = new QVBoxLayout();
  FInstruction = new QLabel(this);
  FInstruction->setObjectName(QStringLiteral("Instruction"));
  FInstruction->setWordWrap(true);
  // Plain text keeps angle brackets in a message from being read as rich text markup.
  FInstruction->setTextFormat(Qt::PlainText);
  QFont big = FInstruction->font();
  big.setPointSizeF(big.pointSizeF() * 1.25);
  big.setBold(true);
  FInstruction->setFont(big);
  FContent = new QLabel(this);
  FContent->setObjectName(QStringLiteral("Content"));
  FContent->setWordWrap(true);
  FContent->setTextFormat(Qt::PlainText);
  FContent->setTextInteractionFlags(Qt::TextSelectableByMouse);
  texts->addWidget(FInstruction);
  texts->addWidget(FContent);
  head->addLayout(texts, 1);
  root->addLayout(head);

  FDetails = new QPlainTextEdit(this);
  FDetails->setObjectName(QStringLiteral("Details"));
  FDetails->setReadOnly(true);
  FDetails->setMaximumHeight(140);
  FDetails->setVisible(false);
  root->addWidget(FDetails);

  auto* bottom = new QHBoxLayout();
  FDetailsToggle = new QPushButton(this);
  FDetailsToggle->setObjectName(QStringLiteral("DetailsToggle"));
  FDetailsToggle->setFlat(true);
  // The toggle stays hidden until SetExpandedText supplies something to show.
  FDetailsToggle->setVisible(false);
  connect(FDetailsToggle, &QPushButton::clicked, this, [this] { SetDetailsExpanded(!DetailsExpanded()); });
  bottom->addWidget(FDetailsToggle);
  bottom->addStretch(1);
  FButtons = new QWidget(this);
  FButtons->setObjectName(QStringLiteral("Buttons"));
  // A layout constructed with a widget installs itself there and is owned by it, so the pointer
  // need not be kept.
  new QHBoxLayout(FButtons);
  FButtons->layout()->setContentsMargins(0, 0, 0, 0);
  bottom->addWidget(FButtons);
  root->addLayout(bottom);
  UpdateDetailsToggle();
}

void TTaskDialog::SetTitle(const QString& Title) { setWindowTitle(Title); }

void TTaskDialog::SetIcon(TTaskDialogIcon Icon) {
  // SP_CustomBase serves as the "no icon" mark: values without a case below keep it, and the label
  // is then hidden so that it takes no room.
  QStyle::StandardPixmap pixmap = QStyle::SP_CustomBase;
  switch (Icon) {
    case tiWarning: pixmap = QStyle::SP_MessageBoxWarning; break;
    case tiQuestion: pixmap = QStyle::SP_MessageBoxQuestion; break;
    case tiError: pixmap = QStyle::SP_MessageBoxCritical; break;
    case tiInformation: pixmap = QStyle::SP_MessageBoxInformation; break;
    case tiShield: pixmap = QStyle::SP_VistaShield; break;
    default: break;
  }
  if (pixmap == QStyle::SP_CustomBase) {
    FIcon->clear();
    FIcon->setVisible(false);
    return;
  }
  const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
  FIcon->setPixmap(style()->standardIcon(pixmap, nullptr, this).pixmap(size, size));
  FIcon->setVisible(true);
}

void TTaskDialog::SetInstruction(const QString& Instruction) {
  FInstruction->setText(Instruction);
  FInstruction->setVisible(!Instruction.isEmpty());
}

void TTaskDialog::SetContent(const QString& Content) {
  QString text = Content;
  // Turns a backslash followed by the letter n, as two typed characters, into a real line break.
  text.replace(QLatin1String("\\n"), QLatin1String("\n"));
  FContent->setText(text);
  FContent->setVisible(!text.isEmpty());
}

void TTaskDialog::SetExpandedText(const QString& Text) {
  FDetails->setPlainText(Text);
  FDetailsToggle->setVisible(!Text.isEmpty());
  // Without text the toggle is hidden, so an open view must be closed here or the user could not
  // close it. New text does not open the view by itself.
  if (Text.isEmpty()) SetDetailsExpanded(false);
}

void TTaskDialog::SetCustomButtons(const QStringList& Buttons) {
  // Deleted at once rather than later, so the old buttons have left the layout before new ones are
  // added. Do not call this from a click of one of those buttons.
  qDeleteAll(FButtons->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly));
  for (int i = 0; i < Buttons.size(); ++i) {
    auto* button = new QPushButton(Buttons[i], FButtons);
    button->setObjectName(QStringLiteral("CustomButton%1").arg(i));
    // The first button answers the Enter key.
    button->setAutoDefault(i == 0);
    button->setDefault(i == 0);
    // The index is captured by value, so each button keeps its own result: the third one ends the
    // dialog with CustomButtonBase + 2.
    connect(button, &QPushButton::clicked, this, [this, i] { done(CustomButtonBase + i); });
    FButtons->layout()->addWidget(button);
  }
}

void TTaskDialog::SetOkButtonOnly() {
  qDeleteAll(FButtons->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly));
  auto* ok = new QPushButton(_("OK"), FButtons);
  ok->setObjectName(QStringLiteral("OKButton"));
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  FButtons->layout()->addWidget(ok);
}

// Asks isHidden, not isVisible: before the dialog is shown its children are not visible, yet a
// view that was expanded beforehand must count as expanded.
bool TTaskDialog::DetailsExpanded() const { return !FDetails->isHidden(); }

void TTaskDialog::SetDetailsExpanded(bool Expanded) {
  FDetails->setVisible(Expanded);
  UpdateDetailsToggle();
  // A dialog already on screen is always refitted; before that, only when it sizes to its content,
  // so that a size set by the caller survives.
  if (FSizeToContent || isVisible()) adjustSize();
}

void TTaskDialog::UpdateDetailsToggle() {
  FDetailsToggle->setText(DetailsExpanded() ? _("Hide Details") : _("Show Details"));
}

int TTaskDialog::Execute() {
  if (FSizeToContent) adjustSize();
  return exec();
}

// Escape and the window's close button both arrive here. Unless cancelling is allowed, nothing
// happens and the dialog stays open, so the user must press a button.
void TTaskDialog::reject() {
  if (FCancelAllowed) done(CustomMessageCancelled);
}
