// A small client of the board protocol for the emulator's tests, written apart from the
// emulator's own frame code: frames, continuation requests, file packets, the symbol table
// and typed reads and writes, plus a client of the JSON control channel.
#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace bemutest {

using Bytes = std::vector<uint8_t>;
using json = nlohmann::json;

uint8_t checksum(const Bytes& raw);
// Request frame: 0xAA, length (0xFF for a 200-byte part), payload with 0xAA doubled, checksum.
Bytes makeFrame(const Bytes& payload, bool part = false);
Bytes text(const std::string& s);
std::string hex(const Bytes& b);
Bytes unhex(const std::string& s);
void be(Bytes& out, uint64_t v, int width);
uint64_t be(const uint8_t* p, int width);
// CRC-32 bit by bit over words fed most significant byte first: the reference for the settings checksum.
inline uint32_t referenceCrcWords(const std::vector<uint32_t>& words) {
  uint32_t c = 0xFFFFFFFFu;
  for (uint32_t w : words)
    for (int k = 3; k >= 0; --k) {
      c ^= (w >> (8 * k)) & 0xFF;
      for (int b = 0; b < 8; ++b) c = (c >> 1) ^ ((c & 1) ? 0xEDB88320u : 0);
    }
  return ~c;
}

struct Frame {
  Bytes payload;
  Bytes raw;
  uint8_t length = 0;
  bool checksumOk = false;
  bool part() const { return length == 0xFF; }
};

struct Answer {
  bool ok = false;  // a complete answer arrived (all frames)
  bool timeout = false;
  bool closed = false;
  std::vector<Frame> frames;
  Bytes payload;  // all frames joined
  bool refused() const { return !payload.empty() && payload[0] == '?'; }
  std::string str() const { return std::string(payload.begin(), payload.end()); }
  Bytes data(size_t echo) const {
    return payload.size() >= echo ? Bytes(payload.begin() + echo, payload.end()) : Bytes{};
  }
};

struct Sym {
  int code = 0, address = 0, mask = 0, count = 0, section = 0;
  int type() const { return code % 6; }
  bool array() const { return (code >= 13 && code <= 17) || (code >= 25 && code <= 29); }
};

// Parses a table text the way the HMI's loader reads it; false for a broken header.
bool parseTable(const std::string& text, std::map<std::string, Sym>& out, std::vector<std::string>* order = nullptr);

class BoardClient {
 public:
  ~BoardClient();
  bool connect(const std::string& host, int port, int timeoutMs = 2000);
  void close();
  bool connected() const { return fd_ >= 0; }
  bool sendRaw(const Bytes& b);
  // Reads one frame; bytes before 0xAA are counted in `skipped`.
  std::optional<Frame> readFrame(int timeoutMs, size_t* skipped = nullptr);
  // Bytes that arrive within the time (for checks of trailing or unsolicited data).
  Bytes drain(int timeoutMs);
  // Exactly n bytes, or what arrived before the time ran out.
  Bytes readBytes(size_t n, int timeoutMs);
  bool peerClosed(int timeoutMs);
  Answer request(const Bytes& payload, int timeoutMs = 2000, bool continuation = true);
  Answer cmd(const std::string& letters, const Bytes& data = {}, int timeoutMs = 2000) {
    Bytes p = text(letters);
    p.insert(p.end(), data.begin(), data.end());
    return request(p, timeoutMs);
  }
  // A file sent as raw packets of 200 bytes; returns the answers of the packets.
  std::vector<Answer> sendFile(const Bytes& file, int timeoutMs = 2000);

  // Symbol table and typed access.
  bool loadTable();
  const std::map<std::string, Sym>& table() const { return table_; }
  Answer read(const std::string& name, int first = 0, int count = 0, int timeoutMs = 2000);
  Answer writeRaw(const std::string& name, const Bytes& values, int first = 0, int count = 0, int timeoutMs = 2000);
  std::optional<int64_t> readInt(const std::string& name);
  std::optional<std::vector<double>> readArray(const std::string& name, int first, int count);
  bool writeInt(const std::string& name, int64_t v);
  bool writeFlag(const std::string& name, bool v);
  bool writeArray(const std::string& name, int first, const std::vector<double>& values);

 private:
  int fd_ = -1;
  Bytes buf_;
  std::map<std::string, Sym> table_;
};

class ControlClient {
 public:
  ~ControlClient();
  bool connect(int port, const std::string& host = "127.0.0.1");
  json call(const json& req, int timeoutMs = 10000);
  bool sendLine(const std::string& line);
  std::optional<std::string> readLine(int timeoutMs);

 private:
  int fd_ = -1;
  std::string buf_;
};

int64_t nowMs();

}  // namespace bemutest
