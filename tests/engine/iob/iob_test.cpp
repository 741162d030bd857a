/*
 * Exercises small storage containers through their public calls: an integer hash table, a pooled
 * allocator, a growable bit string, a table keyed by UTF-16 text and a page manager shared by
 * threads. Each test builds its own objects, so no state passes from one test to another. Within a
 * test the order matters, because later checks count on the sizes, chains and replaced values left
 * by earlier steps.
 */
#include <gtest/gtest.h>

#include "engine/iob/BitString.h"
#include "engine/iob/hash_simple.h"
#include "engine/iob/mempool.h"

namespace {

TEST(HashSimple, BucketCountsAndGrowth) {
    EXPECT_EQ(hash_simple_size_for(101), 127u);
    EXPECT_EQ(hash_simple_size_for(1), 31u);
    EXPECT_EQ(hash_simple_size_for(2000000), 1048573u);
    hash_simple_t* t = hash_simple_create(101);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->buckets, 127u);
    // Values start at 1 because a lookup answers 0 for a missing key, so a stored 0 could not be
    // told from absence.
    for (std::uint32_t k = 1; k <= 126; ++k) hash_simple_insert(t, k * 7919, k);
    EXPECT_EQ(t->buckets, 127u);
    hash_simple_insert(t, 127 * 7919, 127);  // the 127th key reaches the bucket count
    EXPECT_EQ(t->buckets, 379u);
    for (std::uint32_t k = 1; k <= 127; ++k) EXPECT_EQ(hash_simple_find(t, k * 7919), k);
    EXPECT_EQ(hash_simple_find(t, 5), 0u);
    EXPECT_EQ(hash_simple_insert(t, 7919, 99), 99u);  // replaces
    EXPECT_EQ(t->count, 127u);
    hash_simple_destroy(&t);
    EXPECT_EQ(t, nullptr);
}

TEST(HashSimple, RemovingTheBucketEntryMovesItsChainUp) {
    hash_simple_t* t = hash_simple_create(31);
    hash_simple_insert(t, 3, 1);
    // 3, 34 and 65 all leave remainder 3 when divided by 31, which puts them in one chain.
    hash_simple_insert(t, 3 + 31, 2);
    hash_simple_insert(t, 3 + 62, 3);
    EXPECT_EQ(hash_simple_remove(t, 3), 1);
    EXPECT_EQ(hash_simple_find(t, 3), 0u);
    EXPECT_EQ(hash_simple_find(t, 34), 2u);
    EXPECT_EQ(hash_simple_find(t, 65), 3u);
    EXPECT_EQ(hash_simple_remove(t, 3), 0);
    EXPECT_EQ(hash_simple_remove(t, 65), 1);
    EXPECT_EQ(hash_simple_remove(t, 34), 1);
    EXPECT_EQ(t->count, 0u);
    hash_simple_destroy(&t);
}

TEST(MemPool, PieceSizesAndOwnBlocks) {
    mempool_t* pool = mempool_create();
    auto* one = static_cast<unsigned char*>(mempool_alloc(pool, 1, 9));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(mempool_block_used_of(pool, one), 16u + 16u);  // header, then a 16-byte piece
    EXPECT_EQ(one[-1], 9);
    EXPECT_EQ(one[-4], 1);
    void* big = mempool_alloc(pool, 5000, 0);
    // 5000 rounds up to 5008, the next multiple of 16, and the 16-byte header makes 5024.
    EXPECT_EQ(mempool_block_size_of(pool, big), 5024u);
    void* small = mempool_alloc(pool, 8, 0);
    EXPECT_EQ(mempool_block_size_of(pool, small), 4096u);  // still the standard head block
    // Header, first piece and this one: the big request took nothing from the head block.
    EXPECT_EQ(mempool_block_used_of(pool, small), 16u + 16u + 16u);
    mempool_destroy(&pool);
    EXPECT_EQ(pool, nullptr);
}

