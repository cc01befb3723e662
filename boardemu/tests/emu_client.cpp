/*
 * Speaks the board's framed TCP protocol and a line-based JSON channel from the test side.
 * BoardClient::request sends one frame and joins the answer frames that readFrame assembles from
 * the bytes fill appends to buf_. The typed reads and writes build their payloads from table_, so
 * loadTable must have succeeded first; an unknown name makes `at` throw. ControlClient keeps its
 * own buffer and exchanges one JSON text per line.
 */
#include "emu_client.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>

namespace bemutest {

// The steady clock does not jump when the system time is set, so deadlines hold; only differences
// between its values mean anything.
int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Weights bytes by 1, 2, 4 up to 128, repeating after eight, then adds the four bytes of the sum
// and keeps the low eight bits. For AA 01 55 the sum is 170 + 2 + 340 = 512 = 0x200, which gives
// 2.
uint8_t checksum(const Bytes& raw) {
  static const uint32_t w[8] = {1, 2, 4, 8, 16, 32, 64, 128};
  uint32_t s = 0;
  for (size_t i = 0; i < raw.size(); ++i) s += raw[i] * w[i % 8];
  return static_cast<uint8_t>(((s >> 24) & 0xFF) + ((s >> 16) & 0xFF) + ((s >> 8) & 0xFF) + (s & 0xFF));
}

// The length counts payload bytes before doubling, and a length equal to 0xAA is doubled as well.
// The payload AA becomes AA 01 AA AA and the checksum.
Bytes makeFrame(const Bytes& payload, bool part) {
  Bytes f = {0xAA};
  uint8_t len = part ? 0xFF : static_cast<uint8_t>(payload.size());
  f.push_back(len);
  if (len == 0xAA) f.push_back(0xAA);
  for (uint8_t b : payload) {
    f.push_back(b);
    if (b == 0xAA) f.push_back(0xAA);
  }
  // The checksum covers the start byte and the doubled bytes, and is itself not doubled; readFrame
  // relies on both.
  f.push_back(checksum(f));
  return f;
}

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

std::string hex(const Bytes& b) {
  static const char* d = "0123456789ABCDEF";
  std::string s;
  for (uint8_t x : b) {
    s += d[x >> 4];
    s += d[x & 15];
  }
  return s;
}

// Only spaces are removed, and a single digit left at the end is dropped: "AA 0" gives one byte.
Bytes unhex(const std::string& s) {
  Bytes out;
  std::string t;
  for (char c : s)
    if (c != ' ') t += c;
  for (size_t i = 0; i + 1 < t.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(t.substr(i, 2), nullptr, 16)));
  return out;
}

