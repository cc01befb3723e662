// The frame layer against a scripted peer over loopback TCP.
#include <gtest/gtest.h>

#include <atomic>

#include <QFile>
#include <QTemporaryDir>

#include "ScriptedPeer.h"
#include "vxExceptionUtils.h"
#include "vxKyronPC.h"
#include "vxSignals.h"
#include "vxTCPBin01.h"
#include "vxTimeUtils.h"

using namespace testpeer;

namespace {

// Two uppercase digits per byte, high half first, which is the form TargetAnswer gives to the data
// behind the answer letters.
std::string Hex(const Bytes& B) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : B) {
    s.push_back(d[x >> 4]);
    s.push_back(d[x & 0xF]);
  }
  return s;
}

// ASSERT_EQ needs a void function and leaves just this helper when it fails, so a test goes on
// after a failed open and its later checks fail too.
void Open(TTCPBin01& Link, const ScriptedPeer& Peer) {
  Link.SetTCPHost("127.0.0.1");
  Link.SetTCPPort(Peer.Port());
  ASSERT_EQ(Link.OpenConnection(), kTcpOk);
}

TEST(FrameLayer, OpenCloseCheckAndClosedRefusal) {
  // An empty Reply means the peer stays silent, so a request other than TC would run into its
  // deadline here.
  ScriptedPeer peer([](const Request& r) { return r.Text() == "TC" ? Answer("tc") : Reply{}; });
  TTCPBin01 link;
  EXPECT_EQ(link.SendString("TC", ""), kTcpInactive);  // closed: nothing leaves
  EXPECT_EQ(link.ErrorMessage(), "Connection is inactive");
  Open(link, peer);
  EXPECT_EQ(link.OpenConnection(), kTcpAlreadyActive);
  link.SetTCPPort(1);  // ignored while open
  EXPECT_EQ(link.TCPPort(), peer.Port());

  EXPECT_EQ(link.CheckConnection(), kTcpOk);
  EXPECT_EQ(link.ConnectionState(), kycs_Connected);
  const auto reqs = peer.Requests();
  // One request in total: neither the refused SendString, nor the second OpenConnection, nor the
  // ignored port change put anything on the wire. The check itself is the TC request.
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Raw, (Bytes{0xAA, 0x02, 0x54, 0x43, 0x1A}));
  EXPECT_EQ(link.MessageInfo().RawOutputBuffer, (Bytes{0xAA, 0x02, 0x54, 0x43, 0x1A}));
  EXPECT_EQ(link.TargetRequest(), "TC");
  EXPECT_EQ(link.TargetAnswer(), "tc");

  EXPECT_EQ(link.CloseConnection(), kTcpOk);
  EXPECT_EQ(link.CloseConnection(), kTcpInactive);
  EXPECT_EQ(link.CheckConnection(), kTcpInactive);
}

TEST(FrameLayer, ChainedAnswerAndContinuationRequests) {
  Bytes data(450);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
  // A 0xAA inside the data makes the peer double it on the wire, so the joined answer also proves
  // that the doubling is undone before the parts are put together.
  data[10] = 0xAA;
  const Bytes whole = Cat(Letters("ua"), data);  // 452 bytes: 200 + 200 + 52
  size_t sent = 0;
  ScriptedPeer peer([&](const Request& r) -> Reply {
    // UA starts the answer afresh; the continuation requests that follow carry on from sent. The
    // parts are 200, 200 and 52 bytes, and more is true, true, false.
    if (r.Text() == "UA") sent = 0;
    const size_t n = std::min<size_t>(200, whole.size() - sent);
    const bool more = sent + n < whole.size();
    Bytes part(whole.begin() + static_cast<std::ptrdiff_t>(sent),
               whole.begin() + static_cast<std::ptrdiff_t>(sent + n));
    sent += n;
    return Answer(part, more);
  });
  TTCPBin01 link;
  Open(link, peer);
  ASSERT_EQ(link.SendString("UA", ""), kTcpOk);
  EXPECT_EQ(link.TargetAnswer(), "ua" + Hex(data));
  const auto reqs = peer.Requests();
  // UA plus one continuation for each of the two frames that announced more; the last frame must
  // not trigger another.
  ASSERT_EQ(reqs.size(), 3u);
  EXPECT_EQ(reqs[1].Raw, (Bytes{0xAA, 0x01, 0x00, 0xAC}));
  EXPECT_EQ(reqs[2].Raw, (Bytes{0xAA, 0x01, 0x00, 0xAC}));

  // A last frame of exactly 200 bytes ends the chain (length byte 0xC8).
  data.assign(398, 0x42);
  const Bytes exact = Cat(Letters("ua"), data);
  sent = 0;
  peer.ClearRequests();
  size_t idx = 0;
  ScriptedPeer peer2([&](const Request&) -> Reply {
    Bytes part(exact.begin() + static_cast<std::ptrdiff_t>(idx * 200),
               exact.begin() + static_cast<std::ptrdiff_t>(idx * 200 + 200));
    // The part is cut before idx moves on. With idx 0 the flag is 1 < 2, so more follows; with idx
    // 1 it is 2 < 2, so the second full packet closes the 400-byte answer.
    return Answer(part, ++idx < 2);
  });
  TTCPBin01 link2;
  Open(link2, peer2);
  ASSERT_EQ(link2.SendString("UA", ""), kTcpOk);
  EXPECT_EQ(link2.TargetAnswer(), "ua" + Hex(data));
  EXPECT_EQ(peer2.Requests().size(), 2u);
}

