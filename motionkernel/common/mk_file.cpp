/*
 * Replaces a file in one step: the caller's writer fills a uniquely named sibling, which takes the
 * target's name once flushed and closed.
 */
#include "mk_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

bool mk_write_replacing(const char* name, const std::function<bool(FILE*)>& write) {
  std::string tmp = std::string(name) + ".XXXXXX";
  const int fd = mkstemp(tmp.data());
  if (fd < 0) return false;
  FILE* f = fdopen(fd, "wb");
  if (!f) {
    close(fd);
    unlink(tmp.c_str());
    return false;
  }
  bool ok = write(f);
  // Each call stands before && so that it runs even after a failure; otherwise fclose could be
  // skipped.
  ok = (std::fflush(f) == 0) && ok;
  ok = (std::ferror(f) == 0) && ok;
  ok = (std::fclose(f) == 0) && ok;
  if (ok) {
    // keep the ordinary permissions of a new file
    const mode_t mask = umask(0);
    // The mask can only be read by setting it, so it goes straight back.
    umask(mask);
    chmod(tmp.c_str(), 0666 & ~mask);
    ok = std::rename(tmp.c_str(), name) == 0;
  }
  if (!ok) unlink(tmp.c_str());
  return ok;
}