// Writes the most significant byte first and drops bits above the width: 0x1234 in two bytes is 12
// 34.
void be(Bytes& out, uint64_t v, int width) {
  for (int i = width - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

uint64_t be(const uint8_t* p, int width) {
  uint64_t v = 0;
  for (int i = 0; i < width; ++i) v = v << 8 | p[i];
  return v;
}

// Items are separated by 0x1D. A malformed item is skipped, but a malformed section header stops
// the parse with false, leaving the entries read so far in `out`.
bool parseTable(const std::string& t, std::map<std::string, Sym>& out, std::vector<std::string>* order) {
  out.clear();
  size_t pos = 0;
  int section = 0;
  auto hexField = [&](const std::string& item, size_t at, int& v) {
    if (item.size() < at + 4) return false;
    // The digits are checked beforehand because stoi would accept a sign or stop early at a bad
    // character.
    for (size_t i = at; i < at + 4; ++i)
      if (!std::isxdigit(static_cast<unsigned char>(item[i]))) return false;
    v = std::stoi(item.substr(at, 4), nullptr, 16);
    return true;
  };
  while (pos <= t.size()) {
    size_t gs = t.find('\x1D', pos);
    std::string item = t.substr(pos, gs == std::string::npos ? std::string::npos : gs - pos);
    // Moving past the end finishes the loop after the last item, which has no separator behind it.
    pos = gs == std::string::npos ? t.size() + 1 : gs + 1;
    // An empty item ends the table, so entries after two adjacent separators are not read.
    if (item.empty()) break;
    if (item[0] == '$') {
      if (item.size() < 3 || !std::isxdigit(static_cast<unsigned char>(item[1])) ||
          !std::isxdigit(static_cast<unsigned char>(item[2])))
        return false;
      section = std::stoi(item.substr(1, 2), nullptr, 16);
      continue;
    }
    Sym s;
    s.section = section;
    // In this section the whole item is the name; there is no code or address to split off.
    if (section == 5) {
      out[item] = s;
      if (order) order->push_back(item);
      continue;
    }
    // Items ahead of the first header still have section 0 and are skipped here.
    if (section < 1 || (section > 4 && section != 8)) continue;
    if (!hexField(item, 0, s.code)) continue;
    size_t at = 4;
    bool arr = s.array();
    bool valid = (s.code >= 6 && s.code <= 11) || (s.code >= 13 && s.code <= 23) || (s.code >= 25 && s.code <= 29) ||
                 (s.code >= 36 && s.code <= 39) || s.code == 81;
    if (!valid) continue;
    // Code 81 has no address field, so its name starts right after the four code digits.
    if (s.code != 81) {
      if (!hexField(item, at, s.address)) continue;
      at += 4;
      // A scalar flag carries a mask and an array an element count, so their names start at 12;
      // other scalars have neither and start at 8. "000600100004X" gives code 6, address 16, mask
      // 4 and name X.
      if (s.code % 6 == 0 && !arr) {
        if (!hexField(item, at, s.mask)) continue;
        at += 4;
      } else if (arr) {
        if (!hexField(item, at, s.count)) continue;
        at += 4;
      }
    }
    std::string name = item.substr(at);
    // A repeated name overwrites the earlier entry in `out`, while `order` lists it twice.
    out[name] = s;
    if (order) order->push_back(name);
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

BoardClient::~BoardClient() { close(); }

// Retries until the time runs out, with at least one attempt, so a test may call it before the
// board listens. A new socket is made for each attempt because a socket is not reliably reusable
// after a failed connect.
bool BoardClient::connect(const std::string& host, int port, int timeoutMs) {
  close();
  int64_t end = nowMs() + timeoutMs;
  for (;;) {
    fd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0) {
      int one = 1;
      // Small request frames go out at once instead of waiting to be merged with later data.
      setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      buf_.clear();
      return true;
    }
    ::close(fd_);
    fd_ = -1;
    if (nowMs() >= end) return false;
    usleep(10000);
  }
}

void BoardClient::close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  buf_.clear();
}

bool BoardClient::sendRaw(const Bytes& b) {
  if (fd_ < 0) return false;
  size_t off = 0;
  while (off < b.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a broken connection
    // into an error return instead of a signal that would end the test process.
    ssize_t n = ::send(fd_, b.data() + off, b.size() - off, MSG_NOSIGNAL);
    if (n <= 0) return false;
    off += static_cast<size_t>(n);
  }
  return true;
}

// Waits for and appends at most one block. False means the time ran out or the connection ended;
// only `closed` tells them apart. After the deadline it still polls without waiting, so bytes that
// already arrived are taken.
static bool fill(int fd, Bytes& buf, int64_t deadline, bool* closed) {
  int64_t left = deadline - nowMs();
  if (left < 0) left = 0;
  pollfd p{fd, POLLIN, 0};
  if (poll(&p, 1, static_cast<int>(left)) <= 0) return false;
  uint8_t tmp[4096];
  ssize_t n = ::recv(fd, tmp, sizeof tmp, 0);
  if (n <= 0) {
    if (closed) *closed = true;
    return false;
  }
  buf.insert(buf.end(), tmp, tmp + n);
  return true;
}

// A byte-wise state machine that keeps its position while fill extends buf_. Bytes are removed
// only once a frame is complete, so after a timeout the next call parses the partial frame again
// from its start.
std::optional<Frame> BoardClient::readFrame(int timeoutMs, size_t* skipped) {
  if (fd_ < 0) return std::nullopt;
  int64_t deadline = nowMs() + timeoutMs;
  size_t i = 0;
  enum { Start, Len, Data, Sum } st = Start;
  Frame f;
  bool esc = false;
  size_t want = 0;
  size_t skip = 0;
  for (;;) {
    while (i < buf_.size()) {
      uint8_t b = buf_[i++];
      if (st == Start) {
        if (b != 0xAA) {
          ++skip;
          continue;
        }
        f = Frame{};
        f.raw.push_back(b);
        st = Len;
      } else if (st == Len) {
        f.raw.push_back(b);
        // The first 0xAA of a pair goes into raw for the checksum but is not counted as data; the
        // second one is the value.
        if (b == 0xAA && !esc) {
          esc = true;
          continue;
        }
        esc = false;
        f.length = b;
        // Length 0xFF marks a part with 200 payload bytes. A length of 0 goes straight to the
        // checksum.
        want = b == 0xFF ? 200 : b;
        st = want ? Data : Sum;
      } else if (st == Data) {
        f.raw.push_back(b);
        if (b == 0xAA && !esc) {
          esc = true;
          continue;
        }
        esc = false;
        f.payload.push_back(b);
        if (f.payload.size() == want) st = Sum;
      } else {
        // The comparison must precede the push, since the checksum does not cover itself.
        f.checksumOk = checksum(f.raw) == b;
        f.raw.push_back(b);
        // Bytes behind this frame stay buffered for the next call.
        buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(i));
        if (skipped) *skipped = skip;
        return f;
      }
    }
    if (!fill(fd_, buf_, deadline, nullptr)) return std::nullopt;
  }
}

// With a silent peer this waits the full time; an ended connection returns earlier.
Bytes BoardClient::drain(int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  while (fd_ >= 0 && fill(fd_, buf_, deadline, nullptr)) {}
  Bytes b = buf_;
  buf_.clear();
  return b;
}

Bytes BoardClient::readBytes(size_t n, int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  while (fd_ >= 0 && buf_.size() < n && fill(fd_, buf_, deadline, nullptr)) {}
  // Surplus bytes stay in the buffer, and a timeout returns what is there, possibly nothing.
  size_t k = std::min(n, buf_.size());
  Bytes b(buf_.begin(), buf_.begin() + static_cast<long>(k));
  buf_.erase(buf_.begin(), buf_.begin() + static_cast<long>(k));
  return b;
}

// Arriving data does not count as closure; it is kept in buf_ and the wait goes on. A client
// without a socket returns false.
bool BoardClient::peerClosed(int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  bool closed = false;
  while (fd_ >= 0 && !closed) {
    if (!fill(fd_, buf_, deadline, &closed) && !closed) return false;
  }
  return closed;
}

Answer BoardClient::request(const Bytes& payload, int timeoutMs, bool continuation) {
  Answer a;
  // Discards leftovers, so a late answer already in the buffer is not taken for this one.
  buf_.clear();
  if (!sendRaw(makeFrame(payload))) {
    a.closed = true;
    return a;
  }
  for (;;) {
    auto f = readFrame(timeoutMs);
    if (!f) {
      // Also set when the connection ends during the wait, since readFrame returns nothing in both
      // cases.
      a.timeout = true;
      return a;
    }
    a.frames.push_back(*f);
    a.payload.insert(a.payload.end(), f->payload.begin(), f->payload.end());
    if (!f->part() || !continuation) break;
    // A part is acknowledged with a one-byte 00 request, which asks for the next frame. The
    // timeout starts anew for each frame.
    if (!sendRaw(makeFrame(Bytes{0x00}))) {
      a.closed = true;
      return a;
    }
  }
  a.ok = true;
  // A bad checksum does not stop the collection; it only clears ok, and the frames stay available
  // for inspection.
  for (const auto& f : a.frames) a.ok = a.ok && f.checksumOk;
  return a;
}

// 450 bytes go out as 200, 200 and 50. Only packets with more to follow carry length 0xFF, so the
// last of 400 bytes is an ordinary 200-byte frame. An empty file still sends one empty frame.
// Sending stops at the first failed or refused packet, whose answer is the last in the list.
std::vector<Answer> BoardClient::sendFile(const Bytes& file, int timeoutMs) {
  std::vector<Answer> out;
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(200, file.size() - pos);
    bool more = pos + n < file.size();
    Answer a;
    if (!sendRaw(
            makeFrame(Bytes(file.begin() + static_cast<long>(pos), file.begin() + static_cast<long>(pos + n)), more))) {
      a.closed = true;
      out.push_back(a);
      return out;
    }
    auto f = readFrame(timeoutMs);
    if (f) {
      a.ok = f->checksumOk;
      a.frames.push_back(*f);
      a.payload = f->payload;
    } else {
      a.timeout = true;
    }
    out.push_back(a);
    if (!a.ok || a.refused()) return out;
    pos += n;
  } while (pos < file.size());
  return out;
}

