// What a benchmark of the whole program sets up before its managers start: message boxes that answer at once without
// showing anything (the first button), and a user data folder of its own, a temporary one removed at the end, with
// hardware monitoring off ("/dhm"), and the switches a benchmark adds.
#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include "vxDialogUtils.h"
#include "vxModuleInfo.h"
#include "vxSysUtils.h"

class TBenchProgramScope {
 public:
  explicit TBenchProgramScope(const QStringList& Switches = {}) {
    SetMessageBoxHost(&FBoxes);
    SetCmdLineParams(QStringList{"/user_data_path=" + FUserData.path(), "/dhm"} + Switches);
    ParseCommandLine(false);
  }
  ~TBenchProgramScope() { SetMessageBoxHost(nullptr); }
  QString UserDataPath() const { return FUserData.path(); }
  TBenchProgramScope(const TBenchProgramScope&) = delete;
  TBenchProgramScope& operator=(const TBenchProgramScope&) = delete;

 private:
  class TSilentBoxes final : public IMessageBoxHost {
   public:
    int32_t ShowCustomMessage(const TCustomMessageRequest&) override { return CustomButtonBase; }
    void ShowErrorMessage(const TErrorMessageRequest&) override {}
  };

  TSilentBoxes FBoxes;
  QTemporaryDir FUserData;
};
