// Link files (".ulc", "ULMC"): one 32-bit value per element of a level, in
// blocks of a fixed number of values read and cached one at a time.
//
// File (32-bit little-endian words): tag "ULMC", version 0x01000000, D
// (byte position of the directory), two words not read; the blocks, each at
// a word boundary; at D: N (values), B (values per block), K (blocks), then
// K block positions. Block k holds min(B, N - k B) values (none for an empty
// last block) as one difference-coded integer column.
//
// Failures: a wrong tag or version, a directory or block that does not fit
// the file, more values than the blocks hold or than one per bit of the
// file and 65,536 more: the archive exception (cause 5) with the file named;
// OpenLinkFile answers false for them instead.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/network/model/BitStream.h"
#include "engine/network/weights/levels/BlockCache.h"

class CLinkBlockReader;

// Created on the heap (its block readers hold references to it).
class CLinkFile final : public virtual CVirtualRefCount {
public:
    static constexpr std::uint32_t kTag = 0x434D4C55;  // "ULMC"
    static constexpr std::uint32_t kVersion = 0x01000000;

    CLinkFile() = default;
    CLinkFile(const CLinkFile&) = delete;
    CLinkFile& operator=(const CLinkFile&) = delete;

    // Opens the file and reads its directory; on failure the file stays
    // closed and the exception passes on.
    void Open(const WCHAR* path);
    std::uint32_t GetBlockCount() const { return static_cast<std::uint32_t>(m_positions.size()); }
    std::uint32_t GetValueCount() const { return m_count; }
    std::uint32_t GetValuesPerBlock() const { return m_perBlock; }
    // Values held by block k.
    std::uint32_t GetBlockValueCount(std::uint32_t k) const;
    // The reader of block k (archive exception, cause 5, for k >= K).
    CVirtualRef<CLinkBlockReader> OpenBlock(std::uint32_t k);
    // block = n / B, position = n mod B.
    bool SplitIndex(std::uint32_t n, std::uint32_t* block, std::uint32_t* position) const;
    // An unloaded cached block over block k.
    class CLinkBlock* CreateBlock(std::uint32_t k);

private:
    friend class CLinkBlockReader;
    std::unique_ptr<CBitStream> m_stream;
    std::uint32_t m_count = 0;
    std::uint32_t m_perBlock = 0;
    std::vector<std::uint32_t> m_positions;
};

// The file, or false (out untouched) when it cannot be opened.
bool OpenLinkFile(CVirtualRef<CLinkFile>& out, const WCHAR* path);

class CLinkBlockReader final : public virtual CVirtualRefCount {
public:
    CLinkBlockReader(CLinkFile* file, std::uint32_t position, std::uint32_t count)
        : m_file(file), m_position(position), m_count(count) {}
    std::uint32_t GetCount() const { return m_count; }
    // Seeks to the block and decodes its values; false on a damaged block.
    bool ReadValues(std::uint32_t* out);

private:
    CVirtualRef<CLinkFile> m_file;
    std::uint32_t m_position;
    std::uint32_t m_count;
};

class CLinkBlock final : public CCachedBlock {
public:
    void Attach(CLinkBlockReader* reader) { m_reader = CVirtualRef<CLinkBlockReader>(reader); }
    std::uint32_t GetCount() const { return static_cast<std::uint32_t>(m_values.size()); }
    std::uint32_t Value(std::uint32_t i) const { return m_values[i]; }

protected:
    void Load() override;
    void Unload() override { m_values = {}; }

private:
    CVirtualRef<CLinkBlockReader> m_reader;
    std::vector<std::uint32_t> m_values;
};

// One element's value through the level's block loader.
class CLinkLookup {
public:
    CLinkLookup(CLinkFile* file, CLevelBlockLoader* loader) : m_file(file), m_loader(loader) {}
    // False when the element lies outside the file or its block fails.
    bool Lookup(std::uint32_t n, std::uint32_t* value) const;

private:
    CVirtualRef<CLinkFile> m_file;
    CLevelBlockLoader* m_loader;
};
