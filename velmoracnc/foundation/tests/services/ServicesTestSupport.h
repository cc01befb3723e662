// Shared helpers of the foundation services tests.
#pragma once

#include "../core/TestSupport.h"
#include "vxDialogUtils.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <ostream>
#include <mutex>
#include <vector>

// Readable texts in test failures.
inline void PrintTo(const QString& Text, std::ostream* Os) { *Os << '"' << Text.toStdString() << '"'; }

inline QString TestCataloguesDir() { return QStringLiteral(VX_TEST_CATALOGUES); }

// Records the boxes instead of showing them; installed for the length of a scope.
class TRecordingMessageHost final : public IMessageBoxHost {
 public:
  TRecordingMessageHost() : FPrevious(GetMessageBoxHost()) { SetMessageBoxHost(this); }
  ~TRecordingMessageHost() override { SetMessageBoxHost(FPrevious); }

  int32_t ShowCustomMessage(const TCustomMessageRequest& Request) override {
    std::lock_guard<std::mutex> guard(FLock);
    Customs.push_back(Request);
    return Answer;
  }
  void ShowErrorMessage(const TErrorMessageRequest& Request) override {
    std::lock_guard<std::mutex> guard(FLock);
    Errors.push_back(Request);
  }
  void Clear() {
    std::lock_guard<std::mutex> guard(FLock);
    Errors.clear();
    Customs.clear();
  }

  std::vector<TErrorMessageRequest> Errors;
  std::vector<TCustomMessageRequest> Customs;
  int32_t Answer = CustomButtonBase;

 private:
  std::mutex FLock;
  IMessageBoxHost* FPrevious;
};
