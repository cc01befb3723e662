// The feed list: a small stay-on-top tool window listing the loaded program's feed-rate changes in order, one row per
// change with its tool, the tool's colour, the program line and the feed. Choosing a row moves the program editor to
// that line. Refilled by the main window after compilations; a refill never moves the editor.
#pragma once

#include "vxToolPathManagerTypes.h"

#include <QWidget>

#include <functional>
#include <vector>

class QTableWidget;
class IMachineProgramLink;
class IMachineSettingsLink;

class TFeedListView final : public QWidget {
 public:
  static constexpr int kClientWidth = 350;
  static constexpr int kClientHeight = 500;
  // The selected row's background, 0xEACAB6 in the blue-green-red order of the program's colours.
  static constexpr uint32_t kSelectionColor = 15387318;

  using TFeedRatesSource = std::function<std::vector<TFeedRateInfo>()>;
  // Rows come from Source (the program's feed-rate list); tool colours, units and the editor from Manager.
  TFeedListView(IMachineSettingsLink& MachineSettings, IMachineProgramLink& MachineProgram, TFeedRatesSource Source,
                QWidget* Parent = nullptr);

  // Refills the grid from the current feed-rate list (only while the window is visible).
  void UpdateObjects();
  void ReTranslate();
  QTableWidget* Grid() const { return FGrid; }
  // The rows shown, one per feed-rate change.
  const std::vector<TFeedRateInfo>& Rows() const { return FRows; }
  // Text of a cell as drawn ("T13", "( Default )", the feed in the display units).
  QString CellText(int Row, int Column) const;
  // Colour of a tool as drawn in the "Color" column (the program settings' tool colour by tool number mod 10, of the
  // program's installed CNC manager).
  QColor ToolColor(int32_t Tool) const;

 protected:
  void showEvent(QShowEvent* Event) override;
  void keyPressEvent(QKeyEvent* Event) override;

 private:
  class TCellDelegate;
  void SelectCell(int Row);

  IMachineSettingsLink& FMachineSettings;
  IMachineProgramLink& FMachineProgram;
  TFeedRatesSource FSource;
  QTableWidget* FGrid;
  std::vector<TFeedRateInfo> FRows;
  bool FInUpdate = false;
};
