#include "survey/common/ComUtilities.h"

#include <gtest/gtest.h>

#include "platform/com/classes.h"
#include "platform/com/connection.h"

namespace {

std::string Written(const std::function<HRESULT(IStream*)>& write) {
    _com_ptr_t<IStream> s;
    EXPECT_EQ(com::CreateMemoryStream(nullptr, 0, &s), S_OK);
    EXPECT_EQ(write(s), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    return bytes;
}

_com_ptr_t<IStream> Over(const std::string& bytes) {
    _com_ptr_t<IStream> s;
    EXPECT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &s), S_OK);
    return s;
}

TEST(StreamForms, WorkedExamples) {
    BSTR abc = SysAllocString(u"abc");
    EXPECT_EQ(Written([&](IStream* s) { return survey::WriteStringToStream(s, abc); }),
              std::string("\x03\x00\x00\x00\x61\x00\x62\x00\x63\x00\x00\x00", 12));
    ULARGE_INTEGER size{};
    EXPECT_EQ(survey::GetStringPersistSize(abc, &size), S_OK);
    EXPECT_EQ(size.QuadPart, 12u);
    SysFreeString(abc);
    BSTR empty = SysAllocString(u"");
    EXPECT_EQ(Written([&](IStream* s) { return survey::WriteStringToStream(s, empty); }), std::string(4, '\0'));
    EXPECT_EQ(survey::GetStringPersistSize(empty, &size), S_OK);
    EXPECT_EQ(size.QuadPart, 6u);
    SysFreeString(empty);
    BSTR sentinel = SysAllocString(u"x");
    BSTR back = sentinel;
    EXPECT_EQ(survey::ReadStringFromStream(Over(std::string(4, '\0')), &back), S_OK);
    EXPECT_EQ(back, nullptr);
    SysFreeString(sentinel);
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = 5;
    EXPECT_EQ(Written([&](IStream* s) { return survey::WriteVariantToStream(s, &v); }), std::string("\x02\x00\x05\x00", 4));
    EXPECT_EQ(Written([&](IStream* s) { return survey::WriteObjectToStream(s, FALSE, nullptr); }), std::string(16, '\0'));
    IUnknown* object = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(survey::ReadObjectFromStream(Over(std::string(16, '\0')), IID_IUnknown, reinterpret_cast<void**>(&object),
                                           {}, u"test"),
              S_OK);
    EXPECT_EQ(object, nullptr);
}

// A count far beyond the stream, or a stream that ends early, fails with
// the read fault and allocates nothing beyond the stream.
TEST(StreamForms, CountsBoundedByTheStream) {
    for (const std::string& bytes : {std::string("\xFF\xFF\xFF\xFF", 4), std::string("\x03\x00\x00\x00\x61\x00", 6),
                                     std::string("\x02\x00", 2)}) {
        BSTR out = nullptr;
        EXPECT_EQ(survey::ReadStringFromStream(Over(bytes), &out), STG_E_READFAULT);
        EXPECT_EQ(out, nullptr);
    }
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(survey::ReadVariantFromStream(Over(std::string("\x05\x00\x01\x02", 4)), &v, {}, u"test"), STG_E_READFAULT);
}

TEST(IdentifierObjects, GuidsInAndOut) {
    com::RegisterComClasses();
    _com_ptr_t<IUID> id;
    ASSERT_EQ(id.CreateInstance(CLSID_UID), S_OK);
    const GUID g = {0x12345678, 0x9ABC, 0xDEF0, {1, 2, 3, 4, 5, 6, 7, 8}};
    ASSERT_EQ(survey::PutGuidIntoUID(id, g), S_OK);
    VARIANT v;
    id->get_Value(&v);
    EXPECT_EQ(std::u16string(v.bstrVal), u"{12345678-9ABC-DEF0-0102-030405060708}");
    VariantClear(&v);
    EXPECT_EQ(survey::GetGuidFromUID(id), g);
    EXPECT_EQ(survey::GetGuidFromUID(nullptr), GUID_NULL);
    _com_ptr_t<IUID> fresh;
    fresh.CreateInstance(CLSID_UID);
    EXPECT_EQ(survey::GetGuidFromUID(fresh), GUID_NULL);
    // The identifier persists its value.
    _com_ptr_t<IStream> s;
    ASSERT_EQ(com::CreateMemoryStream(nullptr, 0, &s), S_OK);
    ASSERT_EQ(survey::WriteObjectToStream(s, FALSE, id), S_OK);
    std::string bytes;
    com::MemoryStreamBytes(s, bytes);
    IUID* read = nullptr;
    ASSERT_EQ(survey::ReadObjectFromStream(Over(bytes), IID_IUID, reinterpret_cast<void**>(&read), {CLSID_UID}, u"test"),
              S_OK);
    EXPECT_EQ(survey::GetGuidFromUID(read), g);
    read->Release();
}

TEST(Connections, ZeroCookieTouchesNothing) {
    DWORD cookie = 0;
    EXPECT_EQ(survey::UnadviseEvents(nullptr, nullptr, IID_IUnknown, &cookie), S_OK);
}

TEST(CategoryEnumerator, WithoutTheCacheEverythingIsFalse) {
    survey::CCategoryEnumerator e(GUID_NULL);
    EXPECT_FALSE(e.Refresh());
    EXPECT_FALSE(e.Reset());
    CLSID c = CLSID_UID;
    EXPECT_FALSE(e.CreateNext(IID_IUnknown, nullptr, &c));
    EXPECT_EQ(c, GUID_NULL);
}

}  // namespace
