// What a benchmark of the whole program sets up before its managers start: message boxes that answer at once without
// showing anything (the first button), and a user data folder of its own, a temporary one removed at the end, with
// hardware monitoring off ("/dhm").
#pragma once

#include <QStringList>
#include <QTemporaryDir>

#include "vxDialogUtils.h"
#include "vxModuleInfo.h"
#include "vxSysUtils.h"

class TBenchProgramScope {
 public:
  TBenchProgramScope() {
    SetMessageBoxHost(&FBoxes);
    SetCmdLineParams({"/user_data_path=" + FUserData.path(), "/dhm"});
    ParseCommandLine(false);
  }
  ~TBenchProgramScope() { SetMessageBoxHost(nullptr); }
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
