// Connections that poll the calling-thread queries at once, over the real API server, while the board answers late
// and the main thread rebuilds the language list again and again: every reply must be complete and describe one
// moment (no torn feature set, language list or I/O array).
#include "APIMachineTestSupport.h"

#include "ServicesTestSupport.h"
#include "vxAPITCPEngineServer.h"
#include "vxGNUGetTextUtils.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>

#include <atomic>
#include <thread>

using namespace apitest;

namespace {

// A message catalogue holding only its header entry (all that the language list reads).
QByteArray HeaderOnlyCatalogue(const QByteArray& Header) {
  constexpr quint32 kMagic = 0x950412de;
  constexpr quint32 kOriginals = 28;  // the tables follow the 28-byte head
  constexpr quint32 kTranslations = 36;
  constexpr quint32 kStrings = 44;
  QByteArray mo(kStrings, '\0');
  const auto put = [&mo](quint32 Offset, quint32 Value) { qToLittleEndian(Value, mo.data() + Offset); };
  put(0, kMagic);
  put(8, 1);  // one entry: msgid "" with the header as its translation
  put(12, kOriginals);
  put(16, kTranslations);
  put(24, kStrings);  // no hash table
  put(kOriginals, 0);
  put(kOriginals + 4, kStrings);
  put(kTranslations, static_cast<quint32>(Header.size()));
  put(kTranslations + 4, kStrings + 1);
  mo.append('\0').append(Header).append('\0');
  return mo;
}

bool WriteCatalogue(const QString& Folder, const QString& Locale, const QByteArray& Team) {
  if (!QDir().mkpath(Folder + "/" + Locale + "/LC_MESSAGES")) return false;
  QFile f(Folder + "/" + Locale + "/LC_MESSAGES/default.mo");
  const QByteArray header = "Project-Id-Version: VelmoraCNC 1.0\nLanguage-Team: " + Team +
                            "\nLanguage: " + Locale.toLatin1() + "\nContent-Type: text/plain; charset=UTF-8\n";
  return f.open(QIODevice::WriteOnly) && f.write(HeaderOnlyCatalogue(header)) > 0;
}

constexpr int kConnections = 8;
constexpr int kRounds = 15;
const char* const kPolled[] = {R"({"get":"enabled.commands"})", R"({"get":"localization.info"})",
                               R"({"get":"digital.inputs"})"};

}  // namespace

class QueriesUnderLoad : public ConnectedAPIMachine {};

TEST_F(QueriesUnderLoad, EveryReplyIsWholeWhileTheBoardIsSlowAndTheLanguagesAreReloaded) {
  // Two sets of catalogues whose lists differ in length and in every text.
  QTemporaryDir one, two;
  ASSERT_TRUE(WriteCatalogue(one.path(), "it", "Squadra \"uno\""));
  ASSERT_TRUE(WriteCatalogue(two.path(), "de", "Team \\zwei\\"));
  ASSERT_TRUE(WriteCatalogue(two.path(), "it", "Squadra due"));
  QJsonArray inputs;
  for (int i = 0; i < 128; ++i) inputs.append((i * 7) % 2);
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "set"}, {"symbol", "I_O.DigitalInputsState"}, {"values", inputs}})
                  .value("ok")
                  .toBool());

  // What a quiet machine answers.
  TGNURetranslateManager& languages = GNURetranslateManager();
  ASSERT_TRUE(languages.UpdateLocaleInfos(one.path()));
  const QString languagesOne = AskLine(kPolled[1]);
  ASSERT_TRUE(languages.UpdateLocaleInfos(two.path()));
  const QString languagesTwo = AskLine(kPolled[1]);
  ASSERT_NE(languagesOne, languagesTwo);
  const QString features = AskLine(kPolled[0]);
  const QString digital = AskLine(kPolled[2]);
  ASSERT_TRUE(digital.startsWith(R"({"res":{"value":[0,1,0,1,)")) << digital.toStdString();

  TServiceServersManager& servers = Servers();
  servers.SetAPIServerEnabled(true);
  servers.SetAPIServerListenPort(0);
  servers.SetAPIServerListenAddress("127.0.0.1");
  servers.SetAPIServerSecurityPolicy(cnsp_None);
  ASSERT_TRUE(servers.Start());
  ASSERT_TRUE(servers.Active());
  const uint16_t port = servers.APITCPServer().ServerPort();
  ASSERT_TRUE(Emu.Control(QJsonObject{{"cmd", "fault"}, {"name", "slow"}, {"ms", 2}}).value("ok").toBool());

  std::atomic<int> finished{0};
  std::atomic<int> wrong{0};
  std::vector<QString> firstWrong(kConnections);
  std::vector<std::thread> clients;
  for (int c = 0; c < kConnections; ++c) {
    clients.emplace_back([&, c]() {
      TLoopbackClient client(port);
      for (int round = 0; round < kRounds && client.Connected(); ++round) {
        for (const char* request : kPolled) {
          client.Send(QByteArray(request) + "\n");
          QByteArray raw = client.Line();
          const bool whole = raw.endsWith("\r\n");
          const QString line = QString::fromUtf8(raw.left(raw.size() - (whole ? 2 : 0)));
          const bool right = !whole                  ? false
                             : request == kPolled[0] ? line == features
                             : request == kPolled[1] ? line == languagesOne || line == languagesTwo
                                                     : line == digital;
          if (!right && wrong++ == 0) firstWrong[c] = line;
        }
      }
      ++finished;
    });
  }
  // Meanwhile the main thread rebuilds the list from one set and the other.
  int reloads = 0;
  while (finished < kConnections) {
    languages.UpdateLocaleInfos(++reloads % 2 ? one.path() : two.path());
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  for (std::thread& t : clients) t.join();
  Emu.Control(QJsonObject{{"cmd", "fault"}, {"op", "clear"}});
  EXPECT_TRUE(servers.Stop());
  EXPECT_EQ(wrong, 0) << [&]() {
    for (const QString& w : firstWrong)
      if (!w.isNull()) return w.toStdString();
    return std::string();
  }();
  EXPECT_GT(reloads, 1);
}
