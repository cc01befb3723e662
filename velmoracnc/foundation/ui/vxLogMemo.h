// The on-screen log's memo played by a read-only plain-text view.
#pragma once

#include "vxILogManager.h"

#include <QPointer>

class QPlainTextEdit;

class TPlainTextLogMemo final : public ILogMemo {
 public:
  explicit TPlainTextLogMemo(QPlainTextEdit* Edit);

  void AppendLines(const QStringList& Lines) override;
  void ClearLines() override;
  bool HasInputFocus() const override;
  void ScrollToCaret() override;

  QPlainTextEdit* Edit() const { return FEdit.data(); }

 private:
  QPointer<QPlainTextEdit> FEdit;
};