// The table stays unchanged if the answer is unusable; once parsing starts, the old entries are
// gone.
bool BoardClient::loadTable() {
  Answer a = cmd("UA");
  if (!a.ok || a.payload.size() < 2 || a.payload[0] != 'u' || a.payload[1] != 'a') return false;
  return parseTable(std::string(a.payload.begin() + 2, a.payload.end()), table_);
}

Answer BoardClient::read(const std::string& name, int first, int count, int timeoutMs) {
  const Sym& s = table_.at(name);
  Bytes p = text("R");
  be(p, static_cast<uint64_t>(s.code), 2);
  be(p, static_cast<uint64_t>(s.address), 2);
  // A flag shares its address with others, so the mask is needed to select it. For arrays, first
  // and count take that place; for other scalars both arguments are ignored.
  if (s.code % 6 == 0 && !s.array()) be(p, static_cast<uint64_t>(s.mask), 2);
  if (s.array()) {
    be(p, static_cast<uint64_t>(first), 2);
    be(p, static_cast<uint64_t>(count), 2);
  }
  return request(p, timeoutMs);
}

Answer BoardClient::writeRaw(const std::string& name, const Bytes& values, int first, int count, int timeoutMs) {
  const Sym& s = table_.at(name);
  Bytes p = text("W");
  if (s.array()) {
    // Array writes use a separate code range: 13 to 17 become 97 to 101, and 25 to 29 become 103
    // to 107.
    be(p, static_cast<uint64_t>(s.code <= 17 ? s.code + 84 : s.code + 78), 2);
    be(p, static_cast<uint64_t>(s.address), 2);
    be(p, static_cast<uint64_t>(first), 2);
    be(p, static_cast<uint64_t>(count), 2);
  } else {
    be(p, static_cast<uint64_t>(s.code), 2);
    be(p, static_cast<uint64_t>(s.address), 2);
    if (s.code % 6 == 0) be(p, static_cast<uint64_t>(s.mask), 2);
  }
  p.insert(p.end(), values.begin(), values.end());
  return request(p, timeoutMs);
}

