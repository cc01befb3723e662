#pragma once
// Bounded text helpers: every fixed buffer is filled at most to its size and always ends
// with a terminator.
#include <cstdarg>
#include <cstddef>

// Copies at most cap - 1 characters of src and terminates; a null src gives an empty text.
// Returns the number of characters copied. cap 0 writes nothing.
size_t mk_copy_text(char* dst, size_t cap, const char* src);

// vsnprintf into dst (cut at cap - 1 characters, always terminated). Returns the length written.
size_t mk_vformat(char* dst, size_t cap, const char* fmt, va_list args);
size_t mk_format(char* dst, size_t cap, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
