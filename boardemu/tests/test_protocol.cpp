// The board protocol over real TCP: status and identity answers, symbol upload, typed reads and
// writes, strict refusals and the injected link faults.
#include "emu_fixture.h"

#include <thread>

using namespace bemutest;

namespace {

// Drives one emulated board over TCP through the client board and compares answers byte by byte. A
// normal answer echoes the command letters in lower case, while a refusal starts with a question
// mark. Long answers arrive as a chain of frames, continued by a request whose payload is a single
// zero byte. Link faults are armed before the request that should meet them; those with a count
// wear off, the others stay until cleared. Parsed calls such as cmd() check meaning, while
// sendRaw() with readBytes() shows the bytes on the wire. req() joins command letters and hex data
// into one payload for the refusal table.
Bytes req(const std::string& letters, const std::string& hexData = "") {
  Bytes p = text(letters);
  Bytes d = unhex(hexData);
  p.insert(p.end(), d.begin(), d.end());
  return p;
}

class Protocol : public EmuTest {};

// Data byte n of these answers sits at payload[2 + n], behind the two echoed letters. The
// text-form counts take the letters as they are and a data byte as two hex digits, so 19 data
// bytes give 2 + 19 * 2 = 40 characters.
TEST_F(Protocol, ConnectSequenceAnswers) {
  start();
  Answer is = board.cmd("IS");
  ASSERT_TRUE(is.ok);
  EXPECT_EQ(is.payload.size(), 2u + 19u);  // 40 characters in text form
  EXPECT_EQ(is.payload[2], 3);             // run mode RUN

  Answer ib = board.cmd("IB");
  ASSERT_TRUE(ib.ok);
  // 69 62 are the letters "ib"; the one data byte is 0x55.
  EXPECT_EQ(hex(ib.payload), "696255");

  Answer il = board.cmd("IL");
  ASSERT_TRUE(il.ok);
  // The size check is fatal because the lines below index the payload up to byte 2 + 52 = 54
  // without testing bounds.
  ASSERT_EQ(il.payload.size(), 2u + 117u);  // 236 characters
  EXPECT_EQ(be(il.payload.data() + 2 + 9, 4), 300u);
  EXPECT_EQ(il.payload[2 + 52], 0x21);

  Answer ig = board.cmd("IG");
  ASSERT_TRUE(ig.ok);
  ASSERT_GE(ig.payload.size(), 2u + 7u);
  EXPECT_EQ(be(ig.payload.data() + 2, 2), 4u);
  EXPECT_EQ(be(ig.payload.data() + 4, 2), 12u);
  EXPECT_EQ(be(ig.payload.data() + 6, 2), 14u);
  // The text starts behind three two-byte fields, at payload byte 2 + 6 = 8. The final byte of the
  // answer is left out of the comparison.
  EXPECT_EQ(std::string(ig.payload.begin() + 8, ig.payload.end() - 1), "R");

  EXPECT_EQ(board.cmd("II").str(), "iiVelmoraCNC-1");
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  EXPECT_EQ(board.cmd("YR", unhex("0000")).str(), "?y");

  // Nothing is written between the two requests, so equal payloads show that the checksums depend
  // on the table and not on the moment of asking.
  Answer ia1 = board.cmd("IA"), ia2 = board.cmd("IA");
  ASSERT_TRUE(ia1.ok);
  EXPECT_EQ(ia1.payload.size(), 18u);  // 34 characters
  EXPECT_EQ(ia1.payload, ia2.payload);
}

// Uploads the symbol table as a chain, parses it independently of the client's own copy and
// uploads it again to show that the bytes do not vary.
TEST_F(Protocol, SymbolUploadIsAChainAndStable) {
  start();
  Answer ua = board.cmd("UA");
  ASSERT_TRUE(ua.ok);
  // More than ten frames proves that a chain was really used, and being fatal it also protects
  // back() from an empty list.
  ASSERT_GT(ua.frames.size(), 10u);
  // A length byte of 0xFF marks a frame that has a successor. The last frame is excluded here
  // because it must carry a different length.
  for (size_t i = 0; i + 1 < ua.frames.size(); ++i) EXPECT_EQ(ua.frames[i].length, 0xFF);
  EXPECT_NE(ua.frames.back().length, 0xFF);
  std::map<std::string, Sym> t;
  // The first two payload bytes are the echo and would spoil the first table entry if they were
  // parsed.
  ASSERT_TRUE(parseTable(std::string(ua.payload.begin() + 2, ua.payload.end()), t));
  EXPECT_EQ(t.size(), board.table().size());
  EXPECT_EQ(board.cmd("UA").payload, ua.payload);
}

// Writes values of each width and reads them back through the same symbol, so sign, byte order and
// element offsets must agree in both directions. Negative values would show a missing sign
// extension.
TEST_F(Protocol, TypedRoundTrips) {
  start();
  // long, word, byte scalars and flags
  ASSERT_TRUE(board.writeInt("INTFMON.ISOFileCRC", -123456789));
  EXPECT_EQ(board.readInt("INTFMON.ISOFileCRC"), -123456789);
  ASSERT_TRUE(board.writeInt("INTFMON.FeedOverride", 150));
  EXPECT_EQ(board.readInt("INTFMON.FeedOverride"), 150);
  ASSERT_TRUE(board.writeInt("INTFMON.Scan3DMode", -2));
  EXPECT_EQ(board.readInt("INTFMON.Scan3DMode"), -2);
  ASSERT_TRUE(board.writeFlag("INTFMON.Mist", true));
  ASSERT_TRUE(board.writeFlag("INTFMON.Flood", false));
  // A flag travels as an ASCII digit behind the echo: 72 is "r", 31 is "1" and 30 is "0".
  EXPECT_EQ(hex(board.read("INTFMON.Mist").payload), "7231");
  EXPECT_EQ(hex(board.read("INTFMON.Flood").payload), "7230");
  // arrays: doubles, bytes, longs, at any first index
  ASSERT_TRUE(board.writeArray("I_O.AnalogInputsForcedValue", 3, {1.25, -7.5, 1000}));
  // The write covered elements 3 to 5. Reading four from element 2 also shows that the neighbour
  // below was left at 0.
  EXPECT_EQ(board.readArray("I_O.AnalogInputsForcedValue", 2, 4), (std::vector<double>{0, 1.25, -7.5, 1000}));
  std::vector<double> image(31);
  // Element 1 becomes 0 * 1000 - 5 = -5 and element 31 becomes 29995. The -5 comes back below as
  // keep_alive in the recorded process image.
  for (int i = 0; i < 31; ++i) image[i] = i * 1000 - 5;
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, image));
  EXPECT_EQ(board.readArray("INTFMON.MonitorI", 1, 31), image);
  std::vector<double> block(94);
  for (int i = 0; i < 94; ++i) block[i] = i;
  ASSERT_TRUE(board.writeArray("IMED.DataBlock", 1, block));  // two chunks of 47
  // Reading starts at element 48, the first of the second chunk. Indexes on the wire count from 1,
  // so it matches block[47].
  EXPECT_EQ(board.readArray("IMED.DataBlock", 48, 47), std::vector<double>(block.begin() + 47, block.end()));
  // a 1201-byte answer arrives as 7 frames
  Answer big = board.read("SYS_EDIT.AdvancedParameters", 1, 150);
  ASSERT_TRUE(big.ok);
  EXPECT_EQ(big.frames.size(), 7u);
  // One echo byte plus 150 doubles of 8 bytes: 1 + 1200 = 1201.
  EXPECT_EQ(big.payload.size(), 1201u);
  // an element count of 0 answers the echo alone
  EXPECT_EQ(board.read("EC_FUN.aSlaveStatus", 1, 0).str(), "r");
  // the process image write is decoded and recorded
  auto pi = records("process_image");
  ASSERT_FALSE(pi.empty());
  EXPECT_EQ(pi.back()["keep_alive"], -5);
  EXPECT_EQ(pi.back()["count"], 31);
}

