// Kernfold's listed operations and its stored forms.
#include <gtest/gtest.h>

#include <string>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/kernfold/kernfold.h"

namespace {

using kf::String;

// Returns the whole content wherever the stream stands, so tests can call it straight after
// writing, without seeking back.
std::string Bytes(IStream* s) {
    std::string b;
    EXPECT_EQ(com::MemoryStreamBytes(s, b), S_OK);
    return b;
}

// The length is passed explicitly because the records contain zero bytes.
_com_ptr_t<IStream> StreamOf(const std::string& bytes) {
    _com_ptr_t<IStream> s;
    EXPECT_EQ(com::CreateMemoryStream(bytes.data(), bytes.size(), &s), S_OK);
    return s;
}

TEST(KernfoldString, ListedOperations) {
    const String s(u"Roads.Name  ");
    EXPECT_EQ(s.GetLength(), 12);
    EXPECT_FALSE(s.IsEmpty());
    EXPECT_EQ(s.Left(5).Text(), u"Roads");
    // A count past the end is cut to the length, and a start past the end, as in Mid(40) below,
    // gives an empty string.
    EXPECT_EQ(s.Left(99).Text(), s.Text());
    EXPECT_EQ(s.Mid(6, 4).Text(), u"Name");
    EXPECT_EQ(s.Mid(6).Text(), u"Name  ");
    EXPECT_EQ(s.Mid(40).Text(), u"");
    EXPECT_EQ(s.Find(u'.'), 5);
    EXPECT_EQ(s.Find(u"Name"), 6);
    EXPECT_EQ(s.Find(u'x'), -1);
    // Indexes count from 0: the backslashes stand at 1 and 3, and the last one wins.
    EXPECT_EQ(String(u"a\\b\\c").ReverseFind(u'\\'), 3);
    EXPECT_EQ(String(u"ROADS").CompareNoCase(u"roads"), 0);
    EXPECT_LT(String(u"abc").CompareNoCase(u"abd"), 0);
    // Equal up to the third letter, so the longer string sorts after the shorter.
    EXPECT_GT(String(u"abcd").CompareNoCase(u"ABC"), 0);
    String t = s;
    t.TrimRight();
    EXPECT_EQ(t.Text(), u"Roads.Name");
    t.MakeLower();
    EXPECT_EQ(t.Text(), u"roads.name");
    t += u"!";
    t += u'?';
    EXPECT_EQ(t.Text(), u"roads.name!?");
    t.Empty();
    EXPECT_TRUE(t.IsEmpty());
    // Leading blanks are skipped and reading stops at the first character that is no digit. With
    // no digits at all the result is 0.
    EXPECT_EQ(String(u"  -42x").AsLong(), -42);
    EXPECT_EQ(String(u"x").AsLong(), 0);
    EXPECT_EQ(String::Format(u"%s%ld", u"name", 12L).Text(), u"name12");
    // Narrow text is read as UTF-8: the two bytes C3 A9 become the one unit U+00E9.
    EXPECT_EQ(String("caf\xC3\xA9").Text(), u"caf\u00E9");
    // The caller owns the BSTR and has to free it.
    BSTR b = String(u"abc").MakeBSTR();
    EXPECT_EQ(std::u16string(b), u"abc");
    SysFreeString(b);
}

TEST(KernfoldString, ListsAndPaths) {
    kf::StringArray a;
    // Indexes outside the list are accepted: -1 on the empty list gives b, 0 puts a before it, and
    // 7 adds c at the end.
    a.Insert(-1, u"b");
    a.Insert(0, u"a");
    a.Insert(7, u"c");
    ASSERT_EQ(a.GetSize(), 3);
    EXPECT_EQ(a[0].Text(), u"a");
    EXPECT_EQ(a[2].Text(), u"c");
    a.RemoveAll();
    EXPECT_EQ(a.GetSize(), 0);
    // Each character of the second argument separates by itself, so the dot and the colon both
    // cut, giving owner, roads and name.
    const kf::DelimitedList list(String(u"owner.roads:name"), u".:");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_EQ(list[2].Text(), u"name");
    // Two separators in a row enclose an empty item, which is counted.
    EXPECT_EQ(kf::DelimitedList(String(u"a,,b"), u",").Count(), 3);
    EXPECT_EQ(kf::FileSystemPath(String(u"C:\\bin\\Lindrel.dll")).GetFile().Text(), u"Lindrel.dll");
    EXPECT_EQ(kf::FileSystemPath(String(u"Lindrel")).GetFile().Text(), u"Lindrel");
    EXPECT_FALSE(kf::FileExists(String(u"C:\\no\\such\\file")));
}

TEST(KernfoldString, HashesAndUnits) {
    EXPECT_EQ(kf::HashProc(u"name"), kf::HashProc(std::u16string(u"name")));
    EXPECT_NE(kf::HashProc(u"name"), kf::HashProc(u"Name"));
    EXPECT_DOUBLE_EQ(kf::ConvertUnits(1.0, kf::kUnitsInches, kf::kUnitsPoints), 72.0);
    EXPECT_DOUBLE_EQ(kf::ConvertUnits(10.0, kf::kUnitsCentimeters, kf::kUnitsMillimeters), 100.0);
    // Degrees have no fixed length in metres, so the value passes through unchanged.
    EXPECT_DOUBLE_EQ(kf::ConvertUnits(5.0, kf::kUnitsDecimalDegrees, kf::kUnitsMeters), 5.0);
}

// The chosen forms, pinned: u32 length and the UTF-16 units.
TEST(KernfoldStream, StringFormGolden) {
    _com_ptr_t<IStream> s;
    ASSERT_EQ(kf::CreateMemoryStream(&s), S_OK);
    ASSERT_EQ(String(u"abc").Write(s), S_OK);
    ASSERT_EQ(String().Write(s), S_OK);
    // 4 bytes of length and 6 of text, then 4 for the empty string, make 14. The size is given
    // because the literal contains zeros.
    EXPECT_EQ(Bytes(s), std::string("\x03\0\0\0a\0b\0c\0\0\0\0\0", 14));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    // Filled beforehand, so that reading an empty string is seen to replace the old text.
    String a(u"old"), b(u"old");
    EXPECT_EQ(a.Read(s), S_OK);
    EXPECT_EQ(b.Read(s), S_OK);
    EXPECT_EQ(a.Text(), u"abc");
    EXPECT_TRUE(b.IsEmpty());
}

TEST(KernfoldStream, DamagedStringsRefused) {
    // In turn: a length of 3 with only two units behind it, a huge length with nothing behind it,
    // and a length field cut after 2 bytes.
    for (const std::string& bytes : {std::string("\x03\0\0\0a\0b\0", 8), std::string("\xFF\xFF\xFF\x7F", 4),
                                     std::string("\x01\0", 2)}) {
        String s(u"kept");
        EXPECT_EQ(s.Read(StreamOf(bytes)), STG_E_READFAULT);
        // A failed read must not leave a half-read text behind.
        EXPECT_EQ(s.Text(), u"kept");
    }
}

TEST(KernfoldStream, ValuesLittleEndian) {
    _com_ptr_t<IStream> s;
    ASSERT_EQ(kf::CreateMemoryStream(&s), S_OK);
    ASSERT_EQ(kf::KfStreamWriteU16(s, 0x0102), S_OK);
    ASSERT_EQ(kf::KfStreamWriteU32(s, 0x03040506), S_OK);
    ASSERT_EQ(kf::KfStreamWriteDouble(s, 1.0), S_OK);
    // 2, 4 and 8 bytes without padding. The double 1.0 is 3FF0000000000000, stored with its low
    // byte first.
    EXPECT_EQ(Bytes(s), std::string("\x02\x01\x06\x05\x04\x03\0\0\0\0\0\0\xF0\x3F", 14));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    std::uint16_t a = 0;
    std::uint32_t b = 0;
    double c = 0;
    EXPECT_EQ(kf::KfStreamReadU16(s, a), S_OK);
    EXPECT_EQ(kf::KfStreamReadU32(s, b), S_OK);
    EXPECT_EQ(kf::KfStreamReadDouble(s, c), S_OK);
    EXPECT_EQ(a, 0x0102);
    EXPECT_EQ(b, 0x03040506u);
    EXPECT_EQ(c, 1.0);
    // The stream is used up, so a further read fails and does not return zeros.
    EXPECT_EQ(kf::KfStreamReadU32(s, b), STG_E_READFAULT);
}

// A persistable object of the test: one text.
constexpr CLSID kNote = {0x4E0A1B2C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66}};
// Differs from kNote in the last byte only, so the class check has to compare the whole
// identifier.
constexpr CLSID kForeign = {0x4E0A1B2C, 0x1111, 0x4222, {0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x67}};

