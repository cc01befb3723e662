// Named-parameter hash tables in the memory pool.
#include "named_params.h"

#include <cstring>

#include "interp_state.h"
#include "mk_hash.h"
#include "mk_pool.h"

namespace {

// Stores named values in chained hash tables whose buckets and entries live in a memory pool. An
// entry is a single allocation holding header, padded name and value, so one pool_free releases it
// whole. The table functions work on the table they are given; the functions taking an
// InterpreterState choose between the current call level's table and the global one by a leading
// underscore. Lookups through named_param_get also remember where the value lies, so a delete has
// to drop those pointers before the entry is freed.
inline size_t padded_name_size(size_t length) { return (length + 1 + 7) & ~size_t{7}; }

void insert_entry(NamedParamEntry** buckets, uint64_t capacity, NamedParamEntry* e) {
  // The mask works only for a nonzero power of two: hash 13 with 8 buckets gives 13 & 7 = 5. The
  // new entry becomes the head of its chain.
  NamedParamEntry** slot = &buckets[e->hash & (capacity - 1)];
  e->next = *slot;
  *slot = e;
}

// Doubles the bucket array (1 when empty). false when the array cannot be resized; the
// entries then stay where they were.
bool grow(NamedParamTable* t) {
  // Strings all entries into one list through their own next fields, so rehashing needs no memory
  // beyond the bucket array.
  NamedParamEntry* all = nullptr;
  for (uint64_t b = 0; b < t->capacity; ++b) {
    NamedParamEntry* e = t->buckets[b];
    while (e) {
      NamedParamEntry* next = e->next;
      e->next = all;
      all = e;
      e = next;
    }
    t->buckets[b] = nullptr;
  }
  // Capacities run 1, 2, 4, 8 and so on, which keeps them powers of two for the bucket mask.
  const uint64_t fresh = t->capacity ? t->capacity * 2 : 1;
  auto* buckets = static_cast<NamedParamEntry**>(pool_realloc(t->buckets, fresh * sizeof(NamedParamEntry*), t->pool));
  const bool ok = buckets != nullptr;
  if (ok) {
    t->buckets = buckets;
    t->capacity = fresh;
  }
  // Runs after a failed resize too: capacity is then still the old one, and the unhooked entries
  // must go back into the old array.
  for (uint64_t b = 0; b < t->capacity; ++b) t->buckets[b] = nullptr;
  while (all) {
    NamedParamEntry* next = all->next;
    insert_entry(t->buckets, t->capacity, all);
    all = next;
  }
  return ok;
}

}  // namespace

uint32_t named_param_hash(const char* name) {
  return murmur3_32(name, name ? std::strlen(name) : 0, kNamedParamHashSeed);
}

void named_param_table_init(NamedParamTable* table, MemoryPool* pool) {
  table->buckets = nullptr;
  table->capacity = 0;
  table->count = 0;
  table->pool = pool;
}

NamedParamEntry** named_param_table_find(NamedParamTable* table, const char* name) {
  if (!table || !name || table->capacity == 0) return nullptr;
  const uint32_t h = named_param_hash(name);
  // Tracks the link that points to an entry, not the entry itself, so that a delete can unhook it
  // without walking the chain again.
  NamedParamEntry** link = &table->buckets[h & (table->capacity - 1)];
  while (*link) {
    if ((*link)->hash == h && std::strcmp(named_param_entry_name(*link), name) == 0) return link;
    link = &(*link)->next;
  }
  return nullptr;
}

int named_param_table_set(NamedParamTable* table, const char* name, const void* value, uint32_t size) {
  if (!table || !name) return -1;
  if (NamedParamEntry** link = named_param_table_find(table, name)) {
    NamedParamEntry* e = *link;
    // An existing entry keeps its allocation, so pointers to its value stay valid. A value larger
    // than the first one stored is cut to the entry's size.
    std::memcpy(e->value, value, size < e->value_size ? size : e->value_size);
    return 0;
  }
  const size_t length = std::strlen(name);
  // With the terminator, 7 characters take 8 bytes and 8 characters take 16, so the value begins a
  // multiple of eight bytes after the name's start.
  const size_t name_size = padded_name_size(length);
  auto* e = static_cast<NamedParamEntry*>(pool_malloc(sizeof(NamedParamEntry) + name_size + size, table->pool));
  if (!e) return -1;
  char* stored_name = reinterpret_cast<char*>(e + 1);
  std::memset(stored_name, 0, name_size);
  std::memcpy(stored_name, name, length);
  e->hash = named_param_hash(name);
  e->value_size = size;
  e->value = stored_name + name_size;
  std::memcpy(e->value, value, size);
  e->next = nullptr;
  // Grows once there is an entry per bucket: the third insertion finds count 2 and capacity 2 and
  // doubles to 4. The entry is not linked yet, so on failure freeing it is the whole clean-up.
  if (table->count >= table->capacity && !grow(table)) {
    pool_free(e, table->pool);
    return -1;
  }
  insert_entry(table->buckets, table->capacity, e);
  ++table->count;
  return 0;
}

