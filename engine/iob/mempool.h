// Memory pool without individual frees.
//
// Block: | next block | used offset (from 16) | end offset | pieces ... |
// Piece: | 4 bytes unused | n: 24-bit little-endian | tag | n bytes, zeroed |
// A piece takes n + 8 bytes rounded up to a multiple of 8. A piece larger
// than a standard block's room gets a block of its own, linked after the
// head block so that the head stays the block being filled.
#pragma once

#include <cstddef>
#include <cstdint>

struct mempool_t;

// A new pool with standard 4096-byte blocks; null when out of memory.
mempool_t* mempool_create();
// n zeroed bytes tagged t; null when out of memory or n >= 2^24.
void* mempool_alloc(mempool_t* pool, std::uint32_t n, std::uint8_t tag);
// Frees every block and clears the handle.
void mempool_destroy(mempool_t** pool);

// Inspection for tests: size of the block that holds p, and bytes used in it.
std::size_t mempool_block_size_of(const mempool_t* pool, const void* p);
std::size_t mempool_block_used_of(const mempool_t* pool, const void* p);
