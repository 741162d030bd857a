// Arbitrary bytes as an index descriptor: read, and loaded as a catalogue
// (every listed index path confined to the folder and tried).
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/runtime/Startup.h"
#include "engine/network/weights/index/IndexCatalog.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

// Answers every GUID with field 0 of a one-field table, so a descriptor's GUIDs are never refused
// for want of a field and loading gets past that lookup.
class CAnyField final : public INetworkTableFields {
public:
    bool FindFieldByGuid(const GUID&, int* index) const override {
        *index = 0;
        return true;
    }
    int GetFieldCount() const override { return 1; }
    CWideString GetFieldName(int) const override { return CWideString(u"F"); }
};

}  // namespace

QUILLON_FUZZ_SEEDS(idi) {
    w.PutText("idi",
              "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES>"
              "<ATTRIBUTEINDEX path=\".\\t.idx\\a.ixx\"/></ATTRIBUTEINDEXES><QUERIES><QUERY>"
              "<FORMULA VALUE=\"&quot;A&quot; = 1\"/><INDEX GUID=\"0A1B2C3D-4E5F-6A7B-8C9D-AEBFC0D1E2F3\"/>"
              "</QUERY></QUERIES></KVOINDEXDESCRIPTORFILE>\n");
    // This path climbs out of the descriptor's folder, the case the confinement has to deal with;
    // the first seed's path stays below it.
    w.PutText("idi", "<KVOINDEXDESCRIPTORFILE><ATTRIBUTEINDEXES><ATTRIBUTEINDEX path=\"../x.ixx\"/>"
                     "</ATTRIBUTEINDEXES></KVOINDEXDESCRIPTORFILE>");
}

QUILLON_FUZZ_TARGET(idi) {
    // Acquired once per process. A failure is remembered as well, and every input then returns at
    // once.
    static const bool xml = AcquireXmlPlatform();
    if (!xml) return 0;
    const std::string path = fuzz::PutFile("fuzz.idi", data, size);
    const std::u16string wide = win32::FromHostPath(path);
    try {
        CIndexDescriptorList list;
        // The list and the catalogue each load the same file. An exception from the list skips the
        // catalogue, as both share one try block.
        list.Load(wide.c_str());
        CTableIdentity table;
        CAnyField fields;
        CAttributeIndexCatalog catalog;
        CIMErrorInfo error;
        if (catalog.Load(wide.c_str(), table, fields, 0, 2, &error)) {
            CQueryCache cache;
            catalog.RegisterQueries(cache);
        }
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, so the handler has to free them.
        e->Delete();
    }
    return 0;
}
