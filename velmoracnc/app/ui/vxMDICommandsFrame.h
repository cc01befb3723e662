// The floating MDI panel: a small G-code editor in which the operator types blocks, "Execute" that hands the whole
// text to the CNC manager's ExecuteMDI, and three status lines of the interpreter's modal state, path control and
// dynamics, and active feed and speed (read from the numbered G-code parameters). While an MDI text runs the editor
// follows the line the board executes.
#pragma once

#include "vxCNCTypes.h"
#include "vxDesktopComponents.h"

#include <QString>
#include <QWidget>

#include <optional>
#include <vector>

class IMachineJobLink;
class IMachineSettingsLink;
class IMachineStateLink;
class QPushButton;
class TGCodeEditor;
class THTMLStaticText;
class TNGCParameters;

struct TMDIStatusLines {
  QString Line1, Line2, Line3;
};
// The three status lines of the parameters in units mode Mode (HTML of the program's labels).
TMDIStatusLines MDIStatusLines(const TNGCParameters& Parameters, TUnitsMode Mode);

class TMDICommandsFrame final : public QWidget, public IMDICommandsFrame {
 public:
  static constexpr int kWidth = 338;
  static constexpr int kHeight = 210;

  TMDICommandsFrame(IMachineStateLink& MachineState, IMachineSettingsLink& MachineSettings, IMachineJobLink& MachineJob,
                    IDesktopProjectLink* Project, QWidget* Parent);

  QWidget* Widget() override { return this; }
  void UpdateProperties() override;
  void UpdateObjects() override;
  void ShowGCodeLine(int32_t Line) override;
  void FocusCommand() override;

  TGCodeEditor* Editor() const { return FMDICodeEditor; }
  THTMLStaticText* StatusLine(int Index) const { return FStatusLines[Index]; }
  QPushButton* ExecuteButton() const { return FExecuteButton; }
  void ButtonClick();

 private:
  void ApplyEditorSettings();
  void SetActiveLineColor(uint32_t Color);

  IMachineStateLink& FMachineState;
  IMachineSettingsLink& FMachineSettings;
  IMachineJobLink& FMachineJob;
  IDesktopProjectLink* FProject;
  TGCodeEditor* FMDICodeEditor = nullptr;
  THTMLStaticText* FStatusLines[3] = {};
  QPushButton* FExecuteButton = nullptr;
  // The status lines last made and what they were made of: the refresh makes them again only when that changed.
  struct TStatusSource {
    std::vector<double> Values;
    TUnitsMode Mode = unmdMM;
    TMDIStatusLines Lines;
  };
  std::optional<TStatusSource> FStatusSource;
};