static int widthOf(int type) {
  static const int w[] = {1, 1, 2, 4, 4, 8};
  return w[type];
}

static Bytes encodeValue(int type, double v) {
  Bytes b;
  if (type == 0) {
    b.push_back(v != 0 ? 0x31 : 0x30);
  } else if (type == 4) {
    float f = static_cast<float>(v);
    uint32_t bits;
    std::memcpy(&bits, &f, 4);
    be(b, bits, 4);
  } else if (type == 5) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    be(b, bits, 8);
  } else {
    // Going through int64_t gives negative numbers their two's complement form: -2 as a word is FF
    // FE. Fractions are cut off.
    be(b, static_cast<uint64_t>(static_cast<int64_t>(v)), widthOf(type));
  }
  return b;
}

static double decodeValue(int type, const uint8_t* p) {
  if (type == 0) return p[0] == 0x30 ? 0 : 1;
  if (type == 4) {
    uint32_t bits = static_cast<uint32_t>(be(p, 4));
    float f;
    std::memcpy(&f, &bits, 4);
    return f;
  }
  if (type == 5) {
    uint64_t bits = be(p, 8);
    double d;
    std::memcpy(&d, &bits, 8);
    return d;
  }
  int w = widthOf(type);
  uint64_t v = be(p, w);
  // Extends the sign by flipping the top bit and subtracting it. FF FE becomes 0x7FFE after the
  // flip, and minus 0x8000 that is -2.
  uint64_t m = uint64_t(1) << (w * 8 - 1);
  return static_cast<double>(static_cast<int64_t>((v ^ m) - m));
}

std::optional<int64_t> BoardClient::readInt(const std::string& name) {
  const Sym& s = table_.at(name);
  Answer a = s.array() ? read(name, 1, 1) : read(name);
  // A valid answer is one leading character and exactly one value; another size yields nothing.
  // For an array only element 1 is read.
  if (!a.ok || a.refused() || a.payload.size() != 1u + widthOf(s.type())) return std::nullopt;
  return static_cast<int64_t>(decodeValue(s.type(), a.payload.data() + 1));
}

