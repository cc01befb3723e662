/*
 * A modal dialog asks for a line and a column and moves the caret of a G-code editor there.
 * GotoLineNumber fills the fields from the caret, runs the dialog and, once it is accepted, hands
 * it to ApplyGotoLineNumber, which turns the texts into integers and sets the caret. The texts are
 * converted after the dialog has closed, so a wrong entry shows up as an error box and not while
 * typing.
 */
#include "vxGotoLineNumberView.h"

#include "vxDialogUtils.h"
#include "vxExceptionUtils.h"
#include "vxGNUGetTextUtils.h"
#include "vxIGCodeEditor.h"
#include "vxSysUtils.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TGotoLineNumberView::TGotoLineNumberView(QWidget* Parent) : QDialog(Parent) {
  setObjectName(QStringLiteral("GotoLineNumberView"));
  setWindowTitle(QStringLiteral(" ") + _("Go to Line Number"));
  setFixedSize(356, 76);
  auto* grid = new QGridLayout(this);
  grid->addWidget(new QLabel(_("Line Number"), this), 0, 0);
  FLineNumber = new QLineEdit(this);
  FLineNumber->setObjectName(QStringLiteral("LineNumber"));
  grid->addWidget(FLineNumber, 0, 1);
  grid->addWidget(new QLabel(_("Column Number"), this), 1, 0);
  FColumnNumber = new QLineEdit(this);
  FColumnNumber->setObjectName(QStringLiteral("ColumnNumber"));
  grid->addWidget(FColumnNumber, 1, 1);
  FGotoButton = new QPushButton(_("Go to"), this);
  FGotoButton->setObjectName(QStringLiteral("GotoButton"));
  // Enter in either field works like a click on this button.
  FGotoButton->setDefault(true);
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  grid->addWidget(FGotoButton, 0, 2);
  grid->addWidget(FCancelButton, 1, 2);
  // Both slots just end exec() with a result; the texts stay in the fields and can still be read
  // afterwards.
  connect(FGotoButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

int32_t TGotoLineNumberView::Line() const { return StrToInt(FLineNumber->text()); }
void TGotoLineNumberView::SetLine(int32_t Value) { FLineNumber->setText(QString::number(Value)); }
int32_t TGotoLineNumberView::Char() const { return StrToInt(FColumnNumber->text()); }
void TGotoLineNumberView::SetChar(int32_t Value) { FColumnNumber->setText(QString::number(Value)); }

bool ApplyGotoLineNumber(const TGotoLineNumberView& View, IGCodeEditor& Editor, QString& Error) {
  try {
    // Both fields are read before the caret moves, so a bad column leaves the line alone too.
    const int32_t column = View.Char();
    const int32_t line = View.Line();
    Editor.SetCaretY(line);
    Editor.SetCaretX(column);
    return true;
  } catch (const EConvertError& E) {
    // Conversion errors alone become a false result; an exception of another type passes on to the
    // caller.
    Error = E.Message();
    return false;
  }
}

void GotoLineNumber(IGCodeEditor& Editor, QWidget* Parent) {
  TGotoLineNumberView view(Parent);
  view.SetChar(Editor.GetCaretX());
  view.SetLine(Editor.GetCaretY());
  // Cancel or closing the window leaves here, before a field is read or the caret touched.
  if (view.exec() != QDialog::Accepted) return;
  QString error;
  if (!ApplyGotoLineNumber(view, Editor, error))
    ShowErrorMessage(QStringLiteral(" ") + _("Go to Line Number"), error, QString(), QString());
}
