// The small modal dialog that changes the access level and sets, checks or changes the master password.
#pragma once

#include <QDialog>

class QFrame;
class QPushButton;
class TAccessLevelManager;

enum TAccessLevelEditMode : uint8_t {
  alem_ChangeAccessLevel,
  alem_SetMasterPassword,
  alem_EnterMasterPassword,
  alem_ChangeMasterPassword
};

class TAccessLevelView : public QDialog {
  Q_OBJECT
 public:
  explicit TAccessLevelView(QWidget* Parent = nullptr);

  void SetAccessLevelEditMode(TAccessLevelEditMode Mode) { FAccessLevelEditMode = Mode; }
  // Not owned.
  void SetAccessLevelManager(TAccessLevelManager* Manager) { FAccessLevelManager = Manager; }
  void SetTouchKeyboardVisible(bool Visible) { FTouchKeyboardVisible = Visible; }

  // Re-evaluates the OK buttons from the edits.
  void UpdateButtons();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  struct TPanel {
    QFrame* Frame = nullptr;
    QPushButton* OK = nullptr;
  };
  TPanel MakePanel(const QString& Name, const QString& Title, const QStringList& Edits);
  // The trimmed text of the named edit of a panel.
  QString EnteredText(TAccessLevelEditMode Panel, const char* Edit) const;
  void OkClicked();

  TAccessLevelEditMode FAccessLevelEditMode = alem_ChangeAccessLevel;
  TAccessLevelManager* FAccessLevelManager = nullptr;
  bool FInUpdate = false;
  bool FTouchKeyboardVisible = false;
  TPanel FPanels[4];
  QWidget* FTouchKeyboard = nullptr;
};
