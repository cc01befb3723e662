#pragma once
// Canonical commands of motion tests as short texts, lengths in millimetres with at most four
// decimals: "R x y z" rapid, "F x y z" feed, "A e1 e2 c1 c2 turn axis" arc, "W s" dwell, "M n"
// motion control mode, "S+" / "S-" / "S0" spindle clockwise / counterclockwise / stop, "O d"
// orient, "STOP", "FO n" / "SO n" feed / speed override mode, "V n" feed rate, "G n ..." origin.
#include <cstdio>
#include <string>
#include <vector>

#include "canon_test_support.h"

inline std::string motion_number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4f", v);
  std::string s = text;
  while (!s.empty() && s.back() == '0') s.pop_back();
  if (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

inline std::string motion_text(const StreamCommand& c) {
  auto mm = [&](size_t i) { return motion_number(c.args[i] / 10000.0); };
  switch (c.code) {
    case CANON_CMD_STRAIGHT_TRAVERSE: return "R " + mm(0) + " " + mm(1) + " " + mm(2);
    case CANON_CMD_STRAIGHT_FEED: return "F " + mm(0) + " " + mm(1) + " " + mm(2);
    case CANON_CMD_ARC_FEED:
      return "A " + mm(0) + " " + mm(1) + " " + mm(2) + " " + mm(3) + " " + std::to_string(c.args[4]) + " " + mm(5);
    case CANON_CMD_DWELL: return "W " + motion_number(c.args[0] / 1000.0);
    case CANON_CMD_SET_MOTION_CONTROL_MODE: return "M " + std::to_string(c.args[0]);
    case CANON_CMD_START_SPINDLE_CLOCKWISE: return "S+";
    case CANON_CMD_START_SPINDLE_COUNTERCLOCKWISE: return "S-";
    case CANON_CMD_STOP_SPINDLE_TURNING: return "S0";
    case CANON_CMD_ORIENT_SPINDLE: return "O " + std::to_string(c.args[1]);
    case CANON_CMD_PROGRAM_STOP: return "STOP";
    case CANON_CMD_SET_FEED_OVERRIDE_MODE: return "FO " + std::to_string(c.args[0]);
    case CANON_CMD_SET_SPEED_OVERRIDE_MODE: return "SO " + std::to_string(c.args[0]);
    case CANON_CMD_SET_FEED_RATE: return "V " + motion_number(c.args[0] / 1000.0);
    default: return "code " + std::to_string(c.code);
  }
}

inline std::vector<std::string> motion_texts(const std::vector<StreamCommand>& cmds) {
  std::vector<std::string> out;
  for (const auto& c : cmds) out.push_back(motion_text(c));
  return out;
}
