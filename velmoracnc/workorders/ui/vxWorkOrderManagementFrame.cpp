/*
 * Hosts the four work-order pages in one area, with a column of buttons that picks the visible
 * one, and handles the end of a program run. FViewMode is the shared state: SetViewMode changes
 * it, then brings the panels, the button colours and the machine area into line. The frame takes
 * the manager's change and stop events itself, hands changes to every page, and on an aborted or
 * finished run asks the operator for piece counts and adds them to the active order. The view
 * table, actions, buttons and panels are all indexed by TWorkOrderViewMode.
 */
#include "vxWorkOrderManagementFrame.h"

#include "vxAggButtons.h"

#include "vxGNUGetTextUtils.h"
#include "vxImageRepositories.h"
#include "vxWorkOrderActiveFrame.h"
#include "vxWorkOrderArchiveFrame.h"
#include "vxWorkOrderEditOperatorFrame.h"
#include "vxWorkOrderListFrame.h"
#include "vxWorkOrderManager.h"
#include "vxWorkOrderReportsFrame.h"

#include <QAction>
#include <QDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

namespace {

constexpr int kMainAreaLeftWidth = 70;
constexpr int kViewButtonSize = 64;
constexpr int kViewButtonLeft = 3;
// One top per kViews entry, 70 apart: a 64-pixel button and a gap of 6. The last button ends at
// 218 + 64 = 282.
constexpr int kViewButtonTops[] = {8, 78, 148, 218};

const QColor kHostFace(0xC1, 0xBC, 0xB0);
const QColor kSelectedFill(0x4A, 0x68, 0xA1);
const QColor kHostHot(0xFF, 0x80, 0x00);
const QColor kHostDisabled(0x80, 0x80, 0x80);
const QColor kFrameLine(0xA0, 0xA0, 0xA0);
constexpr const char* kViewButtonFont = "Roboto";

struct TViewInfo {
  const char* Action;
  const char* Button;
  const char* Panel;
  const char* Caption;
  const char* Icon;  // in SVGViewWorkOrderImages
};
// By TWorkOrderViewMode.
constexpr std::array<TViewInfo, 4> kViews = {{
    {"WorkOrderActiveAction", "WorkOrderActiveButton", "ViewActive", "Active", "view-work-order-active"},
    {"WorkOrderListAction", "WorkOrderListButton", "ViewList", "List", "view-work-order-list"},
    {"WorkOrderArchiveAction", "WorkOrderArchivedListButton", "ViewArchive", "Archive", "view-work-order-archive"},
    {"WorkOrderReportsAction", "WorkOrderReportsButton", "ViewReports", "Reports", "view-work-order-reports"},
}};

// The icon drawn in one colour: the picture's shape filled with Colour.
QPixmap Tinted(const QImage& Picture, const QColor& Colour) {
  QImage image = Picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  QPainter p(&image);
  // SourceIn keeps each pixel's alpha and replaces its colour: with an opaque Colour, a pixel at
  // alpha 128 becomes Colour at alpha 128 and a clear one stays clear, so soft edges survive.
  p.setCompositionMode(QPainter::CompositionMode_SourceIn);
  p.fillRect(image.rect(), Colour);
  p.end();
  return QPixmap::fromImage(image);
}

QIcon ViewIcon(const char* Name, const QColor& Enabled) {
  TSVGWorkOrderImagesRepository* r = SVGWorkOrderImagesRepository();
  const QImage picture = r ? r->SVGViewWorkOrderImages().Image(QLatin1String(Name)) : QImage();
  if (picture.isNull()) return QIcon();
  QIcon icon;
  icon.addPixmap(Tinted(picture, Enabled), QIcon::Normal);
  icon.addPixmap(Tinted(picture, kHostDisabled), QIcon::Disabled);
  return icon;
}

// A Qt colour as a program colour (red lowest).
TColor ToTColor(const QColor& C) { return TColor(C.red() | (C.green() << 8) | (C.blue() << 16)); }

// Compares Run with the room left, so the test itself cannot overflow. Example: Total 4294967290
// leaves room for 5, so a Run of 10 gives 4294967295, while a Run of 3 gives 4294967293.
uint32_t AddPieces(uint32_t Total, uint32_t Run) {
  // A total never wraps round to a small number.
  return Run > std::numeric_limits<uint32_t>::max() - Total ? std::numeric_limits<uint32_t>::max() : Total + Run;
}

// The confirmation's form: no close button, and Escape does not close it either; Save is the way out.
class TConfirmPiecesForm final : public QDialog {
 public:
  TConfirmPiecesForm() : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {}
  // QDialog sends Escape and window close requests through reject, so the empty body leaves the
  // form open; accept still ends exec.
  void reject() override {}
};

}  // namespace

