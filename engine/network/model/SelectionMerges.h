// Merges of two selection streams in ascending key order: intersection,
// union and difference. Selections of equal keys are combined lazily
// through the record iterators.
#pragma once

#include <cstdint>

#include "engine/network/model/Selections.h"

// The number of records under a key (the difference complements within it).
class ISelectionUniverse {
public:
    virtual bool GetKeyRecordCount(std::uint32_t key, std::uint32_t* count) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    ~ISelectionUniverse() = default;
};

// An exhausted input is an empty current handle, kept apart from a real
// key of 0xFFFFFFFF: it sorts after every key.
class CSelectionMerge : public ISelectionStream {
public:
    CSelectionMerge(CMyUnkPtr<ISelectionUniverse> universe, CMyUnkPtr<ISelectionStream> a,
                    CMyUnkPtr<ISelectionStream> b)
        : m_universe(std::move(universe)), m_inputA(std::move(a)), m_inputB(std::move(b)) {}
    ~CSelectionMerge() override;

    void First() override;
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return m_atEnd || m_failed; }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

protected:
    static constexpr std::uint64_t kExhausted = std::uint64_t{1} << 32;
    static std::uint64_t KeyOf(const CMyUnkPtr<ISelection>& s);
    // Computes Next from the inputs; false when nothing is left (at end) or
    // a combined selection could not be built.
    virtual bool Step() = 0;
    static void Advance(ISelectionStream& input, CMyUnkPtr<ISelection>& current);
    static void SeekInput(ISelectionStream& input, CMyUnkPtr<ISelection>& current, std::uint32_t key);
    // A selection of the key over a combination of the two iterators.
    bool Combine(CIdSetCombination::Kind kind, ISelection& a, ISelection& b);
    // The records of the key that b does not hold.
    bool Complement(ISelection& b);

    CMyUnkMember<CSelectionMerge> m_member{this, FALSE};
    CMyUnkPtr<ISelectionUniverse> m_universe;
    CMyUnkPtr<ISelectionStream> m_inputA, m_inputB;
    CMyUnkPtr<ISelection> m_currentA, m_currentB;
    CMyUnkPtr<ISelection> m_next;
    bool m_atEnd = true;
    bool m_failed = false;
};

class CSelectionAnd final : public CSelectionMerge {
public:
    using CSelectionMerge::CSelectionMerge;

protected:
    bool Step() override;
};

class CSelectionOr final : public CSelectionMerge {
public:
    using CSelectionMerge::CSelectionMerge;

protected:
    bool Step() override;
};

// A without B.
class CSelectionMinus final : public CSelectionMerge {
public:
    using CSelectionMerge::CSelectionMerge;

protected:
    bool Step() override;
};
