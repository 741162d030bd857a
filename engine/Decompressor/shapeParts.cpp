/*
 * Sets up the output that shape rows are decoded into and parses the header of their coordinate
 * numbers. PrepareShapes finds or creates the arena-backed store in the output block and restarts
 * it; shape memory then comes from Alloc or AllocUncleared and lasts until the next restart.
 * ReadCoordHeader works on the bit stream alone, fills the class tree and returns the null leaf.
 */
#include "engine/Decompressor/shapeParts.h"

#include <cstring>

namespace kvodb_utils {

BYTE* CArenaShapes::AllocUncleared(std::uint32_t size) {
    auto* p = static_cast<BYTE*>(m_arena.Alloc(size));
    if (!p) decore::ThrowMessage(decore::SourcePosition("Decompressor\\Line", __LINE__), "out of memory");
    return p;
}

BYTE* CArenaShapes::Alloc(std::uint32_t size) {
    BYTE* p = AllocUncleared(size);
    // A row fills less than its buffer holds (curve records take less than
    // their reserve, and a damaged column may leave sections out).
    std::memset(p, 0, size);
    return p;
}

void CArenaShapes::Restart(std::size_t rows) {
    // The shapes go before the arena is reset, because their memory belongs to it and a kept
    // pointer would refer to pages handed out again.
    shapes.clear();
    sections.clear();
    m_arena.Reset();
    shapes.resize(rows);
}

CArenaShapes& PrepareShapes(CDecompressor& d, bool nullBytes, bool wide) {
    const std::int32_t rows = d.Rows(kShapeRowBytes);
    CDecodedBlock* out = d.Output();
    d.PrepareValues(8, 0, rows, nullBytes ? 1 : 0);
    auto* store = dynamic_cast<CArenaShapes*>(out->extraStore.get());
    if (!store) {
        // An extra store of another type is released before the new one is made, so the two do not
        // hold memory at the same time.
        out->extraStore.reset();
        out->extraStore = std::make_unique<CArenaShapes>();
        store = static_cast<CArenaShapes*>(out->extraStore.get());
    }
    store->Restart(static_cast<std::size_t>(rows));
    if (wide) out->flags |= kBlockWideShapes;
    return *store;
}

void MarkAllNull(CDecompressor& d, bool wide) {
    const std::size_t rows = PrepareShapes(d, true, wide).shapes.size();
    if (rows == 0) return;
    // Shape blocks have a value size of 0, so the null bytes start right at OutputBytes.
    std::memset(d.OutputBytes(), 1, rows);
    d.Output()->flags |= kBlockHasNulls | kBlockAllNull;
}

std::int64_t ReadCoordHeader(CBitReader& r, bool v9, bool is64, CStoredTree& tree, const CCoordHeaderTexts& texts,
                             const char* sourceFile) {
    auto raise = [&](int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(sourceFile, line), text); };
    if (r.ReadBit()) {
        if (!v9) raise(__LINE__, texts.repBit);
        if (is64) raise(__LINE__, "asIsFlag in Numlen64 is not supported");
    }
    std::int64_t nullLeaf = -1;
    if (r.ReadBit()) {
        // V2 rejects the flag for every kind, V9 where texts.nullFlag is set. That pointer may be
        // null in the V2 case, hence the fallback text.
        if (!v9 || texts.nullFlag) raise(__LINE__, texts.nullFlag ? texts.nullFlag : "nullFlag in Line decompressor");
        nullLeaf = r.ReadVar5();
    }
    if (r.ReadBit()) {
        // Differences are coded unchanged: the writers store the base 0.
        const std::uint64_t base = is64 ? r.ReadVar5_64() : r.ReadVar5();
        if (base != 0) raise(__LINE__, "bad coordinate base");
    }
    if (r.ReadBit()) raise(__LINE__, texts.multFlag);
    bool direct = true;
    if (!v9) direct = r.ReadBit() != 0;
    ReadTree(r, tree, v9, sourceFile);
    if (!direct) ReadTreeDictionary(r, tree, sourceFile);
    return nullLeaf;
}

}  // namespace kvodb_utils