// The order matters: panels before the pages placed on them, and all four pages before the
// manager's events are taken and UpdateConfiguration runs, since those use every page pointer
// unchecked.
TWorkOrderManagementFrame::TWorkOrderManagementFrame(const TWorkOrderPageContext& Context, QWidget* Parent)
    : QWidget(Parent), FContext(Context), FWorkOrderManager(*Context.Manager) {
  setObjectName(QStringLiteral("WorkOrderManagementFrame"));
  CreateControls();
  const TOnWorkOrderViewModeChangeRequest request(this, &TWorkOrderManagementFrame::ViewModeChangeRequest);
  const auto place = [this](QWidget* Page, TWorkOrderViewMode Mode) {
    auto* layout = new QVBoxLayout(FViewPanels[Mode]);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(Page);
  };
  FWorkOrderActiveFrame = new TWorkOrderActiveFrame(FContext);
  FWorkOrderActiveFrame->SetOnViewModeChangeRequest(request);
  place(FWorkOrderActiveFrame, wovm_Active);
  FWorkOrderArchiveFrame = new TWorkOrderArchiveFrame(FWorkOrderManager);
  FWorkOrderArchiveFrame->SetOnViewModeChangeRequest(request);
  place(FWorkOrderArchiveFrame, wovm_Archive);
  FWorkOrderListFrame = new TWorkOrderListFrame(FContext);
  FWorkOrderListFrame->SetOnViewModeChangeRequest(request);
  place(FWorkOrderListFrame, wovm_List);
  FWorkOrderReportsFrame = new TWorkOrderReportsFrame;
  FWorkOrderReportsFrame->SetOnViewModeChangeRequest(request);
  place(FWorkOrderReportsFrame, wovm_Reports);

  // The one subscriber of both events: any handler set before is replaced.
  FWorkOrderManager.SetOnWorkOrderChanges(TOnWorkOrderChanges(this, &TWorkOrderManagementFrame::DoWorkOrderChanges));
  FWorkOrderManager.SetOnWorkOrderProgramExecutionStopReason(
      TOnWorkOrderProgramExecutionStopReason(this, &TWorkOrderManagementFrame::DoWorkOrderStopReason));

  UpdateConfiguration();
  ActionViewUpdate();
  SetViewMode(wovm_Active);
  GNURetranslateManager().Add(this, [this](QObject*) { Retranslated(); });
  Retranslated();
}

// The handlers and the retranslation callback go first, so none of them calls into this frame
// while its pages are deleted. Deleting a page takes it out of its panel, so Qt's later clean-up
// of children does not touch it again.
TWorkOrderManagementFrame::~TWorkOrderManagementFrame() {
  FWorkOrderManager.SetOnWorkOrderChanges({});
  FWorkOrderManager.SetOnWorkOrderProgramExecutionStopReason({});
  GNURetranslateManager().Remove(this);
  delete FWorkOrderReportsFrame;
  delete FWorkOrderListFrame;
  delete FWorkOrderArchiveFrame;
  delete FWorkOrderActiveFrame;
}

void TWorkOrderManagementFrame::CreateControls() {
  auto* frame = new QHBoxLayout(this);
  frame->setContentsMargins(1, 1, 1, 1);
  frame->setSpacing(0);
  FMainAreaLeft = new QWidget(this);
  FMainAreaLeft->setObjectName(QStringLiteral("MainAreaLeft"));
  FMainAreaLeft->setFixedWidth(kMainAreaLeftWidth);
  frame->addWidget(FMainAreaLeft);
  FMainAreaClient = new QWidget(this);
  FMainAreaClient->setObjectName(QStringLiteral("MainAreaClient"));
  // The four panels share one cell: the one visible fills it.
  auto* pages = new QGridLayout(FMainAreaClient);
  pages->setContentsMargins(0, 0, 0, 0);
  frame->addWidget(FMainAreaClient, 1);
  // v is the view mode throughout: the same index picks the table row, the button position, the
  // action, the button and the panel, and ActionViewExecute turns it back into a mode.
  for (size_t v = 0; v < kViews.size(); ++v) {
    // The actions do not show their captions on the buttons (the action's ShowCaption stays off).
    auto* action = new TAggButtonAction(this);
    action->setObjectName(QLatin1String(kViews[v].Action));
    action->setProperty("category", QStringLiteral("View"));
    connect(action, &QAction::triggered, this, [this, action] { ActionViewExecute(action); });
    FViewActions[v] = action;
    auto* button = new TAggButton(FMainAreaLeft);
    button->setObjectName(QLatin1String(kViews[v].Button));
    button->SetAction(action);
    button->SetColor(ToTColor(kHostFace));
    button->setGeometry(kViewButtonLeft, kViewButtonTops[v], kViewButtonSize, kViewButtonSize);
    FViewButtons[v] = button;
    auto* panel = new QWidget(FMainAreaClient);
    panel->setObjectName(QLatin1String(kViews[v].Panel));
    pages->addWidget(panel, 0, 0);
    FViewPanels[v] = panel;
  }
}

