// Record selections: a key (a block or group number) with either every
// record under it (a complete selection) or an iterator of its records, and
// streams of selections in ascending key order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coordsys/objects/BitSet.h"
#include "engine/core/runtime/MyUnknown.h"

// Record numbers under one key in ascending order.
class IRecordIterator {
public:
    // Restarts; false when it cannot start.
    virtual bool Reset() = 0;
    // False at the end.
    virtual bool Next(std::uint32_t* out) = 0;
    virtual bool IsEnd() const = 0;
    virtual ~IRecordIterator() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

class ISelection {
public:
    virtual void GetKey(std::uint32_t* key) const = 0;
    virtual BOOL IsComplete() const = 0;
    // Complete selections have no iterator: false.
    virtual bool GetIterator(CMyUnkPtr<class IRecordIterator>& out) = 0;
    virtual CMyUnknownI* GetCountedMember() = 0;

protected:
    ~ISelection() = default;
};

// Stream of selections in ascending key order.
class ISelectionStream {
public:
    virtual void First() = 0;
    virtual bool GetNext(CMyUnkPtr<ISelection>& out) = 0;
    virtual bool IsAtEnd() const = 0;
    // The first selection whose key is at or above key.
    virtual bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) = 0;
    virtual ~ISelectionStream() = default;
    virtual CMyUnknownI* GetCountedMember() = 0;
};

// A selection of every record of its key. Its count belongs to the pool's
// owner: while held it keeps the owner alive.
class CCompleteSelection final : public ISelection {
public:
    explicit CCompleteSelection(CMyUnknownI* owner) : m_count(owner) {}
    void GetKey(std::uint32_t* key) const override { *key = m_key; }
    BOOL IsComplete() const override { return 1; }
    bool GetIterator(CMyUnkPtr<IRecordIterator>&) override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_count; }

    void SetKey(std::uint32_t key) { m_key = key; }
    std::uint32_t Key() const { return m_key; }
    LONG Holders() const { return m_count.GetCount(); }

private:
    std::uint32_t m_key = 0;
    CMyUnknownImpl m_count;
};

// Recycled complete selections of one owner.
class CSelectionPool {
public:
    explicit CSelectionPool(CMyUnknownI* owner) : m_owner(owner) {}
    // The first selection nobody holds or the one already carrying the key,
    // else a new one; false when it cannot be made.
    bool GetSelection(std::uint32_t key, CMyUnkPtr<ISelection>& out);
    std::size_t Size() const { return m_items.size(); }

private:
    CMyUnknownI* m_owner;
    std::vector<std::unique_ptr<CCompleteSelection>> m_items;
};

// A stream of complete selections, one per set bit.
class CBitSetSelection final : public ISelectionStream {
public:
    CBitSetSelection() = default;

    void Resize(std::uint32_t n);
    void Set(std::uint32_t bit) { m_bits.SetCounted(bit); }
    void SetAll() { m_bits.SetAll(); }
    void ClearAll() {
        m_bits.ClearAll();
        m_position = 0;
    }
    CBitSet& Bits() { return m_bits; }

    void First() override { m_position = 0; }
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return m_position >= m_bits.Population(); }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CBitSetSelection> m_member{this, FALSE};
    CBitSet m_bits;
    std::uint32_t m_position = 0;
    CSelectionPool m_pool{&m_member};
};

// The two inputs' current numbers are held as 64-bit values: an exhausted
// input is kExhausted, above every record number, 0xFFFFFFFF included.
class CIdSetCombination final : public IRecordIterator {
public:
    enum class Kind { Intersection, Union, Difference };
    CIdSetCombination(Kind kind, CMyUnkPtr<IRecordIterator> a, CMyUnkPtr<IRecordIterator> b)
        : m_kind(kind), m_a(std::move(a)), m_b(std::move(b)) {}

    bool Reset() override;
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override { return m_end; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

    static constexpr std::uint64_t kExhausted = std::uint64_t{1} << 32;

private:
    static std::uint64_t Take(IRecordIterator& input);
    void Advance();

    CMyUnkMember<CIdSetCombination> m_member{this, FALSE};
    Kind m_kind;
    CMyUnkPtr<IRecordIterator> m_a, m_b;
    std::uint64_t m_currentA = kExhausted, m_currentB = kExhausted;
    std::uint32_t m_output = 0;
    bool m_end = true;
};

// The numbers of 0..n-1 that an ascending input does not give.
class CIdComplement final : public IRecordIterator {
public:
    CIdComplement(CMyUnkPtr<IRecordIterator> input, std::uint32_t n) : m_input(std::move(input)), m_n(n) {}

