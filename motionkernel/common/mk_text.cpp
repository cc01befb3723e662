/*
 * Fills fixed buffers with copied or formatted text, cutting what does not fit; mk_format forwards
 * to mk_vformat.
 */
#include "mk_text.h"

#include <cstdio>
#include <cstring>

size_t mk_copy_text(char* dst, size_t cap, const char* src) {
  if (!dst || cap == 0) return 0;
  if (!src) {
    dst[0] = '\0';
    return 0;
  }
  size_t n = strnlen(src, cap - 1);
  std::memcpy(dst, src, n);
  dst[n] = '\0';
  return n;
}

size_t mk_vformat(char* dst, size_t cap, const char* fmt, va_list args) {
  if (!dst || cap == 0) return 0;
  int n = std::vsnprintf(dst, cap, fmt ? fmt : "", args);
  if (n < 0) {
    dst[0] = '\0';
    return 0;
  }
  // vsnprintf returns the length of the uncut text: with cap 8 and 12 characters it gives 12,
  // while 7 were stored.
  return static_cast<size_t>(n) < cap ? static_cast<size_t>(n) : cap - 1;
}

size_t mk_format(char* dst, size_t cap, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  size_t n = mk_vformat(dst, cap, fmt, args);
  va_end(args);
  return n;
}
