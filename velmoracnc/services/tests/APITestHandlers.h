// Test handlers entered into copies of the program's request tables (the table seam), and a host with its own CNC
// log and feature set. Shared by the engine and server tests and by the api_test_server program.
#pragma once

#include "vxAPIEngineHost.h"
#include "vxAPIRequestTables.h"
#include "vxAPIRequestsManager.h"
#include "vxAPITypes.h"
#include "vxCNCLogManager.h"
#include "vxExceptionUtils.h"
#include "vxSysUtils.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>

class TTestEngineHost final : public IAPIEngineHost {
 public:
  TCNCLogManager* APICNCLogManager() override { return Log; }
  TCNCAvailableFeatures APIAvailableFeatures() override {
    std::lock_guard<std::mutex> lock(FLock);
    return FFeatures;
  }
  void SetFeatures(const TCNCAvailableFeatures& features) {
    std::lock_guard<std::mutex> lock(FLock);
    FFeatures = features;
  }

  TCNCLogManager* Log = nullptr;

 private:
  std::mutex FLock;
  TCNCAvailableFeatures FFeatures;
};

inline QString ThreadName() { return IsMainThread() ? QStringLiteral("main") : QStringLiteral("calling"); }

// The program's tables with these test handlers:
//   get "cnc.info" (main), "enabled.commands" (calling): {"res":{"thread":"main"|"calling"}}
//   cmd "cnc.homing" (required integer, any value), "cnc.jog.command" (optional integer): {"res":{"value":N}}
//   cmd "cnc.mdi.command" (required text), "program.analysis" (optional text): {"res":"<the text, escaped>"}
//   cmd "cnc.start" raises std::runtime_error, "cnc.stop" the silent abort, "cnc.pause" an int
//   cmd "cnc.continue" (feature first): true
//   get "toolpath.data" (calling): "size" bytes 0, 1, 2, ... (mod 251) after {"res":{"data_size":size}}; a negative
//       size leaves bytes behind and raises
//   get "cnc.parameters" (main): an answer of exactly "length" characters
//   get "system.info" (main): an empty answer
//   set "override" (main): true
//   get "vm.geometry.info": no handler, as a row the program does not serve
inline std::shared_ptr<TAPIRequestTables> MakeAPITestTables() {
  auto tables = std::make_shared<TAPIRequestTables>(*DefaultAPIRequestTables());
  auto set = [&](TAPIGroup group, std::string_view name, TAPIHandler handler) {
    tables->Find(group, name)->Handler = std::move(handler);
  };
  const auto thread = [](TAPIRequestsManager& e, const TAPICall&) {
    e.SetProcResult(QStringLiteral("{\"res\":{\"thread\":\"%1\"}}").arg(ThreadName()));
  };
  const auto integer = [](TAPIRequestsManager& e, const TAPICall& c) {
    e.SetProcResult(QStringLiteral("{\"res\":{\"value\":%1}}").arg(c.Integer));
  };
  const auto text = [](TAPIRequestsManager& e, const TAPICall& c) {
    e.SetProcResult(QStringLiteral("{\"res\":\"%1\"}").arg(e.EscapeJSONText(c.Text)));
  };
  set(TAPIGroup::Get, "cnc.info", thread);
  set(TAPIGroup::Get, "enabled.commands", thread);
  set(TAPIGroup::Cmd, "cnc.homing", integer);
  // The program's row takes masks of 1..63 only; here it echoes any 32-bit integer.
  tables->Find(TAPIGroup::Cmd, "cnc.homing")->Argument = {TAPIArgumentKind::Integer, "axes.mask", true};
  set(TAPIGroup::Cmd, "cnc.jog.command", integer);
  set(TAPIGroup::Cmd, "cnc.mdi.command", text);
  set(TAPIGroup::Cmd, "program.analysis", text);
  set(TAPIGroup::Cmd, "cnc.start", [](TAPIRequestsManager&, const TAPICall&) { throw std::runtime_error("test"); });
  set(TAPIGroup::Cmd, "cnc.stop", [](TAPIRequestsManager&, const TAPICall&) { RaiseAbort(); });
  set(TAPIGroup::Cmd, "cnc.pause", [](TAPIRequestsManager&, const TAPICall&) { throw 42; });
  set(TAPIGroup::Cmd, "cnc.continue", [](TAPIRequestsManager& e, const TAPICall&) { e.SetProcResult(APIReplyTrue); });
  set(TAPIGroup::Get, "toolpath.data", [](TAPIRequestsManager& e, const TAPICall& c) {
    int32_t size = 0;
    if (!c.Request.GetInt32({"size"}, size)) return;
    QByteArray bytes(size < 0 ? 16 : size, Qt::Uninitialized);
    for (qsizetype i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
    e.SetResultRawData(bytes);
    if (size < 0) throw std::runtime_error("failed after filling the bytes");
    e.SetProcResult(QStringLiteral("{\"res\":{\"data_size\":%1}}").arg(size));
  });
  set(TAPIGroup::Get, "cnc.parameters", [](TAPIRequestsManager& e, const TAPICall& c) {
    int32_t length = 0;
    if (!c.Request.GetInt32({"length"}, length) || length < 11) return;
    e.SetProcResult(QStringLiteral("{\"res\":\"%1\"}").arg(QString(length - 10, u'x')));
  });
  set(TAPIGroup::Get, "system.info", [](TAPIRequestsManager& e, const TAPICall&) { e.SetProcResult(QString()); });
  set(TAPIGroup::Set, "override", [](TAPIRequestsManager& e, const TAPICall&) { e.SetProcResult(APIReplyTrue); });
  set(TAPIGroup::Get, "vm.geometry.info", nullptr);
  return tables;
}
