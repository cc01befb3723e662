/*
 * Runs the X and Y exchange over a whole editor from inside a small dialog. OK leads to
 * StartConversion, which resets the line counters, swaps the controls for a progress bar and
 * starts the timer; each timeout then converts lines until its time is used up and hands control
 * back to the event loop. FLine and FLines carry the position from one slice to the next. When no
 * line is left the dialog accepts itself, and Modified() tells whether the text was touched.
 */
#include "vxExchangeAxesView.h"

#include "vxExchangeAxes.h"
#include "vxGNUGetTextUtils.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include <Qsci/qsciscintilla.h>

TExhangeAxesView::TExhangeAxesView(QsciScintilla& Editor, QWidget* Parent) : QDialog(Parent), FEditor(Editor) {
  setObjectName(QStringLiteral("ExhangeAxesView"));
  setWindowTitle(QStringLiteral(" ") + _("Exchange Axes"));
  setFixedSize(412, 122);

  auto* layout = new QVBoxLayout(this);
  FInfoLabel = new QLabel(this);
  FInfoLabel->setObjectName(QStringLiteral("InfoLabel"));
  FInfoLabel->setWordWrap(true);
  FInfoLabel->setTextFormat(Qt::RichText);
  FInfoLabel->setText(QStringLiteral("<p align=\"center\">") +
                      _("This feature permit to analyze an entire GCode program and replace an axis content with "
                        "another (for example to exhange axis X with Y).")
                          .toHtmlEscaped() +
                      QStringLiteral("</p>"));
  layout->addWidget(FInfoLabel);

  auto* row = new QHBoxLayout;
  FXTOYMode = new QRadioButton(_("Exchange Axis X with Y"), this);
  FXTOYMode->setObjectName(QStringLiteral("XTOYMode"));
  FXTOYMode->setChecked(true);
  row->addWidget(FXTOYMode);
  FConversionTypeLabel = new QLabel(QStringLiteral("X <-> Y"), this);
  FConversionTypeLabel->setObjectName(QStringLiteral("ConversionTypeLabel"));
  FConversionTypeLabel->setFont(QFont(QStringLiteral("Courier New")));
  FConversionTypeLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  FConversionTypeLabel->hide();
  row->addWidget(FConversionTypeLabel);
  FConversionProgress = new QProgressBar(this);
  FConversionProgress->setObjectName(QStringLiteral("ConversionProgress"));
  FConversionProgress->setRange(0, 100);
  FConversionProgress->hide();
  row->addWidget(FConversionProgress, 1);
  row->addStretch();
  FOKButton = new QPushButton(_("OK"), this);
  FOKButton->setObjectName(QStringLiteral("OKButton"));
  FOKButton->setDefault(true);
  FCancelButton = new QPushButton(_("Cancel"), this);
  FCancelButton->setObjectName(QStringLiteral("CancelButton"));
  row->addWidget(FOKButton);
  row->addWidget(FCancelButton);
  layout->addLayout(row);

  connect(FOKButton, &QPushButton::clicked, this, &TExhangeAxesView::StartConversion);
  connect(FCancelButton, &QPushButton::clicked, this, &QDialog::reject);
  FConvertTimer.setInterval(1);
  connect(&FConvertTimer, &QTimer::timeout, this, &TExhangeAxesView::ConvertTimerTimer);
}

void TExhangeAxesView::StartConversion() {
  FLine = 0;
  FModified = false;
  // An editor always holds one line; an empty text counts as none.
  FLines = FEditor.length() == 0 ? 0 : FEditor.lines();
  if (FLines == 0) {
    accept();
    return;
  }
  FXTOYMode->hide();
  FConversionTypeLabel->show();
  FConversionProgress->setValue(0);
  FConversionProgress->show();
  // Both buttons stay off for the rest of the run: a second OK would set FLine back to 0 and swap
  // the lines already done back to their first state.
  FOKButton->setEnabled(false);
  FCancelButton->setEnabled(false);
  FConvertTimer.start();
}

bool TExhangeAxesView::ConvertNextLine() {
  if (FLine >= FLines) return false;
  // The line without its end, in the editor's own bytes.
  const long start = FEditor.SendScintilla(QsciScintillaBase::SCI_POSITIONFROMLINE, static_cast<unsigned long>(FLine));
  // This position lies before the line's CR or LF, so the line ends stay out of the conversion and
  // keep their form.
  const long end = FEditor.SendScintilla(QsciScintillaBase::SCI_GETLINEENDPOSITION, static_cast<unsigned long>(FLine));
  // bytes() may carry a terminating zero: take the range's length only.
  const QByteArray bytes = FEditor.bytes(static_cast<int>(start), static_cast<int>(end));
  bool changed = false;
  const std::string converted =
      ExchangeAxesInLine(std::string_view(bytes.constData(), static_cast<size_t>(end - start)), changed);
  if (changed) {
    FModified = true;
    // One letter replaces one letter, so the line keeps its byte length and the positions of the
    // lines after it do not move.
    FEditor.SendScintilla(QsciScintillaBase::SCI_SETTARGETRANGE, static_cast<unsigned long>(start), end);
    FEditor.SendScintilla(QsciScintillaBase::SCI_REPLACETARGET, static_cast<unsigned long>(converted.size()),
                          converted.c_str());
  }
  ++FLine;
  const int percent = static_cast<int>(static_cast<int64_t>(FLine) * 100 / FLines);
  if (percent != FConversionProgress->value()) {
    FConversionProgress->setValue(percent);
    FConversionProgress->repaint();
  }
  return true;
}

void TExhangeAxesView::ConvertTimerTimer() {
  QElapsedTimer slice;
  slice.start();
  // The clock is read between lines, so a slice overruns by at most the line in hand.
  while (slice.elapsed() <= SliceMs) {
    if (!ConvertNextLine()) {
      // Stopped before accept(), so that no further timeout reaches a finished dialog.
      FConvertTimer.stop();
      accept();
      return;
    }
  }
}