TEST(FrameLayer, AnAnswerThatNeverEndsFailsAsAFrameError) {
  // A peer that announces more after every full frame, for longer than any answer may be (it ends the chain only
  // well past the cap, so that an uncapped reader would take it all and succeed).
  const size_t frames = kDefaultMaxAnswerSize / kPacketSize + 20;
  // Atomic because the peer's handler counts while the test reads and resets the value.
  std::atomic<size_t> sent{0};
  ScriptedPeer peer([&](const Request&) -> Reply {
    ++sent;
    return Answer(Bytes(kPacketSize, 0x41), sent < frames);
  });
  TTCPBin01 link;
  Open(link, peer);
  EXPECT_EQ(link.SendString("UA", ""), kTcpChecksum);
  EXPECT_EQ(link.ConnectionState(), kycs_Error);
  EXPECT_LE(sent.load(), kDefaultMaxAnswerSize / kPacketSize + 1);
  // TargetAnswer spends at most two characters on a byte, hence the factor of two; one packet
  // beyond the cap is tolerated.
  EXPECT_LE(link.TargetAnswer().size(), 2u * (kDefaultMaxAnswerSize + kPacketSize));
  link.CloseConnection();

  // A settable cap, and an answer that fits it whole still succeeds.
  sent = 0;
  TTCPBin01 small;
  small.SetMaxAnswerSize(3 * kPacketSize);
  Open(small, peer);
  EXPECT_EQ(small.SendString("UA", ""), kTcpChecksum);
  // The third packet fills the cap and still announces more, so the link gives up there without
  // asking for a fourth.
  EXPECT_EQ(sent.load(), 3u);
  // The next replies count to frames - 2, frames - 1 and frames, so the chain ends after three
  // packets, which fit under the new cap of four.
  sent = frames - 3;
  small.SetMaxAnswerSize(4 * kPacketSize);
  EXPECT_EQ(small.CheckConnection(), kTcpOk) << "the link recovers from the refused answer";
}

TEST(FrameLayer, RequestTextsRefusalsAndStaleInput) {
  ScriptedPeer peer([](const Request& r) -> Reply {
    if (r.Payload[0] == 'R') return Answer("r", {0x00, 0x00, 0x00, 0x03});
    // Two complete frames in a single reply: the first is the awaited answer, the second is
    // surplus that must not show up in this answer or the next.
    if (r.Text() == "II") return Reply{Cat(EncodeFrame(Letters("ii"), false), EncodeFrame(Letters("junk"), false))};
    return Answer("?pv");
  });
  TTCPBin01 link;
  Open(link, peer);
  ASSERT_EQ(link.SendString("R", "000300aa"), kTcpOk);
  // Lowercase hex digits are accepted and reported in uppercase. The text shows 0xAA once, while
  // the raw buffer in the next check holds it doubled.
  EXPECT_EQ(link.TargetRequest(), "R000300AA");
  EXPECT_EQ(link.MessageInfo().RawOutputBuffer, (Bytes{0xAA, 0x05, 0x52, 0x00, 0x03, 0x00, 0xAA, 0xAA, 0x2D}));
  EXPECT_EQ(link.TargetAnswer(), "r00000003");

  EXPECT_EQ(link.SendString("XY", ""), kTcpRefused);
  EXPECT_EQ(link.TargetAnswer(), "?pv");
  // A refusal is a complete, well-formed answer, so it is reported to the caller without putting
  // the link in error.
  EXPECT_EQ(link.ConnectionState(), kycs_Connected);

  // Bytes after the awaited frame are dropped; input waiting before a request is discarded.
  ASSERT_EQ(link.SendString("II", ""), kTcpOk);
  EXPECT_EQ(link.TargetAnswer(), "ii");
  peer.Push(EncodeFrame(Letters("r\x01\x02"), false));
  // Gives the unasked frame time to arrive before the next request. Without the pause it could
  // come in after the old input was discarded and be taken for the answer, r0102 instead of
  // r00000003.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(link.SendString("R", "0003"), kTcpOk);
  EXPECT_EQ(link.TargetAnswer(), "r00000003");

  // G is not a hex digit, so the parameter cannot be turned into bytes and the call throws instead
  // of returning a code.
  EXPECT_THROW(link.SendString("R", "00G1"), EConvertError);
  EXPECT_THROW(link.SendString("W", std::string(2 * 200, '0')), EConvertError);  // 201-byte payload
}