bool named_param_table_delete(NamedParamTable* table, const char* name) {
  NamedParamEntry** link = named_param_table_find(table, name);
  if (!link) return false;
  NamedParamEntry* e = *link;
  *link = e->next;
  pool_free(e, table->pool);
  --table->count;
  return true;
}

void named_param_table_clear(NamedParamTable* table) {
  if (!table) return;
  for (uint64_t b = 0; b < table->capacity; ++b) {
    NamedParamEntry* e = table->buckets[b];
    while (e) {
      NamedParamEntry* next = e->next;
      pool_free(e, table->pool);
      e = next;
    }
  }
  pool_free(table->buckets, table->pool);
  // The pool link is kept, so the emptied table can take new entries without another init.
  table->buckets = nullptr;
  table->capacity = 0;
  table->count = 0;
}

NamedParamTable* named_param_table_for(InterpreterState* st, const char* name) {
  if (name && name[0] == '_') {
    int32_t level = st->call_level;
    // An out-of-range level falls back to level 0. named_param_get repeats this rule and must
    // agree with it, or last_named would land on another level than the table searched.
    if (level < 0 || level >= kCallLevels) level = 0;
    return &st->call_frames[level].local_names;
  }
  return &st->global_names;
}

bool named_param_get(InterpreterState* st, const char* name, double* value) {
  if (!name) return false;
  const bool local = name[0] == '_';
  NamedParamTable* table = named_param_table_for(st, name);
  NamedParamEntry** link = named_param_table_find(table, name);
  // Points at the double itself: a local value is a bare double, a global one sits inside a
  // GlobalNamedValue beside its flag. A miss records null, replacing the pointer from an earlier
  // lookup.
  double* where = nullptr;
  if (link)
    where = local ? static_cast<double*>((*link)->value) : &static_cast<GlobalNamedValue*>((*link)->value)->value;
  if (local) {
    int32_t level = (st->call_level < 0 || st->call_level >= kCallLevels) ? 0 : st->call_level;
    st->call_frames[level].last_named = where;
  } else {
    st->last_named_global = where;
  }
  if (!where) return false;
  if (value) *value = *where;
  return true;
}

int named_param_set(InterpreterState* st, const char* name, uint32_t flag, double value) {
  if (!name) return 0;
  NamedParamTable* table = named_param_table_for(st, name);
  // The result is reversed from the table functions: 1 means stored and 0 means failed.
  if (name[0] == '_') return named_param_table_set(table, name, &value, sizeof(double)) == 0 ? 1 : 0;
  GlobalNamedValue v{flag ? 1u : 0u, 0u, value};
  if (named_param_table_set(table, name, &v, sizeof(v)) != 0) return 0;
  // An existing entry keeps its layout; the flag is part of the value block and was replaced too.
  return 1;
}

int named_param_delete(InterpreterState* st, const char* name) {
  if (!name) return 0;
  NamedParamTable* table = named_param_table_for(st, name);
  NamedParamEntry** link = named_param_table_find(table, name);
  if (link) {
    // The stored size tells a bare local double from a global value block, whose double lies
    // further in.
    double* v = (*link)->value_size == sizeof(double) ? static_cast<double*>((*link)->value)
                                                      : &static_cast<GlobalNamedValue*>((*link)->value)->value;
    if (st->last_named_global == v) st->last_named_global = nullptr;
    // Every level is checked, not just the current one, and this happens before the delete
    // releases the memory.
    for (CallFrame& f : st->call_frames)
      if (f.last_named == v) f.last_named = nullptr;
  }
  named_param_table_delete(table, name);
  return 0;
}

NamedParametersIterator* named_param_iterator_create(InterpreterState* st) {
  auto* it = static_cast<NamedParametersIterator*>(pool_malloc(sizeof(NamedParametersIterator), st->pool));
  if (!it) return nullptr;
  it->bucket = 0;
  it->entry = nullptr;
  return it;
}

// Walks the global names only, returning 0 for each name and 1 at the end, and again 1 if called
// after that. The table must not change during a walk: growth reorders the chains, and deleting
// the current entry frees the one whose next is read here.
int named_param_iterator_next(InterpreterState* st, NamedParametersIterator* it, uint32_t length, char* name) {
  if (!it) return 1;
  const NamedParamTable& t = st->global_names;
  if (it->entry) it->entry = it->entry->next;
  while (!it->entry) {
    if (it->bucket >= t.capacity) return 1;
    // bucket already names the following chain while entry is inside this one, so an exhausted
    // chain continues at the right place.
    it->entry = t.buckets[it->bucket++];
  }
  if (name && length) std::strncpy(name, named_param_entry_name(it->entry), length);
  return 0;
}

void named_param_iterator_free(InterpreterState* st, NamedParametersIterator* it) { pool_free(it, st->pool); }