// Its stored body is just the string form, which keeps the bytes of an object record easy to
// predict. GetSizeMax is not implemented, so saving must work without asking for the size.
class Note final : public com::Object<IPersistStream> {
public:
    String text;
    HRESULT GetClassID(CLSID* c) override {
        *c = kNote;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* s) override { return text.Read(s); }
    HRESULT Save(IStream* s, BOOL) override { return text.Write(s); }
    HRESULT GetSizeMax(ULARGE_INTEGER*) override { return E_NOTIMPL; }
};

// Several tests call this, and the static makes the registration happen once per process.
void RegisterNote() {
    static const bool done = com::RegisterClass(kNote, u"", [](IUnknown** out) {
        *out = (new Note)->Identity();
        return S_OK;
    });
    (void)done;
}

TEST(KernfoldStream, ObjectRecordGoldenAndRoundTrip) {
    RegisterNote();
    _com_ptr_t<IPersistStream> note((new Note), false);
    static_cast<Note*>(note.GetInterfacePtr())->text = u"x";
    _com_ptr_t<IStream> s;
    ASSERT_EQ(kf::CreateMemoryStream(&s), S_OK);
    ASSERT_EQ(kf::SaveObject(note, s, TRUE), S_OK);
    ASSERT_EQ(kf::SaveObject(nullptr, s, TRUE), S_OK);
    const std::string b = Bytes(s);
    // 16 bytes of class identifier, 4 of version and 6 of body (length 1 plus one unit), then 20
    // for the null object, which is a zero identifier and a version without a body.
    ASSERT_EQ(b.size(), 16u + 4 + 6 + 20);
    EXPECT_EQ(b.substr(0, 4), std::string("\x2C\x1B\x0A\x4E", 4));  // CLSID, little-endian Data1
    EXPECT_EQ(b.substr(16, 4), std::string("\x01\0\0\0", 4));      // record version 1
    EXPECT_EQ(b.substr(20, 6), std::string("\x01\0\0\0x\0", 6));
    EXPECT_EQ(b.substr(26), std::string(16, '\0') + std::string("\x01\0\0\0", 4));
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    IPersistStream* back = nullptr;
    ASSERT_EQ(kf::LoadObject(reinterpret_cast<void**>(&back), IID_IPersistStream, s, {kNote}, u"test"), S_OK);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(static_cast<Note*>(back)->text.Text(), u"x");
    back->Release();
    // A non-null start value shows that loading a null object writes null to the out pointer and
    // still succeeds.
    IUnknown* none = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(kf::LoadObject(reinterpret_cast<void**>(&none), IID_IUnknown, s, {kNote}, u"test"), S_OK);
    EXPECT_EQ(none, nullptr);
}

