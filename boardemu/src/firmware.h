// The firmware side of the board: file packets in bootloader mode (operating system, PLD,
// application, EtherCAT files), the "MF" commands with their MD5 digests and the programming
// of a verified image at the next reboot.
#pragma once

#include "bytes.h"
#include "reply.h"

#include <string>

namespace bemu {

class Board;
struct RequestContext;

class Firmware {
 public:
  explicit Firmware(Board& board) : b_(board) {}

  bool receiving() const { return file_.active; }
  // A packet that opens a file: "MF21", "MF22", "MS12" with their headers, or an application image.
  void startFile(const Bytes& packet, bool part, int64_t now, Reply& r);
  // The next packet of the file being received.
  void filePacket(const Bytes& packet, bool part, int64_t now, Reply& r);
  void mfCommand(const Bytes& data, int64_t now, Reply& r);
  // "TC" after "MF 3531"/"MF 3532": the board answers it and then programs the image.
  bool programAfterTc();
  void tick(int64_t now);
  int64_t nextDeadline() const { return programPending_.empty() ? -1 : programDueMs_; }
  void onRebootStart() { file_ = FileRx{}; }
  // Programs a pending image and takes its identity over when the board comes back.
  void onRebootDone();

 private:
  void finishFile(int64_t now, Reply& r);
  void applyImageIdentity(const Bytes& image, const char* magic);
  struct FileRx {
    bool active = false;
    std::string kind;  // os, pld, application, ethercat
    Bytes raw;
    int packets = 0;
  };
  Board& b_;
  FileRx file_;
  Bytes osImage_, pldImage_;
  bool osVerified_ = false, pldVerified_ = false;
  std::string programPending_;  // "os" or "pld" after MF 35xx
  int64_t programDueMs_ = -1;
  bool programAfterTc_ = false;
};

}  // namespace bemu