void TWorkOrderManagementFrame::Retranslated() {
  for (size_t v = 0; v < kViews.size(); ++v) {
    FViewActions[v]->setText(_(kViews[v].Caption));
    FViewActions[v]->setToolTip(_(kViews[v].Caption));
  }
  UpdateConfiguration();
}

void TWorkOrderManagementFrame::UpdateConfiguration() {
  UpdateTheme();
  FWorkOrderActiveFrame->UpdateConfiguration();
  FWorkOrderListFrame->UpdateConfiguration();
  FWorkOrderArchiveFrame->UpdateConfiguration();
  FWorkOrderReportsFrame->UpdateConfiguration();
}

// Applies the machine-area choice of the current view again, since resizeEvent leaves it alone
// while this frame is hidden.
void TWorkOrderManagementFrame::UpdateAfterSoftOnShow() {
  UpdateMachineAreaVisibility();
  FWorkOrderActiveFrame->UpdateAfterSoftOnShow();
  FWorkOrderListFrame->UpdateAfterSoftOnShow();
  FWorkOrderArchiveFrame->UpdateAfterSoftOnShow();
  FWorkOrderReportsFrame->UpdateAfterSoftOnShow();
}

// Colours the button of the current view as selected and the others as plain, changing only what
// differs. Going from Active to List alters buttons 0 and 1; 2 and 3 already have the right
// colours and keep their icons.
void TWorkOrderManagementFrame::UpdateObjects() {
  for (size_t v = 0; v < kViews.size(); ++v) {
    const bool selected = v == FViewMode;
    TAggButton& button = *FViewButtons[v];
    if (const TColor fill = ToTColor(selected ? kSelectedFill : kHostFace); button.ButtonColor() != fill)
      button.SetButtonColor(fill);
    const QColor ink = selected ? QColor(Qt::white) : QColor(Qt::black);
    // The caption ink stands for the icon's ink as well, and the icon is tinted anew only when it
    // differs. Code that sets one of them elsewhere must set the other, as UpdateTheme does by
    // giving black to both; otherwise a stale icon stays.
    if (button.CaptionEnabledColor() != ToTColor(ink)) {
      button.SetCaptionEnabledColor(ToTColor(ink));
      button.SetImageEnabledColor(ToTColor(ink));
      FViewActions[v]->setIcon(ViewIcon(kViews[v].Icon, ink));
    }
  }
  FWorkOrderActiveFrame->UpdateObjects();
  FWorkOrderListFrame->UpdateObjects();
  FWorkOrderArchiveFrame->UpdateObjects();
  FWorkOrderReportsFrame->UpdateObjects();
}

void TWorkOrderManagementFrame::UpdateTheme() {
  const auto fill = [](QWidget* W, const QColor& Colour) {
    // A child widget does not paint its palette's Window colour by default; this turns it on.
    W->setAutoFillBackground(true);
    QPalette p = W->palette();
    p.setColor(QPalette::Window, Colour);
    W->setPalette(p);
  };
  fill(this, kFrameLine);  // the frame's 1-pixel line around the area
  fill(FMainAreaLeft, kHostFace);
  fill(FMainAreaClient, Qt::white);
  for (QWidget* panel : FViewPanels) fill(panel, Qt::white);
  for (size_t v = 0; v < kViews.size(); ++v) {
    StyleViewButton(*FViewButtons[v], QLatin1String(kViews[v].Icon));
    FViewActions[v]->setIcon(ViewIcon(kViews[v].Icon, Qt::black));
  }
  // Must follow the loop: styling resets each button to the plain look, and this puts the selected
  // one back to its blue fill and white ink.
  UpdateObjects();
  FWorkOrderActiveFrame->UpdateTheme();
  FWorkOrderListFrame->UpdateTheme();
  FWorkOrderArchiveFrame->UpdateTheme();
  FWorkOrderReportsFrame->UpdateTheme();
}

