// A NIMS writer for the tests, written from the layout the reader
// documents: header words, entries at 4-byte aligned byte positions,
// sub-key blocks as first-version integer sequences.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/engine/network/model/coders/IntColumnBits.h"

namespace nimstest {

// Builds the file as one growing byte buffer. The writing methods return byte positions, which
// callers store in later entries or patch into the header slots with SetWord.
class CNimsWriter {
public:
    std::uint32_t Pos() const { return static_cast<std::uint32_t>(m_bytes.size()); }
    // Writes the lowest byte first, whatever the host's byte order: 0x11223344 becomes 44 33 22
    // 11.
    void Word(std::uint32_t w) {
        for (int k = 0; k < 4; ++k) m_bytes.push_back(static_cast<std::uint8_t>(w >> (8 * k)));
    }
    void Short(std::uint32_t v) {
        m_bytes.push_back(static_cast<std::uint8_t>(v));
        m_bytes.push_back(static_cast<std::uint8_t>(v >> 8));
    }
    // Pads with zero bytes up to the next multiple of four: 6 bytes become 8, and 8 stay 8.
    void Align() {
        while (m_bytes.size() % 4) m_bytes.push_back(0);
    }
    // Overwrites four bytes that must already exist; the buffer does not grow.
    void SetWord(std::uint32_t at, std::uint32_t w) {
        for (int k = 0; k < 4; ++k) m_bytes[at + k] = static_cast<std::uint8_t>(w >> (8 * k));
    }
    // A first-version integer sequence, from an aligned position.
    std::uint32_t Sequence(const std::vector<std::uint64_t>& values) {
        Align();
        const std::uint32_t at = Pos();
        const auto b = coderbits::IntColumn(coderbits::IntColumnSpec{}, values).Bytes();
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        Align();
        return at;
    }
    // A header with room for the entry positions; returns where they lie.
    std::uint32_t Header(std::uint32_t kind, std::uint32_t flags, std::uint32_t splitter,
                         const std::vector<std::uint32_t>& keys, std::uint32_t n) {
        // The entry count n goes before the keys, and the number of keys is not written. In a
        // fresh writer with two keys the slots start at byte 4 * (6 + 2) = 32. They hold zero
        // until the caller patches in the entry positions.
        for (std::uint32_t w : {0x534D494Eu, 0u, kind, flags, splitter, n}) Word(w);
        for (std::uint32_t k : keys) Word(k);
        const std::uint32_t at = Pos();
        for (std::uint32_t i = 0; i < n; ++i) Word(0);
        return at;
    }
    // Kind 1: sub-keys with their ids.
    std::uint32_t ValueEntry(const std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>>& subs,
                             bool shortIds) {
        Align();
        const std::uint32_t entry = Pos();
        // Holds the place for the position of the sequence, which is known only after the ids are
        // written.
        Word(0);
        // The sequence is the count, then all sub-keys, then all sizes. Sub-key 5 with two ids and
        // 9 with one give 2, 5, 9, 2, 1.
        std::vector<std::uint64_t> seq{subs.size()};
        for (auto& s : subs) seq.push_back(s.first);
        for (auto& s : subs) seq.push_back(s.second.size());
        // Ids follow each other without padding, in sub-key order. Short ids keep only their low
        // 16 bits, and an odd number of them is padded when Sequence aligns.
        for (auto& s : subs)
            for (std::uint32_t id : s.second) shortIds ? Short(id) : Word(id);
        SetWord(entry, Sequence(seq));
        return entry;
    }
    // Kinds 2 and 3: sub-keys with the positions of their parts.
    std::uint32_t PositionEntry(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& subs) {
        Align();
        const std::uint32_t entry = Pos();
        Word(0);
        // Same order as in ValueEntry, with positions in place of sizes. No ids lie in between, so
        // the patched word is always entry + 4.
        std::vector<std::uint64_t> seq{subs.size()};
        for (auto& s : subs) seq.push_back(s.first);
        for (auto& s : subs) seq.push_back(s.second);
        SetWord(entry, Sequence(seq));
        return entry;
    }
    // Kind 3 sets.
    std::uint32_t IdSet(const std::vector<std::uint64_t>& ids) {
        Align();
        const std::uint32_t at = Pos();
        // The first word tells the two set forms apart: 1 for a list of ids, 2 for a run of bits.
        Word(1);
        Word(static_cast<std::uint32_t>(ids.size()));
        const auto b = coderbits::IntColumn(coderbits::IntColumnSpec{}, ids).Bytes();
        m_bytes.insert(m_bytes.end(), b.begin(), b.end());
        Align();
        return at;
    }
    std::uint32_t BitRun(std::uint32_t start, const std::vector<bool>& bits) {
        Align();
        const std::uint32_t at = Pos();
        Word(2);
        Word(start);
        Word(static_cast<std::uint32_t>(bits.size()));
        // Bits fill each word from the lowest upwards, so the bits 1, 0, 1 give 5.
        std::uint32_t w = 0, n = 0;
        for (bool b : bits) {
            if (b) w |= 1u << n;
            if (++n == 32) {
                Word(w);
                w = n = 0;
            }
        }
        // Writes the last, partly filled word: 40 bits take two words, while exactly 32 take one
        // and leave nothing here.
        if (n) Word(w);
        return at;
    }
    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<std::uint8_t> m_bytes;
};

}  // namespace nimstest
