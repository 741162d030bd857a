/*
 * Produces selections from bit sets, number lists and record ranges, and combines the record
 * numbers inside them. Streams of complete selections draw them from a pool that reuses those
 * nobody holds, while the record range stream creates its own. The set iterators compute one
 * number ahead: Reset primes the inputs and the first output, and Next returns the stored output
 * before computing another. They rely on ascending inputs and give nothing until Reset has run.
 */
#include "engine/network/model/Selections.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/model/BlockDirectory.h"
#include "platform/mfc/exceptions.h"

bool CSelectionPool::GetSelection(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    // The search runs before out is released, so the selection it still holds is not free yet. A
    // caller reusing one handle for keys 4, 5 and 6 gets a first item, a second, then the first
    // again. Only an unheld item is rekeyed, since a holder would see its key change.
    for (auto& item : m_items) {
        if (item->Holders() == 0) item->SetKey(key);
        if (item->Holders() == 0 || item->Key() == key) {
            out.Reset();
            out.Attach(item.get(), item->GetCountedMember());
            return true;
        }
    }
    try {
        auto fresh = std::make_unique<CCompleteSelection>(m_owner);
        fresh->SetKey(key);
        m_items.push_back(std::move(fresh));
    } catch (const std::bad_alloc&) {
        return false;
    }
    CCompleteSelection* item = m_items.back().get();
    out.Reset();
    out.Attach(item, item->GetCountedMember());
    return true;
}

void CBitSetSelection::Resize(std::uint32_t n) {
    m_bits.Reset(n);
    m_position = 0;
}

bool CBitSetSelection::GetNext(CMyUnkPtr<ISelection>& out) {
    std::uint32_t key = 0;
    if (IsAtEnd() || !m_bits.Find(m_position, &key)) return false;
    ++m_position;
    return m_pool.GetSelection(key, out);
}

bool CBitSetSelection::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    if (IsAtEnd() || key >= m_bits.BitCount()) return false;
    // m_position counts set bits, not bit numbers. With bits 2, 5 and 9 set, seeking 6 gives rank
    // 2, and Find turns that into bit 9. The position depends on key alone, so a seek can also go
    // backwards.
    m_position = m_bits.Rank(key);
    std::uint32_t found = key;
    if (!m_bits.Test(key) && !m_bits.Find(m_position, &found)) return false;
    ++m_position;
    return m_pool.GetSelection(found, out);
}

std::uint64_t CIdSetCombination::Take(IRecordIterator& input) {
    std::uint32_t v = 0;
    if (input.IsEnd() || !input.Next(&v)) return kExhausted;
    return v;
}

bool CIdSetCombination::Reset() {
    if (!m_a->Reset() || !m_b->Reset()) return false;
    m_end = false;
    m_currentA = Take(*m_a);
    m_currentB = Take(*m_b);
    Advance();
    return true;
}

void CIdSetCombination::Advance() {
    std::uint64_t& a = m_currentA;
    std::uint64_t& b = m_currentB;
    switch (m_kind) {
        case Kind::Intersection:
            // The smaller side is read forward until both agree: {1, 4, 6} and {4, 5, 6} give 4,
            // then 6.
            for (;;) {
                if (a == kExhausted || b == kExhausted) {
                    m_end = true;
                    return;
                }
                if (a == b) break;
                if (a < b) a = Take(*m_a);
                else b = Take(*m_b);
            }
            m_output = static_cast<std::uint32_t>(a);
            a = Take(*m_a);
            b = Take(*m_b);
            return;
        case Kind::Union:
            if (a == kExhausted && b == kExhausted) {
                m_end = true;
                return;
            }
            if (a == b) {
                m_output = static_cast<std::uint32_t>(a);
                a = Take(*m_a);
                b = Take(*m_b);
            } else if (a < b) {
                m_output = static_cast<std::uint32_t>(a);
                a = Take(*m_a);
            } else {
                m_output = static_cast<std::uint32_t>(b);
                b = Take(*m_b);
            }
            return;
        case Kind::Difference:
            // {1, 4, 6} without {4, 5} gives 1, drops 4 from both sides, skips 5 and gives 6. An
            // exhausted b lies above every number, so the rest of a comes through and b is not
            // read again.
            for (;;) {
                if (a == kExhausted) {
                    m_end = true;
                    return;
                }
                if (a < b) break;
                if (a == b) a = Take(*m_a);
                b = Take(*m_b);
            }
            m_output = static_cast<std::uint32_t>(a);
            a = Take(*m_a);
            return;
    }
}

bool CIdSetCombination::Next(std::uint32_t* out) {
    if (m_end) return false;
    *out = m_output;
    Advance();
    return true;
}

bool CIdComplement::Reset() {
    m_candidate = 0;
    std::uint32_t v = 0;
    // With no number to exclude, m_excluded is n, which no candidate below n can equal.
    if (!m_input->Reset() || m_input->IsEnd() || !m_input->Next(&v)) m_excluded = m_n;
    else m_excluded = v;
    Step();
    return true;
}

