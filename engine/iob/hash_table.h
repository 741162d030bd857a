// Hash table of fixed-size keys and values (byte copies), with the caller's
// hash and equality functions. The hash is masked to 24 bits before the
// modulus; the bucket count is used as given. Entries come from a memory
// pool when one is given (they are then never freed one by one).
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/iob/mempool.h"

using hash_table_hash = std::uint32_t (*)(const void* key);
using hash_table_equal = bool (*)(const void* a, const void* b);

struct hash_table_t;

// Null when out of memory or given no buckets.
hash_table_t* hash_table_create(std::uint32_t buckets, std::uint32_t key_size, std::uint32_t value_size,
                                hash_table_hash hash, hash_table_equal equal, mempool_t* pool);
// The stored value of the key, or null.
void* hash_table_find(hash_table_t* t, const void* key);
// Adds an entry without looking for the key; false when out of memory.
bool hash_table_insert(hash_table_t* t, const void* key, const void* value);
// Overwrites the value of an existing key, else inserts.
bool hash_table_set(hash_table_t* t, const void* key, const void* value);
// 1 when removed, 0 when absent.
int hash_table_remove(hash_table_t* t, const void* key);
// Entries: insertions less removals.
std::uint32_t hash_table_count(const hash_table_t* t);
// Calls visit for every entry, bucket by bucket, in chain order.
void hash_table_for_each(hash_table_t* t, void (*visit)(const void* key, void* value, void* context), void* context);
void hash_table_clear(hash_table_t* t);
void hash_table_destroy(hash_table_t** t);

// A table whose keys are pointers to zero-ended UTF-16 texts, hashed as the
// product of (unit + 1) over the units (masked to 24 bits) and compared by
// text; values are pointer-sized.
hash_table_t* wstr_table_create(std::uint32_t buckets, mempool_t* pool);
std::uint32_t wstr_hash(const char16_t* text);
