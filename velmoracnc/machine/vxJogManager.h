// The jog commands of the keyboard, the jog frame, the remote API and the operator accessory, handed to the board
// through the process image. The CNC manager creates it among its managers.
//
// So far it only holds its place in the start-up order.
#pragma once

class TJogManager {
 public:
  TJogManager() = default;
  TJogManager(const TJogManager&) = delete;
  TJogManager& operator=(const TJogManager&) = delete;
};