// Moves the candidate past excluded numbers and stores the first one left. For n = 5 and input {1,
// 3} the outputs are 0, 2 and 4; the candidate then reaches 5, and an output equal to n marks the
// end.
void CIdComplement::Step() {
    while (m_candidate < m_n) {
        // Input numbers below the candidate exclude nothing more.
        while (m_excluded < m_candidate) {
            std::uint32_t v = 0;
            m_excluded = (m_input->IsEnd() || !m_input->Next(&v)) ? m_n : v;
        }
        if (m_candidate != m_excluded) break;
        ++m_candidate;
    }
    m_output = m_candidate;
    if (m_candidate < m_n) ++m_candidate;
}

bool CIdComplement::Next(std::uint32_t* out) {
    if (m_output >= m_n) return false;
    *out = static_cast<std::uint32_t>(m_output);
    Step();
    return true;
}

bool CIdRange::Next(std::uint32_t* out) {
    if (m_done) return false;
    *out = m_current;
    // Testing before the increment keeps a range that ends at 0xFFFFFFFF from wrapping to 0.
    if (m_current < m_last) ++m_current;
    else m_done = true;
    return true;
}

bool CPassThroughSelection::GetNext(CMyUnkPtr<ISelection>& out) {
    std::uint32_t v = 0;
    if (IsAtEnd() || !m_input->Next(&v)) return false;
    return m_pool.GetSelection(v, out);
}

bool CPassThroughSelection::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    std::uint32_t v = 0;
    // At least one number is consumed, even if the last one returned was already at or above key.
    // Input 2, 5, 9 sought to 4 reads 2 and returns 5.
    do {
        if (IsAtEnd() || !m_input->Next(&v)) return false;
    } while (v < key);
    return m_pool.GetSelection(v, out);
}

CKeyRangeSelections::CKeyRangeSelections(CBlockRecordIndex& numbering, CMyUnkPtr<CRecordNumberView> view,
                                         std::uint32_t first, std::uint32_t last)
    : m_numbering(&numbering), m_view(std::move(view)) {
    const std::uint32_t total = numbering.GetTotal();
    // Any early return leaves m_valid false, and Position then reports the end for every key.
    if (total == 0 || first > last || first >= total) return;
    if (last >= total) last = total - 1;
    std::uint32_t b1 = 0, o1 = 0, b2 = 0, o2 = 0, count = 0;
    if (!numbering.Locate(first, &b1, &o1) || !numbering.Locate(last, &b2, &o2)) return;
    if (!numbering.GetBlockRecordCounts(&b1, &count, 1)) return;
    if (o1 >= count) {
        ++b1;
        o1 = 0;
    }
    if (!numbering.GetBlockRecordCounts(&b2, &count, 1)) return;
    if (o2 >= count) o2 = count == 0 ? 0 : count - 1;
    if (!numbering.BlocksToSelected(&b1, &m_lowerKey, 1) || !numbering.BlocksToSelected(&b2, &m_upperKey, 1)) return;
    m_firstOffset = o1;
    m_lastOffset = o2;
    m_valid = true;
}

void CKeyRangeSelections::Position(std::uint32_t key) {
    // The end flag is cleared only at the bottom, so a key outside the range or a failed lookup
    // ends the stream.
    m_end = true;
    std::uint32_t count = 0;
    if (!m_valid || key < m_lowerKey || key > m_upperKey) return;
    if (!m_numbering->SelectedToBlocks(&key, &m_block, 1) || !m_numbering->GetBlockRecordCounts(&m_block, &count, 1))
        return;
    m_key = key;
    m_complete = true;
    // Only the two end blocks can be partial. With offsets 3 and 4 and 10 records in each block,
    // the lower one gives 3..9 and the upper 0..4; if both are the same block, it gives 3..4.
    if (key == m_lowerKey || key == m_upperKey) {
        m_selFirst = key == m_lowerKey ? m_firstOffset : 0;
        m_selLast = key == m_upperKey ? m_lastOffset : count - 1;
        // An end block covered from its first to its last record counts as complete. The test for
        // 0 comes first because count - 1 wraps for an empty block.
        m_complete = count == 0 || (m_selFirst == 0 && m_selLast == count - 1);
    }
    m_end = false;
}

void CKeyRangeSelections::First() { Position(m_lowerKey); }

bool CKeyRangeSelections::GetNext(CMyUnkPtr<ISelection>& out) {
    if (m_end) return false;
    const bool ok = Guarded(
        [&] {
            if (m_complete) {
                CreateCounted<CSingleCompleteSelection>(out, m_block);
            } else {
                CMyUnkPtr<IRecordIterator> range;
                CreateCounted<CIdRange>(range, m_selFirst, m_selLast);
                CreateCounted<CRecordSelection>(out, m_block, std::move(range));
            }
            return true;
        },
        [](CException*) { return false; });
    if (!ok) {
        m_end = true;
        return false;
    }
    // The selection is built before this step because Position overwrites the block and offsets it
    // uses. Stopping at the upper key also avoids adding 1 to the largest key.
    if (m_key == m_upperKey) m_end = true;
    else Position(m_key + 1);
    return true;
}

bool CKeyRangeSelections::SeekTo(std::uint32_t block, CMyUnkPtr<ISelection>& out) {
    std::uint32_t key = 0;
    // The argument is a block number, while Position compares numbers of the selected order, so it
    // is converted first.
    if (!m_valid || !m_numbering->BlocksToSelected(&block, &key, 1)) return false;
    Position(key);
    return GetNext(out);
}