    bool Reset() override;
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override { return m_output >= m_n; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Step();

    CMyUnkMember<CIdComplement> m_member{this, FALSE};
    CMyUnkPtr<IRecordIterator> m_input;
    std::uint64_t m_n;
    std::uint64_t m_candidate = 0;
    std::uint64_t m_excluded = 0;
    std::uint64_t m_output = ~std::uint64_t{0};
};

// first..last inclusive (nothing when first > last).
class CIdRange final : public IRecordIterator {
public:
    CIdRange(std::uint32_t first, std::uint32_t last) : m_first(first), m_last(last) {}

    bool Reset() override {
        m_current = m_first;
        m_done = m_first > m_last;
        return true;
    }
    bool Next(std::uint32_t* out) override;
    bool IsEnd() const override { return m_done; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CIdRange> m_member{this, FALSE};
    std::uint32_t m_first, m_last;
    std::uint32_t m_current = 0;
    bool m_done = true;
};

// A list of numbers held by the iterator, in its order.
class CIdListIterator final : public IRecordIterator {
public:
    explicit CIdListIterator(std::vector<std::uint32_t> ids) : m_ids(std::move(ids)) {}
    bool Reset() override {
        m_index = 0;
        return true;
    }
    bool Next(std::uint32_t* out) override {
        if (m_index >= m_ids.size()) return false;
        *out = m_ids[m_index++];
        return true;
    }
    bool IsEnd() const override { return m_index >= m_ids.size(); }
    const std::vector<std::uint32_t>& Ids() const { return m_ids; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CIdListIterator> m_member{this, FALSE};
    std::vector<std::uint32_t> m_ids;
    std::size_t m_index = 0;
};

// A key with an iterator over some of its records.
class CRecordSelection final : public ISelection {
public:
    CRecordSelection(std::uint32_t key, CMyUnkPtr<IRecordIterator> iterator)
        : m_key(key), m_iterator(std::move(iterator)) {}
    void GetKey(std::uint32_t* key) const override { *key = m_key; }
    BOOL IsComplete() const override { return 0; }
    bool GetIterator(CMyUnkPtr<IRecordIterator>& out) override {
        out = m_iterator;
        return !out.IsEmpty();
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CRecordSelection> m_member{this, FALSE};
    std::uint32_t m_key;
    CMyUnkPtr<IRecordIterator> m_iterator;
};

// A complete selection with a count of its own.
class CSingleCompleteSelection final : public ISelection {
public:
    explicit CSingleCompleteSelection(std::uint32_t key) : m_key(key) {}
    void GetKey(std::uint32_t* key) const override { *key = m_key; }
    BOOL IsComplete() const override { return 1; }
    bool GetIterator(CMyUnkPtr<IRecordIterator>&) override { return false; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CSingleCompleteSelection> m_member{this, FALSE};
    std::uint32_t m_key;
};

// A stream of complete selections, one per number of an ascending input.
class CPassThroughSelection final : public ISelectionStream {
public:
    explicit CPassThroughSelection(CMyUnkPtr<IRecordIterator> input) : m_input(std::move(input)) {}

    void First() override { m_failed = !m_input->Reset(); }
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return m_failed || m_input->IsEnd(); }
    bool SeekTo(std::uint32_t key, CMyUnkPtr<ISelection>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<CPassThroughSelection> m_member{this, FALSE};
    CMyUnkPtr<IRecordIterator> m_input;
    bool m_failed = false;
    CSelectionPool m_pool{&m_member};
};

class CBlockRecordIndex;

// The blocks that hold the records first..last of a table, as selections
// keyed by block: partial at both ends, complete between. The view keeps
// the numbering's owner alive.
class CKeyRangeSelections final : public ISelectionStream {
public:
    CKeyRangeSelections(CBlockRecordIndex& numbering, CMyUnkPtr<class CRecordNumberView> view, std::uint32_t first,
                        std::uint32_t last);

    void First() override;
    bool GetNext(CMyUnkPtr<ISelection>& out) override;
    bool IsAtEnd() const override { return m_end; }
    bool SeekTo(std::uint32_t block, CMyUnkPtr<ISelection>& out) override;
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    void Position(std::uint32_t key);

    CMyUnkMember<CKeyRangeSelections> m_member{this, FALSE};
    CBlockRecordIndex* m_numbering;
    CMyUnkPtr<CRecordNumberView> m_view;
    bool m_valid = false;
    std::uint32_t m_lowerKey = 0, m_upperKey = 0;
    std::uint32_t m_firstOffset = 0, m_lastOffset = 0;
    std::uint32_t m_key = 0, m_block = 0;
    std::uint32_t m_selFirst = 0, m_selLast = 0;
    bool m_complete = false;
    bool m_end = true;
};
