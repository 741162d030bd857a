// Record selections: a key (a block or group number) with either every
// record under it (a complete selection) or an iterator of its records, and
// streams of selections in ascending key order.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/coordsys/objects/BitSet.h"
#include "engine/core/runtime/MyUnknown.h"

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