TEST(KernfoldStream, OnlyAllowedClassesAreMade) {
    RegisterNote();
    _com_ptr_t<IPersistStream> note((new Note), false);
    _com_ptr_t<IStream> s;
    ASSERT_EQ(kf::CreateMemoryStream(&s), S_OK);
    ASSERT_EQ(kf::SaveObject(note, s, TRUE), S_OK);
    LARGE_INTEGER zero{};
    s->Seek(zero, STREAM_SEEK_SET, nullptr);
    IUnknown* out = nullptr;
    // kNote is registered, yet loading fails: the class in the stream must be on the caller's
    // list, whatever the registry of classes knows.
    EXPECT_EQ(kf::LoadObject(reinterpret_cast<void**>(&out), IID_IUnknown, s, {kForeign}, u"test"), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);
    // Another record version is refused.
    std::string bytes = Bytes(s);
    // Byte 16 is the low byte of the version, directly after the 16 bytes of the identifier.
    bytes[16] = 2;
    EXPECT_EQ(kf::LoadObject(reinterpret_cast<void**>(&out), IID_IUnknown, StreamOf(bytes), {kNote}, u"test"),
              STG_E_READFAULT);
    EXPECT_EQ(out, nullptr);
    // An object without stream persistence is not written.
    _com_ptr_t<IStream> empty;
    ASSERT_EQ(kf::CreateMemoryStream(&empty), S_OK);
    _com_ptr_t<IStream> plain;
    ASSERT_EQ(kf::CreateMemoryStream(&plain), S_OK);
    EXPECT_EQ(kf::SaveObject(plain, empty, TRUE), E_FAIL);
    // The refusal comes before the first byte, so the stream holds no half-written record.
    EXPECT_EQ(Bytes(empty), "");
}

}  // namespace
