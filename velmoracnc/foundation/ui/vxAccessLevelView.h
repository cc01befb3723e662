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
  explicit TAccessLevelView(QWidget* parent = nullptr);

  void SetAccessLevelEditMode(TAccessLevelEditMode mode) { FAccessLevelEditMode = mode; }
  TAccessLevelEditMode AccessLevelEditMode() const { return FAccessLevelEditMode; }
  // Not owned.
  void SetAccessLevelManager(TAccessLevelManager* manager) { FAccessLevelManager = manager; }
  void SetTouchKeyboardVisible(bool visible) { FTouchKeyboardVisible = visible; }

  // Re-evaluates the OK buttons from the edits.
  void UpdateButtons();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  struct TPanel {
    QFrame* Frame = nullptr;
    QPushButton* OK = nullptr;
  };
  TPanel MakePanel(const QString& name, const QString& title, const QStringList& edits);
  // The trimmed text of the named edit of a panel.
  QString EnteredText(TAccessLevelEditMode panel, const char* edit) const;
  void OkClicked();

  TAccessLevelEditMode FAccessLevelEditMode = alem_ChangeAccessLevel;
  TAccessLevelManager* FAccessLevelManager = nullptr;
  bool FInUpdate = false;
  bool FTouchKeyboardVisible = false;
  TPanel FPanels[4];
  QWidget* FTouchKeyboard = nullptr;
};
