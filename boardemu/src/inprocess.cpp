/*
 * Runs the engine inside the caller's process, with bytes passed by function calls. Each call
 * first ticks the engine to the current time, and boardBytes then feeds it the data and returns
 * the output queued by then.
 */
#include "boardemu/inprocess.h"

#include "engine.h"

#include <stdexcept>

namespace bemu {

InProcessBoard::InProcessBoard(Options options) : engine_(std::make_unique<Engine>(std::move(options))) {
  std::string error;
  if (!engine_->init(monoMs(), &error)) throw std::runtime_error(error);
  engine_->clientConnected("in-process", monoMs());
}

InProcessBoard::~InProcessBoard() = default;

std::vector<uint8_t> InProcessBoard::boardBytes(const uint8_t* data, size_t size) {
  int64_t now = monoMs();
  Engine& e = *engine_;
  e.tick(now);
  // After a close, the next call connects again if the engine wants a listener.
  if (!e.clientConnected() && e.listenerWanted()) e.clientConnected("in-process", now);
  e.clientBytes(data, size, now);
  std::vector<uint8_t> out;
  while (!e.output().empty()) {
    Engine::Chunk c = std::move(e.output().front());
    e.output().pop_front();
    out.insert(out.end(), c.bytes.begin(), c.bytes.end());
    e.chunkSent(c, now);
  }
  // A close request is handled after the queue is drained, so output queued before it still
  // reaches the caller.
  std::string why;
  if (e.takeCloseRequest(&why)) e.clientClosed(why, now);
  return out;
}

std::string InProcessBoard::controlLine(std::string_view line) {
  int64_t now = monoMs();
  engine_->tick(now);
  return engine_->controlLine(line, now, nullptr);
}

}  // namespace bemu
