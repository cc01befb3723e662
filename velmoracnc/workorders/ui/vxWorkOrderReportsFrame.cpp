/*
 * Fills the page with a single translated notice and writes it anew whenever the retranslation
 * manager calls back.
 */
#include "vxWorkOrderReportsFrame.h"

#include "vxGNUGetTextUtils.h"

#include <QTextBrowser>
#include <QVBoxLayout>

TWorkOrderReportsFrame::TWorkOrderReportsFrame(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("WorkOrderReportsFrame"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FViewNoticeLabel = new QTextBrowser(this);
  FViewNoticeLabel->setObjectName(QStringLiteral("ViewNoticeLabel"));
  FViewNoticeLabel->setFrameShape(QFrame::NoFrame);
  FViewNoticeLabel->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  layout->addWidget(FViewNoticeLabel);
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
}

// The registered callback captures this page, so it must be removed before the page is gone.
TWorkOrderReportsFrame::~TWorkOrderReportsFrame() { GNURetranslateManager().Remove(this); }

void TWorkOrderReportsFrame::UpdateTexts() {
  // The translation is inserted into HTML, so it has to be valid as HTML text.
  FViewNoticeLabel->setHtml(
      QStringLiteral("<P align=\"center\"><FONT  size=\"12\" face=\"Roboto Black\"><B>%1</FONT></B></P>")
          .arg(_("FUNCTIONALITY NOT YET SUPPORTED")));
}
