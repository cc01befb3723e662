// The board link against a hostile board: a peer on loopback answers each request frame with the next piece of the
// input (a length byte, then that many bytes; a piece of length 0 or the end of the input closes the link), while the
// board object runs the exchanges of a connection: port type, symbol table (with its continuation frames), status
// queries and reads of symbols the table may name. Frames, chains, checksums, texts and values all come from the
// input.
#include "ScriptedPeer.h"
#include "vxKyronPC.h"
#include "vxTCPBin01.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace {

std::mutex gLock;
std::vector<testpeer::Bytes> gPieces;
size_t gNext = 0;

testpeer::Reply Answer(const testpeer::Request&) {
  std::lock_guard<std::mutex> lock(gLock);
  if (gNext >= gPieces.size() || gPieces[gNext].empty()) return testpeer::Reply{{}, 0, 0, 0, true};
  return testpeer::Reply{gPieces[gNext++]};
}

testpeer::ScriptedPeer& Peer() {
  static testpeer::ScriptedPeer peer(Answer);
  return peer;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  static QCoreApplication app(*argc, *argv);
  Peer().SetPollMs(1);  // a new connection every input: do not let it wait
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  {
    std::lock_guard<std::mutex> lock(gLock);
    gPieces.clear();
    gNext = 0;
    for (size_t i = 0; i < size;) {
      const size_t n = std::min<size_t>(data[i], size - i - 1);
      gPieces.emplace_back(data + i + 1, data + i + 1 + n);
      i += 1 + n;
    }
  }
  TKyronPC pc;
  TTCPBin01& link = pc.Device();
  link.SetTCPHost("127.0.0.1");
  link.SetTCPPort(Peer().Port());
  // Short deadlines: a piece that leaves a frame unfinished costs one read slice, not seconds.
  link.SetTimeoutGroup1(1, 1, 1000, 1, 1, 1);
  link.SetTimeoutGroup2(1, 1, 1);
  if (link.OpenConnection() != kTcpOk) return 0;
  link.ConnectionType();
  pc.LoadSymbolsFromTarget();
  pc.RefreshIA();
  pc.RefreshIS();
  pc.RefreshII();
  for (const char* name : {"S.Word", "S.Flag", "S.Long", "S.Double", "S.Single", "S.Byte"}) {
    TKyrelVariant value;
    pc.ReadSimple(name, value);
  }
  for (const char* name : {"A.Bytes", "A.Longs", "A.Doubles", "A.Words", "A.Singles"}) {
    TKyrelVariant value;
    pc.ReadArrayRng(name, 1, 3, value);
  }
  link.CloseConnection();
  return 0;
}
