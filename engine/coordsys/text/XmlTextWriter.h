// CXmlTextWriter: XML written as lines into a text file (CTextFile): the
// declaration, start tags, empty-element tags, end tags and character data,
// each on a line of its own, without indentation:
//   <name a="1" b="2" >   <name a="1" />   </name>
// Names are checked (IsValidXmlName; code -9 otherwise); there is no element
// stack, balancing is the caller's. Text gathers in memory and goes to the
// file once the threshold of characters is reached, and at Close.
//
// Escaping keeps the references the caller wrote ("&lt;", "&#233;") as
// they are and makes everything else well-formed: "<", ">" and a "&" that
// starts no reference are escaped, a double quote in an attribute value is
// "&quot;", tab, line feed and carriage return in a value are character
// references, and characters XML cannot hold (other control characters,
// unpaired surrogates, U+FFFE, U+FFFF) become U+FFFD.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "engine/coordsys/text/TextFile.h"
#include "engine/core/text/WideString.h"
#include "platform/mfc/strstrmap.h"

class CXmlAttributeList {
public:
    // Replaces the value of a name already present, else appends the pair.
    void Set(const WCHAR* name, const WCHAR* value);
    int GetCount() const { return static_cast<int>(m_entries.size()); }
    const std::u16string& NameAt(int i) const { return m_entries[static_cast<size_t>(i)].first; }
    const std::u16string& ValueAt(int i) const { return m_entries[static_cast<size_t>(i)].second; }

private:
    std::vector<std::pair<std::u16string, std::u16string>> m_entries;
    CMap<std::u16string, const std::u16string&, int, int> m_index;  // name -> position
};

class CXmlTextWriter {
public:
    static constexpr ULONG kMinThreshold = 2048;

    CXmlTextWriter() = default;
    ~CXmlTextWriter();
    CXmlTextWriter(const CXmlTextWriter&) = delete;
    CXmlTextWriter& operator=(const CXmlTextWriter&) = delete;

    // Closes what is open and opens the file (binary bit cleared, text bit
    // set); a failure throws CFileException and leaves the writer closed.
    void Open(const WCHAR* path, UINT flags, ULONG threshold);
    // Writes the pending text and closes; false (file aborted) when that
    // fails. True when nothing was open.
    bool Close();
    bool IsOpen() const { return m_open; }
    ULONG Threshold() const { return m_threshold; }

    void WriteDeclaration(UINT major, UINT minor, const WCHAR* encoding, bool standalone);
    void WriteStartElement(const WCHAR* name, const CXmlAttributeList& attributes);
    void WriteStartElementNoAttributes(const WCHAR* name);
    void WriteEmptyElement(const WCHAR* name, const CXmlAttributeList& attributes);
    void WriteEndElement(const WCHAR* name);
    void WriteText(const WCHAR* text);
    void WriteLine(const WCHAR* text);

private:
    void WriteTag(const WCHAR* name, const CXmlAttributeList& attributes, const WCHAR* closing);

    bool m_open = false;
    ULONG m_threshold = kMinThreshold;
    CTextFile m_file;
    std::u16string m_pending;
    ULONG m_pendingChars = 0;  // a surrogate pair counts once
};

bool IsValidXmlName(const WCHAR* text);
// Every "&" that starts no reference (a predefined entity or a character
// reference to a character XML allows) becomes "&amp;".
void EscapeXmlAmpersands(CWideString& text);
// Attribute value or character data escaped as the writer writes it.
std::u16string EscapeXmlAttribute(const WCHAR* value);
std::u16string EscapeXmlText(const WCHAR* text);
