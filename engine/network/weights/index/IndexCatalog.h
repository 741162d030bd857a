// The attribute indexes of a network table as its index descriptor (.idi)
// lists them, opened through the network index reader, and the queries the
// descriptor registers for them.
//
// Descriptor: <KVOINDEXDESCRIPTORFILE> with <ATTRIBUTEINDEXES> of
// <ATTRIBUTEINDEX path="..."/> and <QUERIES> of <QUERY><FORMULA VALUE=""/>
// <INDEX GUID=""/></QUERY>. Index paths are relative to the descriptor's
// folder and may not leave it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/network/weights/index/NetworkIndexReader.h"

// Hexadecimal digits of a GUID text, "{", "}" and "-" ignored: exactly 32.
bool ParseIndexGuid(const WCHAR* text, GUID* out);

struct SIndexDescriptorEntry {
    CWideString name;  // the file title of the path
    CWideString path;  // as written, "/" turned into "\"
};

struct SIndexDescriptorQuery {
    CWideString formula;
    GUID index{};
};

class CIndexDescriptorList {
public:
    // False, both lists empty, when the file cannot be parsed or an entry
    // lacks its path, formula or GUID (reported to error naming the file).
    bool Load(const WCHAR* path, CIMErrorInfo* error = nullptr);
    const std::vector<SIndexDescriptorEntry>& Entries() const { return m_entries; }
    const std::vector<SIndexDescriptorQuery>& Queries() const { return m_queries; }

private:
    std::vector<SIndexDescriptorEntry> m_entries;
    std::vector<SIndexDescriptorQuery> m_queries;
};

class CAttributeIndexCatalog {
public:
    // Reads the descriptor and opens each listed index for the table;
    // indexes that do not open are dropped, each reported in Unopened()
    // with its path. False when already loaded or the descriptor fails.
    bool Load(const WCHAR* descriptorPath, const CTableIdentity& table, const INetworkTableFields& fields,
              std::uint32_t defaultWord, std::size_t cacheCapacity, CIMErrorInfo* error = nullptr);
    std::size_t GetCount() const { return m_loaded ? m_readers.size() : 0; }
    bool GetIndexReader(std::size_t index, CMyUnkPtr<CNetworkIndexReader>& out) const;
    bool GetName(std::size_t index, CWideString& out) const;
    bool FindByGuid(const GUID& id, std::size_t* index) const;
    // Registers each query whose index is open; false when not loaded.
    bool RegisterQueries(CQueryCache& cache) const;
    const CIndexDescriptorList& Descriptor() const { return m_descriptor; }
    // Paths of listed indexes that did not open.
    const std::vector<CWideString>& Unopened() const { return m_unopened; }
    CMyUnknownI* GetCountedMember() { return &m_member; }

private:
    CMyUnkMember<CAttributeIndexCatalog> m_member{this, FALSE};
    bool m_loaded = false;
    CIndexDescriptorList m_descriptor;
    std::vector<CMyUnkPtr<CNetworkIndexReader>> m_readers;
    std::vector<CWideString> m_names;
    std::vector<CWideString> m_unopened;
};
