#pragma once
// Files the library writes: written to a temporary file in the same folder and renamed over the
// old one only when every byte went out, so a failure never leaves a half-written file.
#include <cstdio>
#include <functional>

// Creates a temporary file beside `name`, lets `write` fill it and renames it to `name` with the
// ordinary permissions of a new file. false when the file cannot be created, `write` returns
// false or a write fails; the temporary file is then removed and the old file stays as it was.
bool mk_write_replacing(const char* name, const std::function<bool(FILE*)>& write);