// Writes the look between BeginUpdate and EndUpdate and leaves the button unselected, whatever the
// view mode, so the caller has to run UpdateObjects afterwards. Both image states use one picture
// name and differ in colour.
void TWorkOrderManagementFrame::StyleViewButton(TAggButton& Button, const QString& Icon) {
  Button.BeginUpdate();
  // A flat face without border, gradient, marker or pressed colour; orange under the pointer.
  Button.SetButtonBorderColor(clNone);
  Button.SetButtonBorderColorTo(clNone);
  Button.SetButtonBorderOffset(0);
  Button.SetButtonBorderRadius(0);
  Button.SetButtonBorderSize(0);
  Button.SetButtonColor(ToTColor(kHostFace));
  Button.SetButtonColorTo(clNone);
  Button.SetButtonDecoratorType(tadtNone);
  Button.SetButtonDecoratorEnabledColor(clNone);
  Button.SetButtonDecoratorDisabledColor(clNone);
  Button.SetButtonDownColor(clNone);
  Button.SetButtonDownColorTo(clNone);
  Button.SetButtonHotColor(ToTColor(kHostHot));
  Button.SetButtonHotColorTo(clNone);
  Button.SetButtonInnerOffset(0);
  Button.SetCaptionDisabledColor(ToTColor(kHostDisabled));
  Button.SetCaptionEnabledColor(ToTColor(Qt::black));
  Button.setFont(QFont(QLatin1String(kViewButtonFont)));
  TPictureList* images =
      SVGWorkOrderImagesRepository() ? &SVGWorkOrderImagesRepository()->SVGViewWorkOrderImages() : nullptr;
  Button.SetImageCollection(images);
  Button.SetImageDisabledColor(ToTColor(kHostDisabled));
  Button.SetImageEnabledColor(ToTColor(Qt::black));
  Button.SetImageEnabledName(Icon);
  Button.SetImageDisabledName(Icon);
  // The caption (the action's text) stays off the button: the view actions' ShowCaption is off.
  Button.SetCaptionPosition(images && images->IndexOf(Icon) >= 0 ? tatpBottom : tatpCenter);
  Button.setEnabled(Button.Action() != nullptr && Button.Action()->isEnabled());
  Button.setVisible(Button.Action() != nullptr);
  Button.EndUpdate();
}

// A sender that is none of the view actions changes nothing. Triggering the current view's action
// still runs SetViewMode, which applies the same state again.
void TWorkOrderManagementFrame::ActionViewExecute(QAction* Sender) {
  for (size_t v = 0; v < kViews.size(); ++v)
    if (Sender == FViewActions[v]) SetViewMode(static_cast<TWorkOrderViewMode>(v));
}

void TWorkOrderManagementFrame::ActionViewUpdate() {
  for (QAction* action : FViewActions) action->setEnabled(true);
}

void TWorkOrderManagementFrame::ViewModeChangeRequest(void*, TWorkOrderViewMode ViewMode) {
  if (ViewMode != FViewMode) SetViewMode(ViewMode);
}

// FViewMode is set first because the steps after it read it: machine area, panel visibility and
// button colours are all worked out from the new value.
void TWorkOrderManagementFrame::SetViewMode(TWorkOrderViewMode Mode) {
  FViewMode = Mode;
  UpdateMachineAreaVisibility();
  for (size_t v = 0; v < kViews.size(); ++v) FViewPanels[v]->setVisible(v == FViewMode);
  UpdateObjects();
}

void TWorkOrderManagementFrame::UpdateMachineAreaVisibility() {
  // The machine controls stay beside the active order and give their room to the other pages.
  if (FContext.SetMachineAreaVisible)
    FContext.SetMachineAreaVisible(FViewMode != wovm_List && FViewMode != wovm_Archive && FViewMode != wovm_Reports);
}

void TWorkOrderManagementFrame::resizeEvent(QResizeEvent* Event) {
  QWidget::resizeEvent(Event);
  // While the window shows another centre page the machine area is not this host's to change.
  if (isVisible()) UpdateMachineAreaVisibility();
}

