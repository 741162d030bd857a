// The "Index" section of a network settings file: one record per indexed
// field ("Field<n>Path", "Field<n>Encoder", "Field<n>Separated") and the
// section's other key and value pairs.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/text/WideString.h"

struct SIndexSegment {
    // Resolved against the folder of the settings file, inside it.
    CWideString path;
    std::uint32_t encoder = 0;
    std::uint32_t field = 0;
    bool separated = false;
};

struct SIndexPair {
    CWideString key, value;
};

class CSegmentTable {
public:
    bool GetAt(std::size_t i, SIndexSegment& out) const;
    bool FindByField(std::uint32_t field, SIndexSegment& out) const;
    std::size_t Size() const { return m_items.size(); }
    void Add(SIndexSegment item) { m_items.push_back(std::move(item)); }
    void Clear() { m_items.clear(); }

private:
    std::vector<SIndexSegment> m_items;
};

class CFieldPairTable {
public:
    bool GetAt(std::size_t i, SIndexPair& out) const;
    std::size_t Size() const { return m_items.size(); }
    void Add(SIndexPair item) { m_items.push_back(std::move(item)); }
    void Clear() { m_items.clear(); }

private:
    std::vector<SIndexPair> m_items;
};

class CIndexSettings {
public:
    // Reads the whole section of the file at path (absolute). False when
    // already loaded or on failure, reported to error naming the file and
    // the line; the records parsed before a bad line stay.
    bool Load(const WCHAR* path, CIMErrorInfo* error = nullptr);
    void Reset();
    const CSegmentTable& Segments() const { return m_segments; }
    const CFieldPairTable& Pairs() const { return m_pairs; }

private:
    void ParseLine(const CWideString& line);
    bool Value(const CWideString& key, CWideString& out) const;

    CWideString m_path;
    bool m_loaded = false;
    CSegmentTable m_segments;
    CFieldPairTable m_pairs;
};

// An index path named by a settings or descriptor file: relative, without a
// ".." step, resolved against the folder of file. Another path raises the
// engine exception -16 naming file and path.
CWideString ConfineIndexPath(const WCHAR* path, const WCHAR* file);
