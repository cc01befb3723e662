#pragma once
// The library's process-wide records: created by the load routine when the library is loaded
// into a process, released by the unload routine.
#include <cstddef>
#include <cstdio>

struct CompilerContext;
struct MemoryPool;

struct LibraryState {
  CompilerContext* compiler;  // null when the compiler could not be created
  char* parameter_file;       // copies of the names given to the compiler's Init
  char* tool_file;
  FILE* message_file;     // open message file of the compiler's Init
  char* trace_file_name;  // canon trace file named at Init (null: none)
  FILE* trace_file;       // open while the canon trace is written
  MemoryPool* pool;
  void* pool_area;
};

struct LibraryLoadOptions {
  size_t pool_size;                  // 0: 64 MiB
  void* (*area_alloc)(size_t size);  // null: the process heap
  void (*area_free)(void* area);
};

// The library's root record (null only when it could not be created).
LibraryState* get_library_state();
// The compiler, or null when the library has none.
CompilerContext* library_compiler();

// Load routine: creates the records in their fixed order. Runs once when the library is loaded;
// tests may unload and load again with options. Returns true when a compiler exists.
bool library_load(const LibraryLoadOptions* options);
// Unload routine: releases every handle, the compiler side and the root record.
void library_unload();
// Frees the file names kept by the compiler's Init and closes its message file.
void library_release_init_files(LibraryState* lib);
