// FILE FORMAT: tree node headers, and the storages a tree reads its node
// items from.
//
// A node of a feature or filter B-tree stores only its header in the tree's
// bit stream, six VU(5): value 1 (the node's number), value 2 (its parent's),
// start 1 (index of its first key), start 2 (index of its first child
// number), count 1 (keys), count 2 (children). The keys and child numbers
// are consecutive entries of storages shared by every node of the tree.
//
// Storages hand out entry i of 0 .. GetCount() - 1; an index at or above the
// count, also one read from another storage, fails with CLookupFileError
// naming the storage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/format/LookupFile.h"

namespace geocode {

struct SNodeHeader {
    std::uint32_t value1 = 0;  // node number
    std::uint32_t value2 = 0;  // parent's node number
    std::uint32_t start1 = 0;  // first key
    std::uint32_t start2 = 0;  // first child number
    std::uint32_t count1 = 0;  // keys
    std::uint32_t count2 = 0;  // children
};
void WriteNodeHeader(CLookupFileWriter& w, const SNodeHeader& h);
SNodeHeader ReadNodeHeader(CLookupFileReader& r, const char* structure);

class CTextStorageI {
public:
    virtual ~CTextStorageI() = default;
    virtual std::uint32_t GetCount() const = 0;
    // Valid until the next Get.
    virtual const char16_t* Get(std::uint32_t i) = 0;
};

class CValueStorageI {
public:
    virtual ~CValueStorageI() = default;
    virtual std::uint32_t GetCount() const = 0;
    virtual std::uint32_t Get(std::uint32_t i) = 0;
};

class CMemoryTextStorage final : public CTextStorageI {
public:
    explicit CMemoryTextStorage(const char* name = "text storage") : m_name(name) {}
    std::vector<std::u16string> texts;
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(texts.size()); }
    const char16_t* Get(std::uint32_t i) override;

private:
    const char* m_name;
};

class CMemoryValueStorage final : public CValueStorageI {
public:
    explicit CMemoryValueStorage(const char* name = "integer storage") : m_name(name) {}
    std::vector<std::uint32_t> values;
    std::uint32_t GetCount() const override { return static_cast<std::uint32_t>(values.size()); }
    std::uint32_t Get(std::uint32_t i) override;

private:
    const char* m_name;
};

// Entry i: the text of `second` at the value of `first` at i.
class CComposedStorage final : public CTextStorageI {
public:
    CComposedStorage(CValueStorageI& first, CTextStorageI& second) : m_first(first), m_second(second) {}
    std::uint32_t GetCount() const override { return m_first.GetCount(); }
    const char16_t* Get(std::uint32_t i) override;

private:
    CValueStorageI& m_first;
    CTextStorageI& m_second;
};

// Entry i: for a = index[i], the texts parts[j][ids[j][a]] joined with the
// separator (empty parts kept).
class CJoinedKeyStorage final : public CTextStorageI {
public:
    CJoinedKeyStorage(CValueStorageI& index, std::vector<CValueStorageI*> ids, std::vector<CTextStorageI*> texts,
                      char16_t separator);
    std::uint32_t GetCount() const override { return m_index.GetCount(); }
    const char16_t* Get(std::uint32_t i) override;

private:
    CValueStorageI& m_index;
    std::vector<CValueStorageI*> m_ids;
    std::vector<CTextStorageI*> m_texts;
    char16_t m_separator;
    std::u16string m_result;
};

}  // namespace geocode
