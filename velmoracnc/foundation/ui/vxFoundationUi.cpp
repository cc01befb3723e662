/*
 * Connects the foundation's message box and UI hook interfaces to Qt Widgets. InstallFoundationUi
 * registers one static host, which builds a task dialog for each request, and a set of hooks for
 * the cursor and the top-level windows; UninstallFoundationUi takes both back.
 */
#include "vxFoundationUi.h"

#include "vxTaskDialog.h"
#include "vxUiHooks.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace {

// The QPointer turns null when the window is destroyed, so a later box gets no dangling parent.
QPointer<QWidget>& ParentWindow() {
  static QPointer<QWidget> parent;
  return parent;
}

QWidget* DialogParent() {
  if (QWidget* active = QApplication::activeWindow()) return active;
  return ParentWindow().data();
}

TWidgetMessageBoxHost& Host() {
  static TWidgetMessageBoxHost host;
  return host;
}

}  // namespace

int32_t TWidgetMessageBoxHost::ShowCustomMessage(const TCustomMessageRequest& Request) {
  TTaskDialog dialog(DialogParent());
  dialog.SetTitle(Request.Title);
  dialog.SetIcon(Request.Icon);
  dialog.SetInstruction(Request.Instruction);
  dialog.SetContent(Request.Content);
  dialog.SetExpandedText(Request.ExpandedText);
  dialog.SetCustomButtons(Request.Buttons);
  return dialog.Execute();
}

void TWidgetMessageBoxHost::ShowErrorMessage(const TErrorMessageRequest& Request) {
  TTaskDialog dialog(DialogParent());
  dialog.SetTitle(Request.Title);
  dialog.SetIcon(tiError);
  dialog.SetInstruction(Request.Instruction);
  dialog.SetContent(Request.Content);
  dialog.SetExpandedText(Request.ExpandedText);
  dialog.SetOkButtonOnly();
  dialog.SetCancelAllowed(true);
  dialog.SetSizeToContent(Request.SizeToContent);
  dialog.Execute();
}

void InstallFoundationUi() {
  SetMessageBoxHost(&Host());
  TUiHooks hooks;
  hooks.BeginBusyCursor = [] { QApplication::setOverrideCursor(Qt::WaitCursor); };
  // Qt keeps override cursors on a stack, so each begin needs its own end before the normal cursor
  // returns.
  hooks.EndBusyCursor = [] { QApplication::restoreOverrideCursor(); };
  hooks.TopLevelComponents = [] {
    QList<QObject*> result;
    const QList<QWidget*> widgets = QApplication::topLevelWidgets();
    for (QWidget* widget : widgets) result.append(widget);
    return result;
  };
  SetUiHooks(hooks);
}

void UninstallFoundationUi() {
  // The host is cleared only if it is still this one; a host set by someone else stays in place.
  if (GetMessageBoxHost() == &Host()) SetMessageBoxHost(nullptr);
  SetUiHooks(TUiHooks());
}

void SetMessageBoxParent(QWidget* Parent) { ParentWindow() = Parent; }

QWidget* MessageBoxParent() { return DialogParent(); }
