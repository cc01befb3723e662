// The stay-on-top tool window " Runtime Data Info": one row per runtime data item of the current compilation (the
// answers a running program was given: probe results, input waits, operator values, input groups) and a status
// line with their count. It keeps no copy: once a second while visible it reads the count (and, with the switch
// /srdwfi, what the exchange waits for) under the runtime data manager's lock, and each cell is read from the manager
// when it is painted. Selecting a row moves the program editor to the item's line. One instance for the whole run,
// made by the main window; its place, size, state and visibility live in the desktop file. Main thread only.
#pragma once

#include "vxIMemento.h"

#include <QAbstractTableModel>
#include <QTimer>
#include <QWidget>

#include <functional>

class QLabel;
class QStatusBar;
class QTableView;
class IMachineProgramLink;
class TCompileRuntimeDataManager;

// The items of a runtime data manager as rows; the row count is set from outside (once a second), every cell is read
// from the manager when asked. The manager comes from Source each time (nullptr: no project manager).
class TRuntimeDataGridModel final : public QAbstractTableModel {
  Q_OBJECT
 public:
  explicit TRuntimeDataGridModel(std::function<TCompileRuntimeDataManager*()> Source, QObject* Parent = nullptr);

  void SetItemCount(int Count);
  void Repaint();

  int rowCount(const QModelIndex& Parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& Parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& Index, int Role) const override;
  QVariant headerData(int Section, Qt::Orientation Orientation, int Role) const override;

 private:
  std::function<TCompileRuntimeDataManager*()> FSource;
  int FCount = 0;
};

class TRuntimeDataInfoView final : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kClientWidth = 668;
  static constexpr int kClientHeight = 336;
  static constexpr int kMinimumWidth = 400;
  static constexpr int kMinimumHeight = 150;
  static constexpr int kRefreshIntervalMs = 1000;

  // Built hidden, without owner.
  explicit TRuntimeDataInfoView(IMachineProgramLink& MachineProgram);
  ~TRuntimeDataInfoView() override;

  void ReTranslate();
  // Place, size, window state and visibility from the element "runtime_data_info" of Memento (the desktop file's
  // root); nothing changes without it. The window is kept within reach on the primary screen.
  void LoadFromMemento(const IMementoPtr& Memento);
  void SaveToMemento(const IMementoPtr& Memento);

  // One refresh: count, status line, grid or empty panel.
  void RefreshTimerTimer();
  // The selection of grid row Row (1 = the first item).
  void RuntimeDataGridSelectCell(int Row);

  QTableView* Grid() const { return FGrid; }
  TRuntimeDataGridModel* Model() const { return FModel; }
  QLabel* EmptyRuntimeDataPanel() const { return FEmptyPanel; }
  QStatusBar* StatusBar() const { return FStatusBar; }
  QString StatusText() const;
  const QTimer& RefreshTimer() const { return FRefreshTimer; }

 protected:
  void showEvent(QShowEvent* Event) override;
  void hideEvent(QHideEvent* Event) override;
  void closeEvent(QCloseEvent* Event) override;
  bool eventFilter(QObject* Watched, QEvent* Event) override;

 private:
  TCompileRuntimeDataManager* Source() const;

  IMachineProgramLink& FMachineProgram;
  TRuntimeDataGridModel* FModel = nullptr;
  QTableView* FGrid = nullptr;
  QWidget* FGridPanel = nullptr;
  QLabel* FEmptyPanel = nullptr;
  QStatusBar* FStatusBar = nullptr;
  QLabel* FStatusLabel = nullptr;
  QTimer FRefreshTimer;
  // Shown when the program's end closed it (Qt closes every window before the main window writes the desktop file).
  bool FShownAtProgramEnd = false;
};