TEST(FrameLayer, FailuresPutTheLinkInError) {
  struct Case {
    const char* Name;
    Reply R;
    uint8_t Code;
  };
  // Damage to the frame itself shares the code kTcpChecksum, and missing bytes share kTcpTimeout.
  // In the checksum row the bytes AA 02 69 73 add up to 0x5EA, so 0xEF would be right and 0x00 is
  // not. The length 0xF0 is 240, above the 200 bytes of a packet and not the 0xFF mark.
  const std::vector<Case> cases = {
      {"silence", Reply{}, kTcpTimeout},
      {"pause inside a frame", Reply{EncodeFrame(Letters("is"), false), 0, 2, 600}, kTcpTimeout},
      {"bad checksum", Reply{{0xAA, 0x02, 0x69, 0x73, 0x00}}, kTcpChecksum},
      {"length byte above a packet", Reply{{0xAA, 0xF0, 0x69, 0x73}}, kTcpChecksum},
      {"peer closes", Reply{{}, 0, 0, 0, true}, kTcpTimeout},
  };
  for (const Case& c : cases) {
    // The first IS gets the faulty reply and later ones a good answer, so the same peer serves
    // both the failure and the recovery. The flag is declared before the peer that refers to it
    // and so outlives it.
    bool failNext = true;
    ScriptedPeer peer([&](const Request& r) -> Reply {
      if (r.Text() == "IS" && failNext) {
        failNext = false;
        return c.R;
      }
      return Answer(r.Text() == "TC" ? "tc" : "is");
    });
    TTCPBin01 link;
    // The first two deadlines are cut to 300 and 200 so that the silent cases end quickly; the 600
    // of the pause case exceeds both.
    link.SetTimeoutGroup1(300, 200, 3000, 3000, 3000, 3000);
    Open(link, peer);
    EXPECT_EQ(link.SendString("IS", ""), c.Code) << c.Name;
    EXPECT_EQ(link.ConnectionState(), kycs_Error) << c.Name;
    EXPECT_EQ(link.ErrorMessage(), GetSignalMessage(c.Code)) << c.Name;
    // The check reconnects when needed and brings the link back.
    EXPECT_EQ(link.CheckConnection(), kTcpOk) << c.Name;
    EXPECT_EQ(link.ConnectionState(), kycs_Connected) << c.Name;
    EXPECT_EQ(link.SendString("IS", ""), kTcpOk) << c.Name;
  }
}

TEST(FrameLayer, FailedCheckReports202) {
  ScriptedPeer peer([](const Request&) { return Reply{}; });
  TTCPBin01 link;
  link.SetTimeoutGroup1(300, 200, 200, 3000, 3000, 3000);
  Open(link, peer);
  // The same silence that gives kTcpTimeout for an ordinary request is reported by the check as
  // kTcpOpenError.
  EXPECT_EQ(link.CheckConnection(), kTcpOpenError);
  EXPECT_EQ(link.ConnectionState(), kycs_Error);
}

