// The two small editors of an attribute index's files that the geocoding
// rebuild uses: CIXXMetaParser reads and writes the build-parameter file
// beside an index (<index>.xml), CIndexDescriptorEditor enters attribute
// indexes, their queries and lookup indexes into a data set's descriptor
// (<data set>.idi). Both files' layouts are drawn in engine/Bixx/build
// (BuildParameters.cpp, IndexDescriptor.cpp).
//
// GUID text: 36 upper-case hexadecimal digits and dashes, no braces
// (8-4-4-4-12).
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/xml/XMLStorage.h"
#include "platform/win32/types.h"

namespace geocodeext {

std::u16string FormatGuidText(const GUID& guid);
// Every "-" is removed first; then exactly 32 hexadecimal digits of either
// case. Braces are refused.
bool ParseGuidText(const std::u16string& text, GUID& out);

// Entity escaping of a formula text for an XML attribute value: "&" first,
// then the double quote, apostrophe, "<" and ">". Unescaping undoes it.
std::u16string EscapeFormulaText(const std::u16string& text);
std::u16string UnescapeFormulaText(const std::u16string& text);

class CIXXMetaParser {
public:
    CIXXMetaParser() = default;
    virtual ~CIXXMetaParser() = default;

    // Reads the file; a missing element or attribute, or a GUID that does not
    // parse, throws CArchiveException (cause 5).
    bool Parse(const std::u16string& path);
    // Writes the parameters (formula texts unescaped) to path; the save's
    // result.
    bool Write(const std::u16string& path) const;

    const std::u16string& GetFormulaBuild() const { return m_build; }
    const std::u16string& GetFormulaKey() const { return m_key; }
    // Escaped, or as read.
    const std::u16string& GetFormulaQuery(bool escaped) const { return escaped ? m_query : m_queryRead; }
    const GUID& GetEncoderGuid() const { return m_encoder; }
    const GUID& GetCrackerGuid() const { return m_cracker; }
    std::int32_t GetBaseValue() const { return m_baseValue; }
    std::int32_t GetFlags() const { return m_flags; }

private:
    GUID m_encoder{};
    std::u16string m_build, m_key, m_query, m_queryRead;
    GUID m_cracker{};
    std::int32_t m_baseValue = 0;
    std::int32_t m_flags = 0;
};

class CIndexDescriptorEditor {
public:
    // Loads the descriptor, or starts a new one when the file does not exist;
    // false for a file that does not load or lacks KVOINDEXDESCRIPTORFILE.
    bool Open(const std::u16string& path);
    // Enters the index (one ATTRIBUTEINDEX per path, ignoring case) and its
    // query. A query already present (ignoring case) is pointed at this
    // index's GUID, so that it never names an index that no longer exists.
    // Saves the file.
    bool AddAttributeIndex(const std::u16string& relativePath, const std::u16string& query, const GUID& guid);
    // Enters LOOKUPINDEX {path, id} unless one equal ignoring case is there;
    // saves the file.
    bool AddLookupIndex(const std::u16string& id, const std::u16string& relativePath);

private:
    bool Save();

    bool m_open = false;
    std::u16string m_path;
    CXMLStorage m_storage;
    CMyUnkPtr<CXMLElement> m_attributeIndexes, m_lookupIndexes, m_queries;
};

}  // namespace geocodeext