// Builds each payload by hand, because the client's typed calls would send a matching code and
// length. A request is the letter R or W, then type code and address as two-byte words, then for
// arrays the first index and the count, and for writes the value bytes.
TEST_F(Protocol, StrictRefusalsNameTheReason) {
  start();
  // These references point into the client's table, so the table must not be reloaded while the
  // cases are being built.
  const Sym& longSym = board.table().at("INTFMON.ISOFileCRC");
  const Sym& arr = board.table().at("INTFMON.MonitorI");
  const Sym& flag = board.table().at("INTFMON.Mist");
  // Puts the words first, two bytes each, and the raw value bytes after them. For example p({6,
  // 1}, {0x32}) gives four bytes of words followed by one byte of value.
  auto p = [](std::initializer_list<int> words16, std::initializer_list<int> bytes = {}) {
    Bytes b;
    for (int w : words16) be(b, static_cast<uint64_t>(w), 2);
    b.insert(b.end(), bytes.begin(), bytes.end());
    return b;
  };
  struct Case {
    const char* what;
    Bytes payload;
    const char* answer;
  } cases[] = {
      {"unknown command", req("ZZ"), "?c"},
      {"status command with data", req("TC", "00"), "?c:data"},
      {"unknown address",
       [&] {
         Bytes b = text("R");
         auto d = p({9, 0x7FFF});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:address"},
      {"type code of another type",
       [&] {
         Bytes b = text("R");
         // The address exists, but its symbol has a different type code, so the reason is the type
         // and not the address.
         auto d = p({8, longSym.address});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:type"},
      {"array read without a range",
       [&] {
         Bytes b = text("R");
         // An array read needs index and count behind the address; strict mode does not assume a
         // default.
         auto d = p({arr.code, arr.address});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:length"},
      {"index 0",
       [&] {
         Bytes b = text("R");
         auto d = p({arr.code, arr.address, 0, 1});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:index"},
      {"range beyond the count",
       [&] {
         Bytes b = text("R");
         // Element 31 exists, but a count of 2 from there would also need element 32.
         auto d = p({arr.code, arr.address, 31, 2});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:index"},
      {"flag mask of no flag",
       [&] {
         Bytes b = text("R");
         auto d = p({6, flag.address, 0x0003});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?r:mask"},
      {"scalar code for an array write",
       [&] {
         Bytes b = text("W");
         // Array writes use the read code plus 84. The plain code is refused even though the four
         // value bytes would fill one element.
         auto d = p({arr.code, arr.address}, {0, 0, 0, 1});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?w:type"},
      {"array code for a scalar write",
       [&] {
         Bytes b = text("W");
         // The reverse mistake: the array code, with a range of one element, aimed at a scalar.
         auto d = p({longSym.code + 84, longSym.address, 1, 1}, {0, 0, 0, 1});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?w:type"},
      {"value of the wrong length",
       [&] {
         Bytes b = text("W");
         // A long takes four value bytes and only two are sent.
         auto d = p({longSym.code, longSym.address}, {0, 1});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?w:length"},
      {"array values short",
       [&] {
         Bytes b = text("W");
         // Two longs need 8 bytes, but only 4 follow the range.
         auto d = p({arr.code + 84, arr.address, 1, 2}, {0, 0, 0, 1});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?w:length"},
      {"flag value not 0 or 1",
       [&] {
         Bytes b = text("W");
         // 0x32 is the digit "2": the right length for a flag, but not a value a flag can have.
         auto d = p({6, flag.address, flag.mask}, {0x32});
         b.insert(b.end(), d.begin(), d.end());
         return b;
       }(),
       "?w:value"},
  };
  for (const auto& c : cases) {
    Answer a = board.request(c.payload);
    ASSERT_TRUE(a.ok) << c.what;
    EXPECT_EQ(a.str(), c.answer) << c.what;
  }
  // Length and range are valid here, so the only ground left for refusing is that the symbol
  // cannot be written.
  EXPECT_EQ(board.writeRaw("INTFMON.MonitorO", Bytes(4, 0), 1, 1).str(), "?w:readonly");
  EXPECT_EQ(board.writeRaw("SYS_EDIT.XPulse", unhex("00000320")).str(), "?w:settings");
  // every refusal is recorded with its reason
  auto reqs = records("request");
  // Entries without a refused key count as false. The 13 table cases and the two writes above make
  // the 15 expected below.
  int refused = 0;
  for (const auto& r : reqs) refused += r.value("refused", false);
  EXPECT_GE(refused, 15);
}

// With strict off, the array read without a range that strict mode refuses returns the first
// element: the echo 72 and then 42 as 0000002A. Surplus data behind a status command is ignored.
TEST_F(Protocol, LenientModeAnswersWhatItCan) {
  start([](bemu::Options& o) { o.strict = false; });
  const Sym& arr = board.table().at("INTFMON.MonitorI");
  ASSERT_TRUE(board.writeArray("INTFMON.MonitorI", 1, {42}));
  Bytes b = text("R");
  be(b, static_cast<uint64_t>(arr.code), 2);
  be(b, static_cast<uint64_t>(arr.address), 2);
  Answer a = board.request(b);
  EXPECT_EQ(hex(a.payload), "720000002A");
  EXPECT_EQ(board.cmd("TC", unhex("00")).str(), "tc");
}

// The board holds at most one pending chain. Another command drops the rest of it, so a later
// continuation has nothing to continue.
TEST_F(Protocol, NewRequestCancelsAChain) {
  start();
  // Start a chain, take only the first frame, then ask something else.
  const Sym& s = board.table().at("SYS_EDIT.PLCParameters");
  Bytes p = text("R");
  be(p, static_cast<uint64_t>(s.code), 2);
  be(p, static_cast<uint64_t>(s.address), 2);
  be(p, 1, 2);
  be(p, 100, 2);
  // The last argument keeps the client from collecting the remaining frames, which leaves the
  // chain open on the board.
  Answer part = board.request(p, 2000, false);
  ASSERT_TRUE(part.ok);
  EXPECT_TRUE(part.frames[0].part());
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  // a continuation with no chain pending is an unknown request
  EXPECT_EQ(board.request(Bytes{0}).str(), "?c");
}

// ---------------------------------------------------------------------------------------------
// link faults

TEST_F(Protocol, SilenceLateAndSlowAnswers) {
  start();
  arm({{"name", "silence"}, {"commands", {"IS"}}, {"count", 1}});
  Answer a = board.cmd("IS", {}, 300);
  EXPECT_TRUE(a.timeout);
  EXPECT_EQ(board.cmd("IS").payload.size(), 21u) << "one occurrence only";

  arm({{"name", "late"}, {"commands", {"TC"}}, {"ms", 400}, {"count", 1}});
  // The 150 ms limit ends well before the 400 ms delay. The answer must then be read explicitly,
  // or it would be taken for the reply to the next command.
  EXPECT_TRUE(board.cmd("TC", {}, 150).timeout);
  auto late = board.readFrame(3000);
  ASSERT_TRUE(late.has_value()) << "the late answer arrives after its delay";
  EXPECT_EQ(std::string(late->payload.begin(), late->payload.end()), "tc");

  arm({{"name", "slow_bytes"}, {"commands", {"II"}}, {"ms", 300}, {"count", 1}});
  // Sent raw because a client call would wait for the whole frame and hide the pause.
  board.sendRaw(makeFrame(text("II")));
  Bytes expected = makeFrame(text("iiVelmoraCNC-1"));
  // Collects for 150 ms, inside the 300 ms pause, so only the part sent before the pause can be
  // present.
  Bytes firstPart = board.drain(150);
  EXPECT_FALSE(firstPart.empty());
  EXPECT_LT(firstPart.size(), expected.size()) << "the frame pauses in the middle";
  auto rest = board.readBytes(expected.size() - firstPart.size(), 3000);
  Bytes whole = firstPart;
  whole.insert(whole.end(), rest.begin(), rest.end());
  EXPECT_EQ(whole, expected);
  auto faults = records("fault");
  EXPECT_GE(faults.size(), 3u);
}

// Each fault is armed for one occurrence and used up by the request right after it, so damage from
// one step does not reach the next. A sound "tc" frame is 5 bytes: start, length, two of payload
// and checksum.
TEST_F(Protocol, MalformedAnswerFrames) {
  start();
  arm({{"name", "bad_checksum"}, {"commands", {"TC"}}, {"count", 1}});
  Answer a = board.cmd("TC");
  // The damaged frame is still handed over, with its flag cleared, instead of being dropped by the
  // client.
  ASSERT_EQ(a.frames.size(), 1u);
  EXPECT_FALSE(a.frames[0].checksumOk);

  arm({{"name", "length_byte"}, {"commands", {"TC"}}, {"value", 0xC9}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  Bytes raw = board.readBytes(5, 2000);
  ASSERT_GE(raw.size(), 2u);
  // Byte 1 is the length field; it announces 201 bytes although the payload is "tc".
  EXPECT_EQ(raw[1], 0xC9);

  arm({{"name", "length_byte"}, {"commands", {"TC"}}, {"missing", 1}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  raw = board.readBytes(4, 2000);
  EXPECT_EQ(raw.size(), 4u) << "one payload byte fewer than announced";
  // The announced length stays 2, so a reader that trusts it waits for a byte that does not come,
  // as the next check shows.
  EXPECT_EQ(raw[1], 2);
  EXPECT_TRUE(board.readBytes(1, 100).empty());

  arm({{"name", "junk_before"}, {"commands", {"TC"}}, {"hex", "01AA02"}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  // Three junk bytes plus the 5-byte frame make 8.
  raw = board.readBytes(8, 2000);
  EXPECT_EQ(hex(raw), "01AA02" + hex(makeFrame(text("tc"))));

  arm({{"name", "trailing"}, {"commands", {"TC"}}, {"hex", "0304"}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  raw = board.readBytes(7, 2000);
  EXPECT_EQ(hex(raw), hex(makeFrame(text("tc"))) + "0304");

  arm({{"name", "trailing"}, {"commands", {"TC"}}, {"frame", true}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  // Two complete frames of 5 bytes; the second has the payload "xx" and answers no request.
  raw = board.readBytes(10, 2000);
  EXPECT_EQ(hex(raw), hex(makeFrame(text("tc"))) + hex(makeFrame(text("xx"))));

  arm({{"name", "wrong_echo"}, {"commands", {"R"}}, {"echo", "rx"}, {"count", 1}});
  Answer r = board.read("INTFMON.StartJob");
  EXPECT_EQ(hex(r.payload).substr(0, 4), "7278");
  // Without an echo value the fault returns the request's own upper-case letters instead of
  // lower-case ones.
  arm({{"name", "wrong_echo"}, {"commands", {"IA"}}, {"count", 1}});
  EXPECT_EQ(board.cmd("IA").str().substr(0, 2), "IA");
}

// Shows how count and every limit a fault, and that a fault bound to a symbol or block leaves
// others alone.
TEST_F(Protocol, RefusalsAndFailedAccesses) {
  start();
  // With every set to 2, the second and fourth requests are refused while the first and third are
  // answered normally.
  arm({{"name", "refuse"}, {"commands", {"IS"}}, {"text", "?p"}, {"every", 2}});
  EXPECT_EQ(board.cmd("IS").payload.size(), 21u);
  EXPECT_EQ(board.cmd("IS").str(), "?p");
  EXPECT_EQ(board.cmd("IS").payload.size(), 21u);
  EXPECT_EQ(board.cmd("IS").str(), "?p");
  // This fault has no count, so it must be cleared or it would go on refusing every second IS.
  call({{"cmd", "fault"}, {"op", "clear"}});

  arm({{"name", "fail_writes"}, {"symbol", "INTFMON.FeedOverride"}, {"count", 2}});
  EXPECT_FALSE(board.writeInt("INTFMON.FeedOverride", 77));
  EXPECT_FALSE(board.writeInt("INTFMON.FeedOverride", 77));
  EXPECT_TRUE(board.writeInt("INTFMON.FeedOverride", 77));
  EXPECT_TRUE(board.writeInt("INTFMON.JogOverride", 50)) << "other symbols are not touched";

  arm({{"name", "fail_reads"}, {"symbol", "IMED.SyncroState"}, {"mode", "silent"}, {"count", 1}});
  // In silent mode a failed read shows up as a timeout, not as a refusal.
  EXPECT_TRUE(board.read("IMED.SyncroState", 0, 0, 300).timeout);
  EXPECT_EQ(board.readInt("IMED.SyncroState"), 0);

  arm({{"name", "block_error"}, {"block", "D"}});
  // The fault covers the elements from 148 on; the same symbol stays readable from element 1.
  EXPECT_TRUE(board.read("INTFMON.MonitorO", 148, 49).refused());
  EXPECT_FALSE(board.read("INTFMON.MonitorO", 1, 49).refused());
  arm({{"name", "crc_unreadable"}});
  EXPECT_TRUE(board.read("SYS_DATA.CrcData").refused());
}

// Requests 150 elements, which make 7 frames, and handles the chain by hand, since the client
// would send the continuations itself.
TEST_F(Protocol, ChainFaults) {
  start();
  const Sym& s = board.table().at("SYS_EDIT.AdvancedParameters");
  Bytes p = text("R");
  be(p, static_cast<uint64_t>(s.code), 2);
  be(p, static_cast<uint64_t>(s.address), 2);
  be(p, 1, 2);
  be(p, 150, 2);

  arm({{"name", "no_continuation_wait"}, {"commands", {"R"}}, {"count", 1}});
  board.sendRaw(makeFrame(p));
  // The count is tested before the read, so no eighth frame is waited for here; the check after
  // the loop makes sure none comes.
  int frames = 0;
  while (frames < 7 && board.readFrame(2000)) ++frames;
  EXPECT_EQ(frames, 7) << "all frames without continuation requests";
  EXPECT_FALSE(board.readFrame(100));

  arm({{"name", "chain_break"}, {"commands", {"R"}}, {"after", 2}, {"count", 1}});
  board.sendRaw(makeFrame(p));
  ASSERT_TRUE(board.readFrame(1000));
  // Asks for the second frame. The next continuation is the one that stays unanswered.
  board.sendRaw(makeFrame(Bytes{0}));
  ASSERT_TRUE(board.readFrame(1000));
  board.sendRaw(makeFrame(Bytes{0}));
  EXPECT_FALSE(board.readFrame(300)) << "the chain stops after two frames";
}

TEST_F(Protocol, DroppedAndRefusedConnections) {
  start();
  arm({{"name", "drop"}, {"commands", {"TC"}}, {"count", 1}});
  board.sendRaw(makeFrame(text("TC")));
  EXPECT_TRUE(board.peerClosed(1000));
  // The board must have noticed the loss before the client connects again, or the new link could
  // be judged a second client.
  ASSERT_TRUE(wait("connected=false"));
  reconnect();
  arm({{"name", "drop"}, {"commands", {"II"}}, {"when", "mid_frame"}, {"count", 1}});
  board.sendRaw(makeFrame(text("II")));
  EXPECT_TRUE(board.peerClosed(1000));
  reconnect();

  // a second client is accepted and closed at once
  BoardClient second;
  ASSERT_TRUE(second.connect("127.0.0.1", emu->tcpPort()));
  EXPECT_TRUE(second.peerClosed(1000));
  // Turning the second client away must not disturb the first one.
  EXPECT_EQ(board.cmd("TC").str(), "tc");
  EXPECT_FALSE(records("refused_connection").empty());

  // This also cuts the existing link. The probe's 50 ms limit falls inside the 300 ms outage,
  // while 3000 ms reaches past it.
  arm({{"name", "refuse_connect"}, {"ms", 300}});
  ASSERT_TRUE(wait("connected=false"));
  BoardClient probe;
  EXPECT_FALSE(probe.connect("127.0.0.1", emu->tcpPort(), 50));
  EXPECT_TRUE(probe.connect("127.0.0.1", emu->tcpPort(), 3000)) << "the listener comes back";
  probe.close();

  // The silence applies to a newly accepted link, so the old one is closed before the fault is
  // armed.
  board.close();
  arm({{"name", "accept_silent"}});
  ASSERT_TRUE(board.connect("127.0.0.1", emu->tcpPort()));
  EXPECT_TRUE(board.cmd("TC", {}, 300).timeout);
}

TEST_F(Protocol, AClientThatHangsUpAfterItsLastBytesMakesRoomForTheNext) {
  // The host closes with a request half sent and connects again at once: the old link is read to its end before the
  // new one is judged a second client.
  start();
  // The outcome depends on how closely the close and the new connection follow each other, so one
  // pass would prove little.
  for (int i = 0; i < 1000; ++i) {
    SCOPED_TRACE(i);
    board.sendRaw(Bytes{0x02, 0x00, 0x05});
    reconnect();
    ASSERT_EQ(board.cmd("TC").str(), "tc");
  }
  EXPECT_TRUE(records("refused_connection").empty());
}

// The opposite of the default: the newcomer is served and the earlier client is the one
// disconnected.
TEST_F(Protocol, SecondClientCanReplaceTheFirst) {
  start([](bemu::Options& o) { o.replaceSecondClient = true; });
  BoardClient second;
  ASSERT_TRUE(second.connect("127.0.0.1", emu->tcpPort()));
  EXPECT_EQ(second.cmd("TC").str(), "tc");
  EXPECT_TRUE(board.peerClosed(1000));
}

// Faults without a count pile up here until the clear, so the answers in the middle are all
// produced with several faults active.
TEST_F(Protocol, StatusAndIdentityFaults) {
  start();
  struct LengthCase {
    const char* fault;
    const char* cmd;
    int bytes;
  } lengths[] = {{"is_length", "IS", 17},
                 {"is_length", "IS", 20},
                 {"ia_length", "IA", 15},
                 {"il_length", "IL", 116},
                 {"ig_length", "IG", 6}};
  for (const auto& c : lengths) {
    arm({{"name", c.fault}, {"bytes", c.bytes}, {"count", 1}});
    // bytes counts the data without the echo: IS with 17 gives a payload of 19 instead of the
    // usual 21.
    EXPECT_EQ(board.cmd(c.cmd).payload.size(), 2u + c.bytes) << c.fault;
  }
  arm({{"name", "mode"}, {"value", 2}});
  EXPECT_EQ(board.cmd("IS").payload[2], 2);
  arm({{"name", "board_type"}, {"value", 0x48}});
  EXPECT_EQ(hex(board.cmd("IB").payload), "696248");
  arm({{"name", "project_id"}, {"value", "velmoracnc-1"}});
  EXPECT_EQ(board.cmd("II").str(), "iivelmoracnc-1");
  arm({{"name", "interface_level"}, {"value", 13}});
  EXPECT_EQ(be(board.cmd("IG").payload.data() + 6, 2), 13u);
  // The same level must appear in the IG answer and in the low half of monitor word 158, because a
  // host may read either.
  EXPECT_EQ(monitorWord(148 + 10) & 0xFFFF, 13u);
  arm({{"name", "hardware_id"}, {"value", 0x22}});
  EXPECT_EQ(board.cmd("IL").payload[2 + 52], 0x22);
  arm({{"name", "state_byte"}, {"value", 254}});
  EXPECT_EQ(monitorWord(37) & 0xFF, 254u);
  call({{"cmd", "fault"}, {"op", "clear"}});
  EXPECT_EQ(board.cmd("IS").payload[2], 3);

  // a changed table changes the checksums unless they are kept stale on purpose
  Bytes ia = board.cmd("IA").payload, ua = board.cmd("UA").payload;
  arm({{"name", "table"}, {"variant", "missing"}, {"symbol", "I_O.MPGInputsValue"}});
  EXPECT_NE(board.cmd("IA").payload, ia);
  EXPECT_NE(board.cmd("UA").payload, ua);
  call({{"cmd", "fault"}, {"op", "clear"}});
  EXPECT_EQ(board.cmd("IA").payload, ia);
  // Armed before the table changes, so IA goes on answering with the old checksums while the
  // upload already shows the new count.
  arm({{"name", "stale_checksums"}});
  arm({{"name", "table"}, {"variant", "count"}, {"symbol", "I_O.DigitalInputsState"}, {"value", 127}});
  EXPECT_EQ(board.cmd("IA").payload, ia);
  // The client works from its own copy of the table and sees the count of 127 only after loading
  // it again.
  ASSERT_TRUE(board.loadTable());
  EXPECT_EQ(board.table().at("I_O.DigitalInputsState").count, 127);
  EXPECT_TRUE(board.read("I_O.DigitalInputsState", 1, 128).refused()) << "the board holds 127 now";
}

}  // namespace
