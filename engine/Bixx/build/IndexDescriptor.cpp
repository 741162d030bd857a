// The index descriptor (<data set>.idi):
//
//   <KVOINDEXDESCRIPTORFILE>
//     <ATTRIBUTEINDEXES>
//       <ATTRIBUTEINDEX path=".\<data set>.idx\<index>.ixx"/>    one per index
//     </ATTRIBUTEINDEXES>
//     <QUERIES>                                                  formula indexes
//       <QUERY><FORMULA VALUE="query formula"/><INDEX GUID="GUID TEXT"/></QUERY>
//     </QUERIES>
//     <LOOKUPINDEXES>...</LOOKUPINDEXES>                         not touched here
//   </KVOINDEXDESCRIPTORFILE>
//
// GUID texts upper case without braces; paths relative to the descriptor's
// folder, "\" or "/" separated.
#include "engine/Bixx/build/IxxBuilder.h"
#include "engine/Bixx/build/XmlForms.h"

namespace kvo2x0ixx {

namespace {

// Element names are compared exactly, case included, when the descriptor is read and when it is
// updated.
const WCHAR kRoot[] = u"KVOINDEXDESCRIPTORFILE";
const WCHAR kIndexes[] = u"ATTRIBUTEINDEXES";
const WCHAR kIndex[] = u"ATTRIBUTEINDEX";

// The file name of a path (after its last separator), lower-cased.
std::u16string FileNameLower(const std::u16string& path) {
    // Both separators count, so ".\roads.idx\Name.IXX" and "roads.idx/name.ixx" both give
    // "name.ixx". Only A to Z are lowered; other letters must agree as they are.
    const std::size_t cut = path.find_last_of(u"\\/");
    std::u16string name = cut == std::u16string::npos ? path : path.substr(cut + 1);
    for (char16_t& c : name)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return name;
}

// Accepts a null parent, so lookups can follow one another without a test in between. True also
// means that the output is not null.
bool ChildNamed(const CMyUnkPtr<CXMLElement>& parent, LPCWSTR name, CMyUnkPtr<CXMLElement>& out) {
    return parent && parent->FindChild(name, out) && out;
}

}  // namespace

// Appends the full path of each listed index to the output, without clearing it first. A
// descriptor that cannot be loaded or has no root element is thrown as a decore::str_t, a type
// that ReportFailure turns into an error message.
void CIxxBuilder::ReadDescriptor(const std::u16string& path, const std::u16string& folder,
                                 std::vector<std::u16string>* out) {
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> document, root, indexes;
    if (!storage.LoadFile(path.c_str()) || !storage.GetRoot(document))
        throw decore::str_t("Failed to load the source attribute index descriptor");
    if (!FindFirstElement(document, kRoot, root)) throw decore::str_t("The source attribute index descripto is incorrect");
    // A descriptor without the list is valid and simply names no indexes.
    if (!ChildNamed(root, kIndexes, indexes)) return;
    for (int i = 0; i < indexes->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> entry;
        std::u16string p;
        if (!indexes->GetChild(i, entry) || !entry || std::u16string_view(entry->GetName()) != kIndex ||
            !AttributeText(entry, u"path", &p))
            continue;
        // Separators are made uniform first, so that the test below also strips a leading "./".
        for (char16_t& c : p)
            if (c == u'/') c = u'\\';
        if (p.compare(0, 2, u".\\") == 0) p.erase(0, 2);
        // Joined without a separator, so the folder has to end with one: "C:\data\" and
        // ".\roads.idx\name.ixx" give "C:\data\roads.idx\name.ixx".
        out->push_back(folder + p);
    }
}

// Enters one index, and its query formula if there is one, creating whatever elements are still
// lacking. Everything else in a loaded descriptor stays, and running it again for the same index
// adds no second entry.
bool CIxxBuilder::UpdateDescriptor(const std::u16string& path, const std::u16string& relativePath,
                                   const GUID& indexGuid, const std::u16string& queryText) {
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> document, root, indexes, entry;
    // A descriptor that is there but cannot be loaded ends the update, so that its entries are not
    // replaced by a nearly empty new file.
    if (FileIsWritable(path)) {
        if (!storage.LoadFile(path.c_str())) {
            Report(kError, u"Failed to open the index description file\r" + path);
            return false;
        }
        storage.GetRoot(document);
        FindFirstElement(document, kRoot, root);
    }
    // Reached when there was no file to load or it gave no document. The storage must be given the
    // new document, since SaveFile writes what the storage holds.
    if (!document) {
        CreateXMLElement(document, u"#document", kXMLNodeDocument);
        storage.SetRoot(document);
    }
    // XML allows one top-level element, so when the document already has one, the descriptor root
    // goes inside it rather than beside it.
    if (!root) {
        CMyUnkPtr<CXMLElement> top;
        for (int i = 0; i < document->GetChildCount() && !top; ++i) {
            CMyUnkPtr<CXMLElement> c;
            if (document->GetChild(i, c) && c && c->GetKind() == kXMLNodeElement) top = c;
        }
        root = AppendElement(top ? top : document, kRoot);
    }
    if (!ChildNamed(root, kIndexes, indexes)) indexes = AppendElement(root, kIndexes);

    // Entries match by their whole file name, so that "name.ixx" is not taken
    // for "streetname.ixx".
    const std::u16string wanted = FileNameLower(relativePath);
    for (int i = 0; i < indexes->GetChildCount() && !entry; ++i) {
        CMyUnkPtr<CXMLElement> e;
        std::u16string p;
        if (indexes->GetChild(i, e) && e && std::u16string_view(e->GetName()) == kIndex &&
            AttributeText(e, u"path", &p) && FileNameLower(p) == wanted)
            entry = e;
    }
    // An entry already present is left as it is; its path is not rewritten.
    if (!entry) SetAttribute(AppendElement(indexes, kIndex), u"path", relativePath);

    // An empty query text marks an index without a formula, for which the QUERIES part is neither
    // made nor changed.
    if (!queryText.empty()) {
        const std::u16string guid = GuidTextUpper(indexGuid);
        // The text arrives escaped from ReadBuildParameterFile, while SetAttribute is given plain
        // text everywhere else.
        const std::u16string formula = UnescapeXmlText(queryText);
        CMyUnkPtr<CXMLElement> queries, query;
        if (!FindFirstElement(document, u"QUERIES", queries)) queries = AppendElement(root, u"QUERIES");
        // A query belongs to an index through the GUID of its INDEX child. The comparison is
        // exact, in the same upper-case form that is written below.
        for (int i = 0; i < queries->GetChildCount() && !query; ++i) {
            CMyUnkPtr<CXMLElement> q, index;
            std::u16string g;
            if (queries->GetChild(i, q) && q && std::u16string_view(q->GetName()) == u"QUERY" &&
                ChildNamed(q, u"INDEX", index) && AttributeText(index, u"GUID", &g) && g == guid)
                query = q;
        }
        // A known index only gets its formula replaced, with FORMULA added if it was missing; a
        // new one gets the full QUERY element.
        if (query) {
            CMyUnkPtr<CXMLElement> f;
            if (!ChildNamed(query, u"FORMULA", f)) f = AppendElement(query, u"FORMULA");
            SetAttribute(f, u"VALUE", formula);
        } else {
            query = AppendElement(queries, u"QUERY");
            SetAttribute(AppendElement(query, u"FORMULA"), u"VALUE", formula);
            SetAttribute(AppendElement(query, u"INDEX"), u"GUID", guid);
        }
    }
    // All changes so far are in memory only, so a failed save means that the index was not
    // entered.
    if (!storage.SaveFile(path.c_str())) {
        Report(kError, u"Failed to save IDI file " + path);
        return false;
    }
    return true;
}

}  // namespace kvo2x0ixx
