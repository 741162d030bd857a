/*
 * Reads an index descriptor into two lists, opens the listed indexes for a table and links the
 * listed queries to the opened readers. CAttributeIndexCatalog::Load first fills its
 * CIndexDescriptorList, then turns each entry into a path and a reader. RegisterQueries later
 * finds a query's reader by GUID and adds its formula to a query cache, so it needs a loaded
 * catalog. Errors inside the parsing are thrown and become a false return at the Guarded call of
 * each Load.
 */
#include "engine/network/weights/index/IndexCatalog.h"

#include <cstring>
#include <memory>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/xml/XMLParser.h"
#include "engine/network/weights/index/IndexSettings.h"

namespace {

// The result -1 marks a character that is not a hexadecimal digit; 'b' and 'B' both give 11.
int HexDigit(WCHAR c) {
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

// Takes the first child element of that name; out is left alone when there is none.
bool Child(const xercesc::DOMNode* parent, const WCHAR* name, xercesc::DOMNode** out) {
    xercesc::DOMNode* n = nullptr;
    if (!CXMLNode::GetFirstElementChild(parent, &n)) return false;
    for (;;) {
        if (CXMLNode::HasName(n, name)) {
            *out = n;
            return true;
        }
        xercesc::DOMNode* next = nullptr;
        if (!CXMLNode::GetNextElementSibling(n, &next)) return false;
        n = next;
    }
}

template <class F>
void EachChild(const xercesc::DOMNode* parent, const WCHAR* name, F&& f) {
    xercesc::DOMNode* n = nullptr;
    if (!CXMLNode::GetFirstElementChild(parent, &n)) return;
    for (;;) {
        if (CXMLNode::HasName(n, name)) f(n);
        xercesc::DOMNode* next = nullptr;
        if (!CXMLNode::GetNextElementSibling(n, &next)) return;
        n = next;
    }
}

// Ends the parse from inside the nested lambdas; the exception reaches the handler in
// CIndexDescriptorList::Load, which empties the lists.
[[noreturn]] void Refuse(const WCHAR* file, const std::u16string& cause) { ThrowIMException(-19, file, cause.c_str()); }

}  // namespace

bool ParseIndexGuid(const WCHAR* text, GUID* out) {
    std::u16string digits;
    for (const WCHAR* p = text ? text : u""; *p; ++p) {
        if (*p == u'{' || *p == u'}' || *p == u'-') continue;
        digits.push_back(*p);
        // Bounds the copy of an overlong text; any count other than 32 fails below anyway.
        if (digits.size() > 99) return false;
    }
    if (digits.size() != 32) return false;
    std::uint8_t bytes[16];
    for (int i = 0; i < 16; ++i) {
        const int hi = HexDigit(digits[2 * i]), lo = HexDigit(digits[2 * i + 1]);
        if (hi < 0 || lo < 0) return false;
        bytes[i] = static_cast<std::uint8_t>(hi << 4 | lo);
    }
    GUID g{};
    // The bytes are in the order of the text, and shifts build the three numbers the same way on
    // any byte order: digits 01020304 give Data1 = 0x01020304. Data4 is a byte array and is copied
    // as it stands.
    g.Data1 = static_cast<DWORD>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
    g.Data2 = static_cast<WORD>(bytes[4] << 8 | bytes[5]);
    g.Data3 = static_cast<WORD>(bytes[6] << 8 | bytes[7]);
    std::memcpy(g.Data4, bytes + 8, 8);
    *out = g;
    return true;
}

bool CIndexDescriptorList::Load(const WCHAR* path, CIMErrorInfo* error) {
    m_entries.clear();
    m_queries.clear();
    const std::u16string file = path ? path : u"";
    return Guarded(
        [&] {
            CXMLDOMParserHolder parser(CXMLDOMParser::Create(), true);
            xercesc::DOMNode* document = parser->Parse(file.c_str());
            xercesc::DOMNode* root = nullptr;
            // A document without the expected root element counts as an empty descriptor, which is
            // a success.
            if (!document || !Child(document, u"KVOINDEXDESCRIPTORFILE", &root)) return true;
            xercesc::DOMNode* indexes = nullptr;
            // The index list is optional: without this element the queries are still read.
            if (Child(root, u"ATTRIBUTEINDEXES", &indexes)) {
                EachChild(indexes, u"ATTRIBUTEINDEX", [&](xercesc::DOMNode* e) {
                    CWideString p;
                    if (!CXMLNode::GetAttribute(e, u"path", p)) Refuse(file.c_str(), u"ATTRIBUTEINDEX without path");
                    SIndexDescriptorEntry entry;
                    MakeBackslashPath(p.GetString(), entry.path);
                    WCHAR title[kMaxPathUnits + 1];
                    entry.name = PathGetFileTitle(entry.path.GetString(), title, kMaxPathUnits + 1) ? CWideString(title)
                                                                                                   : CWideString();
                    m_entries.push_back(entry);
                });
            }
            xercesc::DOMNode* queries = nullptr;
            if (!Child(root, u"QUERIES", &queries)) return true;
            EachChild(queries, u"QUERY", [&](xercesc::DOMNode* q) {
                xercesc::DOMNode *formula = nullptr, *index = nullptr;
                SIndexDescriptorQuery query;
                CWideString guid;
                if (!Child(q, u"FORMULA", &formula) || !CXMLNode::GetAttribute(formula, u"VALUE", query.formula))
                    Refuse(file.c_str(), u"QUERY without FORMULA VALUE");
                if (!Child(q, u"INDEX", &index) || !CXMLNode::GetAttribute(index, u"GUID", guid))
                    Refuse(file.c_str(), u"QUERY without INDEX GUID");
                if (!ParseIndexGuid(guid.GetString(), &query.index))
                    Refuse(file.c_str(), u"not a GUID: " + std::u16string(guid.GetString()));
                m_queries.push_back(query);
            });
            return true;
        },
        [&](CException* e) {
            // Entries read before the failure are dropped, so a caller does not see half a
            // descriptor.
            m_entries.clear();
            m_queries.clear();
            CIMExceptionEx::ReportTo(e, error);
            // For other exception types the descriptor's path is put into the record, while the
            // code already reported is kept.
            if (error && !dynamic_cast<CIMExceptionEx*>(e)) FillErrorRecord(error, error->Code(), file.c_str(), nullptr);
            return false;
        });
}

bool CAttributeIndexCatalog::Load(const WCHAR* descriptorPath, const CTableIdentity& table,
                                  const INetworkTableFields& fields, std::uint32_t defaultWord,
                                  std::size_t cacheCapacity, CIMErrorInfo* error) {
    if (m_loaded) return false;
    if (!m_descriptor.Load(descriptorPath, error)) return false;
    const std::u16string file = descriptorPath ? descriptorPath : u"";
    return Guarded(
        [&] {
            // Filled locally and swapped in at the end, so an exception midway leaves the catalog
            // unloaded and its own lists empty. readers and names grow together, which keeps one
            // index valid for both.
            std::vector<CMyUnkPtr<CNetworkIndexReader>> readers;
            std::vector<CWideString> names, unopened;
            for (const SIndexDescriptorEntry& entry : m_descriptor.Entries()) {
                std::u16string p = entry.path.GetString();
                // Drops one leading ".\", so ".\a\b" becomes "a\b".
                if (p.rfind(u".\\", 0) == 0) p = p.substr(2);
                // Confined to the descriptor's folder: a drive, rooted or
                // ".." path is refused naming the descriptor.
                const CWideString full = ConfineIndexPath(p.c_str(), file.c_str());
                CMyUnkPtr<CNetworkIndexReader> reader;
                CreateCounted<CNetworkIndexReader>(reader);
                const std::uint32_t arg[2] = {4, 0};
                CIMErrorInfo inner;
                if (reader->Open(full.GetString(), defaultWord, 0, table, fields, cacheCapacity, arg, nullptr, &inner)) {
                    readers.push_back(std::move(reader));
                    names.push_back(entry.name);
                } else {
                    unopened.push_back(full);
                    // Only the first index that does not open is written to error, and Load can
                    // still return true, so a filled error does not by itself mean failure.
                    if (error && unopened.size() == 1) FillErrorRecord(error, inner.Code(), full.GetString(), inner.Text2());
                }
            }
            m_readers.swap(readers);
            m_names.swap(names);
            m_unopened.swap(unopened);
            m_loaded = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CAttributeIndexCatalog::GetIndexReader(std::size_t index, CMyUnkPtr<CNetworkIndexReader>& out) const {
    if (!m_loaded || index >= m_readers.size()) return false;
    out = m_readers[index];
    return true;
}

bool CAttributeIndexCatalog::GetName(std::size_t index, CWideString& out) const {
    if (!m_loaded || index >= m_names.size()) return false;
    out = m_names[index];
    return true;
}

bool CAttributeIndexCatalog::FindByGuid(const GUID& id, std::size_t* index) const {
    // The fields are copied as they lie in memory for the comparison with the 16 bytes from
    // GetFirst. On a little-endian machine Data1 = 0x01020304 becomes 04 03 02 01, unlike the text
    // order ParseIndexGuid works in.
    BYTE want[16];
    std::memcpy(want, &id.Data1, 4);
    std::memcpy(want + 4, &id.Data2, 2);
    std::memcpy(want + 6, &id.Data3, 2);
    std::memcpy(want + 8, id.Data4, 8);
    for (std::size_t i = 0; i < m_readers.size(); ++i) {
        BYTE got[16];
        // A reader whose GetFirst fails is passed over, and with equal GUIDs the first reader
        // wins.
        if (m_readers[i]->GetIdentity().GetFirst(got) && std::memcmp(got, want, 16) == 0) {
            *index = i;
            return true;
        }
    }
    return false;
}

bool CAttributeIndexCatalog::RegisterQueries(CQueryCache& cache) const {
    if (!m_loaded) return false;
    for (const SIndexDescriptorQuery& q : m_descriptor.Queries()) {
        std::size_t i = 0;
        // A query may name an index that was not opened; it is skipped and the others still
        // register.
        if (!FindByGuid(q.index, &i)) continue;
        CMyUnkPtr<IRegisteredQuery> reader;
        reader.AssignFrom(m_readers[i]);
        // Stops at the first expression the cache does not accept; those added before it are not
        // taken back here.
        if (!cache.AddExpression(q.formula.GetString(), reader, reader)) return false;
    }
    return true;
}
