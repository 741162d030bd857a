/*
 * Checks the geoprocessing values, messages, domains and parameters through their public calls.
 * Data types turn text into values, and a refused text yields a Message instead; the catalogue
 * supplies message texts by code, and a Messages list collects them in the order they were added.
 * Domains and Utilities then judge finished values and report through a Message too. The tests
 * share no objects, since each builds what it needs with Make. The last one checks that these
 * objects follow the COM rules for QueryInterface and reference counts.
 */
#include "platform/host/gp/DataTypes.h"

#include <gtest/gtest.h>

#include "platform/com/error.h"
#include "platform/host/gp/Domains.h"
#include "platform/host/gp/MessageCatalog.h"
#include "platform/host/gp/Parameter.h"

using namespace hostgp;

namespace {

// A MultiValueType needs its member type set before it goes into the table, since the split
// members are then values of that type.
Ref<MultiValueType> MultiOfStrings() {
    Ref<MultiValueType> t = Make<MultiValueType>();
    t->SetMemberDataType(Make<StringType>());
    return t;
}

// Text-to-value, as the command line turns its arguments into values: good
// texts give a value of the type whose text is the expected one; bad texts
// give the data type's error and no value.
TEST(DataTypes, ValueFromTextTable) {
    struct Case {
        Ref<DataType> type;
        const char16_t* text;
        bool good;
        // The canonical text, which may differ from the input: "FALSE" comes back as "false", and
        // the extent "0 5 10 20" comes back with six decimals per number.
        const char16_t* asText;  // for good texts
    };
    const Case cases[] = {
        {Make<MapDocumentType>(), u"C:\\maps\\city.dyx", true, u"C:\\maps\\city.dyx"},
        {Make<MapDocumentType>(), u"relative\\city.dyx", true, u"relative\\city.dyx"},
        {Make<MapDocumentType>(), u"", true, u""},
        {Make<MapDocumentType>(), u"city?.dyx", false, nullptr},
        {Make<MapDocumentType>(), u"a\nb", false, nullptr},
        {Make<FolderType>(), u"C:\\out\\city", true, u"C:\\out\\city"},
        {Make<FolderType>(), u"out|city", false, nullptr},
        {Make<FolderType>(), u"C:\\out\\*", false, nullptr},
        {Make<ExtentType>(), u"0 5 10 20", true, u"0.000000 5.000000 10.000000 20.000000"},
        {Make<ExtentType>(), u"  -1.5e3 2 3.25 4  ", true, u"-1500.000000 2.000000 3.250000 4.000000"},
        {Make<ExtentType>(), u"", true, u""},
        {Make<ExtentType>(), u"0 5 10", false, nullptr},
        {Make<ExtentType>(), u"0 5 10 20 30", false, nullptr},
        {Make<ExtentType>(), u"0 5 x 20", false, nullptr},
        {Make<ExtentType>(), u"10 0 0 10", false, nullptr},  // xmin above xmax
        {Make<ExtentType>(), u"0 0 1e999 10", false, nullptr},
        {Make<ExtentType>(), u"0 0 nan 10", false, nullptr},
        {Make<ExtentType>(), u"0,0,10,10", false, nullptr},
        {MultiOfStrings(), u"Roads;Rivers", true, u"Roads;Rivers"},
        {MultiOfStrings(), u"'Major roads';Rivers", true, u"'Major roads';Rivers"},
        {MultiOfStrings(), u"'it''s';x", true, u"'it''s';x"},
        {MultiOfStrings(), u"Roads", true, u"Roads"},
        {MultiOfStrings(), u"", true, u""},
        {MultiOfStrings(), u"Roads;;Rivers", false, nullptr},
        {MultiOfStrings(), u"Roads;", false, nullptr},
        {MultiOfStrings(), u"'open", false, nullptr},
        {MultiOfStrings(), u"'a'b", false, nullptr},
        {Make<BoundaryType>(), u"C:\\data\\area.shp", true, u"C:\\data\\area.shp"},
        {Make<BoundaryType>(), u"C:\\data\\area.LYR", true, u"C:\\data\\area.LYR"},
        {Make<BoundaryType>(), u"C:\\data\\area.dbf", false, nullptr},
        {Make<BoundaryType>(), u"C:\\data\\a?.shp", false, nullptr},
        {Make<BooleanType>(), u"true", true, u"true"},
        {Make<BooleanType>(), u"FALSE", true, u"false"},
        {Make<BooleanType>(), u"1", true, u"true"},
        {Make<BooleanType>(), u"No", true, u"false"},
        {Make<BooleanType>(), u"maybe", false, nullptr},
        {Make<BooleanType>(), u"ERASE", false, nullptr},
        {Make<StringType>(), u"any text; with 'quotes'", true, u"any text; with 'quotes'"},
        {Make<StringType>(), u"", true, u""},
        {Make<StringType>(), u"bell\a", false, nullptr},
    };
    for (const auto& c : cases) {
        // Names the type and the text in a failure, as the rows share the same assertions.
        SCOPED_TRACE(ToUtf8(c.type->Name()) + " <" + ToUtf8(c.text) + ">");
        // Fresh for each row, so a refused text can be shown to have left no value behind.
        Ref<Value> v;
        Ref<Message> error;
        HRESULT hr = c.type->CreateValue(c.text, v, &error);
        if (c.good) {
            ASSERT_EQ(hr, S_OK);
            ASSERT_TRUE(v);
            EXPECT_EQ(v->GetAsText(), c.asText);
            // A value counts as empty when its text has nothing but spaces: find_first_not_of
            // finds no other character in "" and gives npos.
            EXPECT_EQ(v->IsEmpty(), Text(c.text).find_first_not_of(u' ') == Text::npos);
            EXPECT_EQ(c.type->ValidateValue(v, nullptr)->IsError(), kVariantFalse);
            // A clone compares equal but is an object of its own.
            Ref<Value> copy = v->Clone();
            EXPECT_TRUE(copy->IsEqual(*v));
            EXPECT_NE(copy.get(), v.get());
        } else {
            // A refusal has to give the return code and also a message that quotes the refused
            // text and the type's display name, so that a user can tell which argument was wrong.
            EXPECT_EQ(hr, E_INVALIDARG);
            EXPECT_FALSE(v);
            ASSERT_TRUE(error);
            EXPECT_EQ(error->IsError(), kVariantTrue);
            EXPECT_EQ(error->ErrorCode(), kInvalidValueCode);
            EXPECT_NE(error->Description().find(c.text), Text::npos);
            EXPECT_NE(error->Description().find(c.type->DisplayName()), Text::npos);
        }
    }
}

TEST(DataTypes, ValueKindsAreToldApart) {
    Ref<Value> v;
    // One data type makes different value classes, chosen by the extension: .lyr gives a
    // LayerValue, while .shp gives a FeatureDataValue that also answers as a DatasetValue.
    ASSERT_EQ(Make<BoundaryType>()->CreateValue(u"b.lyr", v), S_OK);
    EXPECT_TRUE(v.As<LayerValue>());
    ASSERT_EQ(Make<BoundaryType>()->CreateValue(u"b.shp", v), S_OK);
    EXPECT_TRUE(v.As<FeatureDataValue>());
    EXPECT_TRUE(v.As<DatasetValue>());
    // A folder value is not a map document value.
    Ref<Value> folder;
    Make<FolderType>()->CreateValue(u"C:\\x", folder);
    EXPECT_EQ(Make<MapDocumentType>()->ValidateValue(folder, nullptr)->IsError(), kVariantTrue);
    // Both values are of path-like types, yet equality also depends on the value class.
    EXPECT_FALSE(folder->IsEqual(*Make<MapDocumentValue>()));

    Ref<EnvelopeValue> e = Make<EnvelopeValue>();
    Envelope box;
    EXPECT_FALSE(e->GetEnvelope(box)) << "an empty value has no envelope";
    EXPECT_EQ(e->SetEnvelope(3, {0, 5, 10, 20}), S_OK);
    EXPECT_EQ(e->GetAsText(), u"0.000000 5.000000 10.000000 20.000000");
    // Two numbers are too few for an extent. The envelope set above has to survive, so the text
    // must be parsed in full before anything is stored.
    EXPECT_EQ(e->SetAsText(u"1 2"), E_INVALIDARG);
    ASSERT_TRUE(e->GetEnvelope(box));
    EXPECT_EQ(box, (Envelope{0, 5, 10, 20})) << "a refused text leaves the value";

    Ref<MultiValue> m = Make<MultiValue>(Make<StringType>());
    ASSERT_EQ(m->SetAsText(u"a;b;c"), S_OK);
    // Positions count from 0: removing 1 from a;b;c takes out b. Two members remain, so 5 is out
    // of range.
    EXPECT_EQ(m->Remove(1), S_OK);
    EXPECT_EQ(m->Remove(5), E_INVALIDARG);
    EXPECT_EQ(m->GetAsText(), u"a;c");
}

// The placeholder count has to match the number of arguments callers pass: 588 has two and is
// filled through AddMessage2, 12 has one and goes through AddMessage1.
TEST(Catalogue, EveryCodeHasATextWithItsCallersPlaceholders) {
    struct {
        int code;
        int placeholders;
    } expected[] = {
        {110, 1}, {12, 1}, {530, 0}, {583, 0}, {588, 2}, {711, 1}, {999999, 0}, {509, 0}, {426, 0}, {196, 0},
        {317, 0}, {229, 0}, {70001, 0}, {70002, 1}, {70008, 1}, {70012, 0}, {70077, 0},
    };
    MessageCatalog c;
    for (const auto& e : expected) {
        Text t;
        EXPECT_EQ(c.GetText(e.code, t), S_OK) << e.code;
        EXPECT_EQ(CountPlaceholders(t), e.placeholders) << e.code;
    }
    // The codes from 70001 to 70077 have no gaps; each needs a text.
    for (int code = 70001; code <= 70077; ++code) EXPECT_FALSE(c.TextOf(code).empty()) << code;
    for (const CatalogueEntry* r = CatalogueBegin(); r != CatalogueEnd(); ++r) {
        EXPECT_NE(r->text[0], 0) << r->code;
        // The last entry has no successor to compare with. Strictly rising codes also rule out
        // duplicates.
        if (r + 1 != CatalogueEnd()) {
            EXPECT_LT(r->code, (r + 1)->code) << "sorted";
        }
    }
    Text t;
    // An unknown code is S_FALSE, which still passes SUCCEEDED, so a caller has to compare with
    // S_OK to notice it.
    EXPECT_EQ(c.GetText(254, t), S_FALSE);
    EXPECT_TRUE(t.empty());
}

TEST(Catalogue, FillsTextsWithoutPrintf) {
    EXPECT_EQ(FormatMessage(u"%s does not exist", {u"C:\\x"}), u"C:\\x does not exist");
    EXPECT_EQ(FormatMessage(u"%s and %d, 100%%", {u"a", u"2"}), u"a and 2, 100%");
    // Placeholders without an argument become empty text: one argument for three leaves "a" and
    // the two spaces between them.
    EXPECT_EQ(FormatMessage(u"%s %s %s", {u"a"}), u"a  ");
    EXPECT_EQ(FormatMessage(u"%n%x%", {u"a"}), u"%n%x%") << "other directives stay";
    EXPECT_EQ(FormatMessage(u"%s", {u"%s%n"}), u"%s%n") << "arguments are not directives";

    MessageCatalog c;
    Ref<Messages> list = Make<Messages>();
    EXPECT_EQ(c.AddMessage2(kMessageError, 588, u"1", u"2", list.get()), S_OK);
    EXPECT_EQ(c.AddMessage1(kMessageWarning, 12, u"C:\\out", list.get()), S_OK);
    EXPECT_EQ(c.AddMessage(kMessageError, 999999, list.get()), S_OK);
    // Without a list the message has nowhere to go. The count of 3 below covers the three
    // successful calls before this one.
    EXPECT_EQ(c.AddMessage(kMessageError, 1, nullptr), E_POINTER);
    ASSERT_EQ(list->Count(), 3);
    EXPECT_EQ(list->At(0)->Description(), u"Not enough parameter values: 1 given, 2 required.");
    EXPECT_EQ(list->At(1)->Description(), u"C:\\out already exists.");
    EXPECT_EQ(list->At(1)->Type(), kMessageWarning);
    EXPECT_EQ(list->At(2)->ErrorCode(), 999999);
    // Replacing keeps the position and the count. The empty argument fills the placeholder of 110,
    // hence the text starting with a space; position 7 is past the three entries.
    EXPECT_EQ(c.ReplaceMessage(1, kMessageError, 110, Text(), list.get()), S_OK);
    EXPECT_EQ(list->At(1)->Description(), u" does not exist or is not supported.");
    EXPECT_EQ(c.ReplaceMessage(7, kMessageError, 110, Text(), list.get()), E_INVALIDARG);
}

TEST(Messages, TypesCodesAndTheErrorAnswer) {
    Ref<Messages> list = Make<Messages>();
    // SetSize makes two messages of type 0 first, so the added ones start at index 2.
    list->SetSize(2);
    EXPECT_EQ(list->Count(), 2);
    list->AddWarning(u"w");
    list->AddMessage(u"i");
    list->AddError(42, u"e");
    list->AddAbort(u"a");
    list->Add(kMessageOther, 0, u"o");
    // Expected types by position: two from SetSize, then warning 50, plain message 0, error 100,
    // abort 200 and other 101. Only exactly 100 counts as an error; the higher 101 and 200 do not.
    // The -1 below is the COM true value.
    const int types[] = {0, 0, 50, 0, 100, 200, 101};
    for (int i = 0; i < list->Count(); ++i) {
        EXPECT_EQ(list->At(i)->Type(), types[i]);
        EXPECT_EQ(list->At(i)->IsError(), types[i] == 100 ? -1 : 0);
    }
    EXPECT_EQ(list->At(4)->ErrorCode(), 42);
    EXPECT_TRUE(list->HasError());
    HRESULT hr = S_OK;
    // A position out of range gives an empty reference, and the reason comes through the optional
    // second argument.
    EXPECT_FALSE(list->At(99, &hr));
    EXPECT_EQ(hr, E_INVALIDARG);
}

TEST(Domains, CodedValuesCheckEachMember) {
    Ref<CodedValueDomain> d = Make<CodedValueDomain>();
    // Each code pairs a value with a display name. CheckValue compares the values, and FindByName
    // goes from the name back to the value.
    d->AddCode(Make<StringValue>(u"Roads"), u"Roads (Base /)");
    d->AddCode(Make<StringValue>(u"Base"), u"Base [*Group Layer*]");
    EXPECT_EQ(d->CheckValue(Make<StringValue>(u"Roads"))->IsError(), kVariantFalse);
    // The comparison is case-sensitive: "roads" is not the code "Roads".
    Ref<Message> bad = d->CheckValue(Make<StringValue>(u"roads"));
    EXPECT_EQ(bad->IsError(), kVariantTrue);
    EXPECT_EQ(bad->ErrorCode(), kNotInDomainCode);
    Ref<MultiValue> m = Make<MultiValue>(Make<StringType>());
    m->SetAsText(u"Roads;Base");
    EXPECT_EQ(d->CheckValue(m)->IsError(), kVariantFalse);
    // A multivalue passes only if its members do. Here Roads is in the domain and Rivers is not,
    // and the message has to name the one that failed.
    m->SetAsText(u"Roads;Rivers");
    EXPECT_NE(d->CheckValue(m)->Description().find(u"Rivers"), Text::npos);
    EXPECT_EQ(d->FindByName(u"Base [*Group Layer*]")->GetAsText(), u"Base");
    EXPECT_FALSE(d->FindByName(u"nothing"));
}

TEST(Parameters, UtilitiesPackUnpackAndTheTracker) {
    Utilities u;
    Ref<Parameter> p = Make<Parameter>();
    p->SetDataType(Make<FolderType>());
    Ref<Value> v;
    p->GetDataType()->CreateValue(u"C:\\tmp", v);
    EXPECT_EQ(u.PackValue(p, v), S_OK);
    // Unpacking returns the very object that was packed, and a bare value passes through
    // unchanged. Packing needs a parameter as its target, so a value in that place is refused.
    EXPECT_EQ(u.UnpackValue(p), v);
    EXPECT_EQ(u.UnpackValue(v), v);
    EXPECT_EQ(u.PackValue(v, v), E_INVALIDARG);
    Ref<Message> m = Make<Message>();
    p->SetValue(Make<StringValue>(u"x"));
    // S_OK means only that the validation ran; the verdict is in the message m.
    EXPECT_EQ(u.InternalValidate(p, p, true, false, nullptr, m), S_OK);
    EXPECT_EQ(m->IsError(), kVariantTrue) << "a string is no folder";
    // Starts as true so that the write by InputQuestion shows.
    bool no = true;
    u.InputQuestion(p, no);
    EXPECT_FALSE(no);
    Ref<TrackCancel> t = Make<TrackCancel>();
    // Starts at 0, the COM false value, so the first check proves that Continue wrote its answer.
    // Both calls to Continue count as asked, before and after the cancel.
    std::int16_t go = 0;
    t->Continue(go);
    EXPECT_EQ(go, kVariantTrue);
    t->Cancel();
    t->Continue(go);
    EXPECT_EQ(go, kVariantFalse);
    EXPECT_EQ(t->TimesAsked(), 2);
}

}  // namespace

namespace {

TEST(Objects, AreCountedUnknownsOfTheRuntime) {
    Ref<StringValue> v = Make<StringValue>(u"x");
    IUnknown* unknown = nullptr;
    ASSERT_EQ(v->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
    EXPECT_EQ(unknown, static_cast<IUnknown*>(v.get()));
    // QueryInterface added a reference to the one v holds, so releasing it leaves 1.
    EXPECT_EQ(unknown->Release(), 1u);
    // A non-null start shows that a failed QueryInterface clears the pointer, as COM requires.
    void* other = reinterpret_cast<void*>(1);
    EXPECT_EQ(v->QueryInterface(IID_ICreateErrorInfo, &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(v->QueryInterface(IID_IUnknown, nullptr), E_POINTER);
    Ref<Value> asValue = v;
    EXPECT_TRUE(asValue.As<StringValue>());
    EXPECT_FALSE(asValue.As<BooleanValue>());
}

}  // namespace
