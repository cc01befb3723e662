// What the sessions of one FTP server share to keep each other in check: the files that an upload is writing, the
// sessions of each peer address that have not logged in, and the password checks of each peer address.
#pragma once

#include <QHostAddress>
#include <QSet>
#include <QString>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <unordered_map>

// The files being written by an upload. A second upload to the same file while the first runs would be lost (the
// last rename wins), so it is refused with "file busy" instead.
class TFTPBusyFiles {
 public:
  // False when another upload writes Path now.
  bool TryTake(const QString& Path);
  void Release(const QString& Path);

 private:
  std::mutex FLock;
  QSet<QString> FPaths;
};

// The sessions of each peer address that have not logged in yet. They are bounded, so that one address cannot hold
// a thread (and a password check waiting its turn) per connection it opens.
class TFTPPendingSessions {
 public:
  // A few parallel connections are what common clients open (browsing plus transfers).
  static constexpr int MaxPerPeer = 8;

  // Counts a new session of Peer; false (nothing counted) when Peer has MaxPerPeer of them already.
  bool TryAdd(const QHostAddress& Peer);
  // The session logged in or ended.
  void Remove(const QHostAddress& Peer);

 private:
  std::mutex FLock;
  std::unordered_map<QString, int> FCounts;
};

// The password checks of each peer address, one at a time. A failure is answered after a delay that doubles with
// the failures of that address, and the address's next check waits until that answer was given, whatever session it
// comes from: the guesses of one address keep one pace however many sessions it opens, and guessing passwords takes
// hours instead of seconds. A success clears the count.
class TFTPLoginThrottle {
 public:
  static constexpr int FirstDelayMs = 250;
  static constexpr int MaxDelayMs = 8000;
  // Idle addresses are forgotten beyond this many (a bound on memory for many peers).
  static constexpr size_t MaxPeers = 4096;

  // One check of a peer's password; while it exists no other check of that address runs. Empty (false) when the
  // wait for it was cancelled.
  class TTurn {
   public:
    TTurn() = default;
    TTurn(TTurn&& Other) noexcept;
    TTurn& operator=(TTurn&&) = delete;
    ~TTurn();
    explicit operator bool() const { return FThrottle != nullptr; }
    // Counts a failure and answers how long to wait before the refusal is answered; the turn should last that long.
    int Failed();
    void Succeeded();

   private:
    friend class TFTPLoginThrottle;
    TTurn(TFTPLoginThrottle* Throttle, QString Peer) : FThrottle(Throttle), FPeer(std::move(Peer)) {}
    TFTPLoginThrottle* FThrottle = nullptr;
    QString FPeer;
  };

  // Waits until no other check of Peer runs and takes the turn; Cancelled is asked while waiting.
  TTurn Enter(const QHostAddress& Peer, const std::function<bool()>& Cancelled);

 private:
  struct TPeer {
    int Failures = 0;
    bool Busy = false;
    int Waiting = 0;
  };
  void Leave(const QString& Peer);

  std::mutex FLock;
  std::condition_variable FFree;
  std::unordered_map<QString, TPeer> FPeers;
};
