// Hash table from unsigned 32-bit keys to 32-bit values.
//
// The first entry of a bucket lives in the bucket itself, further entries in
// a chain of separately allocated nodes; a bucket whose next field is all
// ones is empty. Bucket counts come from a fixed table of primes: a request
// is rounded up to the smallest entry not below it (101 -> 127), anything
// above the last entry gives the last entry. The table grows to the size for
// twice its bucket count when the entry count reaches the bucket count.
// find answers 0 for an absent key, so callers store values that are never 0.
#pragma once

#include <cstdint>

struct hash_simple_node {
    std::uint32_t key;
    std::uint32_t value;
    hash_simple_node* next;  // chain; kEmptyBucket in an unused bucket
};

struct hash_simple_t {
    std::uint32_t buckets;
    std::uint32_t count;
    hash_simple_node* ht_elements;
};

// Bucket count used for a request.
std::uint32_t hash_simple_size_for(std::uint32_t requested);

// Null when out of memory.
hash_simple_t* hash_simple_create(std::uint32_t requested_buckets);
std::uint32_t hash_simple_find(const hash_simple_t* table, std::uint32_t key);
// Replaces the value of an existing key, else adds the entry. Returns value.
std::uint32_t hash_simple_insert(hash_simple_t* table, std::uint32_t key, std::uint32_t value);
// 1 when removed, 0 when absent.
int hash_simple_remove(hash_simple_t* table, std::uint32_t key);
void hash_simple_clear(hash_simple_t* table);
// Frees everything and clears the caller's pointer.
void hash_simple_destroy(hash_simple_t** table);
