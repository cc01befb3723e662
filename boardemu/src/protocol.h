// The board's answers to the requests of the frame protocol: status and identity commands,
// symbol reads and writes, and the request and answer faults of the link.
#pragma once

#include "bytes.h"
#include "faults.h"
#include "reply.h"

#include <array>
#include <map>
#include <optional>
#include <string>

namespace bemu {

class Board;

class Protocol {
 public:
  explicit Protocol(Board& board) : b_(board) {}

  // A complete request frame. `part` = the frame had the length byte 0xFF.
  Reply handle(const Bytes& payload, bool part, int64_t now);

  // Faults that replace the answer (silence, refusal, failed access); true when one fired.
  bool preFaults(const RequestContext& ctx, Reply& r, int64_t now);
  // Faults that change an answer on its way out.
  void applyAnswerFaults(Reply& r, const RequestContext& ctx, int64_t now);

  // The four "IA" checksums; a stale copy is kept while the stale_checksums fault is armed.
  std::array<uint32_t, 4> checksums() const;
  void keepChecksums(bool stale);
  // Reads that a fault refused or silenced, by symbol.
  const std::map<std::string, int>& readFailures() const { return readFailures_; }

 private:
  void command(const std::string& cmd, const Bytes& data, int64_t now, Reply& r);
  void symbolRequest(const Bytes& p, int64_t now, Reply& r);
  Bytes identityAnswer(const std::string& cmd, int64_t now);
  Board& b_;
  std::optional<std::array<uint32_t, 4>> staleChecksums_;
  std::map<std::string, int> readFailures_;
};

}  // namespace bemu
