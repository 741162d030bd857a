/*
 * Computes the sets that combine two other sets. First reads both operands to the end, which runs
 * First of any nested node in turn, and stores the merged result. Next and SkipTo only move
 * through that stored result, so First must come before them.
 */
#include "engine/expr/query/RecordSets.h"

#include <algorithm>
#include <iterator>

namespace expr {

bool ReadRecordSet(CRecordSetI& set, std::vector<ULONG>& out) {
    out.clear();
    if (!set.First()) return false;
    ULONG record;
    while (set.Next(record)) out.push_back(record);
    return true;
}

bool CRecordSetNode::First() {
    std::vector<ULONG> left, right;
    m_records.clear();
    m_position = 0;
    if (!m_left || !m_right || !ReadRecordSet(*m_left, left) || !ReadRecordSet(*m_right, right)) return false;
    auto out = std::back_inserter(m_records);
    // The std set algorithms need both inputs ascending; their ascending output is what SkipTo's
    // binary search relies on.
    switch (m_operation) {
    case kIntersection: std::set_intersection(left.begin(), left.end(), right.begin(), right.end(), out); break;
    case kUnion: std::set_union(left.begin(), left.end(), right.begin(), right.end(), out); break;
    case kDifference: std::set_difference(left.begin(), left.end(), right.begin(), right.end(), out); break;
    }
    return true;
}

bool CRecordSetNode::Next(ULONG& record) {
    if (m_position >= m_records.size()) return false;
    record = m_records[m_position++];
    return true;
}

// Never moves backwards: with records 2, 5, 9 and 2 already read, SkipTo(4) stands at 5, and
// SkipTo(1) after that stays there.
bool CRecordSetNode::SkipTo(ULONG record) {
    m_position = static_cast<size_t>(std::lower_bound(m_records.begin() + static_cast<std::ptrdiff_t>(m_position),
                                                      m_records.end(), record) -
                                     m_records.begin());
    return m_position < m_records.size();
}

}  // namespace expr
