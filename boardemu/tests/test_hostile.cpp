// Hostile input on both ports: every request gets a clear answer and the emulator keeps running.
#include "boardemu/inprocess.h"
#include "emu_client.h"

#include <gtest/gtest.h>

using namespace bemutest;

namespace {

// Feeds out-of-range, oversized and truncated input to an in-process board, on the control side as
// JSON lines and on the board side as framed bytes. Each test builds its own board, so armed
// faults do not carry over. After bad input a plain status or TC request has to succeed, which
// shows that the board still works and did not just refuse. Control replies are parsed as JSON,
// and board answers are unframed where their content matters.
json reply(bemu::InProcessBoard& board, const std::string& line) { return json::parse(board.controlLine(line)); }

// The payload of the one frame a board answer holds.
Bytes answerPayload(const Bytes& raw) {
  // Anything too short or without the 0xAA start yields an empty payload, which callers treat as a
  // missing answer.
  if (raw.size() < 3 || raw[0] != 0xAA) return {};
  Bytes p;
  size_t i = 2;
  // The second byte is not payload. When it is itself 0xAA it was sent doubled, so its copy is
  // skipped too.
  if (raw[1] == 0xAA) ++i;
  for (; i + 1 < raw.size(); ++i) {
    p.push_back(raw[i]);
    // A 0xAA in the data is sent twice and kept once. AA 05 41 AA AA 42 7F gives 41 AA 42; the
    // loop stops before the last byte, which is not payload either.
    if (raw[i] == 0xAA) ++i;
  }
  return p;
}

// Sends one bad request after another to the same board, so damage left by one would show in those
// that follow. The values sit past integer limits, past array ends or have the wrong JSON type.
TEST(Hostile, ControlRequestsOutOfRangeAreRefusedClearly) {
  bemu::InProcessBoard board{bemu::Options{}};
  struct Case {
    const char* request;
    // A fragment that must occur in the error text, not the whole message, so the wording around
    // it may change.
    const char* error;
  } cases[] = {
      {R"({"cmd":"time","step_ms":9.2e18})", "step_ms out of range"},
      {R"({"cmd":"time","step_ms":9223372036854775807})", "step_ms out of range"},
      {R"({"cmd":"time","scale":1e300})", "scale out of range"},
      {R"({"cmd":"get","symbol":"INTFMON.MonitorO","index":2147483647,"count":2147483647})", "out of range"},
      {R"({"cmd":"get","symbol":"INTFMON.MonitorO","index":1,"count":1e300})", "count out of range"},
      {R"({"cmd":"set","symbol":"INTFMON.MonitorI","index":2147483647,"values":[1]})", "index out of range"},
      {R"({"cmd":"set","symbol":"INTFMON.MonitorI","index":30,"values":[1,2,3]})", "index out of range"},
      {R"({"cmd":"settings","op":"set","array":"PLCParameters","index":2147483647,"values":[1]})", "out of range"},
      {R"({"cmd":"mode","value":3.5})", "must be an integer"},
      {R"({"cmd":"state","value":1e300})", "out of range"},
      {R"({"cmd":"alarm","code":1e300})", "code out of range"},
      {R"({"cmd":"monitor","index":46,"value":1e300})", "value out of range"},
      {R"({"cmd":"machine","joint":[1e300]})", "bad value for joint"},
      {R"({"cmd":"machine","tool_id":"7"})", "bad value for tool_id"},
      {R"({"cmd":"reboot","delay_ms":1e300})", "delay_ms out of range"},
      {R"({"cmd":"records","since":-1})", "since out of range"},
      {R"({"cmd":"wait","until":"state=idle","timeout_ms":1e300})", "timeout_ms out of range"},
      {R"({"cmd":"wait","until":"symbol:IMED.SyncroState[99999999999]=0"})", "bad index"},
      {R"({"cmd":"fault","name":"late","after_ms":1e300})", "after_ms out of range"},
      {R"({"cmd":"fault","name":"late","index":[2147483647,2147483647]})", "index"},
      {R"({"cmd":"fault","name":"late","count":1e300})", "count out of range"},
      {R"({"cmd":"fault","name":"late","every":-5})", "every out of range"},
      {R"({"cmd":"fault","name":"late","ms":1e300})", "ms out of range"},
      {R"({"cmd":"fault","name":"ia_length","bytes":2000000000})", "bytes out of range"},
      {R"({"cmd":"fault","name":"table","variant":"type","symbol":"INTFMON.StartJob","value":-1})", "type code"},
      {R"({"cmd":"fault","name":"table","variant":"count","symbol":"INTFMON.MonitorO","value":1e10})", "out of range"},
      {R"({"cmd":"fault","name":"table","variant":"melt","symbol":"INTFMON.MonitorO"})", "variant"},
      {R"({"cmd":"identity","serial":1e300})", "serial"},
      {R"({"cmd":"settings","op":"set","name":"XPulse","value":1e300})", "value out of range"},
      {R"({"cmd":42})", "\"cmd\""},
      {R"([1,2,3])", "\"cmd\""},
  };
  for (const auto& c : cases) {
    auto r = reply(board, c.request);
    // The default is true, so a reply that lacks "ok" counts as a failure and not as a refusal.
    EXPECT_FALSE(r.value("ok", true)) << c.request;
    EXPECT_NE(r.value("error", "").find(c.error), std::string::npos) << c.request << " -> " << r.dump();
    // ASSERT ends the test at the first request that breaks the board and names it; later cases
    // would fail for the same cause.
    ASSERT_TRUE(reply(board, R"({"cmd":"status"})").value("ok", false)) << "after " << c.request;
  }
  // The board still publishes its own table after the refused variants.
  Bytes ua = makeFrame(text("UA"));
  // The refused table faults above must not have been armed in part, so the table request still
  // has to bring an answer.
  EXPECT_FALSE(board.boardBytes(ua.data(), ua.size()).empty());
}

// Both requests are valid JSON, so a refusal comes from a limit on depth or size and not from a
// syntax error.
TEST(Hostile, DeepOrHugeRequestsAreRefusedBeforeTheyAreBuilt) {
  bemu::InProcessBoard board{bemu::Options{}};
  // The 5000 brackets are closed again, which keeps the text well formed.
  std::string deep = R"({"cmd":"fault","name":"late","x":)" + std::string(5000, '[') + std::string(5000, ']') + "}";
  auto r = reply(board, deep);
  EXPECT_FALSE(r.value("ok", true));
  EXPECT_NE(r.value("error", "").find("nested"), std::string::npos) << r.dump();
  std::string many = R"({"cmd":"set","symbol":"INTFMON.MonitorI","values":[)";
  for (int i = 0; i < 20000; ++i) many += "1,";
  // The closing value has no comma after it and brings the list to 20001 entries, about twice the
  // 10000 named in the error.
  many += "1]}";
  r = reply(board, many);
  EXPECT_FALSE(r.value("ok", true));
  EXPECT_NE(r.value("error", "").find("10000"), std::string::npos) << r.value("error", "");
  EXPECT_TRUE(reply(board, R"({"cmd":"status"})").value("ok", false));
}

// A fault armed with parameters at the edge of their ranges fires without harm.
TEST(Hostile, FaultParametersAtTheirLimitsAreSafe) {
  // The three faults are armed on one board without a count, so they are in force together when
  // the two requests below arrive.
  bemu::InProcessBoard board{bemu::Options{}};
  for (const char* arm :
       {R"({"cmd":"fault","name":"ia_length","bytes":4096})",
        R"({"cmd":"fault","name":"table","variant":"count","symbol":"INTFMON.MonitorO","value":65535})",
        R"({"cmd":"fault","name":"table","variant":"type","symbol":"INTFMON.StartJob","value":29})"}) {
    ASSERT_TRUE(reply(board, arm).value("ok", false)) << arm;
  }
  for (const char* cmd : {"IA", "UA"}) {
    Bytes f = makeFrame(text(cmd));
    // The content is not compared, since the faults are meant to distort it; the board just has to
    // produce an answer.
    EXPECT_FALSE(board.boardBytes(f.data(), f.size()).empty()) << cmd;
  }
}

// In the bootloader a packet that opens an EtherCAT file must carry its 8-byte header.
TEST(Hostile, ShortFileHeaderPacketsAreRefused) {
  bemu::Options o;
  // The mode is set in the options, so no reboot is needed before the file packets.
  o.mode = 2;  // bootloader
  bemu::InProcessBoard board{o};
  // Payloads of 4, 5 and 7 bytes: the magic alone, and the magic with part of the four length
  // bytes that should follow it.
  for (const char* payload : {"MS12", "MS12x", "MS12xyz"}) {
    Bytes f = makeFrame(text(payload));
    Bytes a = answerPayload(board.boardBytes(f.data(), f.size()));
    ASSERT_FALSE(a.empty()) << payload;
    EXPECT_EQ(a[0], '?') << payload << ": " << std::string(a.begin(), a.end());
    Bytes tc = makeFrame(text("TC"));
    // TC must still be answered normally, so a refused opening packet leaves no half-begun file
    // that swallows the next request.
    EXPECT_EQ(answerPayload(board.boardBytes(tc.data(), tc.size())), text("tc")) << "after " << payload;
  }
}

}  // namespace
