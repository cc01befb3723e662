// Plain POSIX loopback sockets for the outside references of the benchmarks and their clients: no Qt, no event loop,
// Nagle off on every connection so that small request lines go out at once.
#pragma once

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

inline void SetNoDelay(int Fd) {
  int one = 1;
  ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// A connection to Port on 127.0.0.1, or -1.
inline int ConnectLoopback(uint16_t Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(Port);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  SetNoDelay(fd);
  return fd;
}

// A listening socket on a free port of 127.0.0.1; Port receives the port the system chose.
inline int ListenLoopback(int Backlog, uint16_t& Port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::listen(fd, Backlog);
  socklen_t len = sizeof a;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  Port = ntohs(a.sin_port);
  return fd;
}

// The next connection on Listen with Nagle off, or -1 once the listening socket is shut down.
inline int AcceptNoDelay(int Listen) {
  const int c = ::accept(Listen, nullptr, nullptr);
  if (c >= 0) SetNoDelay(c);
  return c;
}
