// Operator requests (user message and media windows) and runtime data requests, from the
// board's side.
#pragma once

namespace bemu {

class Board;

class Requests {
 public:
  explicit Requests(Board& board) : b_(board) {}
  void registerWrites();

 private:
  Board& b_;
};

}  // namespace bemu
