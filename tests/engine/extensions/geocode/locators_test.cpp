// Address locators (simple, "GcType", composite) and lookup-index locators:
// what they name, and the copies that name the extracted tables.
#include <gtest/gtest.h>

#include "engine/extensions/geocode/AddressLocators.h"
#include "engine/extensions/geocode/LookupIndexLocator.h"
#include "tests/support/TempDir.h"

namespace {

using geocodeext::CGCRAddressLocatorI;
using testsupport::TempDir;

// WriteTo is handed a folder that ends in a backslash, and the expected paths below are built by
// appending a file name straight to it.
std::u16string Folder(const TempDir& dir) { return dir.Win() + u"\\"; }

// Writes the text under the given name first, then opens a locator on that path. A refusal is only
// recorded as a failure, so a caller can still get an empty pointer back; check IsEmpty before use
// where that matters.
CMyUnkPtr<CGCRAddressLocatorI> Load(const TempDir& dir, const char* name, const std::string& text) {
    dir.Write(name, text);
    CMyUnkPtr<CGCRAddressLocatorI> locator;
    EXPECT_TRUE(geocodeext::CreateAddressLocator(dir.Win(name), locator)) << text;
    return locator;
}

// Names come back in index order. A failed GetSource still adds an entry, so the length always
// equals GetSourceCount.
std::vector<std::u16string> Sources(const CMyUnkPtr<CGCRAddressLocatorI>& locator) {
    std::vector<std::u16string> out;
    for (int i = 0; i < locator->GetSourceCount(); ++i) {
        std::u16string s;
        EXPECT_TRUE(locator->GetSource(i, s));
        out.push_back(s);
    }
    return out;
}

TEST(AddressLocators, KindsAndTheNamesTheyGive) {
    TempDir dir("locators");
    struct Case {
        const char* text;
        bool composite;
        std::vector<std::u16string> sources;
    };
    const Case cases[] = {
        {"[Locator]\r\nSource = Streets.kvo:Streets\r\n", false, {u"Streets.kvo"}},
        // Both markers: the simple kind wins.
        {"GcType = RS\r\nSRC = West.kvo:West\r\n", false, {u"West.kvo"}},
        {"GcType = RS\r\nsrc = Streets.kvo\r\nSrc2 = roads.kvo\r\n", false, {u"Streets.kvo", u"roads.kvo"}},
        // An entry split over two lines names nothing.
        {"GcType = RS\r\nsrc =\r\nstreets.kvo\r\n", false, {}},
        {"CL.Locator0 = a\r\nCL.a.Name = first\r\n", true, {}},
    };
    for (const Case& c : cases) {
        // Each case overwrites the same x.loc, so the kind can only come from the text, not from
        // the file name.
        CMyUnkPtr<CGCRAddressLocatorI> locator = Load(dir, "x.loc", c.text);
        ASSERT_FALSE(locator.IsEmpty());
        EXPECT_EQ(locator->IsComposite(), c.composite) << c.text;
        EXPECT_EQ(Sources(locator), c.sources) << c.text;
    }
    // Two different refusals: a file that opens but carries no locator marker, and a file that
    // does not exist.
    dir.Write("none.loc", "nothing here\r\n");
    CMyUnkPtr<CGCRAddressLocatorI> none;
    EXPECT_FALSE(geocodeext::CreateAddressLocator(dir.Win("none.loc"), none));
    EXPECT_FALSE(geocodeext::CreateAddressLocator(dir.Win("missing.loc"), none));
}

TEST(AddressLocators, SimpleCopyNamesTheExtractedTableInItsCase) {
    TempDir in("locators"), out("locators");
    auto locator = Load(in, "Streets.loc", "[Locator]\r\nSource = Streets.kvo:Streets\r\nTitle = Streets\r\n");
    // No extracted table: nothing written, and no failure.
    EXPECT_TRUE(locator->WriteTo(Folder(out), u"p_", u"_s"));
    EXPECT_FALSE(out.Exists("p_Streets_s.loc"));
    // The content is no real table; a file under the extracted name, prefix + Streets + suffix, is
    // enough for the copy to be written.
    out.Write("p_Streets_s.kvo", "table");
    ASSERT_TRUE(locator->WriteTo(Folder(out), u"p_", u"_s"));
    // Both halves of the pair Streets.kvo:Streets are renamed, while the same word in the Title
    // line stays as it was.
    EXPECT_EQ(out.Read("p_Streets_s.loc"), "[Locator]\r\nSource = p_Streets_s.kvo:p_Streets_s\r\nTitle = Streets\r\n");
    // The pattern twice: refused.
    auto twice = Load(in, "Twice.loc", "A = Streets.kvo:Streets\r\nB = streets.kvo:streets\r\n");
    // p_Streets_s.kvo still lies in the output folder, so the failure comes from the repeated
    // pair. A missing table would have returned true. The second pair differs in case only and
    // still counts as a repeat.
    EXPECT_FALSE(twice->WriteTo(Folder(out), u"p_", u"_s"));
}

TEST(AddressLocators, GcTypeCopyReplacesEveryNameWhateverItsCase) {
    TempDir in("locators"), out("locators");
    // windows-1252 text: kept as it is, byte for byte outside the names.
    auto locator = Load(in, "rs.loc", "GcType = RS\r\nsrc = Streets.kvo\r\nalias = STREETS.KVO \xe9\r\n");
    // Unlike the simple kind, this one is copied although no extracted table lies in the output
    // folder.
    ASSERT_TRUE(locator->WriteTo(Folder(out), u"", u"_s"));
    // STREETS.KVO takes the spelling of the src entry, Streets, with the suffix added, not its own
    // capitals.
    EXPECT_EQ(out.Read("rs_s.loc"), "GcType = RS\r\nsrc = Streets_s.kvo\r\nalias = Streets_s.kvo \xe9\r\n");
    // UTF-8 with its mark stays so.
    auto utf8 = Load(in, "u.loc", "\xef\xbb\xbfGcType = RS\r\nsrc = Stra\xc3\x9f" "e.kvo\r\n");
    ASSERT_TRUE(utf8->WriteTo(Folder(out), u"p_", u""));
    // The literal is split after \x9f because a hex escape takes every hex digit that follows it,
    // and the e of e.kvo would be one.
    EXPECT_EQ(out.Read("p_u.loc"), "\xef\xbb\xbfGcType = RS\r\nsrc = p_Stra\xc3\x9f" "e.kvo\r\n");
}

// C stands before B in the text although its number is higher, so text order and locator order
// differ. C is of type server, and the last line has no line break.
constexpr const char kComposite[] =
    "CL.Locator0 = A\r\n"
    "CL.Locator1 = B\r\n"
    "CL.Locator2 = C\r\n"
    "CL.A.Name = First\r\n"
    "CL.A.LocWks = path=\".\"; type=local\r\n"
    "CL.A.Enabled = TRUE\r\n"
    "CL.C.Name = remote\r\n"
    "CL.C.LocWks = path=\".\"; type=server\r\n"
    "CL.C.Enabled = TRUE\r\n"
    "CL.B.Name = Second\r\n"
    "CL.B.LocWks = path=\".\"; type=local\r\n"
    "CL.B.Enabled = TRUE";

TEST(AddressLocators, CompositeMembersAndCopy) {
    TempDir in("locators"), out("locators");
    auto composite = Load(in, "All.loc", kComposite);
    ASSERT_TRUE(composite->IsComposite());
    std::vector<std::u16string> members;
    // The cast is valid only because IsComposite was asserted just before.
    ASSERT_TRUE(static_cast<geocodeext::CGCRSMCompositeAddressLocator*>(composite.Object())->GetMembers(members));
    // Only the local members are listed, by locator number, each as folder + name + ".loc".
    // Neither file exists here, so listing does not depend on the members being present.
    EXPECT_EQ(members, (std::vector<std::u16string>{Folder(in) + u"First.loc", Folder(in) + u"Second.loc"}));
    // Only the member whose copy is missing is switched off; the rest of
    // the text keeps its case, and a last line without a break is found.
    out.Write("First.loc", "copy");
    ASSERT_TRUE(composite->WriteTo(Folder(out), u"", u""));
    std::string expected = kComposite;
    // 19 is the length of "CL.B.Enabled = TRUE". B and C both change, since neither Second.loc nor
    // remote.loc lies in the output folder.
    expected.replace(expected.find("CL.B.Enabled = TRUE"), 19, "CL.B.Enabled = FALSE");
    expected.replace(expected.find("CL.C.Enabled = TRUE"), 19, "CL.C.Enabled = FALSE");
    EXPECT_EQ(out.Read("All.loc"), expected);
    // A member without a name fails the listing.
    auto unnamed = Load(in, "Bad.loc", "CL.Locator0 = A\r\nCL.A.LocWks = path=\".\"; type=local\r\n");
    EXPECT_FALSE(static_cast<geocodeext::CGCRSMCompositeAddressLocator*>(unnamed.Object())->GetMembers(members));
}

constexpr const char kLocator[] =
    "<?xml version=\"1.0\"?>\n<LookupLocator>\n"
    "  <LookupDescriptor><Source path=\"data/streets.kvo\" indexID=\"Names\"/></LookupDescriptor>\n"
    "</LookupLocator>\n";

TEST(LookupIndexLocator, FirstEntryOfTheIdentifierWins) {
    TempDir dir("lslocator"), out("lslocator");
    std::filesystem::create_directories(dir.File("data"));
    dir.Write("data/streets.idi",
              "<KVOINDEXDESCRIPTORFILE><LOOKUPINDEXES>"
              "<LOOKUPINDEX id=\"names\" path=\"lower.lix\"/>"
              "<LOOKUPINDEX id=\"Names\" path=\"data/first.lix\"/>"
              "<LOOKUPINDEX id=\"Names\" path=\"second.lix\"/>"
              "</LOOKUPINDEXES></KVOINDEXDESCRIPTORFILE>");
    dir.Write("s.ls", kLocator);
    geocodeext::CGCRSMLookupIndexLocator locator;
    ASSERT_TRUE(locator.Load(dir.Win("s.ls")));
    // The entry "names" comes first but differs in case, so it is passed over; of the two "Names"
    // entries the earlier one gives the path.
    EXPECT_EQ(locator.GetLookupIndexRelativePath(), u"data\\first.lix");
    EXPECT_EQ(locator.GetDataSetPath(), Folder(dir) + u"data\\streets.kvo");
    EXPECT_EQ(locator.GetLookupIndexPath(), u"");  // no such file beside the locator
    dir.Write("data/first.lix", "index");
    ASSERT_TRUE(locator.Load(dir.Win("s.ls")));
    // The path is joined to the locator's folder, not to the folder of the table and its
    // descriptor, which would have given data\data\first.lix.
    EXPECT_EQ(locator.GetLookupIndexPath(), Folder(dir) + u"data\\first.lix");
    ASSERT_TRUE(locator.WriteTo(Folder(out)));
    EXPECT_EQ(out.Read("s.ls"), kLocator);
    // The descriptor is written straight into the output folder, although its source lay in the
    // data subfolder.
    EXPECT_NE(out.Read("streets.idi").find("<LOOKUPINDEX path = \"data\\first.lix\" id = \"Names\"/>"),
              std::string::npos)
        << out.Read("streets.idi");

    // An identifier differing in case only is not found.
    std::string other = kLocator;
    other.replace(other.find("Names"), 5, "NAMES");
    dir.Write("o.ls", other);
    geocodeext::CGCRSMLookupIndexLocator missing;
    EXPECT_FALSE(missing.Load(dir.Win("o.ls")));
}

}  // namespace
