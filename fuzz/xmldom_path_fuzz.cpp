// The XML document model's paths: the first byte is the length of the
// path, which follows (one byte a character); the rest is the document.
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/FuzzTarget.h"
#include "platform/com/stream.h"
#include "platform/xmldom/dom.h"

namespace {

namespace fs = std::filesystem;

// Runs the path through both calls from one context node. The path may be malformed or match
// nothing, so whatever does not return S_OK is passed over, and only what was handed out is
// released.
void Select(IXMLDOMNode* context, BSTR path) {
    IXMLDOMNodeList* list = nullptr;
    if (context->selectNodes(path, &list) == S_OK) {
        // The step clause releases each node once the body has read its text, and the loop ends at
        // the first result other than S_OK.
        for (IXMLDOMNode* n = nullptr; list->nextNode(&n) == S_OK; n->Release()) {
            BSTR s = nullptr;
            if (n->get_xml(&s) == S_OK) SysFreeString(s);
        }
        list->Release();
    }
    IXMLDOMNode* one = nullptr;
    if (context->selectSingleNode(path, &one) == S_OK) one->Release();
}

}  // namespace

QUILLON_FUZZ_TARGET(xmldom_path) {
    fuzz::Input in{data, size};
    // One length byte allows at most 255 path characters; what is left in the input is the
    // document.
    const std::vector<std::uint8_t> pathBytes = in.Bytes(in.U8());
    // Each byte widens to one UTF-16 unit, so the path holds only U+0000 to U+00FF.
    const std::u16string path(pathBytes.begin(), pathBytes.end());
    IStream* stream = nullptr;
    if (com::CreateMemoryStream(in.data, in.size, &stream) != S_OK) return 0;
    IXMLDOMDocument* doc = nullptr;
    xmldom::CreateDocument(&doc);
    VARIANT source;
    VariantInit(&source);
    source.vt = VT_UNKNOWN;
    source.punkVal = stream;
    VARIANT_BOOL ok = VARIANT_FALSE;
    // The result is not checked, so the paths also run against a document that failed to load.
    doc->load(source, &ok);
    BSTR p = SysAllocStringLen(path.data(), static_cast<UINT>(path.size()));
    Select(doc, p);
    IXMLDOMElement* root = nullptr;
    if (doc->get_documentElement(&root) == S_OK) {
        Select(root, p);
        root->Release();
    }
    SysFreeString(p);
    doc->Release();
    stream->Release();
    return 0;
}

QUILLON_FUZZ_SEEDS(xmldom_path) {
    const char* paths[] = {"//Script", "//X_DEF/*", "//xfd_header/@view_type", "//root/item[2]/qty",
                           "//root/item/qty[0]/@code", "//*[@displayName='x']", "/*//*[1]", "//layer[@id='0']/@name"};
    int k = 0;
    for (const auto& e : fs::recursive_directory_iterator(QUILLON_TEST_DATA_DIR)) {
        if (!e.is_regular_file() || e.file_size() > (1u << 20)) continue;
        std::ifstream in(e.path(), std::ios::binary);
        std::vector<std::uint8_t> doc((std::istreambuf_iterator<char>(in)), {});
        if (doc.size() < 5 || std::string(doc.begin(), doc.begin() + 5) != "<?xml") continue;
        // The counter moves only for files that pass the filters, so the eight paths rotate
        // evenly: the ninth accepted document gets the first path again.
        const std::string path = paths[k++ % (sizeof paths / sizeof paths[0])];
        std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(path.size())};
        bytes.insert(bytes.end(), path.begin(), path.end());
        bytes.insert(bytes.end(), doc.begin(), doc.end());
        w.Put("xmldom_path", bytes);
    }
}
