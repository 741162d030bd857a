/*
 * Maps integer keys to integer values by taking the key modulo the bucket count, with the first
 * entry of a bucket stored inline. Lookup, insertion and removal test the bucket's next field for
 * the empty mark first, because null there means an occupied bucket without a chain. New entries
 * go in through Place, and Grow uses the same function to move entries into a larger array.
 * Entries change address when the table grows or an inline entry is removed, so the interface
 * hands out values, not node pointers.
 */
#include "engine/iob/hash_simple.h"

#include <new>

namespace {

constexpr std::uint32_t kSizes[] = {31,    47,    61,    89,     127,    181,    251,    379,
                                    509,   761,   1021,  1531,   2039,   3067,   4093,   6143,
                                    8191,  32003, 65521, 131071, 262139, 524287, 1048573};
// One below the last size: a table of 1048573 buckets stops growing, while one of 524287 still
// can, as its doubled count 1048574 is cut to the last size.
constexpr std::uint32_t kMaxGrowable = 1048572;

hash_simple_node* const kEmptyBucket = reinterpret_cast<hash_simple_node*>(~std::uintptr_t{0});

hash_simple_node* NewBuckets(std::uint32_t n) {
    auto* b = new (std::nothrow) hash_simple_node[n];
    if (b == nullptr) return nullptr;
    for (std::uint32_t i = 0; i < n; ++i) b[i] = {0, 0, kEmptyBucket};
    return b;
}

void FreeChains(hash_simple_t* t) {
    for (std::uint32_t i = 0; i < t->buckets; ++i) {
        hash_simple_node& b = t->ht_elements[i];
        if (b.next == kEmptyBucket) continue;
        for (hash_simple_node* n = b.next; n != nullptr;) {
            hash_simple_node* next = n->next;
            delete n;
            n = next;
        }
        b.next = kEmptyBucket;
    }
}

// Enters a node's contents into bucket array `to`; `spare` is reused for a
// chain node when given.
void Place(hash_simple_node* to, std::uint32_t buckets, std::uint32_t key, std::uint32_t value,
           hash_simple_node* spare) {
    hash_simple_node& b = to[key % buckets];
    // The key is not searched for here, so the caller must have ruled out a duplicate. With the
    // bucket occupied, the new node goes right behind the inline entry, which stays put.
    if (b.next == kEmptyBucket) {
        b = {key, value, nullptr};
        // The entry now lives inline, so the chain node it came from is surplus; deleting null
        // does nothing.
        delete spare;
        return;
    }
    hash_simple_node* n = spare != nullptr ? spare : new hash_simple_node;
    *n = {key, value, b.next};
    b.next = n;
}

void Grow(hash_simple_t* t) {
    if (t->buckets > kMaxGrowable) return;
    const std::uint32_t size = hash_simple_size_for(t->buckets * 2);
    if (size == t->buckets) return;
    hash_simple_node* fresh = NewBuckets(size);
    if (fresh == nullptr) return;  // keep the old table; it still works
    for (std::uint32_t i = 0; i < t->buckets; ++i) {
        hash_simple_node& b = t->ht_elements[i];
        if (b.next == kEmptyBucket) continue;
        hash_simple_node* chain = b.next;
        Place(fresh, size, b.key, b.value, nullptr);
        while (chain != nullptr) {
            // Read before the call, since Place relinks or deletes the node passed as spare.
            hash_simple_node* next = chain->next;
            Place(fresh, size, chain->key, chain->value, chain);
            chain = next;
        }
    }
    // Place has already reused or deleted the old chain nodes, so only the array remains to be
    // freed.
    delete[] t->ht_elements;
    t->ht_elements = fresh;
    t->buckets = size;
}

}  // namespace

std::uint32_t hash_simple_size_for(std::uint32_t requested) {
    for (std::uint32_t s : kSizes)
        if (s >= requested) return s;
    return kSizes[sizeof kSizes / sizeof kSizes[0] - 1];
}

hash_simple_t* hash_simple_create(std::uint32_t requested_buckets) {
    auto* t = new (std::nothrow) hash_simple_t{hash_simple_size_for(requested_buckets), 0, nullptr};
    if (t == nullptr) return nullptr;
    t->ht_elements = NewBuckets(t->buckets);
    if (t->ht_elements == nullptr) {
        delete t;
        return nullptr;
    }
    return t;
}

std::uint32_t hash_simple_find(const hash_simple_t* t, std::uint32_t key) {
    const hash_simple_node& b = t->ht_elements[key % t->buckets];
    if (b.next == kEmptyBucket) return 0;
    if (b.key == key) return b.value;
    for (const hash_simple_node* n = b.next; n != nullptr; n = n->next)
        if (n->key == key) return n->value;
    return 0;
}

std::uint32_t hash_simple_insert(hash_simple_t* t, std::uint32_t key, std::uint32_t value) {
    hash_simple_node& b = t->ht_elements[key % t->buckets];
    if (b.next != kEmptyBucket) {
        if (b.key == key) return b.value = value;
        for (hash_simple_node* n = b.next; n != nullptr; n = n->next)
            if (n->key == key) return n->value = value;
    }
    const std::uint32_t before = t->count;
    Place(t->ht_elements, t->buckets, key, value, nullptr);
    ++t->count;
    // True once the new count reaches the bucket count: with 31 buckets the 30th entry gives 150 /
    // 31 = 4, the 31st gives 155 / 31 = 5 and the table grows to 89. The 64-bit factor keeps the
    // product from wrapping.
    if ((5ull * before + 5) / t->buckets > 4) Grow(t);
    return value;
}

int hash_simple_remove(hash_simple_t* t, std::uint32_t key) {
    hash_simple_node& b = t->ht_elements[key % t->buckets];
    if (b.next == kEmptyBucket) return 0;
    if (b.key == key) {
        hash_simple_node* first = b.next;
        if (first == nullptr) {
            b.next = kEmptyBucket;
        } else {
            // Pulls the first chain node into the bucket, its next pointer included, so the inline
            // slot stays filled while the bucket has entries.
            b = *first;
            delete first;
        }
        --t->count;
        return 1;
    }
    for (hash_simple_node** link = &b.next; *link != nullptr; link = &(*link)->next) {
        if ((*link)->key == key) {
            hash_simple_node* dead = *link;
            *link = dead->next;
            delete dead;
            --t->count;
            return 1;
        }
    }
    return 0;
}

void hash_simple_clear(hash_simple_t* t) {
    // The bucket array keeps its grown size.
    FreeChains(t);
    t->count = 0;
}

void hash_simple_destroy(hash_simple_t** table) {
    if (table == nullptr || *table == nullptr) return;
    FreeChains(*table);
    delete[] (*table)->ht_elements;
    delete *table;
    *table = nullptr;
}
