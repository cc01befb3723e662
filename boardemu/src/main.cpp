// boardemu: the system's own stand-in for the motion board, on loopback.
#include "boardemu/emulator.h"

#include <csignal>
#include <cstdio>
#include <iostream>

int main(int argc, char** argv) {
  bemu::Options opt;
  std::string error;
  bool help = false;
  if (!bemu::parseOptions(argc, argv, opt, &error, &help)) {
    std::cerr << "boardemu: " << error << "\n" << bemu::usageText();
    return 2;
  }
  if (help) {
    std::cout << bemu::usageText();
    return 0;
  }
  // SIGINT and SIGTERM end the emulator; they are taken with sigwait on this thread.
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &set, nullptr);
  std::signal(SIGPIPE, SIG_IGN);

  bemu::Emulator emu(opt);
  if (!emu.start(&error)) {
    std::cerr << "boardemu: " << error << "\n";
    return 1;
  }
  std::cout << emu.readyLine() << std::endl;
  int sig = 0;
  sigwait(&set, &sig);
  emu.stop();
  return 0;
}
