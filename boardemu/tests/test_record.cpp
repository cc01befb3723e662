// The record: entries of add() and addRequest() read back alike, from the query and from the log file.
#include "record.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

using bemu::json;
using bemu::Record;
using bemu::RequestEntry;

// Fills one Record with a connection, two requests and a reboot, and compares whole JSON objects,
// so a missing or surplus key fails as well. Both clocks derive from t, which the test moves by
// hand: at t = 6 an entry must show wall 6 and machine 12. The Record goes out of scope before the
// log is read back.
TEST(Record, RequestEntriesReadLikeEveryOtherEntry) {
  char path[] = "/tmp/bemu-record-XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  // mkstemp() has created the file; only its name is needed from here on.
  close(fd);

  json logged = json::array();
  {
    Record rec;
    int64_t t = 5;
    rec.setClocks([&] { return t; }, [&] { return 2 * t; });
    ASSERT_TRUE(rec.openLog(path, nullptr));
    rec.add("connect", {{"peer", "127.0.0.1"}, {"seq", 99}});  // the entry's own keys win
    RequestEntry r;
    r.cmd = "R";
    r.data = "52000902870B";
    r.length = 6;
    r.answer = "7201020304";
    r.answerLength = 5;
    r.frames = 1;
    r.latencyUs = 7;
    t = 6;
    rec.addRequest(r);
    // Optional keys appear only when set: the plain entry must have neither delay_ms nor faults.
    RequestEntry late = r;
    late.refused = true;
    late.delayMs = 300;
    late.faults = {"late"};
    rec.addRequest(late);

    const json all = rec.query("", 0, 0);
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0],
              (json{{"peer", "127.0.0.1"}, {"seq", 1}, {"kind", "connect"}, {"wall_ms", 5}, {"machine_ms", 10}}));
    EXPECT_EQ(all[1], (json{{"cmd", "R"},
                            {"data", "52000902870B"},
                            {"length", 6},
                            {"answer", "7201020304"},
                            {"answer_length", 5},
                            {"refused", false},
                            {"frames", 1},
                            {"latency_us", 7},
                            {"seq", 2},
                            {"kind", "request"},
                            {"wall_ms", 6},
                            {"machine_ms", 12}}));
    json expectLate = all[1];
    expectLate["refused"] = true;
    expectLate["delay_ms"] = 300;
    expectLate["faults"] = {"late"};
    expectLate["seq"] = 3;
    EXPECT_EQ(all[2], expectLate);

    // The second argument is a sequence number to start after, the third a limit with 0 for none;
    // a limit keeps the oldest matches.
    EXPECT_EQ(rec.query("request", 2, 0), json::array({all[2]}));
    EXPECT_EQ(rec.query("connect,request", 0, 2), json::array({all[0], all[1]}));
    EXPECT_EQ(rec.query("none", 0, 0), json::array());
    EXPECT_EQ(rec.lastSeq(), 3u);

    // Capacity trims only what queries return. The two oldest entries fall out, yet the log must
    // still hold all four.
    rec.setCapacity(2);
    rec.add("reboot");
    const json kept = rec.query("", 0, 0);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0], all[2]);
    EXPECT_EQ(kept[1]["kind"], "reboot");
    logged = all;
    logged.push_back(kept[1]);
  }

  std::ifstream in(path);
  json lines = json::array();
  for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
  std::remove(path);
  EXPECT_EQ(lines, logged);
}

}  // namespace
