/*
 * Walks two ascending selection streams side by side and builds their union, intersection or
 * difference one selection ahead of the caller. Each input has one selection waiting in a current
 * handle; Step compares the two keys, puts the outcome in m_next and refills the handles it used
 * up. First must run before anything can be read, since a new merge counts as at end. A step that
 * fails inside GetNext ends the stream only after the selection already built is delivered.
 */
#include "engine/network/model/SelectionMerges.h"

#include "engine/core/runtime/Exceptions.h"

// The selections are released before the inputs, because a pooled selection is owned by the stream
// it came from.
CSelectionMerge::~CSelectionMerge() {
    m_next.Reset();
    m_currentB.Reset();
    m_currentA.Reset();
    m_inputB.Reset();
    m_inputA.Reset();
    m_universe.Reset();
}

std::uint64_t CSelectionMerge::KeyOf(const CMyUnkPtr<ISelection>& s) {
    if (s.IsEmpty()) return kExhausted;
    std::uint32_t key = 0;
    s->GetKey(&key);
    return key;
}

void CSelectionMerge::Advance(ISelectionStream& input, CMyUnkPtr<ISelection>& current) {
    if (input.IsAtEnd() || !input.GetNext(current)) current.Reset();
}

void CSelectionMerge::SeekInput(ISelectionStream& input, CMyUnkPtr<ISelection>& current, std::uint32_t key) {
    if (input.IsAtEnd() || !input.SeekTo(key, current)) current.Reset();
}

void CSelectionMerge::First() {
    // The merge counts as at end until both inputs have restarted, so an exception from either
    // leaves nothing to read.
    m_atEnd = true;
    m_failed = false;
    m_next.Reset();
    m_inputA->First();
    m_inputB->First();
    m_atEnd = false;
    Advance(*m_inputA, m_currentA);
    Advance(*m_inputB, m_currentB);
    if (!Step()) m_failed = true;
}

bool CSelectionMerge::GetNext(CMyUnkPtr<ISelection>& out) {
    if (IsAtEnd()) return false;
    out = m_next;
    if (!Step()) m_failed = true;
    return true;
}

bool CSelectionMerge::SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) {
    if (IsAtEnd()) return false;
    if (KeyOf(m_next) >= key) return GetNext(out);
    // Only an input still below key is moved. One already waiting at or above it could lose that
    // selection: with 12 waiting and key 10, a pass-through input would read on past 12.
    if (KeyOf(m_currentA) < key) SeekInput(*m_inputA, m_currentA, key);
    if (KeyOf(m_currentB) < key) SeekInput(*m_inputB, m_currentB, key);
    if (!Step()) {
        m_failed = true;
        return false;
    }
    out = m_next;
    if (!Step()) m_failed = true;
    return true;
}

// Both selections must carry the same key and be partial, since a complete one gives no iterator.
// No record is read here; the combination starts when its consumer resets it.
bool CSelectionMerge::Combine(CIdSetCombination::Kind kind, ISelection& a, ISelection& b) {
    std::uint32_t key = 0;
    a.GetKey(&key);
    return Guarded(
        [&] {
            CMyUnkPtr<IRecordIterator> ia, ib, combined;
            if (!a.GetIterator(ia) || !b.GetIterator(ib)) return false;
            CreateCounted<CIdSetCombination>(combined, kind, std::move(ia), std::move(ib));
            CreateCounted<CRecordSelection>(m_next, key, std::move(combined));
            return true;
        },
        [](CException*) { return false; });
}

bool CSelectionMerge::Complement(ISelection& b) {
    std::uint32_t key = 0, n = 0;
    b.GetKey(&key);
    if (m_universe.IsEmpty() || !m_universe->GetKeyRecordCount(key, &n)) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<IRecordIterator> ib, complement;
            if (!b.GetIterator(ib)) return false;
            CreateCounted<CIdComplement>(complement, std::move(ib), n);
            CreateCounted<CRecordSelection>(m_next, key, std::move(complement));
            return true;
        },
        [](CException*) { return false; });
}

bool CSelectionOr::Step() {
    const std::uint64_t a = KeyOf(m_currentA), b = KeyOf(m_currentB);
    if (a == kExhausted && b == kExhausted) {
        m_atEnd = true;
        return false;
    }
    // Keys 3 and 5 give 3 and leave 5 waiting. An exhausted side ranks as 2^32, so the other
    // side's selections then pass through unchanged.
    if (a < b) {
        m_next = m_currentA;
        Advance(*m_inputA, m_currentA);
        return true;
    }
    if (b < a) {
        m_next = m_currentB;
        Advance(*m_inputB, m_currentB);
        return true;
    }
    bool ok = true;
    if (m_currentA->IsComplete()) m_next = m_currentA;
    else if (m_currentB->IsComplete()) m_next = m_currentB;
    else ok = Combine(CIdSetCombination::Kind::Union, *m_currentA, *m_currentB);
    Advance(*m_inputA, m_currentA);
    Advance(*m_inputB, m_currentB);
    return ok;
}

bool CSelectionAnd::Step() {
    for (;;) {
        const std::uint64_t a = KeyOf(m_currentA), b = KeyOf(m_currentB);
        if (a == kExhausted && b == kExhausted) {
            m_atEnd = true;
            return false;
        }
        if (a == b) break;
        if (a < b) {
            // With B exhausted nothing can match, so A is dropped and the next round ends. Seeking
            // instead would cast 2^32 to key 0.
            if (b == kExhausted) m_currentA.Reset();
            else SeekInput(*m_inputA, m_currentA, static_cast<std::uint32_t>(b));
        } else {
            if (a == kExhausted) m_currentB.Reset();
            else SeekInput(*m_inputB, m_currentB, static_cast<std::uint32_t>(a));
        }
    }
    bool ok = true;
    // A complete side adds no limit, so the other side is the result as it stands. A combined
    // selection may turn out to hold no records.
    if (m_currentA->IsComplete()) m_next = m_currentB;
    else if (m_currentB->IsComplete()) m_next = m_currentA;
    else ok = Combine(CIdSetCombination::Kind::Intersection, *m_currentA, *m_currentB);
    Advance(*m_inputA, m_currentA);
    Advance(*m_inputB, m_currentB);
    return ok;
}

bool CSelectionMinus::Step() {
    for (;;) {
        const std::uint64_t a = KeyOf(m_currentA), b = KeyOf(m_currentB);
        if (a == kExhausted && b == kExhausted) {
            m_atEnd = true;
            return false;
        }
        if (a == b) {
            // A complete B removes the whole key, so the loop goes on to the next one without
            // producing a selection.
            if (m_currentB->IsComplete()) {
                Advance(*m_inputA, m_currentA);
                Advance(*m_inputB, m_currentB);
                continue;
            }
            const bool ok = m_currentA->IsComplete()
                                ? Complement(*m_currentB)
                                : Combine(CIdSetCombination::Kind::Difference, *m_currentA, *m_currentB);
            Advance(*m_inputA, m_currentA);
            Advance(*m_inputB, m_currentB);
            return ok;
        }
        if (a < b) {
            m_next = m_currentA;
            Advance(*m_inputA, m_currentA);
            return true;
        }
        // B's keys below A's remove nothing and are skipped. Once A is exhausted, B is emptied
        // too, so that the next round meets the end test.
        if (a == kExhausted) m_currentB.Reset();
        else SeekInput(*m_inputB, m_currentB, static_cast<std::uint32_t>(a));
    }
}
