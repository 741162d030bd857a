// The decoder factories against the kinds typed here from their table.
#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <typeinfo>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/values/Guid.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "engine/network/weights/coding/ColumnDecoders.h"
#include "engine/network/weights/coding/ShapeDecoders.h"

namespace {

using namespace netcoders;

// Drops braces and dashes so that ParseGuidHex gets the bare hex digits in text order:
// "{C682F4E4-5B79-..." becomes "C682F4E45B79...". A text that does not parse marks the test as
// failed but does not stop it, so the caller goes on with whatever is in g, which starts out as
// zeros.
GUID Parse(const char* text) {
    std::string hex;
    // The cast matters because isxdigit is undefined for negative values, which a plain char can
    // hold.
    for (const char* p = text; *p; ++p)
        if (std::isxdigit(static_cast<unsigned char>(*p))) hex += *p;
    GUID g{};
    EXPECT_TRUE(ParseGuidHex(hex.c_str(), g)) << text;
    return g;
}

// The failure text of a factory call ("" when it made a decoder).
template <class Body>
std::string NotFoundText(Body body) {
    // Only a CIMExceptionEx thrown by pointer is caught here; another exception type leaves the
    // helper and fails the test in gtest.
    try {
        body();
    } catch (CIMExceptionEx* e) {
        std::string out;
        // The text is copied before e->Delete(), since e must not be used after it. Narrowing
        // keeps one char per WCHAR, which is enough for the ASCII messages compared below; a null
        // text gives "".
        for (const WCHAR* p = e->Text1(); p && *p; ++p) out += static_cast<char>(*p);
        // Checked here so that every refusal is held to the code -9 as well as to its text.
        EXPECT_EQ(e->Code(), -9);
        e->Delete();
        return out;
    }
    return "";
}

// A reference is enough for the type, because the object typeid yields lives until the program
// ends.
struct Built {
    const char* guid;
    const std::type_info& type;
};

// Walks the table twice: first each GUID must create exactly the listed class, then the same GUID
// must also have a kind name.
TEST(CoderFactory, EveryKindGuidGivesItsDecoder) {
    const Built built[] = {
        {"{C682F4E4-5B79-421F-A3CC-1CA9632D5044}", typeid(CPackedFieldCoder)},
        {"{9710052E-4565-493D-BDCB-5273C15C0C4C}", typeid(CRawFieldCoder)},
        {"{8DF92473-4CD6-4BB5-BE23-9B2B08ED8DBF}", typeid(CSymbolFieldCoder)},
        {"{DA04F9E9-58D7-451C-8227-427819ECE1DA}", typeid(CMappedFieldCoderB)},
        {"{0E64875A-36DB-41C6-A3C3-903230C0B589}", typeid(CFixFieldCoder)},
        {"{D3B0716B-A9EB-4AC1-84ED-2F13F459CCE0}", typeid(CFreqWordFieldCoder)},
        {"{0EA100F5-6463-4C5C-A2A7-006C6CF187EA}", typeid(CRleNL32FieldCoder)},
        {"{CF0843E2-572B-4934-98EF-365150272882}", typeid(CRleNL64FieldCoder)},
        {"{C05B437A-F77B-4CF9-841D-B5A0FF2648D8}", typeid(CRleSymbolFieldCoder)},
        {"{AC7853B4-C7DF-471D-925A-21C9D35F96E5}", typeid(CRleWordFieldCoder)},
        {"{F247BC09-278F-4D3B-A46E-87781219948E}", typeid(CRleFreqWordFieldCoder)},
        {"{6983D415-46F5-4D4C-811A-9F5FD6558C14}", typeid(CRangeFieldCoder)},
        {"{32342E11-866E-4AF2-83A9-BFCF772DCA71}", typeid(CZipFieldCoder)},
        {"{0F5BEE0B-7929-4836-AE31-688FE185842C}", typeid(CLineFieldCoder)},
        {"{B987C269-FDEF-4B90-85C8-8EDC59F711B9}", typeid(CPointFieldCoder)},
        {"{C502389F-F7EA-4F9A-BBED-0DF813B4A516}", typeid(CSepSymbolFieldCoder)},
        {"{AF2D5381-EEF3-4632-BD25-F8BD21F9755E}", typeid(CSepLineFieldCoder)},
        {"{F782AFFD-58A7-4F88-B920-8C51296B9916}", typeid(CBoxLineFieldCoder)},
    };
    for (const Built& b : built) {
        std::unique_ptr<CFieldCoder> c = CreateFieldCoderByGuid(Parse(b.guid), nullptr);
        // Has to stop the test on null, because typeid(*c) on a null pointer throws
        // std::bad_typeid.
        ASSERT_TRUE(c) << b.guid;
        EXPECT_EQ(typeid(*c), b.type) << b.guid;
    }
    for (const Built& b : built) EXPECT_NE(FieldCoderKindName(Parse(b.guid)), nullptr) << b.guid;
    // The std::string makes this a comparison of characters; two const char* would be compared by
    // address.
    EXPECT_EQ(FieldCoderKindName(Parse("{D3B0716B-A9EB-4AC1-84ED-2F13F459CCE0}")), std::string("GenFreqWord"));
}

TEST(CoderFactory, EveryLegacyCodeGivesItsDecoder) {
    // Pointers to the type objects, since std::type_info cannot be copied into a pair.
    const std::pair<std::uint32_t, const std::type_info*> built[] = {
        {1, &typeid(CDeltaFieldCoder)},       {2, &typeid(CSymbolFieldCoderV1)},   {3, &typeid(CMappedFieldCoder)},
        {4, &typeid(CFixFieldCoderV1)},       {11, &typeid(CRecordPairCoder)},      {12, &typeid(CRleSymbolFieldCoderV1)},
        {13, &typeid(CRleWordCoderV1)},       {21, &typeid(CRangeFieldCoderV1)},    {22, &typeid(CZipFieldCoderV1)},
        {72, &typeid(CLineFieldCoderV1)},     {71, &typeid(CPointFieldCoderV1)},    {73, &typeid(CPlainLineFieldCoderV1)},
        {202, &typeid(CSepSymbolFieldCoderV1)}, {272, &typeid(CSepLineFieldCoderV1)}, {273, &typeid(CSepPlainLineFieldCoderV1)},
        {372, &typeid(CBoxLineFieldCoderV1)}, {373, &typeid(CBoxPlainLineFieldCoderV1)},
        {5, &typeid(CFreqWordFieldCoderV1)},  {15, &typeid(CRleFreqWordCoderV1)},
    };
    for (auto [code, type] : built) {
        std::unique_ptr<CFieldCoder> c = CreateFieldCoderByCode(code, nullptr);
        ASSERT_TRUE(c) << code;
        // Compares the class of the object itself, so a decoder derived from the listed one would
        // fail too.
        EXPECT_EQ(typeid(*c), *type) << code;
    }
}

// Each call must throw, as a factory that returned normally would give "" and match none of these
// expectations.
TEST(CoderFactory, UnknownKindsAnswerNotFoundWithTheKind) {
    // The 64-bit point kind and code 14 have no decoder; nor does a zero GUID.
    EXPECT_EQ(NotFoundText([] { CreateFieldCoderByGuid(Parse("{13E66F4A-9927-43C1-ACCE-C729231A4698}"), nullptr); }),
              "column decoder not found: {13E66F4A-9927-43C1-ACCE-C729231A4698}");
    EXPECT_EQ(NotFoundText([] { CreateFieldCoderByCode(14, nullptr); }), "column decoder not found: code 14");
    EXPECT_EQ(NotFoundText([] { CreateFieldCoderByCode(0, nullptr); }), "column decoder not found: code 0");
    // Only some text is required for the zero GUID; its wording is left open.
    EXPECT_NE(NotFoundText([] { CreateFieldCoderByGuid(GUID{}, nullptr); }), "");
}

}  // namespace
