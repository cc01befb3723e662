// A task dialog: title, icon, main instruction, content, collapsible details with "Show Details" / "Hide Details",
// and either custom buttons (result 100 + n for the n-th) or the common OK button.
#pragma once

#include "vxDialogUtils.h"

#include <QDialog>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TTaskDialog : public QDialog {
  Q_OBJECT
 public:
  explicit TTaskDialog(QWidget* Parent = nullptr);

  void SetTitle(const QString& Title);
  void SetIcon(TTaskDialogIcon Icon);
  void SetInstruction(const QString& Instruction);
  void SetContent(const QString& Content);
  void SetExpandedText(const QString& Text);
  // One custom button per text, in order; result CustomButtonBase + index.
  void SetCustomButtons(const QStringList& Buttons);
  // The common OK button only (result QDialog::Accepted).
  void SetOkButtonOnly();
  // Escape closes the dialog (result CustomMessageCancelled).
  void SetCancelAllowed(bool Allowed) { FCancelAllowed = Allowed; }
  void SetSizeToContent(bool Value) { FSizeToContent = Value; }

  bool DetailsExpanded() const;
  void SetDetailsExpanded(bool Expanded);

  // Shows the dialog modally; answers the result above.
  int Execute();

  void reject() override;

 private:
  void UpdateDetailsToggle();

  QLabel* FIcon;
  QLabel* FInstruction;
  QLabel* FContent;
  QPlainTextEdit* FDetails;
  QPushButton* FDetailsToggle;
  QWidget* FButtons;
  bool FCancelAllowed = false;
  bool FSizeToContent = false;
};