// Hidden pages get the changes too, because SetViewMode only shows a panel and does not reload the
// page on it.
void TWorkOrderManagementFrame::DoWorkOrderChanges(void* Sender, TWorkOrderChanges Changes) {
  FWorkOrderActiveFrame->WorkOrderChangesEvent(Sender, Changes);
  FWorkOrderListFrame->WorkOrderChangesEvent(Sender, Changes);
  FWorkOrderArchiveFrame->WorkOrderChangesEvent(Sender, Changes);
  FWorkOrderReportsFrame->WorkOrderChangesEvent(Sender, Changes);
}

// Goes on only when there is a valid active file index and the order can be read; otherwise it
// returns before touching any state. The order is read before the change to wost_Edit, so restore
// holds the earlier state.
void TWorkOrderManagementFrame::DoWorkOrderStopReason(void*, TCNCProgramStopReason Reason) {
  const QString code = FWorkOrderManager.ActiveOrderCode();
  const int32_t index = FWorkOrderManager.ActiveOrderFileDataIndex();
  TWorkOrderData order;
  if (!IsValidWorkOrderFileIndex(index) || !FWorkOrderManager.GetWorkOrderDataByOrderCode(code, order)) return;
  // The order is asked into Edit while the operator confirms (the manager refuses it for an active order) and back
  // into its state afterwards, whatever happens meanwhile.
  struct TRestoreState {
    TWorkOrderManager& Manager;
    const QString& Code;
    TWorkOrderState State;
    ~TRestoreState() { Manager.SetValueOrderState(Code, State); }
  } restore{FWorkOrderManager, code, order.OrderState};
  FWorkOrderManager.SetValueOrderState(code, wost_Edit);
  // Other stop reasons ask nothing; restore still runs on this return.
  if (Reason != cnsr_Aborted && Reason != cnsr_Finished) return;
  ConfirmPieces(order, index, Reason);
}

void TWorkOrderManagementFrame::ConfirmPieces(const TWorkOrderData& Order, int32_t Index,
                                              TCNCProgramStopReason Reason) {
  // The form is on the stack and owns the page, so the page can still be read after exec returns.
  TConfirmPiecesForm form;
  form.setObjectName(QStringLiteral("WorkOrderConfirmPiecesForm"));
  form.setWindowTitle(QStringLiteral("Control Software"));
  auto* page =
      new TWorkOrderEditOperatorFrame(&form, Reason == cnsr_Aborted ? wcpm_Aborted : wcpm_Finished, Index, Order);
  auto* layout = new QVBoxLayout(&form);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(page);
  form.setFixedSize(page->size());
  // The form has no parent to centre on, so it goes to the middle of the primary screen's
  // available area.
  if (QScreen* screen = QGuiApplication::primaryScreen())
    form.move(screen->availableGeometry().center() - form.rect().center());
  page->SaveButton()->setFocus();
  form.exec();
  if (!page->Saved()) return;

  // This run's pieces are added to the totals the order has now, not to those of the copy taken before the dialog: a
  // count written meanwhile (the remote API, a nested confirmation) is kept.
  const QString& code = Order.OrderCode;
  const QString notes = page->WorkOrderData().OperatorNotes;
  FWorkOrderManager.BeginUpdate();
  // Declared before the lock so that it is destroyed after it: the lock is released first, and
  // EndUpdate runs without it. Swapping the two would run EndUpdate, and whatever it sets off,
  // under the lock.
  struct TEndUpdate {
    TWorkOrderManager& Manager;
    ~TEndUpdate() { Manager.EndUpdate(); }
  } endUpdate{FWorkOrderManager};
  // Held across each read, add and write, so a thread that takes the same lock cannot change a
  // total in between. Example: 12 produced before the dialog, raised to 14 during it, and 5 from
  // this run give 19.
  TCriticalSectionLocker lock(FWorkOrderManager.WorkOrdersLock());
  FWorkOrderManager.SetValueFileProducedPieces(
      code, Index, AddPieces(FWorkOrderManager.GetValueFileProducedPieces(code, Index), page->LastProducedPieces()));
  FWorkOrderManager.SetValueFileDiscardedPieces(
      code, Index, AddPieces(FWorkOrderManager.GetValueFileDiscardedPieces(code, Index), page->LastDiscardedPieces()));
  FWorkOrderManager.SetValueOperatorNotes(code, notes);
}