// Deadlines are kept on the 64-bit clock: around the point where a 32-bit millisecond
// counter wraps, an answer is still awaited for the whole deadline and no longer.
TEST(FrameLayer, DeadlinesAcrossThe32BitWrap) {
  // The clock starts 1000 ms before the 32-bit limit, so a 4000 ms deadline ends about 3000 ms
  // past it. It moves only when the test advances it.
  TManualClock clock(0xFFFFFFFFll - 1000);
  TScopedClock installed(clock);
  std::atomic<bool> answer{true};
  ScriptedPeer peer([&](const Request&) { return answer ? Answer("is") : Reply{}; });
  TTCPBin01 link;
  Open(link, peer);
  EXPECT_EQ(link.SendString("IS", ""), kTcpOk);  // its deadline lies beyond the wrap

  answer = false;
  std::atomic<int> result{-1};
  // SendString blocks until its deadline, so it runs on a thread of its own while the test moves
  // the clock. The value -1 stands for a call that has not returned.
  std::thread caller([&] { result = link.SendString("IS", ""); });
  while (peer.Requests().size() < 2) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  clock.AdvanceMs(3999);  // across the wrap, still within the 4000 ms
  // Real time for the waiting call to notice the new clock value; a deadline that broke at the
  // wrap would have ended the call by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_EQ(result.load(), -1);
  // Brings the total to 4001 ms, just past the deadline, so the call can end and the join returns.
  clock.AdvanceMs(2);
  caller.join();
  EXPECT_EQ(result.load(), kTcpTimeout);
}

// The deadline is worked out from the command and its parameter alone, so no open connection is
// needed. MF is the one command here whose parameter changes the result: 3431 and 41 get the long
// wait, 3531 and the single digit 3 the ordinary one.
TEST(FrameLayer, AnswerDeadlines) {
  TTCPBin01 link;
  EXPECT_EQ(link.AnswerTimeout("TC", ""), 3000u);
  for (const char* c : {"GZ", "GI", "GT", "E", "S", "MR"}) EXPECT_EQ(link.AnswerTimeout(c, ""), 20000u) << c;
  EXPECT_EQ(link.AnswerTimeout("MF", "3431"), 20000u);
  EXPECT_EQ(link.AnswerTimeout("MF", "41"), 20000u);
  EXPECT_EQ(link.AnswerTimeout("MF", "3531"), 4000u);
  EXPECT_EQ(link.AnswerTimeout("MF", "3"), 4000u);
  EXPECT_EQ(link.AnswerTimeout("MB", ""), 90000u);
  EXPECT_EQ(link.AnswerTimeout("R", "0003"), 4000u);
}

TEST(FrameLayer, ConnectionType) {
  std::string answer;
  ScriptedPeer peer([&](const Request&) -> Reply { return answer.empty() ? Reply{} : Answer(answer); });
  TTCPBin01 link;
  link.SetTimeoutGroup1(200, 200, 3000, 3000, 3000, 3000);
  Open(link, peer);
  const struct {
    const char* Answer;
    TKyronConnectionType Type;
    uint8_t Code;
  } cases[] = {{"?y", kyct_Prog, 0}, {"yr", kyct_Prog, 0}, {"?u", kyct_User, 0}, {"", kyct_User, kTcpTimeout}};
  for (const auto& c : cases) {
    answer = c.Answer;
    EXPECT_EQ(link.ConnectionType(), c.Type) << c.Answer;
    EXPECT_EQ(link.ErrorCode(), c.Code) << c.Answer;
  }
  EXPECT_EQ(peer.Requests().back().Raw, (Bytes{0xAA, 0x04, 0x59, 0x52, 0x00, 0x00, 0xAA}));
}

class FileTransfer : public ::testing::Test {
 protected:
  QString MakeFile(const QString& Name, int Size) {
    const QString path = FDir.path() + "/" + Name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    QByteArray b(Size, '\0');
    // Bytes count up from 0 and wrap after 255, so a packet's content shows its place in the file.
    // Index 5 holds 0xAA to force a doubled byte on the wire.
    for (int i = 0; i < Size; ++i) b[i] = static_cast<char>(i == 5 ? 0xAA : i);
    f.write(b);
    return path;
  }
  QTemporaryDir FDir;
};

