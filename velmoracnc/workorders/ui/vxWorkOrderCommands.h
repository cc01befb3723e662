// What the commands of the work-order pages share: the question asked before an order is deleted or archived, and
// the hourglass while the manager moves an order's files.
#pragma once

#include <QCursor>
#include <QGuiApplication>
#include <QString>

// Asks whether the order may be archived (Archive) or deleted; true for "Continue".
bool ConfirmWorkOrderCommand(bool Archive, const QString& OrderCode);

// The hourglass for the length of a scope; the previous cursor comes back when the command ends, failed or not.
struct TWorkOrderWaitCursor {
  TWorkOrderWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
  ~TWorkOrderWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
  TWorkOrderWaitCursor(const TWorkOrderWaitCursor&) = delete;
  TWorkOrderWaitCursor& operator=(const TWorkOrderWaitCursor&) = delete;
};
