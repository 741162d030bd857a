// Feature-class names saved to a stream and read back: name, workspace
// path and factory come back, and the name read back opens its class.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/data/interfaces.h"
#include "platform/win32/paths.h"

namespace {

// Takes over the BSTR: the text is copied by its stored length and the BSTR is then freed, so the
// caller must not use or free it again. A null BSTR gives an empty string.
std::u16string Text(BSTR b) {
    std::u16string s = b ? std::u16string(b, SysStringLen(b)) : u"";
    SysFreeString(b);
    return s;
}

TEST(HostNamePersist, SavedNameReadsBackAndOpens) {
    host::RegisterDataClasses();
    const std::u16string folder = win32::FromHostPath(std::string(QUILLON_TEST_DATA_DIR) + "/ontario");
    struct Case {
        std::u16string name, factory;
        bool opens;
    } cases[] = {
        {u"roads", u"", true},
        {u"popplaces", u"{7C2E5B20-40A9-4F3D-8E26-91B04D6A3C57}", false},  // a factory of another kind
        {u"", u"", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.name.begin(), c.name.end()));
        _com_ptr_t<IHostDatasetName> name = host::NewDatasetName(c.name, host::NewWorkspaceName(folder, c.factory));
        _com_ptr_t<IStream> stream;
        ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &stream), S_OK);
        ASSERT_EQ(com::WriteObjectToStream(stream, TRUE, name), S_OK);
        LARGE_INTEGER zero{};
        // Writing leaves the stream's position behind the object, so without going back to the
        // start the read would find nothing to load.
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
        _com_ptr_t<IUnknown> back;
        const com::AllowedClasses allowed{CLSID_FeatureClassName};
        ASSERT_EQ(com::ReadObjectFromStream(stream, IID_IUnknown, reinterpret_cast<void**>(&back), allowed, u"test"), S_OK);
        _com_ptr_t<IHostDatasetName> n(back);
        ASSERT_TRUE(n);
        BSTR t = nullptr;
        n->GetName(&t);
        EXPECT_EQ(Text(t), c.name);
        _com_ptr_t<IHostWorkspaceName> ws;
        n->GetWorkspaceName(&ws);
        ASSERT_TRUE(ws);
        ws->GetPathName(&t);
        EXPECT_EQ(Text(t), folder);
        ws->GetWorkspaceFactoryProgID(&t);
        const std::u16string factory = Text(t);
        // A factory is compared only where the case gave one. For roads and for the unnamed case
        // the text read back is still fetched and freed, but not checked.
        if (!c.factory.empty()) {
            EXPECT_EQ(factory, c.factory);
        }
        _com_ptr_t<IUnknown> opened;
        // Opening counts as done only with both a success code and an object. The popplaces name
        // reads back whole, yet must not open under its factory.
        EXPECT_EQ(SUCCEEDED(_com_ptr_t<IHostName>(n)->Open(&opened)) && opened, c.opens);
    }
}

}  // namespace
