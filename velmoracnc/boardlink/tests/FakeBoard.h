// A small scripted board for unit tests: a fixed symbol table, status answers and a
// memory behind "R" and "W", on top of ScriptedPeer. Tests can replace any answer.
#pragma once

#include <map>
#include <string>

#include "ScriptedPeer.h"

namespace testpeer {

// Answers a client's letter commands from a symbol table and a byte map kept in memory. The peer
// passes each frame to Handle on its own thread, which asks Override first, then continues an
// unfinished chain, then matches the command. Reads and writes share Memory, keyed by address
// alone, so a write shows up in later reads. Long answers are cut up by Chain and fetched piece by
// piece.
inline const std::string kGS(1, '\x1D');

// Scalar entries hold four hex digits of type code, four of address, then the name; code 0006 adds
// a mask, and arrays add an element count. So 000D001001F4A.Bytes is code 13 at address 0x10 with
// 500 elements.
inline std::string FakeTable() {
  return "$01" + kGS + "00080001S.Word" + kGS + "000600020001S.Flag" + kGS + "00090003S.Long" + kGS +
         "000B0004S.Double" + kGS + "000A0005S.Single" + kGS + "00070006S.Byte" + kGS + "$03" + kGS +
         "000D001001F4A.Bytes" + kGS + "000F0011000AA.Longs" + kGS + "001100120040A.Doubles" + kGS +
         "000E00130004A.Words" + kGS + "001000140004A.Singles";
}

class FakeBoard {
 public:
  // Optional override: return true and fill the reply to answer a request yourself.
  std::function<bool(const Request&, Reply&)> Override;
  std::string Table = FakeTable();
  uint8_t Mode = 3;
  Bytes IaData = {0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 4};
  std::string Title = "VelmoraCNC-1";

  FakeBoard() : Peer([this](const Request& r) { return Handle(r); }) {}

  uint16_t Port() const { return Peer.Port(); }
  // Requests whose payload starts with the given letters.
  std::vector<Request> RequestsOf(const std::string& Prefix) const {
    std::vector<Request> out;
    for (const auto& r : Peer.Requests()) {
      if (r.Text().compare(0, Prefix.size(), Prefix) == 0) out.push_back(r);
    }
    return out;
  }

  // Memory by address: the bytes of a scalar, or of all elements of an array.
  std::map<uint16_t, Bytes> Memory;

 private:
  static uint16_t U16(const Bytes& P, size_t At) { return static_cast<uint16_t>((P[At] << 8) | P[At + 1]); }

  // Bytes per element. The kinds repeat every six codes, so 9 (S.Long) and 15 (A.Longs) both leave
  // 3 and take 4 bytes.
  static size_t Width(uint16_t Code) {
    switch (Code % 6) {
      case 0: return 1;
      case 1: return 1;
      case 2: return 2;
      case 3: return 4;
      case 4: return 4;
      default: return 8;
    }
  }

  Reply Chain(const Bytes& Whole) {
    FChain = Whole;
    FChainPos = 0;
    return NextOfChain();
  }

  // A 501-byte answer leaves as 200, 200 and 101 bytes, with More set on all but the last.
  Reply NextOfChain() {
    const size_t n = std::min<size_t>(200, FChain.size() - FChainPos);
    Bytes part(FChain.begin() + static_cast<std::ptrdiff_t>(FChainPos),
               FChain.begin() + static_cast<std::ptrdiff_t>(FChainPos + n));
    FChainPos += n;
    return Answer(part, FChainPos < FChain.size());
  }

  Reply Handle(const Request& R) {
    Reply custom;
    if (Override && Override(R, custom)) return custom;
    const Bytes& p = R.Payload;
    // A single zero byte asks for the next piece; with nothing left it ends at "?c".
    if (p.size() == 1 && p[0] == 0 && FChainPos < FChain.size()) return NextOfChain();
    const std::string t = R.Text();
    if (t == "TC") return Answer("tc");
    if (t == "UA") return Chain(Cat(Letters("ua"), Letters(Table)));
    if (t == "IA") return Answer("ia", IaData);
    if (t == "II") return Answer("ii", Letters(Title));
    if (t == "IS") return Answer("is", Bytes{Mode, 0, 0, 0, 1, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x12, 0x34, 10, 20});
    if (t == "IB") return Answer("ib", Bytes{0x55});
    if (t == "IL") {
      Bytes il(117, 0);
      il[9] = 0;
      il[10] = 0;
      il[11] = 0x01;
      il[12] = 0x2C;  // serial 300
      il[52] = 0x21;  // hardware id
      return Answer("il", il);
    }
    if (t == "IG") return Answer("ig", Bytes{0, 4, 0, 12, 0, 14, 'R', 0});
    if (!p.empty() && (p[0] == 'R' || p[0] == 'W') && p.size() >= 5) {
      const uint16_t code = U16(p, 1);
      const uint16_t addr = U16(p, 3);
      const bool multi = code >= 0x61;
      const bool array = multi || (code >= 13 && code <= 17) || (code >= 25 && code <= 29);
      // Multi codes are first mapped to array codes: 0x61 - 84 = 13 and 0x67 - 78 = 25, both one
      // byte wide.
      const size_t w = Width(multi ? static_cast<uint16_t>(code - (code >= 0x67 ? 78 : 84)) : code);
      Bytes& mem = Memory[addr];
      size_t first = 0;
      size_t count = 1;
      size_t at = 5;
      if (array) {
        if (p.size() < 9) return Answer("?p");
        // Element numbers in requests start at 1.
        first = U16(p, 5) - 1u;
        count = U16(p, 7);
        at = 9;
      } else if (code % 6 == 0) {
        // The mask is skipped, not applied: the value byte is stored whole.
        at = 7;  // mask
      }
      const size_t need = (first + count) * w;
      // Memory grows on demand, so bytes never written read as zero.
      if (mem.size() < need) mem.resize(need, 0);
      if (p[0] == 'R') {
        return Chain(Cat(Letters("r"), Bytes(mem.begin() + static_cast<std::ptrdiff_t>(first * w),
                                             mem.begin() + static_cast<std::ptrdiff_t>(need))));
      }
      // Three longs need 9 + 3 * 4 = 21 bytes.
      if (p.size() != at + count * w) return Answer("?w:length");
      std::copy(p.begin() + static_cast<std::ptrdiff_t>(at), p.end(),
                mem.begin() + static_cast<std::ptrdiff_t>(first * w));
      return Answer("w");
    }
    return Answer("?c");
  }

  Bytes FChain;
  size_t FChainPos = 0;

 public:
  // Being last, it is also destroyed first, which joins the thread before the members Handle uses
  // are gone.
  ScriptedPeer Peer;  // last: its thread starts once everything else exists
};

}  // namespace testpeer
