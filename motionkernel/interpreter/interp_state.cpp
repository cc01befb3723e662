// Set-up and clearing of the interpreter state and of the deferred canon queue.
#include <cmath>
#include <cstddef>
#include <cstring>

#include "compiler.h"
#include "mk_pool.h"

namespace {

// Brings an InterpreterState to its starting form, whether fresh or reused, and empties the
// deferred canon queue. Both routes for the state end in attach, which writes the links, prepares
// the name tables and marks the parameters unset. A reset first returns pool entries and closes
// files, because the memset after it wipes the pointers to them. Unset is NaN rather than zero, so
// a parameter holding 0 stays distinguishable.
void set_parameters_unset(InterpreterState* st) {
  const double nan = std::nan("");
  for (double& p : st->parameters) p = nan;
}

void release_pool_contents(InterpreterState* st) {
  named_param_table_clear(&st->global_names);
  for (CallFrame& f : st->call_frames) named_param_table_clear(&f.local_names);
  for (FileStackEntry& e : st->file_stack) {
    named_param_table_clear(&e.labels);
    if (e.file) std::fclose(e.file);
    e.file = nullptr;
    aes128_clear(&e.key_schedule);
  }
}

void attach(InterpreterState* st, MemoryPool* pool, CanonState* canon, CanonQueue* queue, CompilerContext* compiler) {
  st->pool = pool;
  st->canon = canon;
  st->queue = queue;
  st->compiler = compiler;
  st->settings.pool = pool;
  st->settings.canon = canon;
  st->settings.canon_in_use = canon;
  st->settings.queue = queue;
  named_param_table_init(&st->global_names, pool);
  for (CallFrame& f : st->call_frames) named_param_table_init(&f.local_names, pool);
  for (FileStackEntry& e : st->file_stack) named_param_table_init(&e.labels, pool);
  // Zero would be a valid stack index, so cleared memory alone cannot express "no file open".
  st->file_depth = -1;
  st->current_file = nullptr;
  st->current_line_counter = nullptr;
  st->block.interpreter = st;
  st->block.canon = canon;
  st->comp_pending_motion = -1;
  set_parameters_unset(st);
}

}  // namespace

void interp_state_init(InterpreterState* st, MemoryPool* pool, CanonState* canon, CanonQueue* queue) {
  attach(st, pool, canon, queue, nullptr);
}

void interp_state_reset(InterpreterState* st) {
  release_pool_contents(st);
  // The links lie behind parameters, inside the range zeroed below, so they are carried across in
  // locals.
  MemoryPool* pool = st->pool;
  CanonState* canon = st->canon;
  CanonQueue* queue = st->queue;
  CompilerContext* compiler = st->compiler;
  // Whatever is declared ahead of parameters survives the reset; today that is the settings block.
  constexpr size_t kKeep = offsetof(InterpreterState, parameters);
  std::memset(reinterpret_cast<char*>(st) + kKeep, 0, sizeof(InterpreterState) - kKeep);
  attach(st, pool, canon, queue, compiler);
}

void canon_queue_reset(CanonQueue* q) {
  if (!q) return;
  for (int i = 0; i < q->count && i < kCanonQueueCapacity; ++i) {
    CanonQueueEntry& e = q->entries[i];
    // The text pointer shares a union with numbers, so kind has to be checked before it is read or
    // freed.
    if ((e.kind == QUEUE_COMMENT || e.kind == QUEUE_USER_MESSAGE || e.kind == QUEUE_USER_MEDIA_PATH) && e.text.text)
      pool_free(e.text.text, q->pool);
  }
  std::memset(q->entries, 0, sizeof(q->entries));
  q->capacity = kCanonQueueCapacity;
  q->count = 0;
  q->gouging_check = 0;
  q->reference_point[0] = q->reference_point[1] = 0;
  q->plane = 1;
}
