// Load and unload of the library: the memory pool, the compiler with its interpreter state,
// the canon state and the deferred canon queue, and the list of interpolator handles.
#include <cstdlib>
#include <cstring>

#include "compiler.h"
#include "gcode.h"
#include "mk_handles.h"
#include "mk_library.h"
#include "mk_pool.h"
#include "mk_random.h"

namespace {

LibraryState* g_library = nullptr;
HandleListNode* g_handles = nullptr;
void (*g_area_free)(void*) = nullptr;

void* heap_area(size_t size) { return std::malloc(size); }

// The modal group tables of the line reader: G groups 0 to 20, M groups 0 to 13.
bool code_tables_valid() {
  for (int32_t code = 0; code < 1060; ++code)
    if (gcode_g_group(code) > 20) return false;
  for (int32_t code = 0; code < 300; ++code)
    if (gcode_m_group(code) > 13) return false;
  return true;
}
void heap_free(void* p) { std::free(p); }

void free_area(LibraryState* lib) {
  if (lib->pool) pool_destroy(lib->pool);
  if (lib->pool_area && g_area_free) g_area_free(lib->pool_area);
  lib->pool = nullptr;
  lib->pool_area = nullptr;
}

// Releases the compiler side (whatever of it exists) and leaves the compiler pointer null.
void release_compiler(LibraryState* lib) {
  CompilerContext* cc = lib->compiler;
  if (cc && cc->interpreter) {
    InterpreterState* st = cc->interpreter;
    canon_release_buffers();
    if (st->canon) canon_state_destroy(st->canon);
    st->canon = nullptr;
    interp_state_reset(st);  // named parameters, file labels and open files back to the pool
    if (st->queue) {
      canon_queue_reset(st->queue);
      pool_free(st->queue, lib->pool);
    }
  }
  lib->compiler = nullptr;
  free_area(lib);
}

}  // namespace

LibraryState* get_library_state() { return g_library; }

CompilerContext* library_compiler() { return g_library ? g_library->compiler : nullptr; }

bool library_load(const LibraryLoadOptions* options) {
  if (g_library) library_unload();
  g_handles = nullptr;
  g_library = static_cast<LibraryState*>(std::calloc(1, sizeof(LibraryState)));
  if (!g_library) return false;
  LibraryState* lib = g_library;

  const size_t size = options && options->pool_size ? options->pool_size : kPoolDefaultSize;
  void* (*alloc)(size_t) = options && options->area_alloc ? options->area_alloc : heap_area;
  g_area_free = options && options->area_free ? options->area_free : heap_free;
  void* area = alloc(size);
  if (!area) return false;
  lib->pool_area = area;
  lib->pool = pool_init(area, size);  // always laid out afresh
  if (!lib->pool) {
    free_area(lib);
    return false;
  }

  auto* cc = static_cast<CompilerContext*>(pool_malloc(sizeof(CompilerContext), lib->pool));
  if (!cc) {
    free_area(lib);
    return false;
  }
  std::memset(cc, 0, sizeof(CompilerContext));
  cc->leading_word = 0;
  cc->pool = lib->pool;

  auto* st = static_cast<InterpreterState*>(pool_malloc(sizeof(InterpreterState), lib->pool));
  if (st && !code_tables_valid()) st = nullptr;
  CanonState* canon = st ? canon_state_create() : nullptr;
  auto* queue = canon ? static_cast<CanonQueue*>(pool_malloc(sizeof(CanonQueue), lib->pool)) : nullptr;
  if (!st || !canon || !queue) {
    if (canon) canon_state_destroy(canon);
    canon_release_buffers();
    free_area(lib);  // the interpreter state and the context are inside the pool
    return false;
  }
  std::memset(st, 0, sizeof(InterpreterState));
  compiler_settings_defaults(&st->settings);
  std::memset(queue, 0, sizeof(CanonQueue));
  queue->interpreter = st;
  queue->canon = canon;
  queue->pool = lib->pool;
  queue->gouging_threshold = st->settings.gouging_threshold;
  canon_queue_reset(queue);
  interp_state_init(st, lib->pool, canon, queue);
  st->compiler = cc;

  compiler_builtin_program_key(st->settings.program_key);
  st->settings.ngy_key_enabled = 0;
  mk_random_seed_once();
  for (uint8_t& b : st->settings.ngy_key) b = mk_random_byte();

  cc->interpreter = st;
  lib->compiler = cc;
  return true;
}

void library_release_init_files(LibraryState* lib) {
  std::free(lib->parameter_file);
  std::free(lib->tool_file);
  lib->parameter_file = nullptr;
  lib->tool_file = nullptr;
  if (lib->message_file) std::fclose(lib->message_file);
  lib->message_file = nullptr;
}

void library_unload() {
  HandleListNode* head = library_handle_list(true);
  if (head) {
    while (head->next != head) {
      HandleListNode* node = head->next;
      library_handle_list_unlink(node);
      if (node->release) node->release(node);
    }
    std::free(head);
  }
  g_handles = nullptr;
  if (!g_library) return;
  LibraryState* lib = g_library;
  library_release_init_files(lib);
  std::free(lib->trace_file_name);
  lib->trace_file_name = nullptr;
  if (lib->trace_file) std::fclose(lib->trace_file);
  lib->trace_file = nullptr;
  release_compiler(lib);
  std::free(lib);
  g_library = nullptr;
}

// ---- interpolator handles -------------------------------------------------------------------

HandleListNode* library_handle_list(bool create) {
  if (!g_handles && create) {
    g_handles = static_cast<HandleListNode*>(std::calloc(1, sizeof(HandleListNode)));
    if (g_handles) g_handles->next = g_handles->prev = g_handles;
  }
  return g_handles;
}

bool library_handle_list_append(HandleListNode* node) {
  HandleListNode* head = library_handle_list(true);
  if (!head || !node) return false;
  node->next = head;
  node->prev = head->prev;
  head->prev->next = node;
  head->prev = node;
  return true;
}

void library_handle_list_unlink(HandleListNode* node) {
  if (!node || !node->next || !node->prev) return;
  node->prev->next = node->next;
  node->next->prev = node->prev;
  node->next = node->prev = nullptr;
}

bool library_handle_list_contains(const HandleListNode* node) {
  if (!g_handles || !node) return false;
  for (const HandleListNode* n = g_handles->next; n != g_handles; n = n->next)
    if (n == node) return true;
  return false;
}

uint64_t library_handle_list_count() {
  uint64_t count = 0;
  if (g_handles)
    for (const HandleListNode* n = g_handles->next; n != g_handles; n = n->next) ++count;
  return count;
}

namespace {
__attribute__((constructor)) void library_attach() { library_load(nullptr); }
// No destructor: the library is linked never to be unloaded while the process runs (-z nodelete), so the end of the
// process is its only end, and then nothing is released, since a compile or a handle may still be in use on another
// thread until the process is gone. The records stay reachable; the system takes the memory back.
}  // namespace
