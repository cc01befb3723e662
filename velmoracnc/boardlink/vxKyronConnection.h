// TCP client of the board link over a plain POSIX socket. It holds no thread affinity:
// any thread that holds the board lock may use it.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

class EKyronConnectionError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class TKyronConnection {
 public:
  TKyronConnection() = default;
  ~TKyronConnection();
  TKyronConnection(const TKyronConnection&) = delete;
  TKyronConnection& operator=(const TKyronConnection&) = delete;

  // Connects to Host:Port within ATimeout ms; the Nagle algorithm stays on. Raises
  // EKyronConnectionError on failure.
  void Connect(int32_t ATimeout);
  void Disconnect();
  // Open, and the peer has not closed its side.
  bool Connected() const;
  // True once the peer closed the connection (an orderly close seen by a read).
  bool PeerClosed() const { return FPeerClosed; }
  // A socket is open (whatever the peer did).
  bool IsOpen() const { return FSocket >= 0; }

  // Pulls every byte already waiting (without waiting) and discards them; 0 when not connected.
  int32_t FlushInputBuffer();
  // Pulls every byte already waiting (without waiting) and appends them to Buffer.
  int32_t ReadInputBuffer(std::vector<uint8_t>& Buffer);
  // Waits up to TimeoutMs for input (or a close) to be readable; false on time-out.
  bool WaitForInput(int32_t TimeoutMs) const;
  // Waits up to one read slice (kReadSliceMs) for input and appends what arrived; 0 when
  // nothing came (or the peer closed, see PeerClosed).
  int32_t WaitAndReadInputBuffer(std::vector<uint8_t>& Buffer);

  static constexpr int32_t kReadSliceMs = 20;
  // Writes the whole byte array in one go. Raises EKyronConnectionError on failure.
  void WriteOutputBuffer(const std::vector<uint8_t>& ABuffer, bool AWriteNow = true);

  const std::string& Host() const { return FHost; }
  void SetHost(const std::string& Value) { FHost = Value; }
  uint16_t Port() const { return FPort; }
  void SetPort(uint16_t Value) { FPort = Value; }

 private:
  int32_t Drain(std::vector<uint8_t>* Buffer);

  int FSocket = -1;
  bool FPeerClosed = false;
  std::string FHost;
  uint16_t FPort = 0;
};
