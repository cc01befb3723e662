// The modal "Board Firmware Manager" window: the update packages of the firmware folder with their changelogs;
// delete a package, rescan the folder, download the selected package to the board and follow the download's log and
// animation. While a download runs only the Stop button acts: Escape, Exit and closing the window wait until it has
// ended, so the board is never left half-updated by leaving the window.
#pragma once

#include <QDialog>
#include <QStringList>

#include <memory>

#include "vxBoardConnectionHost.h"
#include "vxFirmwareManager.h"

class QAction;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTableWidget;
class QTextEdit;
class QTimer;
class QToolBar;
class QWidget;

class TFirmwareManagerView : public QDialog {
  Q_OBJECT
 public:
  explicit TFirmwareManagerView(IBoardConnectionHost& Host, QWidget* Parent = nullptr);
  // Stops a running download first.
  ~TFirmwareManagerView() override;

  TFirmwareManager& FirmwareManager() { return *FFirmwareManager; }
  bool DownloadingFirmware() const { return FDownloadingFirmware; }
  int SelectedNodeIndex() const { return FSelectedNodeIndex; }
  // The download log as the manager reported it, one entry per line.
  const QStringList& DownloadLogLines() const { return FLogLines; }
  QString AnimationCaption() const;
  bool AnimationVisible() const;

  QAction* DownloadFirmwareAction() const { return FDownloadFirmwareAction; }
  QAction* ScanFirmwareFolderAction() const { return FScanFirmwareFolderAction; }
  QAction* UploadFirmwareAction() const { return FUploadFirmwareAction; }
  QAction* DeleteFirmwareAction() const { return FDeleteFirmwareAction; }
  QTableWidget* FirmwaresGrid() const { return FFirmwaresGrid; }
  QPushButton* StopButton() const { return FStop; }
  QPushButton* ExitButton() const { return FExitButton; }

  // Selects a data row (from 1) as a click on it does.
  void SelectRow(int Row);
  void UpdateActions();

  void reject() override;

 protected:
  void closeEvent(QCloseEvent* Event) override;

 private:
  class TAnimationBox;

  bool IsIdle() const;
  void ActionExecute(QAction* Action);
  void DownloadFirmware();
  void FillGrid();
  void UpdatePanels();
  void UpdateLog();
  void PhaseTimerTimer();
  void StopClick();
  void DownloadPhase(const QString& Text, bool SameLine);
  void DownloadAnimation(bool Visible, int32_t Percent);
  QString FirmwareFolder() const;

  IBoardConnectionHost& FHost;
  int FAnimationStep = -1;
  bool FDownloadingFirmware = false;
  std::unique_ptr<TFirmwareManager> FFirmwareManager;
  PFirmwareInfo FSelectedInfo = nullptr;
  int FSelectedNodeIndex = -1;
  QStringList FLogLines;
  bool FBlinkVisible = true;
  int FBlinkTicks = 0;

  QToolBar* FToolBar;
  QAction* FDownloadFirmwareAction;
  QAction* FScanFirmwareFolderAction;
  QAction* FUploadFirmwareAction;
  QAction* FDeleteFirmwareAction;
  QTableWidget* FFirmwaresGrid;
  QLabel* FHaveBetaLabel;
  QStackedWidget* FPanels;
  QWidget* FChangelogPanel;
  QLabel* FChangelogLabel;
  QTextEdit* FChangelog;
  QWidget* FDownloadPanel;
  QLabel* FDownloadFirmwareLabel;
  QTextEdit* FDownloadLog;
  QWidget* FAnimationPanel;
  TAnimationBox* FAnimationBox;
  QLabel* FAnimationCaption;
  QPushButton* FStop;
  QPushButton* FExitButton;
  QTimer* FPhaseTimer;
};