TEST_F(FileTransfer, PacketsAndProgress) {
  std::string refusal;
  // An empty frame acknowledges a packet; a text in refusal makes the peer turn down the packets
  // that follow.
  ScriptedPeer peer([&](const Request&) -> Reply { return refusal.empty() ? Answer(Bytes{}) : Answer(refusal); });
  TKyronPC pc;  // installs handlers that read and write real files
  TTCPBin01& link = pc.Device();
  Open(link, peer);

  // 201 bytes: one full packet with 0xFF, then one of 1 byte.
  const QString f201 = MakeFile("a.bin", 201);
  EXPECT_EQ(link.SendFileProgress(f201), kTcpMoreSteps);
  // 200 of 201 bytes is 99.5 percent, cut down to 99. One call sends one packet, and the caller
  // repeats it while it gets kTcpMoreSteps.
  EXPECT_EQ(link.FileProgress(), 99);
  EXPECT_EQ(link.SendFileProgress(f201), kTcpOk);
  EXPECT_EQ(link.FileProgress(), 100);
  auto reqs = peer.Requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].Raw[1], 0xFF);
  EXPECT_EQ(reqs[0].Payload.size(), 200u);
  EXPECT_EQ(reqs[0].Payload[5], 0xAA);
  // The byte at index 200 has the value 200, which shows that the second packet starts right after
  // the first.
  EXPECT_EQ(reqs[1].Payload, (Bytes{200}));

  // Exactly 200 bytes: one packet with length byte 0xC8.
  peer.ClearRequests();
  EXPECT_EQ(link.SendFile(MakeFile("b.bin", 200)), kTcpOk);
  reqs = peer.Requests();
  ASSERT_EQ(reqs.size(), 1u);
  EXPECT_EQ(reqs[0].Raw[1], 0xC8);

  EXPECT_EQ(link.SendFile(FDir.path() + "/missing.bin"), kTcpFileError);
  EXPECT_EQ(link.SendFile(MakeFile("empty.bin", 0)), kTcpOk);

  // Refused packets end the upload with their message; the percentage stays.
  const struct {
    const char* Answer;
    const char* Message;
  } refusals[] = {{"?pm", "DownLoad Error Memory Full"},
                  {"?p#Bad flashX", "Bad flash"},
                  {"?d#Oops!", "Oops"},
                  {"?pz", "DownLoad Error"},
                  {"?q", ""}};
  for (const auto& r : refusals) {
    refusal = r.Answer;
    EXPECT_EQ(link.SendFile(f201), kTcpPacketRefused) << r.Answer;
    EXPECT_EQ(link.ErrorMessage(), r.Message) << r.Answer;
    EXPECT_EQ(link.FileProgress(), 99) << r.Answer;
  }
  refusal.clear();

  // A download step while an upload runs ends the upload.
  EXPECT_EQ(link.SendFileProgress(f201), kTcpMoreSteps);
  EXPECT_EQ(link.ReceiveFileProgress("FR", FDir.path() + "/x", 0), kTcpInactive);
  // An upload still in progress would have sent its last byte now and returned kTcpOk;
  // kTcpMoreSteps proves that it began anew.
  EXPECT_EQ(link.SendFileProgress(f201), kTcpMoreSteps);  // starts again from the first packet
  EXPECT_EQ(link.SendFileProgress(f201), kTcpOk);
}

// A bare link has no handler to fetch file content, unlike the one inside TKyronPC. The upload
// then reports success without a single request.
TEST_F(FileTransfer, NoReadHandlerSendsNothing) {
  ScriptedPeer peer([](const Request&) { return Answer(Bytes{}); });
  TTCPBin01 link;
  Open(link, peer);
  EXPECT_EQ(link.SendFile(MakeFile("c.bin", 10)), kTcpOk);
  EXPECT_TRUE(peer.Requests().empty());
}

TEST_F(FileTransfer, Download) {
  Bytes content(260);
  // Values count down from 255 and wrap after 256 bytes; index 85 is 0xAA, so the download has to
  // undo a doubling too.
  for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<uint8_t>(255 - i);
  ScriptedPeer peer([&](const Request& r) -> Reply {
    if (r.Text() == "FR") return Answer(Bytes(content.begin(), content.begin() + 200), true);
    return Answer(Bytes(content.begin() + 200, content.end()));
  });
  TKyronPC pc;
  Open(pc.Device(), peer);
  const QString target = FDir.path() + "/down.bin";
  EXPECT_EQ(pc.Device().ReceiveFileProgress("FR", target, 400), kTcpMoreSteps);
  // The caller's size of 400 is the base: 200 of 400 is 50. The last frame sets 100 even though
  // just 260 bytes came.
  EXPECT_EQ(pc.Device().FileProgress(), 50);
  EXPECT_EQ(pc.Device().ReceiveFileProgress("FR", target, 400), kTcpOk);
  EXPECT_EQ(pc.Device().FileProgress(), 100);
  QFile f(target);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  const QByteArray got = f.readAll();
  EXPECT_EQ(Bytes(got.begin(), got.end()), content);
  EXPECT_EQ(peer.Requests().back().Raw, (Bytes{0xAA, 0x01, 0x00, 0xAC}));
}

}  // namespace
