// The operator window of a running program's user message (M109): the message as HTML, its buttons and fields. The
// text comes as HTML whose program part the project manager escaped (ExpandToolTagsAsHtml), so a program cannot put
// markup or links into the label.
#pragma once

#include "vxUserRequestWindow.h"

class IMachineJobLink;
class IMachineStateLink;
class QLabel;

class TUserMessageView final : public TUserRequestWindow {
  Q_OBJECT
 public:
  explicit TUserMessageView(IMachineStateLink& MachineState, IMachineJobLink& MachineJob, QWidget* Parent = nullptr);

  void SetText(const QString& Value) { FText = Value; }
  QString Text() const { return FText; }
  QLabel* TitleLabel() const { return FTitleLabel; }
  // The label's HTML for a message text ("" for a blank one).
  static QString MessageHtml(const QString& Text);

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void LayOut();

  QString FText;
  QWidget* FBasePanel = nullptr;
  QLabel* FTitleLabel = nullptr;
};
