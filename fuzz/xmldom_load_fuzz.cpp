// The XML document model's load: the input as a file, loaded keeping
// whitespace, walked, saved to memory and loaded again to the same text.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/stream.h"
#include "platform/win32/paths.h"
#include "platform/xmldom/dom.h"

namespace {

namespace fs = std::filesystem;

// The input is written to a file and loaded into a document; if it parses, the whole tree is read,
// saved to a memory stream and loaded into a second document. Both documents must then give the
// same XML text, or the run aborts. Input that does not parse is simply dropped.
struct Owned {
    BSTR b;
    ~Owned() { SysFreeString(b); }
};

// Values are read and freed at once, as only the reading matters. Results are compared with S_OK
// because S_FALSE also counts as success but means there is nothing to use.
void Walk(IXMLDOMNode* n, int depth) {
    BSTR s = nullptr;
    if (n->get_nodeName(&s) == S_OK) SysFreeString(s);
    if (n->get_text(&s) == S_OK) SysFreeString(s);
    IXMLDOMNamedNodeMap* attrs = nullptr;
    if (n->get_attributes(&attrs) == S_OK) {
        LONG count = 0;
        attrs->get_length(&count);
        for (LONG i = 0; i < count; ++i) {
            IXMLDOMNode* a = nullptr;
            if (attrs->get_item(i, &a) == S_OK) {
                VARIANT v;
                if (SUCCEEDED(a->get_nodeValue(&v))) VariantClear(&v);
                a->Release();
            }
        }
        attrs->Release();
    }
    // This bounds the recursion on deeply nested input: a node at depth 201 is still read itself,
    // but its children are not.
    if (depth > 200) return;
    IXMLDOMNodeList* children = nullptr;
    if (n->get_childNodes(&children) != S_OK) return;
    for (IXMLDOMNode* c = nullptr; children->nextNode(&c) == S_OK; c->Release()) Walk(c, depth + 1);
    children->Release();
}

std::u16string XmlOf(IXMLDOMNode* n) {
    BSTR b = nullptr;
    n->get_xml(&b);
    // A null string becomes an empty one, since SysStringLen gives 0 for it.
    std::u16string s(b ? b : u"", SysStringLen(b));
    SysFreeString(b);
    return s;
}

}  // namespace

QUILLON_FUZZ_TARGET(xmldom_load) {
    const std::string path = fuzz::PutFile("xmldom-load.xml", data, size);
    IXMLDOMDocument* doc = nullptr;
    if (xmldom::CreateDocument(&doc) != S_OK) return 0;
    // The setting acts during parsing, so it must precede load.
    doc->put_preserveWhiteSpace(VARIANT_TRUE);
    const std::u16string win = win32::FromHostPath(path);
    Owned p{SysAllocStringLen(win.data(), static_cast<UINT>(win.size()))};
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_BSTR;
    // The variant only borrows the string that p frees on return, so it must not be cleared, which
    // would free it twice.
    source.bstrVal = p.b;
    VARIANT_BOOL ok = VARIANT_FALSE;
    doc->load(source, &ok);
    if (ok == VARIANT_TRUE) {
        Walk(doc, 0);
        IStream* stream = nullptr;
        com::CreateMemoryStream(nullptr, 0, &stream);
        VARIANT dest;
        VariantInit(&dest);
        dest.vt = VT_UNKNOWN;
        // The stream is borrowed as well and is released once, after the last load from dest.
        dest.punkVal = stream;
        if (doc->save(dest) == S_OK) {
            LARGE_INTEGER zero{};
            // Saving leaves the position at the end, and the second load has to read from the
            // start.
            stream->Seek(zero, STREAM_SEEK_SET, nullptr);
            IXMLDOMDocument* again = nullptr;
            xmldom::CreateDocument(&again);
            // With a different setting here, whitespace-only text could be lost and the comparison
            // would fail.
            again->put_preserveWhiteSpace(VARIANT_TRUE);
            VARIANT_BOOL ok2 = VARIANT_FALSE;
            again->load(dest, &ok2);
            // What was written reads back to the same document.
            if (ok2 != VARIANT_TRUE || XmlOf(again) != XmlOf(doc)) std::abort();
            again->Release();
        }
        stream->Release();
    }
    doc->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(xmldom_load) {
    for (const auto& e : fs::recursive_directory_iterator(QUILLON_TEST_DATA_DIR)) {
        if (!e.is_regular_file() || e.file_size() > (1u << 20)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
        // Only files that open with the declaration count; one with a byte order mark before it is
        // passed over.
        if (bytes.size() >= 5 && std::string(bytes.begin(), bytes.begin() + 5) == "<?xml") w.Put("xmldom_load", bytes);
    }
    w.PutText("xmldom_load", "<a x=\"&amp;&#13;&#9;\"><![CDATA[c]]><!--n--><?p d?> <b/>&lt;</a>");
    // The byte E9 is é in the declared encoding but not valid UTF-8 here, so the load depends on
    // the declaration being honoured.
    w.PutText("xmldom_load", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<a>\xE9</a>\n");
}
