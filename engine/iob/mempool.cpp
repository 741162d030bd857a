/*
 * Hands out memory by moving an offset through a chain of calloc'd blocks, all of which are
 * released together. An allocation looks only at the head block; when the piece does not fit
 * there, a new block is linked in, and room left behind in an older head is not used again. The
 * inspection functions walk the same chain to find the block around a pointer.
 */
#include "engine/iob/mempool.h"

#include <cstdlib>
#include <cstring>
#include <new>

namespace {
constexpr std::size_t kStandardBlock = 4096;
constexpr std::size_t kHeader = 16;


struct Block {
    Block* next;
    std::uint32_t used;
    std::uint32_t end;
    unsigned char* bytes() { return reinterpret_cast<unsigned char*>(this); }
};
// Holds with 8-byte pointers (8 + 4 + 4); the first piece starts right behind these fields.
static_assert(sizeof(Block) == kHeader);

Block* NewBlock(std::size_t size) {
    void* raw = std::calloc(1, size);
    if (raw == nullptr) return nullptr;
    Block* b = static_cast<Block*>(raw);
    b->next = nullptr;
    b->used = static_cast<std::uint32_t>(kHeader);
    b->end = static_cast<std::uint32_t>(size);
    return b;
}
}  // namespace

struct mempool_t {
    Block* head = nullptr;
};

mempool_t* mempool_create() { return new (std::nothrow) mempool_t; }

void* mempool_alloc(mempool_t* pool, std::uint32_t n, std::uint8_t tag) {
    if (pool == nullptr || n >= (1u << 24)) return nullptr;
    // Adding 15 covers both the 8-byte piece header and the rounding: n = 5 gives 16, and n = 0
    // gives 8, so even an empty piece has an address of its own.
    const std::size_t piece = (static_cast<std::size_t>(n) + 15) & ~std::size_t{7};
    Block* target = pool->head;
    if (target == nullptr || target->end - target->used < piece) {
        // The limit is 4080 bytes: n = 4072 still goes into a standard block, n = 4073 gets its
        // own.
        if (piece > kStandardBlock - kHeader) {
            target = NewBlock(piece + kHeader);
            if (target == nullptr) return nullptr;
            // The block is full once this piece is in it; as head it makes the next request link a
            // new block in front.
            if (pool->head == nullptr) {
                pool->head = target;
            } else {
                target->next = pool->head->next;
                pool->head->next = target;
            }
        } else {
            target = NewBlock(kStandardBlock);
            if (target == nullptr) return nullptr;
            target->next = pool->head;
            pool->head = target;
        }
    }
    unsigned char* p = target->bytes() + target->used;
    target->used += static_cast<std::uint32_t>(piece);
    p[4] = static_cast<unsigned char>(n);
    p[5] = static_cast<unsigned char>(n >> 8);
    p[6] = static_cast<unsigned char>(n >> 16);
    p[7] = tag;
    return p + 8;  // calloc'd: already zero
}

void mempool_destroy(mempool_t** pool) {
    if (pool == nullptr || *pool == nullptr) return;
    for (Block* b = (*pool)->head; b != nullptr;) {
        Block* next = b->next;
        std::free(b);
        b = next;
    }
    delete *pool;
    *pool = nullptr;
}

namespace {
Block* Owner(const mempool_t* pool, const void* p) {
    for (Block* b = pool->head; b != nullptr; b = b->next) {
        const unsigned char* q = static_cast<const unsigned char*>(p);
        if (q >= b->bytes() && q < b->bytes() + b->end) return b;
    }
    return nullptr;
}
}  // namespace

std::size_t mempool_block_size_of(const mempool_t* pool, const void* p) {
    const Block* b = Owner(pool, p);
    return b != nullptr ? b->end : 0;
}
// The result counts the 16-byte block header too, and is 0 when no block holds p.
std::size_t mempool_block_used_of(const mempool_t* pool, const void* p) {
    const Block* b = Owner(pool, p);
    return b != nullptr ? b->used : 0;
}
