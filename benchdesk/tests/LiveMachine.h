// Helpers of the tests against the main job: a connected engine, the emulator's control channel, the program's
// request log, and waiting for the machine.
#pragma once

#include "MainJob.h"
#include "vxAPITCPEngineClient.h"

#include <QJsonArray>

#include <gtest/gtest.h>

#include <functional>

// Asks the emulator's control channel; fails the test when the emulator refuses.
inline QJsonObject Control(TMainJob& Job, const QJsonObject& Request) {
  TLineClient control(Job.ControlPort);
  const QJsonObject reply = control.Ask(Request);
  EXPECT_TRUE(reply.value(QStringLiteral("ok")).toBool()) << QJsonDocument(Request).toJson().toStdString();
  return reply;
}

// The "res" of a request sent on a connection of its own.
inline QJsonValue AskAPI(TMainJob& Job, const QJsonObject& Request) {
  TLineClient api(Job.APIPort);
  return api.Ask(Request).value(QStringLiteral("res"));
}

// Polls Done (a blocking check) until it holds or TimeoutMs passed, serving events between the checks.
inline bool WaitUntil(const std::function<bool()>& Done, int TimeoutMs = 20000) { return PumpUntil(Done, TimeoutMs); }

// The texts of the requests in the program's log ("API REQ [peer] -> text"), in order.
inline QStringList LoggedRequests(const TMainJob& Job) {
  QStringList requests;
  for (const QString& line : Job.Log().split(u'\n')) {
    const qsizetype at = line.indexOf(QStringLiteral("API REQ "));
    if (at < 0) continue;
    const qsizetype arrow = line.indexOf(QStringLiteral(" -> "), at);
    if (arrow >= 0) requests << line.mid(arrow + 4).trimmed();
  }
  return requests;
}

// The board connected and homed, with scripted positions, tool, feed, line and inputs; machine time stopped so that
// nothing moves on by itself. Waits until the program shows the scripted line.
inline void ScriptMachine(TMainJob& Job) {
  AskAPI(Job, {{"cmd", "cnc.connection.open"}});  // false when a test before opened it already
  Control(Job, {{"cmd", "machine"}, {"homed", true}});
  Control(Job, {{"cmd", "time"}, {"pause", true}});
  Control(Job, {{"cmd", "machine"},
                {"joint", QJsonArray{25400, -1500, -50000, 90000, 0, 0}},
                {"tcp", QJsonArray{25400, -1500, -85000}},
                {"offset", QJsonArray{1000, 2000, -3000, 45000, 0, 0}},
                {"velocity", QJsonArray{2540, 0, -127, 900, 0, 0}},
                {"tool_id", 3},
                {"slot_id", 7},
                {"spindle_status", 2},  // the tool holder locked in the spindle, which stands still
                {"tool_offset", QJsonArray{0, 250, 35000}},
                {"gcode_line", 42},
                {"feed_programmed", 1500},
                {"feed_target", 1400},
                {"feed_reference", 1500}});
  QJsonArray inputs;
  for (int i = 0; i < 128; ++i) inputs.append(i == 0 || i == 2 || i == 127 ? 1 : 0);
  Control(Job, {{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"values", inputs}});
  Control(Job, {{"cmd", "set"}, {"symbol", "I_O.AnalogInputsValue"}, {"values", QJsonArray{123, -5}}});
  // The program reads the board's values in groups, each on a refresh of its own: under load one group may already
  // show the script while another does not yet. Wait until every group the tests read shows it.
  ASSERT_TRUE(WaitUntil([&] {
    const QJsonObject info = AskAPI(Job, {{"get", "cnc.info"}}).toObject();
    const QJsonObject axes = AskAPI(Job, {{"get", "axes.info"}}).toObject();
    const auto values = [&](const char* Get) {
      return AskAPI(Job, {{"get", QString::fromLatin1(Get)}}).toObject().value(QStringLiteral("value")).toArray();
    };
    return info.value(QStringLiteral("gcode.line")).toInt() == 42 &&
           info.value(QStringLiteral("feed")).toObject().value(QStringLiteral("programmed")).toInt() == 1500 &&
           info.value(QStringLiteral("tool")).toObject().value(QStringLiteral("id")).toInt() == 3 &&
           axes.value(QStringLiteral("joint.position")).toArray().at(0).toDouble() == 25.4 &&
           axes.value(QStringLiteral("actual.velocity")).toArray().at(2).toDouble() == -127 &&
           values("digital.inputs").at(127).toInt() == 1 && values("analog.inputs").at(0).toDouble() == 12.3;
  }));
}

inline void SetUnits(TMainJob& Job, int Mode) {
  ASSERT_EQ(AskAPI(Job, {{"set", "localization"}, {"units.mode", Mode}}), QJsonValue(true));
}
