/*
 * Shows either the list of archived orders or a notice, depending on the manager's count of
 * archived orders. The list is a TWorkOrderOrdersView in its expanded mode, to which texts, theme
 * and changes are passed on.
 */
#include "vxWorkOrderArchiveFrame.h"

#include "vxGNUGetTextUtils.h"
#include "vxWorkOrderManager.h"

#include <QHBoxLayout>
#include <QTextBrowser>

namespace {

const char* const kArchiveNoticeFormat =
    "<P align=\"center\"><FONT size=\"12\" face=\"Roboto Black\"><B>%1</B></FONT></FONT></P>";

}  // namespace

TWorkOrderArchiveFrame::TWorkOrderArchiveFrame(TWorkOrderManager& Manager, QWidget* Parent)
    : QWidget(Parent), FWorkOrderManager(Manager) {
  setObjectName(QStringLiteral("WorkOrderArchiveFrame"));
  auto* page = new QHBoxLayout(this);
  page->setContentsMargins(0, 0, 0, 0);
  FViewNoticeLabel = CreateWorkOrderNoticeLabel(this);
  page->addWidget(FViewNoticeLabel, 1);
  FOrders = new TWorkOrderOrdersView(FWorkOrderManager, wogs_Archive, this);
  page->addWidget(FOrders, 1);
  FOrders->SetWorkOrderAreaMode(woam_Expanded);
  UpdateConfiguration();
  UpdateFields();
  // The callback uses FOrders and the notice label, so it is registered after both exist and
  // removed in the destructor.
  GNURetranslateManager().Add(this, [this](QObject*) { UpdateTexts(); });
  UpdateTexts();
}

TWorkOrderArchiveFrame::~TWorkOrderArchiveFrame() {
  GNURetranslateManager().Remove(this);
  FOnViewModeChangeRequest = {};
}

void TWorkOrderArchiveFrame::UpdateTexts() {
  const QString notice = QString::fromLatin1(kArchiveNoticeFormat).arg(_("THE WORK ORDER ARCHIVE IS EMPTY"));
  if (notice != FNoticeText) {
    FNoticeText = notice;
    FViewNoticeLabel->setHtml(notice);
  }
  FOrders->UpdateTexts();
  UpdateConfiguration();
}

// Only woch_WorkOrders leads to a new count and a new choice between list and notice; other
// changes go straight to the list.
void TWorkOrderArchiveFrame::WorkOrderChangesEvent(void*, TWorkOrderChanges Changes) {
  if (Changes.Contains(woch_WorkOrders))
    UpdateFields();
  else
    FOrders->WorkOrderChangesEvent(Changes);
}

void TWorkOrderArchiveFrame::UpdateFields() {
  const bool any = FWorkOrderManager.CountArchived() > 0;
  FOrders->setVisible(any);
  FViewNoticeLabel->setVisible(!any);
  // The list is refreshed even while hidden, so it does not keep entries of orders that have gone.
  FOrders->UpdateFields();
}