TEST(BitString, FlipSetAndGrowth) {
    BitString b;
    b.Flip(1, 4);
    EXPECT_EQ(b.Size(), 5u);
    EXPECT_FALSE(b.Get(0));
    for (int i = 1; i <= 4; ++i) EXPECT_TRUE(b.Get(i));
    EXPECT_EQ(b.LowestSet(), 1);
    // The range includes both ends: bits 3 and 4 were set and go off, 5 to 70 come on, and bit 2
    // is untouched.
    b.Flip(3, 70);
    EXPECT_TRUE(b.Get(2));
    EXPECT_FALSE(b.Get(3));
    EXPECT_TRUE(b.Get(70));
    EXPECT_TRUE(b.Get(40));
    // Clearing a bit past the end still grows the string to hold it.
    b.Clear(100);
    EXPECT_EQ(b.Size(), 101u);
    b.Resize(50);
    EXPECT_FALSE(b.Get(70));
    BitString empty;
    EXPECT_EQ(empty.LowestSet(), -1);
}

}  // namespace

#include <thread>
#include <vector>

#include "engine/core/runtime/MemManager.h"
#include "engine/iob/hash_table.h"

namespace {

TEST(HashTable, WideStringKeys) {
    // 98 * 99 = 9702; a product ignores order, so "ba" hashes the same.
    EXPECT_EQ(wstr_hash(u"ab"), (('a' + 1u) * ('b' + 1u)) & 0xFFFFFF);
    hash_table_t* t = wstr_table_create(101, nullptr);
    const char16_t* keys[] = {u"remap", u"freelist", u"hikey", u"ba", u"ab"};  // "ab" and "ba" share a hash
    for (std::uintptr_t i = 0; i < 5; ++i) {
        void* v = reinterpret_cast<void*>(i + 1);
        ASSERT_TRUE(hash_table_set(t, &keys[i], &v));
    }
    const std::u16string probe = u"ab";  // another buffer, same text
    const char16_t* p = probe.c_str();
    void** found = static_cast<void**>(hash_table_find(t, &p));
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(*found, reinterpret_cast<void*>(5));
    void* replaced = reinterpret_cast<void*>(9);
    ASSERT_TRUE(hash_table_set(t, &p, &replaced));
    EXPECT_EQ(hash_table_count(t), 5u);
    // Removing "ba" must leave "ab", which has the same hash, with its replaced value 9.
    EXPECT_EQ(hash_table_remove(t, &keys[3]), 1);
    EXPECT_EQ(hash_table_remove(t, &keys[3]), 0);
    EXPECT_EQ(*static_cast<void**>(hash_table_find(t, &p)), reinterpret_cast<void*>(9));
    int seen = 0;
    hash_table_for_each(t, [](const void*, void*, void* c) { ++*static_cast<int*>(c); }, &seen);
    EXPECT_EQ(seen, 4);
    hash_table_destroy(&t);
    EXPECT_EQ(t, nullptr);

    mempool_t* pool = mempool_create();
    t = wstr_table_create(7, pool);
    for (int i = 0; i < 100; ++i) {
        void* v = nullptr;
        // Unlike hash_table_set, insert keeps duplicates: five keys, twenty entries each.
        ASSERT_TRUE(hash_table_insert(t, &keys[i % 5], &v));
    }
    EXPECT_EQ(hash_table_count(t), 100u);
    // The table was created on the pool, so it goes first.
    hash_table_destroy(&t);
    mempool_destroy(&pool);
}

TEST(MemManager, UsableSizeAndLockedUseFromThreads) {
    kvodb_index::memManager m;
    EXPECT_EQ(m.GetUsableSize(), 4088);
    std::vector<std::thread> threads;
    for (int k = 0; k < 4; ++k)
        threads.emplace_back([&m] {
            // A failed ASSERT here leaves only this thread's lambda; the other threads run on.
            for (int i = 0; i < 2000; ++i) {
                const genMemManager::Page p = m.GetPage();
                ASSERT_NE(p.data, nullptr);
                m.ReturnPage(p.data);
            }
        });
    // The threads hold m by reference, so all must end before the spare pages are freed and m goes
    // out of scope.
    for (auto& t : threads) t.join();
    m.FreeSpare();
}

}  // namespace
