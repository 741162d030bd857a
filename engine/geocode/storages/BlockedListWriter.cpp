/*
 * Writes groups of values as two blocked lists, the values and the running total after each group;
 * groups of 3, 0 and 4 values give ends 3, 3, 7.
 */
#include "engine/geocode/storages/BlockedListWriter.h"

namespace geocode {

void CPairedListWriter::Begin(CLookupFileWriter& w, PositionCoder valueCoder, PositionCoder endCoder,
                              PositionCoder positions, std::uint32_t perBlock, std::uint32_t endsPerBlock) {
    m_w = &w;
    m_start = w.Align();
    w.U32(0);
    w.U32(12);
    w.U32(24);
    // Both lists begin before any value is added, so their 12-byte headers land at 12 and 24.
    m_values.Begin(w, std::move(valueCoder), positions, perBlock);
    m_ends.Begin(w, std::move(endCoder), positions, endsPerBlock);
    m_groups = 0;
    m_open = true;
}

void CPairedListWriter::AddGroup(const std::uint32_t* values, std::uint32_t n) {
    for (std::uint32_t i = 0; i < n; ++i) m_values.Add(values[i]);
    m_ends.Add(m_values.Count());
    ++m_groups;
}

void CPairedListWriter::Close() {
    if (!m_open) return;
    m_open = false;
    m_values.Close();
    m_ends.Close();
    m_w->PatchU32(m_start, m_groups);
}

}  // namespace geocode
