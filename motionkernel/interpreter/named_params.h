#pragma once
// Named parameters: hash tables keyed by name, entries taken from the memory pool.
// Names beginning with "_" are local to the current call level; all others are global.
#include <cstdint>

struct MemoryPool;
struct InterpreterState;

constexpr uint32_t kNamedParamHashSeed = 104729;

struct NamedParamEntry {
  uint32_t hash;
  uint32_t value_size;
  void* value;            // inside the entry, after the padded name
  NamedParamEntry* next;  // next entry of the bucket chain
  // the name follows, zero-terminated and padded with zeros to a multiple of 8 bytes,
  // then the value
};
static_assert(sizeof(NamedParamEntry) == 24, "entry head of 24 bytes");

inline const char* named_param_entry_name(const NamedParamEntry* e) { return reinterpret_cast<const char*>(e + 1); }

struct NamedParamTable {
  NamedParamEntry** buckets;
  uint64_t capacity;  // 0 or a power of two
  uint64_t count;
  MemoryPool* pool;
};

// Value of a global name: flag word (bit 0 read-only), a reserved zero word, the double.
struct GlobalNamedValue {
  uint32_t flags;
  uint32_t reserved;
  double value;
};

// Position in the global table, 16 bytes from the pool.
struct NamedParametersIterator {
  uint64_t bucket;
  NamedParamEntry* entry;
};

uint32_t named_param_hash(const char* name);
void named_param_table_init(NamedParamTable* table, MemoryPool* pool);
// The link that points at the entry of that name (bucket slot or a predecessor's next), or null.
NamedParamEntry** named_param_table_find(NamedParamTable* table, const char* name);
// Replaces the value of an existing name or inserts a new entry. 0, or -1 without pool memory.
int named_param_table_set(NamedParamTable* table, const char* name, const void* value, uint32_t size);
// Unlinks the entry, returns it to the pool. true when it existed.
bool named_param_table_delete(NamedParamTable* table, const char* name);
// Returns every entry and the bucket array to the pool; capacity and count 0.
void named_param_table_clear(NamedParamTable* table);

// The table a name belongs to: the current call level's for "_" names, else the global one.
NamedParamTable* named_param_table_for(InterpreterState* st, const char* name);
// Looks the name up; remembers where its value lies (see InterpreterState). true when found.
bool named_param_get(InterpreterState* st, const char* name, double* value);
// Creates or sets the name; a global name also takes the flag (stored as 1 or 0).
// 1 stored, 0 out of pool memory.
int named_param_set(InterpreterState* st, const char* name, uint32_t flag, double value);
// 0 (also when the name does not exist).
int named_param_delete(InterpreterState* st, const char* name);

// Iteration over the global table (names in bucket order).
NamedParametersIterator* named_param_iterator_create(InterpreterState* st);
// 0 a name was copied (at most `length` bytes, no terminator when the name fills them), 1 no more.
int named_param_iterator_next(InterpreterState* st, NamedParametersIterator* it, uint32_t length, char* name);
void named_param_iterator_free(InterpreterState* st, NamedParametersIterator* it);
