/*
 * Chained hash table for keys and values of fixed byte sizes, hashed and compared through
 * functions the caller supplies. Both are copied into one node, allocated from the pool if there
 * is one and from the heap otherwise. The bucket count never changes after creation, so chains
 * lengthen as entries are added. The functions at the end set the table up for UTF-16 string keys,
 * where the stored key is the pointer and not the text.
 */
#include "engine/iob/hash_table.h"

#include <cstring>
#include <new>
#include <vector>

struct hash_table_node {
    hash_table_node* next;
    // key bytes, then value bytes
    unsigned char* Key() { return reinterpret_cast<unsigned char*>(this + 1); }
};

struct hash_table_t {
    std::uint32_t buckets;
    std::uint32_t key_size, value_size;
    hash_table_hash hash;
    hash_table_equal equal;
    mempool_t* pool;
    // The entry count is insertions minus removals. chained counts insertions that met an occupied
    // bucket; removing an entry does not lower it.
    std::uint32_t insertions = 0, removals = 0, chained = 0;
    std::vector<hash_table_node*> heads;
};

namespace {

hash_table_node* NewNode(hash_table_t* t) {
    const std::size_t size = sizeof(hash_table_node) + t->key_size + t->value_size;
    void* p = t->pool != nullptr ? mempool_alloc(t->pool, static_cast<std::uint32_t>(size), 1) : ::operator new(size, std::nothrow);
    return static_cast<hash_table_node*>(p);
}

void FreeNode(hash_table_t* t, hash_table_node* n) {
    // Nodes from a pool are not given back one by one, so removing and reinserting keeps drawing
    // new memory from it.
    if (t->pool == nullptr) ::operator delete(n);
}

// Only the low 24 bits of the hash take part. Keys that compare equal must hash equally, or a
// lookup searches the wrong chain.
std::uint32_t Bucket(const hash_table_t* t, const void* key) { return (t->hash(key) & 0xFFFFFF) % t->buckets; }

bool WideHashKeyEqual(const void* a, const void* b) {
    const char16_t* x = *static_cast<const char16_t* const*>(a);
    const char16_t* y = *static_cast<const char16_t* const*>(b);
    if (x == y) return true;
    // Null equals only null, although wstr_hash gives 1 for both null and the empty string.
    if (x == nullptr || y == nullptr) return false;
    while (*x != 0 && *x == *y) ++x, ++y;
    // Reached at the first difference or at the end of x; "ab" against "abc" compares 0 with 'c'
    // and fails.
    return *x == *y;
}

std::uint32_t WideHashKey(const void* key) { return wstr_hash(*static_cast<const char16_t* const*>(key)); }

}  // namespace

hash_table_t* hash_table_create(std::uint32_t buckets, std::uint32_t key_size, std::uint32_t value_size,
                                hash_table_hash hash, hash_table_equal equal, mempool_t* pool) {
    if (buckets == 0 || hash == nullptr || equal == nullptr) return nullptr;
    auto* t = new (std::nothrow) hash_table_t{buckets, key_size, value_size, hash, equal, pool, 0, 0, 0, {}};
    if (t == nullptr) return nullptr;
    t->heads.assign(buckets, nullptr);
    return t;
}

void* hash_table_find(hash_table_t* t, const void* key) {
    for (hash_table_node* n = t->heads[Bucket(t, key)]; n != nullptr; n = n->next)
        if (t->equal(n->Key(), key)) return n->Key() + t->key_size;
    return nullptr;
}

bool hash_table_insert(hash_table_t* t, const void* key, const void* value) {
    hash_table_node* n = NewNode(t);
    if (n == nullptr) return false;
    std::memcpy(n->Key(), key, t->key_size);
    std::memcpy(n->Key() + t->key_size, value, t->value_size);
    hash_table_node*& head = t->heads[Bucket(t, key)];
    if (head != nullptr) ++t->chained;
    // No check for an existing key: a duplicate goes in front and hides the older entry until it
    // is removed. hash_table_set avoids duplicates by searching first.
    n->next = head;
    head = n;
    ++t->insertions;
    return true;
}

bool hash_table_set(hash_table_t* t, const void* key, const void* value) {
    if (void* v = hash_table_find(t, key)) {
        // Only the value is replaced; the key bytes of the first insertion stay. In a string table
        // the older pointer therefore remains in use.
        std::memcpy(v, value, t->value_size);
        return true;
    }
    return hash_table_insert(t, key, value);
}

int hash_table_remove(hash_table_t* t, const void* key) {
    for (hash_table_node** link = &t->heads[Bucket(t, key)]; *link != nullptr; link = &(*link)->next) {
        if (!t->equal((*link)->Key(), key)) continue;
        hash_table_node* dead = *link;
        *link = dead->next;
        FreeNode(t, dead);
        ++t->removals;
        return 1;
    }
    return 0;
}

std::uint32_t hash_table_count(const hash_table_t* t) { return t->insertions - t->removals; }

void hash_table_for_each(hash_table_t* t, void (*visit)(const void*, void*, void*), void* context) {
    // The next link is read after visit returns, so visit must not remove the entry it is given.
    for (hash_table_node* head : t->heads)
        for (hash_table_node* n = head; n != nullptr; n = n->next) visit(n->Key(), n->Key() + t->key_size, context);
}

void hash_table_clear(hash_table_t* t) {
    for (hash_table_node*& head : t->heads) {
        while (head != nullptr) {
            hash_table_node* next = head->next;
            FreeNode(t, head);
            head = next;
        }
    }
    t->insertions = t->removals = t->chained = 0;
}

void hash_table_destroy(hash_table_t** t) {
    if (t == nullptr || *t == nullptr) return;
    hash_table_clear(*t);
    delete *t;
    *t = nullptr;
}

std::uint32_t wstr_hash(const char16_t* text) {
    std::uint32_t h = 1;
    // A product ignores order: "ab" and "ba" both give 98 * 99 = 9702. The added 1 keeps the
    // factor for any unit above zero.
    for (; text != nullptr && *text != 0; ++text) h *= static_cast<std::uint32_t>(*text) + 1;
    return h & 0xFFFFFF;
}

hash_table_t* wstr_table_create(std::uint32_t buckets, mempool_t* pool) {
    // Callers pass the address of a string pointer as the key. The text must stay alive and
    // unchanged while its entry is in the table.
    return hash_table_create(buckets, sizeof(const char16_t*), sizeof(void*), WideHashKey, WideHashKeyEqual, pool);
}
