/*
 * Reads an XML catalogue into two process-wide tables and answers lookups by font and character
 * from them. LoadSymbolCatalogue walks the document and hands its sections to ReadSymbols and
 * ReadPoints, which append one record per DYXCHAR in document order. The Find functions scan the
 * tables linearly, so document order decides between duplicates. Nothing here locks, so a load
 * must not overlap a lookup.
 */
#include "engine/roamview/SymbolCatalogue.h"

#include <vector>

#include "engine/core/xml/XMLStorage.h"
#include "platform/win32/error.h"
#include "platform/win32/files.h"

namespace roamview {

namespace {

struct SymbolRecord {
    std::u16string font;
    int character = 0;
    int size = 0;
    std::u16string file;
};
struct PointRecord {
    std::u16string font;
    int character = 0;
    std::u16string type;
    int filled = 0;  // -1 true, 0 false
};

std::vector<SymbolRecord>& Symbols() {
    static std::vector<SymbolRecord> table;
    return table;
}
std::vector<PointRecord>& Points() {
    static std::vector<PointRecord> table;
    return table;
}

[[noreturn]] void BadDocument(const WCHAR* path) { AfxThrowArchiveException(5, path); }

// Leading digits (after blanks and a sign); 0 when there are none.
int WToL(const std::u16string& s) {
    size_t i = 0;
    while (i < s.size() && (s[i] == u' ' || s[i] == u'\t')) ++i;
    bool negative = false;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) negative = s[i++] == u'-';
    // The loop stops once v reaches the int limit, so v cannot overflow however many digits
    // follow. For "99999999999" it stops at 9999999999, which is then cut to 2147483647; with a
    // minus sign the result is -2147483647.
    long long v = 0;
    while (i < s.size() && s[i] >= u'0' && s[i] <= u'9' && v < 0x7FFFFFFF) v = v * 10 + (s[i++] - u'0');
    if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
    return static_cast<int>(negative ? -v : v);
}

// A null name selects the child elements of any name. Other node kinds are skipped, and an element
// without a name counts as having an empty one.
std::vector<CMyUnkPtr<CXMLElement>> ChildElements(const CMyUnkPtr<CXMLElement>& e, const char16_t* name) {
    std::vector<CMyUnkPtr<CXMLElement>> out;
    for (int i = 0; i < e->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> c;
        if (!e->GetChild(i, c) || c->GetKind() != kXMLNodeElement) continue;
        if (!name || std::u16string(c->GetName() ? c->GetName() : u"") == name) out.push_back(c);
    }
    return out;
}

// A missing attribute or a null value fails the whole load; an empty string is accepted.
std::u16string Attribute(const CMyUnkPtr<CXMLElement>& e, const char16_t* name, const WCHAR* path) {
    CMyUnkPtr<CXMLAttribute> a;
    LPCWSTR value = nullptr;
    if (!e->FindAttribute(name, a) || !a->GetValue(&value) || !value) BadDocument(path);
    return value;
}

void ReadSymbols(const CMyUnkPtr<CXMLElement>& symbols, const WCHAR* path) {
    for (const auto& symbol : ChildElements(symbols, u"SYMBOL")) {
        // Read before the characters, so a SYMBOL without a file attribute fails the load even
        // when it holds no DYXCHAR.
        const std::u16string file = Attribute(symbol, u"file", path);
        for (const auto& ch : ChildElements(symbol, u"DYXCHAR"))
            Symbols().push_back({Attribute(ch, u"font", path), WToL(Attribute(ch, u"char", path)),
                                 WToL(Attribute(ch, u"size", path)), file});
    }
}

void ReadPoints(const CMyUnkPtr<CXMLElement>& points, const WCHAR* path) {
    for (const auto& point : ChildElements(points, u"POINT")) {
        const std::u16string type = Attribute(point, u"type", path);
        const std::u16string filled = Attribute(point, u"filled", path);
        // The match is exact and case-sensitive. As only these spellings get past it, the code
        // below can treat anything but "true" as false.
        if ((type != u"circle" && type != u"square") || (filled != u"true" && filled != u"false"))
            BadDocument(path);
        for (const auto& ch : ChildElements(point, u"DYXCHAR"))
            Points().push_back({Attribute(ch, u"font", path), WToL(Attribute(ch, u"char", path)), type,
                                filled == u"true" ? -1 : 0});
    }
}

}  // namespace

bool LoadSymbolCatalogue(const WCHAR* path, CException** exception) {
    if (exception) *exception = nullptr;
    // Emptied first, so that a missing catalogue leaves no symbols of an
    // earlier load behind.
    Symbols().clear();
    Points().clear();
    try {
        const DWORD attributes = GetFileAttributesW(path);
        if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
            // A directory is found without an API error, so an error code is supplied for it.
            const LONG error = attributes == INVALID_FILE_ATTRIBUTES ? static_cast<LONG>(GetLastError()) : ERROR_ACCESS_DENIED;
            AfxThrowFileException(CFileException::OsErrorToException(error), error, path);
        }
        CXMLStorage storage;
        CMyUnkPtr<CXMLElement> document;
        if (!storage.LoadFile(path) || !storage.GetRoot(document)) BadDocument(path);
        const auto roots = ChildElements(document, nullptr);
        if (roots.size() != 1) BadDocument(path);
        const CMyUnkPtr<CXMLElement>& root = roots[0];
        if (std::u16string(root->GetName() ? root->GetName() : u"") != u"ROAMVIEWSYMBOLS" || root->GetChildCount() == 0)
            BadDocument(path);
        // Elements of other names are ignored. Repeated sections add to the same tables.
        for (const auto& child : ChildElements(root, nullptr)) {
            const std::u16string name = child->GetName() ? child->GetName() : u"";
            if (name == u"SYMBOLS") ReadSymbols(child, path);
            else if (name == u"POINTS") ReadPoints(child, path);
        }
        return true;
    } catch (CException* e) {
        // The caller takes ownership of the exception and has to delete it.
        if (exception) *exception = e;
        else e->Delete();
        return false;
    }
}

// The scan does not stop at a match, so position decides and not the nearest size. With records of
// sizes 8, 12 and 10 in that order, a request for 12 gives the file of size 10.
std::optional<std::u16string> FindSymbol(const std::u16string& font, int character, int size) {
    std::optional<std::u16string> found;
    for (const SymbolRecord& r : Symbols())
        if (r.font == font && r.character == character && r.size <= size) found = r.file;
    return found;
}

std::optional<std::u16string> FindSymbolAnySize(const std::u16string& font, int character) {
    for (const SymbolRecord& r : Symbols())
        if (r.font == font && r.character == character) return r.file;
    return std::nullopt;
}

std::optional<CataloguePoint> FindPoint(const std::u16string& font, int character) {
    for (const PointRecord& r : Points())
        if (r.font == font && r.character == character) return CataloguePoint{r.type, r.filled != 0};
    return std::nullopt;
}

}  // namespace roamview
