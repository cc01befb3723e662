// The engine's transport against a scripted peer: request lines end in CR LF, a late or cut reply is never taken for
// the next request's, a reply may come in pieces, a line over the cap fails alone, and nothing leaves while the
// engine is not connected.
#include "ScriptedPeer.h"
#include "vxAPITCPEngineClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace {

const QByteArray CompileInfoReply =
    R"({"res":{"code":0,"code.line":0,"file.line":0,"file.name":"","message":"late","state":7}})";
const QByteArray FreshCompileInfoReply =
    R"({"res":{"code":0,"code.line":0,"file.line":0,"file.name":"","message":"fresh","state":1}})";

void Connect(TAPITCPEngineClient& Engine, quint16 Port) {
  Engine.SetHost(QStringLiteral("127.0.0.1"));
  Engine.SetPort(Port);
  Engine.SetActive(true);
  ASSERT_TRUE(Engine.Active());
}

void Sleep(int Ms) { std::this_thread::sleep_for(std::chrono::milliseconds(Ms)); }

}  // namespace

TEST(EngineTransport, ALateReplyIsDiscardedBeforeTheNextRequest) {
  int asked = 0;
  TScriptedPeer peer([&](const QByteArray&) {
    // The first answer comes long after the client's wait; the second at once.
    return ++asked == 1 ? PeerReply(CompileInfoReply, TAPITCPEngineClient::QueryReplyTimeoutMs + 300)
                        : PeerReply(FreshCompileInfoReply);
  });
  TAPITCPEngineClient engine;
  Connect(engine, peer.Port());
  EXPECT_FALSE(engine.GetCompileInfo().HasData);
  Sleep(600);  // the late reply is in by now
  const TAPICompileInfo info = engine.GetCompileInfo();
  ASSERT_TRUE(info.HasData);
  EXPECT_EQ(info.CodeMessage, QStringLiteral("fresh"));
  // Every request line ends in CR LF.
  const QList<QByteArray> requests = peer.Requests();
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0], QByteArray(R"({"get":"compile.info"})") + '\r');
}

TEST(EngineTransport, TheRestOfAReplyCutByTheDeadlineIsNoReply) {
  int asked = 0;
  TScriptedPeer peer([&](const QByteArray&) -> std::vector<TPeerChunk> {
    if (++asked == 1)
      return {{CompileInfoReply.left(20), 0},
              {CompileInfoReply.mid(20) + "\r\n", TAPITCPEngineClient::QueryReplyTimeoutMs + 100}};
    return PeerReply(FreshCompileInfoReply);
  });
  TAPITCPEngineClient engine;
  Connect(engine, peer.Port());
  EXPECT_FALSE(engine.GetCompileInfo().HasData);
  // Asked again at once: the tail of the first reply arrives while the client waits for the second.
  const TAPICompileInfo info = engine.GetCompileInfo();
  ASSERT_TRUE(info.HasData);
  EXPECT_EQ(info.CodeMessage, QStringLiteral("fresh"));
}

TEST(EngineTransport, AReplyInPiecesIsOneLine) {
  TScriptedPeer peer([](const QByteArray&) -> std::vector<TPeerChunk> {
    return {{CompileInfoReply.left(10), 0},
            {CompileInfoReply.mid(10, 30), 60},
            {CompileInfoReply.mid(40) + "\r", 60},
            {"\n", 60}};
  });
  TAPITCPEngineClient engine;
  Connect(engine, peer.Port());
  const TAPICompileInfo info = engine.GetCompileInfo();
  ASSERT_TRUE(info.HasData);
  EXPECT_EQ(info.State, 7);
}

TEST(EngineTransport, AReplyLineOverTheCapFailsAloneAndTheLinkGoesOn) {
  // {"res":{"x":"...","code":...}} padded to an exact number of bytes before its line end.
  auto padded = [](qsizetype Size) {
    const QByteArray head = R"({"res":{"code":0,"code.line":0,"file.line":0,"file.name":"","state":1,"message":")";
    const QByteArray tail = R"("}})";
    return head + QByteArray(Size - head.size() - tail.size(), 'x') + tail;
  };
  const QByteArray overCap = padded(TAPITCPEngineClient::MaxReplyLineBytes + 1);
  const QByteArray atCap = padded(TAPITCPEngineClient::MaxReplyLineBytes);
  ASSERT_EQ(overCap.size(), 16385);
  int asked = 0;
  TScriptedPeer peer([&](const QByteArray& line) {
    if (line.contains("cnc.start")) return PeerReply(R"({"res":true})");
    return PeerReply(++asked == 1 ? overCap : atCap);
  });
  TAPITCPEngineClient engine;
  Connect(engine, peer.Port());
  EXPECT_FALSE(engine.GetCompileInfo().HasData);
  EXPECT_TRUE(engine.GetCompileInfo().HasData);
  EXPECT_TRUE(engine.CNCStart());
  EXPECT_TRUE(engine.Active());
}

TEST(EngineTransport, NothingIsSentWhileDisconnectedAndTheAddressHoldsWhileConnected) {
  TScriptedPeer peer([](const QByteArray&) { return PeerReply(R"({"res":true})"); });
  TAPITCPEngineClient engine;
  engine.SetHost(QStringLiteral("127.0.0.1"));
  engine.SetPort(peer.Port());
  EXPECT_FALSE(engine.CNCStart());
  EXPECT_FALSE(engine.CNCJogCommand(4));
  EXPECT_FALSE(engine.SetOverrideFeed(50));
  EXPECT_EQ(engine.GetCNCInfo(), TAPICNCInfo());
  EXPECT_EQ(engine.GetDigitalInputs(), TAPIDigitalInputs());
  Sleep(100);
  EXPECT_EQ(peer.Connections(), 0);
  EXPECT_TRUE(peer.Requests().isEmpty());

  engine.SetActive(true);
  engine.SetHost(QStringLiteral("10.0.0.1"));
  engine.SetPort(1);
  EXPECT_EQ(engine.Host(), QStringLiteral("127.0.0.1"));
  EXPECT_EQ(engine.Port(), peer.Port());
  EXPECT_TRUE(engine.CNCStart());
  engine.SetActive(false);
  EXPECT_FALSE(engine.CNCStart());
  EXPECT_EQ(peer.Requests().size(), 1);
}

TEST(EngineTransport, AConnectToAPortWhereNothingListensRaisesItsReason) {
  const quint16 dead = [] {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
  }();
  TAPITCPEngineClient engine;
  engine.SetHost(QStringLiteral("127.0.0.1"));
  engine.SetPort(dead);
  EXPECT_THROW(engine.SetActive(true), TAPIEngineError);
  EXPECT_FALSE(engine.Active());
  EXPECT_FALSE(engine.LastError().isEmpty());
}

TEST(EngineTransport, AClosedConnectionReadsInactive) {
  auto peer = std::make_unique<TScriptedPeer>([](const QByteArray&) { return std::vector<TPeerChunk>{}; });
  TAPITCPEngineClient engine;
  Connect(engine, peer->Port());
  peer.reset();  // the peer goes away with its connection
  EXPECT_FALSE(engine.GetCNCInfo().HasData);
  EXPECT_FALSE(engine.Active());
}
