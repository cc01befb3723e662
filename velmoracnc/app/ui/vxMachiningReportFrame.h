// The machining report page of the main window's centre area: a fixed-layout text of the tool-path information that
// the offline interpolation of the last compilation produced (path lengths, per-tool lengths, extents of the tool
// centre point and of the joints, planned time). The texts are not translated.
#pragma once

#include "vxCNCInterpolatorTypes.h"
#include "vxDesktopComponents.h"

#include <QString>
#include <QWidget>

class QPlainTextEdit;

// The report of Info, lines joined by CR LF; Developer adds the lines of the development-team switch (/dt).
QString MachiningReportText(const TCNCToolPathInfo& Info, bool Developer);

class TMachiningReportFrame final : public QWidget, public IMachiningReportFrame {
 public:
  // Info: the tool-path information of the last compilation (the window's project link).
  TMachiningReportFrame(IDesktopProjectLink* Project, QWidget* Parent);

  QWidget* Widget() override { return this; }
  // Clears the report; with data fills it from the project's tool-path information at once.
  void UpdateObjects(bool HasData) override;

  QPlainTextEdit* ReportMemo() const { return FReportMemo; }

 private:
  IDesktopProjectLink* FProject;
  QPlainTextEdit* FReportMemo;
};
