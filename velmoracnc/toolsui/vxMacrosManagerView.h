// "Macros Management": the G-code macros ("*.ngc") of the machine's macros folder, the selected one shown read-only
// with a red edge at the longest row the library takes, and "Encrypt" turning it into the ".ngx" macro beside it.
// Modal; main thread only.
#pragma once

#include "vxMacrosEncryption.h"

#include <QDialog>

class QLabel;
class QListWidget;
class QPushButton;
class QStatusBar;
class IMachineSettingsLink;
class TGCodeEditor;

class TMacrosManagerView final : public QDialog {
  Q_OBJECT
 public:
  // Compact: macros are compacted before encipherment (the command line's "/disable_encrypt_compact_mode" clears it).
  explicit TMacrosManagerView(IMachineSettingsLink& MachineSettings, QWidget* Parent = nullptr);

  const QString& FileName() const { return FFileName; }
  QListWidget* FileListBox() const { return FFileListBox; }
  TGCodeEditor* GCodeEditor() const { return FGCodeEditor; }
  QPushButton* EncryptButton() const { return FEncryptButton; }
  QLabel* FileNameLabel() const { return FFileNameLabel; }
  // The status text as written (HTML of the program's dialect).
  const QString& StatusText() const { return FStatusText; }

  // The Encrypt button.
  void ButtonClick();

 protected:
  void showEvent(QShowEvent* Event) override;

 private:
  void FillFileList();
  void FileListBoxChange();
  void UpdateSelectedFile();
  void SetStatusText(const QString& Text);

  IMachineSettingsLink& FMachineSettings;
  QString FFolder;
  QString FFileName;
  bool FInUpdate = false;
  bool FCompact = true;
  TEncryptFileFunc FEncrypt;
  QListWidget* FFileListBox = nullptr;
  QPushButton* FEncryptButton = nullptr;
  QLabel* FFileNameLabel = nullptr;
  TGCodeEditor* FGCodeEditor = nullptr;
  QStatusBar* FStatusBar = nullptr;
  QLabel* FStatusLabel = nullptr;
  QString FStatusText;
};

// The window modally on the machine's macros folder.
void ShowMacrosManagement(IMachineSettingsLink& MachineSettings, QWidget* Parent = nullptr);
