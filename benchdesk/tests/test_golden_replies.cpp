// The client's reply readers against the server's own replies: every reply of a query the client reads, as the real
// program wrote it into the recorded golden files of the API tests (metric, inch, idle, running, disconnected), must
// fill its record whole. A member the client looks for under a name or at a place the server does not write fails
// the whole record, and so this test.
#include "vxAPIReplyReader.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <QDir>
#include <QFile>

#include <functional>
#include <map>
#include <set>

namespace {

template <typename R>
bool Reads(const QByteArray& Reply) {
  R record;
  return ReadAPIReply(Reply, record) && record.HasData;
}

const std::map<std::string, std::function<bool(const QByteArray&)>>& Readers() {
  static const std::map<std::string, std::function<bool(const QByteArray&)>> readers = {
      {"axes.info", Reads<TAPIAxesInfo>},
      {"cnc.info", Reads<TAPICNCInfo>},
      {"compile.info", Reads<TAPICompileInfo>},
      {"digital.inputs", Reads<TAPIDigitalInputs>},
      {"digital.outputs", Reads<TAPIDigitalOutputs>},
      {"analog.inputs", Reads<TAPIAnalogInputs>},
      {"analog.outputs", Reads<TAPIAnalogOutputs>},
      {"enabled.commands", Reads<TAPIEnabledCommands>},
      {"machining.info", Reads<TAPIMachiningInfo>},
      {"system.info", Reads<TAPISystemInfo>},
  };
  return readers;
}

TEST(GoldenReplies, EveryRecordedReplyOfAQueryTheClientReadsFillsItsRecord) {
  const QDir golden(qEnvironmentVariable("VX_SOURCE_DIR") + QStringLiteral("/tests/python/golden"));
  const QStringList files = golden.entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name);
  ASSERT_FALSE(files.isEmpty()) << golden.path().toStdString();
  std::set<std::string> read;
  for (const QString& name : files) {
    QFile file(golden.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
      if (!lines[i].startsWith("> ") || !lines[i + 1].startsWith("< ")) continue;
      const nlohmann::json request = nlohmann::json::parse(lines[i].mid(2).toStdString(), nullptr, false);
      if (!request.is_object() || !request.contains("get")) continue;
      const std::string query = request["get"].get<std::string>();
      const auto reader = Readers().find(query);
      if (reader == Readers().end()) continue;
      const QByteArray reply = lines[i + 1].mid(2);
      // A refused query ({"res":false}) has no record to fill.
      const nlohmann::json parsed = nlohmann::json::parse(reply.toStdString(), nullptr, false);
      if (!parsed.is_object() || !parsed["res"].is_object()) continue;
      EXPECT_TRUE(reader->second(reply)) << name.toStdString() << ", line " << i + 2 << ": " << query;
      read.insert(query);
    }
  }
  // Every query the client reads has at least one recorded reply.
  for (const auto& [query, _] : Readers()) EXPECT_TRUE(read.count(query)) << query;
}

}  // namespace
