/*
 * Parses the reference header in front of a stream of packed numbers and readies the number reader
 * behind it. ReadHeader must run before the inline Next methods, which build on the base form,
 * base and running sum it sets.
 */
#include "engine/Decompressor/refDecompressor.h"

namespace kvodb_utils {

namespace {
constexpr const char* kFile = "Decompressor\\refDecompressor";
[[noreturn]] void Raise(int line, const char* text) { decore::ThrowMessage(decore::SourcePosition(kFile, line), text); }
}  // namespace

void CRefDecompressor::ReadHeader(CBitReader& r, bool v9, bool allowNull) {
    const bool first = r.ReadBit() != 0;
    if (first && !v9) Raise(__LINE__, "repeat flag in refHeader");
    const bool asIs = v9 && first;
    m_asIs = asIs;
    const bool nullFlag = r.ReadBit() != 0;
    if (nullFlag && !allowNull) Raise(__LINE__, "null flag in refHeader");
    std::int64_t nullLeaf = -1;
    if (nullFlag) {
        // The Var5 is consumed in V2 too, to keep the bits after it in step, but its value then
        // goes unused and nullLeaf stays -1.
        const std::uint32_t v = r.ReadVar5();
        if (v9) nullLeaf = v;
    }
    m_baseFlag = r.ReadBit() != 0;
    m_base = m_baseFlag ? r.ReadVar5() : 0;
    if (r.ReadBit()) Raise(__LINE__, "mult flag in refHeader");
    bool direct = true;
    if (!v9) direct = r.ReadBit() != 0;
    ReadTree(r, m_tree, v9, kFile, "long huffman refTree");
    if (!direct) ReadTreeDictionary(r, m_tree, kFile);
    m_numbers.Prepare(m_tree, false, nullLeaf, asIs, kFile);
    m_previous = 0;
}

}  // namespace kvodb_utils
