/*
 * Codes node headers and implements the storages that supply a tree with its keys and numbers,
 * either from memory or by following indexes through other storages. The composed and joined forms
 * hold references or pointers to their sources, which must outlive them, and check each index they
 * fetch before using it elsewhere.
 */
#include "engine/geocode/keytree/NodeStorages.h"

#include <stdexcept>

namespace geocode {

namespace {
[[noreturn]] void OutOfRange(const char* storage, std::uint32_t i, std::uint32_t count) {
    throw CLookupFileError("storage", storage, "entry " + std::to_string(i) + " at or above the count " +
                                                   std::to_string(count));
}
}  // namespace

void WriteNodeHeader(CLookupFileWriter& w, const SNodeHeader& h) {
    // ReadNodeHeader takes the fields in this same order; a change to one must be made in both.
    for (std::uint32_t v : {h.value1, h.value2, h.start1, h.start2, h.count1, h.count2}) w.VU(v, 5);
}

SNodeHeader ReadNodeHeader(CLookupFileReader& r, const char* structure) {
    SNodeHeader h;
    for (std::uint32_t* v : {&h.value1, &h.value2, &h.start1, &h.start2, &h.count1, &h.count2}) *v = r.VU(5, structure);
    return h;
}

const char16_t* CMemoryTextStorage::Get(std::uint32_t i) {
    if (i >= texts.size()) OutOfRange(m_name, i, GetCount());
    return texts[i].c_str();
}

std::uint32_t CMemoryValueStorage::Get(std::uint32_t i) {
    if (i >= values.size()) OutOfRange(m_name, i, GetCount());
    return values[i];
}

const char16_t* CComposedStorage::Get(std::uint32_t i) {
    const std::uint32_t a = m_first.Get(i);
    // The index comes from another storage's data, so it is checked here against the storage it
    // points into.
    if (a >= m_second.GetCount()) OutOfRange("composed storage", a, m_second.GetCount());
    return m_second.Get(a);
}

CJoinedKeyStorage::CJoinedKeyStorage(CValueStorageI& index, std::vector<CValueStorageI*> ids,
                                     std::vector<CTextStorageI*> texts, char16_t separator)
    : m_index(index), m_ids(std::move(ids)), m_texts(std::move(texts)), m_separator(separator) {
    if (m_ids.size() != m_texts.size()) throw std::invalid_argument("joined key storage: part lists differ in length");
}

// Builds the key in a buffer that the next call overwrites. Three parts A, an empty one and C with
// separator '|' give A||C, with no separator after the last.
const char16_t* CJoinedKeyStorage::Get(std::uint32_t i) {
    const std::uint32_t a = m_index.Get(i);
    m_result.clear();
    for (std::size_t j = 0; j < m_ids.size(); ++j) {
        if (a >= m_ids[j]->GetCount()) OutOfRange("joined key storage", a, m_ids[j]->GetCount());
        const std::uint32_t b = m_ids[j]->Get(a);
        if (b >= m_texts[j]->GetCount()) OutOfRange("joined key storage", b, m_texts[j]->GetCount());
        m_result += m_texts[j]->Get(b);
        if (j + 1 < m_ids.size()) m_result += m_separator;
    }
    return m_result.c_str();
}

}  // namespace geocode