std::optional<std::vector<double>> BoardClient::readArray(const std::string& name, int first, int count) {
  const Sym& s = table_.at(name);
  Answer a = read(name, first, count);
  int w = widthOf(s.type());
  if (!a.ok || a.refused() || a.payload.size() != 1u + static_cast<size_t>(w * count)) return std::nullopt;
  std::vector<double> v;
  for (int i = 0; i < count; ++i) v.push_back(decodeValue(s.type(), a.payload.data() + 1 + i * w));
  return v;
}

bool BoardClient::writeInt(const std::string& name, int64_t v) {
  const Sym& s = table_.at(name);
  Answer a = s.array() ? writeRaw(name, encodeValue(s.type(), static_cast<double>(v)), 1, 1)
                       : writeRaw(name, encodeValue(s.type(), static_cast<double>(v)));
  return a.ok && a.str() == "w";
}

bool BoardClient::writeFlag(const std::string& name, bool v) { return writeInt(name, v ? 1 : 0); }

bool BoardClient::writeArray(const std::string& name, int first, const std::vector<double>& values) {
  const Sym& s = table_.at(name);
  // Elements per request, so that the nine header bytes and the values fit in 200 bytes: 191 are
  // left, enough for 95 words, 47 four-byte values or 23 doubles. Array codes never have type 0,
  // so the first entry is only a filler.
  static const int chunk[] = {0, 191, 95, 47, 47, 23};
  size_t pos = 0;
  while (pos < values.size()) {
    size_t n = std::min<size_t>(chunk[s.type()], values.size() - pos);
    Bytes b;
    for (size_t i = 0; i < n; ++i) {
      Bytes e = encodeValue(s.type(), values[pos + i]);
      b.insert(b.end(), e.begin(), e.end());
    }
    Answer a = writeRaw(name, b, first + static_cast<int>(pos), static_cast<int>(n));
    // A failure part way leaves the earlier chunks written on the board.
    if (!a.ok || a.str() != "w") return false;
    pos += n;
  }
  return true;
}

// ---------------------------------------------------------------------------------------------

ControlClient::~ControlClient() {
  if (fd_ >= 0) ::close(fd_);
}

// Makes a single attempt, unlike BoardClient::connect, so the control port must already be
// listening.
bool ControlClient::connect(int port, const std::string& host) {
  fd_ = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_port = htons(static_cast<uint16_t>(port));
  inet_pton(AF_INET, host.c_str(), &sa.sin_addr);
  if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
    ::close(fd_);
    fd_ = -1;
    return false;
  }
  return true;
}

bool ControlClient::sendLine(const std::string& line) {
  std::string l = line + "\n";
  // A partly sent line counts as a failure; the rest is not sent.
  return ::send(fd_, l.data(), l.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(l.size());
}

std::optional<std::string> ControlClient::readLine(int timeoutMs) {
  int64_t deadline = nowMs() + timeoutMs;
  for (;;) {
    // Buffered text is searched before waiting, so a line that came with an earlier one is
    // returned at once. An incomplete line stays in buf_ after a timeout.
    auto nl = buf_.find('\n');
    if (nl != std::string::npos) {
      std::string line = buf_.substr(0, nl);
      buf_.erase(0, nl + 1);
      return line;
    }
    int64_t left = deadline - nowMs();
    if (left <= 0) return std::nullopt;
    pollfd p{fd_, POLLIN, 0};
    if (poll(&p, 1, static_cast<int>(left)) <= 0) return std::nullopt;
    char tmp[65536];
    ssize_t n = ::recv(fd_, tmp, sizeof tmp, 0);
    if (n <= 0) return std::nullopt;
    buf_.append(tmp, static_cast<size_t>(n));
  }
}

// Takes the next line as the reply. Send failures and timeouts come back as an object with ok
// false, while a line that is not JSON makes parse throw.
json ControlClient::call(const json& req, int timeoutMs) {
  if (!sendLine(req.dump())) return json{{"ok", false}, {"error", "send failed"}};
  auto line = readLine(timeoutMs);
  if (!line) return json{{"ok", false}, {"error", "no reply"}};
  return json::parse(*line);
}

}  // namespace bemutest
