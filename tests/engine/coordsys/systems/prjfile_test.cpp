/*
 * Checks how projection text is turned into a coordinate-system description, first from strings
 * and then from files on disk. The string tests derive their variants from two valid texts, one
 * geographic and one projected, and compare the engine code thrown: -7 where the text ends too
 * early, -9 where its content is wrong. The file tests add what lies around the parser: the size
 * limit, conversion of multibyte characters block by block, and the search for the file that
 * belongs to a data set. Those tests write into a scratch directory and pass its paths in the
 * engine's own form.
 */
#include "engine/coordsys/systems/PrjFile.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/text/WideString.h"
#include "tests/engine/coordsys/test_util.h"
#include "tests/engine/core/thread_locale.h"
#include "tests/support/TempDir.h"
#include "tests/support/Text.h"

using coordsys_test::ArchiveCause;
using coordsys_test::DataPath;
using coordsys_test::kNothing;
using coordsys_test::ThrownCode;
using coordsys_test::Throws;
using std::u16string;

namespace {

// The cases below cut and replace exact pieces of this text, so a change to its spelling has to be
// carried into their patterns.
const char16_t* const kWgs84 =
    u"GEOGCS['GCS_WGS_1984',DATUM['D_WGS_1984',SPHEROID['WGS_1984',6378137.0,298.257223563]],"
    u"PRIMEM['Greenwich',0.0],UNIT['Degree',0.0174532925199433]]";

const char16_t* const kAlbers =
    u"PROJCS['NAD_1983_Albers',GEOGCS['GCS_North_American_1983',DATUM['D_North_American_1983',"
    u"SPHEROID['GRS_1980',6378137.0,298.257222101]],PRIMEM['Greenwich',0.0],UNIT['Degree',0.0174532925199433]],"
    u"PROJECTION['Albers'],PARAMETER['False_Easting',0.0],PARAMETER['Central_Meridian',-96.0],"
    u"PARAMETER['Standard_Parallel_1',29.5],PARAMETER['Standard_Parallel_2',45.5],UNIT['Meter',1.0]]";

// Replaces the first occurrence only. If the pattern is not found the text comes back unchanged,
// so the pattern must match to the letter.
u16string Replace(u16string text, const u16string& from, const u16string& to) {
    const size_t at = text.find(from);
    if (at != u16string::npos) text.replace(at, from.size(), to);
    return text;
}

// A fresh description for each text, so nothing from an earlier parse can affect the result. A
// text that parses gives kNothing.
long ParseCode(const u16string& text) {
    CCoordSys cs;
    return ThrownCode([&] { ParsePrjText(text.c_str(), cs); });
}

u16string Str(const CWideString& s) { return s.GetString(); }

}  // namespace

TEST(PrjParseTest, GeographicText) {
    CCoordSys cs;
    ParsePrjText(kWgs84, cs);
    CWideString s;
    double d = 0;
    EXPECT_EQ(cs.Flags(), 0x4BCu);  // geographic name, datum, prime meridian, spheroid, angular unit
    ASSERT_TRUE(cs.GetDatumName(s));
    EXPECT_EQ(Str(s), u"D_WGS_1984");
    ASSERT_TRUE(cs.GetSpheroidName(s));
    EXPECT_EQ(Str(s), u"WGS_1984");
    ASSERT_TRUE(cs.GetSemiMajorAxis(d));
    EXPECT_EQ(d, 6378137.0);
    ASSERT_TRUE(cs.GetFlattening(d));
    // The text carries the inverse flattening and the description stores its reciprocal. The
    // expected value is the same division, so the doubles can be compared exactly.
    EXPECT_EQ(d, 1 / 298.257223563);
    ASSERT_TRUE(cs.GetPrimeMeridian(s, d));
    EXPECT_EQ(Str(s), u"Greenwich");
    EXPECT_EQ(d, 0);
    ASSERT_TRUE(cs.GetAngularUnitName(s));
    EXPECT_EQ(Str(s), u"Degree");
    ASSERT_TRUE(cs.GetAngularUnitFactor(d));
    EXPECT_EQ(d, 0.0174532925199433);
    EXPECT_FALSE(cs.GetProjectionName(s));
    EXPECT_FALSE(cs.GetLinearUnitName(s));
}

TEST(PrjParseTest, ProjectedText) {
    CCoordSys cs;
    ParsePrjText(kAlbers, cs);
    CWideString s;
    double d = 0;
    EXPECT_EQ(cs.Flags(), 0x6FFu);
    ASSERT_TRUE(cs.GetProjectionName(s));
    EXPECT_EQ(Str(s), u"Albers");
    ASSERT_TRUE(cs.GetLinearUnitFactor(d));
    EXPECT_EQ(d, 1.0);
    ASSERT_TRUE(cs.GetParameter(u"standard_parallel_2", d));
    EXPECT_EQ(d, 45.5);
    ASSERT_TRUE(cs.GetParameter(u"CENTRAL_MERIDIAN", d));
    EXPECT_EQ(d, -96.0);
    // The text has no such parameter, and the parser does not fill in a default.
    EXPECT_FALSE(cs.GetParameter(u"latitude_of_origin", d));
    // Both a degree and a metre are present; the linear unit decides.
    EXPECT_EQ(cs.GetUnitInfo().kind, 1);
}

TEST(PrjParseTest, AcceptedAndRefusedForms) {
    const u16string wgs = kWgs84;
    const u16string albers = kAlbers;
    // The parser expects its elements in a fixed order and skips nothing it does not know: an
    // AUTHORITY or TOWGS84 clause, or a unit ahead of the parameters, gives -9. Once the outermost
    // element is closed it stops reading, so garbage behind it does no harm.
    struct Case {
        const char* what;
        // Brackets may be round or square and quotes may be mixed, but a parenthesis inside a
        // quoted name is still refused. An empty datum name passes while an empty unit name does
        // not, in line with the setter, which throws -9 for it.
        u16string text;
        // Numbers must be finite: 1e999 overflows and is refused like nan and inf, while 1e-3 is
        // fine.
        long code;
    } cases[] = {
        {"empty text", u"", -7},
        {"blank text", u"  \t ", -7},
        {"keyword in small letters", Replace(wgs, u"GEOGCS", u"geogcs"), -9},
        {"round brackets", Replace(Replace(wgs, u"GEOGCS[", u"GEOGCS("), u"0.0174532925199433]]", u"0.0174532925199433])"),
         kNothing},
        {"inverse flattening 0", Replace(wgs, u"298.257223563", u"0"), -9},
        {"axis 0", Replace(wgs, u"6378137.0", u"0"), -9},
        {"prime meridian 180", Replace(wgs, u"'Greenwich',0.0", u"'Greenwich',180"), kNothing},
        {"prime meridian 180.000001", Replace(wgs, u"'Greenwich',0.0", u"'Greenwich',180.000001"), -9},
        {"authority after the unit", Replace(albers, u"UNIT['Meter',1.0]]", u"UNIT['Meter',1.0],AUTHORITY['EPSG','1']]"),
         -9},
        {"datum shift", Replace(wgs, u"298.257223563]]", u"298.257223563],TOWGS84[0,0,0,0,0,0,0]]"), -9},
        {"unit before parameters",
         Replace(Replace(albers, u"UNIT['Meter',1.0]]", u"PARAMETER['False_Northing',0]]"), u"PROJECTION['Albers'],",
                 u"PROJECTION['Albers'],UNIT['Meter',1.0],"),
         -9},
        {"empty datum name", Replace(wgs, u"'D_WGS_1984'", u"''"), kNothing},
        {"empty unit name", Replace(wgs, u"'Degree'", u"''"), -9},
        {"parenthesis in a name", Replace(wgs, u"'D_WGS_1984'", u"'WGS_1984_(ITRF00)'"), -9},
        {"mixed quotes", Replace(wgs, u"'D_WGS_1984'", u"'D_WGS_1984\""), kNothing},
        {"number abc", Replace(albers, u"-96.0", u"abc"), -9},
        {"number 1e-3", Replace(albers, u"-96.0", u"1e-3"), kNothing},
        {"infinite parameter", Replace(albers, u"-96.0", u"1e999"), -9},
        {"nan parameter", Replace(albers, u"-96.0", u"nan"), -9},
        {"inf factor", Replace(albers, u"'Meter',1.0", u"'Meter',inf"), -9},
        {"garbage after the element", wgs + u"]]]] GARBAGE", kNothing},
        {"no GEOGCS inside PROJCS", Replace(albers, u"GEOGCS", u"GEOCCS"), -9},
        {"text ends inside PROJCS", albers.substr(0, 40), -7},
        {"neither GEOGCS nor PROJCS", u"COMPD_CS['x']", -9},
        {"parameter without comma", Replace(albers, u"PARAMETER['False_Easting',0.0],", u"PARAMETER['False_Easting',0.0]"),
         -9},
    };
    for (const Case& c : cases) EXPECT_EQ(ParseCode(c.text), c.code) << c.what;
}

TEST(PrjParseTest, NamesKeepSpacesAndParametersReplace) {
    CCoordSys cs;
    // One replacement puts spaces inside the datum name, the other gives the same parameter twice
    // in different case. The later value, 2, wins. A blank before a number and a number that
    // starts with its decimal point are both accepted.
    ParsePrjText(Replace(Replace(kAlbers, u"'D_North_American_1983'", u"' D North '"), u"PARAMETER['False_Easting',0.0],",
                         u"PARAMETER['False_Easting',1],PARAMETER['FALSE_EASTING',2],PARAMETER['x', -96],PARAMETER['y',.5],")
                     .c_str(),
                 cs);
    CWideString s;
    double d = 0;
    ASSERT_TRUE(cs.GetDatumName(s));
    EXPECT_EQ(Str(s), u" D North ");
    ASSERT_TRUE(cs.GetParameter(u"false_easting", d));
    EXPECT_EQ(d, 2);
    ASSERT_TRUE(cs.GetParameter(u"x", d));
    EXPECT_EQ(d, -96);
    ASSERT_TRUE(cs.GetParameter(u"y", d));
    EXPECT_EQ(d, 0.5);
}

TEST(PrjParseTest, EveryPrefixOfAValidTextFails) {
    for (const u16string& text : {u16string(kWgs84), u16string(kAlbers)}) {
        const bool geographic = text[0] == u'G';
        // n stays below the full length, so at least the last closing bracket is missing in each
        // text; n = 0 is the empty text.
        for (size_t n = 0; n < text.size(); ++n) {
            // A cut inside a word can leave a whole but wrong token, such as DAT for DATUM, which
            // is why -9 is allowed beside -7.
            const long code = ParseCode(text.substr(0, n));
            EXPECT_TRUE(code == -7 || code == -9) << n << " gave " << code;
            // In a geographic text a cut just after a delimiter always ends
            // it too early (in a projected one a missing GEOGCS is -9).
            if (geographic && n > 6 && u16string(u"[],'").find(text[n - 1]) != u16string::npos) {
                EXPECT_EQ(code, -7) << n;
            }
        }
    }
}

TEST(PrjParseTest, MutatedTextsFailCleanly) {
    // Any byte string: the parser answers or throws an engine code, never
    // anything else.
    std::mt19937 rng(20261219);
    const u16string seeds[] = {kWgs84, kAlbers};
    const u16string alphabet = u"[](),'\" \t0123456789.-eEGEOCSPRJDATUMNIHabc\u00e9\u4e2d\0";
    int accepted = 0;
    for (int i = 0; i < 20000; ++i) {
        u16string text = seeds[i % 2];
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int k = 0; k < edits; ++k) {
            // One more position than there are characters, so that an insertion can also append.
            // Replacing and erasing need an existing character and do nothing at that position.
            const size_t at = rng() % (text.size() + 1);
            const char16_t c = alphabet[rng() % alphabet.size()];
            switch (rng() % 3) {
            case 0: if (at < text.size()) text[at] = c; break;
            case 1: text.insert(text.begin() + static_cast<long>(at), c); break;
            default: if (at < text.size()) text.erase(at, 1 + rng() % 8); break;
            }
        }
        if (i % 50 == 0) {  // now and then, pure noise
            text.clear();
            // Up to 199 units from 1 to 0xD7FF, which leaves out zero and the surrogates that
            // begin at 0xD800.
            for (size_t k = rng() % 200; k > 0; --k) text += static_cast<char16_t>(1 + rng() % 0xD7FF);
        }
        const long code = ParseCode(text);
        ASSERT_TRUE(code == kNothing || code == -7 || code == -9) << "code " << code;
        if (code == kNothing) ++accepted;
    }
    // Some of the changed texts must still parse, for example after an edit inside a name. A
    // parser that refused everything would otherwise pass.
    EXPECT_GT(accepted, 0);
}

TEST(PrjParseTest, TokenizerPushBack) {
    // The text has two tokens, the raw run before the comma and the comma itself: delimiters are
    // returned as tokens too.
    CWktTokenizer t(u"  A b ,");
    CWideString token;
    EXPECT_EQ(ThrownCode([&] { t.PushBack(); }), -9);  // nothing read yet
    ASSERT_TRUE(t.GetToken(token, true));
    EXPECT_EQ(Str(token), u"  A b ");  // raw: spaces are part of the token
    t.PushBack();
    // Only one token can be held back, so a second PushBack without a read in between is refused.
    // The read after it returns the same token again, spaces included.
    EXPECT_EQ(ThrownCode([&] { t.PushBack(); }), -9);
    ASSERT_TRUE(t.GetToken(token, false));
    EXPECT_EQ(Str(token), u"  A b ");
    ASSERT_TRUE(t.GetToken(token, false));
    EXPECT_EQ(Str(token), u",");
    // With false as the second argument the end of the text is an ordinary result and not an
    // exception.
    EXPECT_FALSE(t.GetToken(token, false));
}

// ---- Files ----

class PrjFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = scratch_.Path();
    }

    u16string Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the bytes exactly as given, which the size and block tests depend on.
        // The temporary stream is closed at the end of this statement, before the path is handed
        // to the code that reads the file.
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return Win(name);
    }
    // Builds the path without creating anything, so it also serves for files that must be missing.
    u16string Win(const std::string& name) const { return win32::FromHostPath((dir_ / name).string()); }

    testsupport::TempDir scratch_{"prjfile"};
    std::filesystem::path dir_;
};

namespace {

using testsupport::Narrow;

}  // namespace

TEST_F(PrjFileTest, SizeLimitAndZeroBytes) {
    std::string text = Narrow(kWgs84);
    text.insert(6, 1, '\0');  // GEOGCS\0[ reads as GEOGCS [
    // Blanks after the last bracket bring the file up to the limit; the parser has finished by
    // then and ignores them.
    std::string atLimit = text + std::string(kMaxPrjFileBytes - text.size(), ' ');
    ASSERT_EQ(atLimit.size(), 11263u);
    CCoordSys cs;
    EXPECT_EQ(ThrownCode([&] { LoadPrjFile(Write("a.prj", atLimit).c_str(), cs); }), kNothing);
    CWideString name;
    EXPECT_TRUE(cs.GetDatumName(name));
    // One byte over the limit is refused with an archive exception, although that byte is only
    // another blank. An empty file is within the limit and fails later, in the parser, with -7.
    EXPECT_EQ(ArchiveCause([&] { LoadPrjFile(Write("b.prj", atLimit + " ").c_str(), cs); }), 5);
    EXPECT_EQ(ThrownCode([&] { LoadPrjFile(Write("c.prj", "").c_str(), cs); }), -7);
    EXPECT_TRUE(Throws<CFileException>([&] { LoadPrjFile(Win("missing.prj").c_str(), cs); }));
}

TEST_F(PrjFileTest, MultibyteCharactersAcrossBlockBoundaries) {
    // The bytes are converted by the locale of the thread, so without a UTF-8 locale the two-byte
    // character would not come out as one.
    ScopedThreadLocale utf8("en", "US", "UTF-8");
    // A datum name with the two bytes of U+00E9 at bytes 1023 and 1024, on
    // both sides of the first 1024-byte block, and an invalid byte later.
    const std::string head = "GEOGCS['x',DATUM['";
    // The head is 18 bytes long, so 1005 fillers put the first byte of the character at offset
    // 1023, the last of its block, and the second byte at offset 1024. A reader that converted
    // each block by itself would break the character.
    const std::string name = std::string(1023 - head.size(), 'x') + "\xC3\xA9" + std::string(100, 'y') + "\xFF";
    const std::string text =
        head + name + "',SPHEROID['s',1,2]],PRIMEM['Greenwich',0],UNIT['Degree',0.0174532925199433]]";
    CCoordSys cs;
    LoadPrjFile(Write("mb.prj", text).c_str(), cs);
    CWideString datum;
    ASSERT_TRUE(cs.GetDatumName(datum));
    // The split character arrives as one unit, and the invalid byte becomes a question mark
    // instead of stopping the load.
    EXPECT_EQ(Str(datum), u16string(1023 - head.size(), u'x') + u"\u00e9" + u16string(100, u'y') + u"?");
}

TEST_F(PrjFileTest, FindsKvoPrjFirst) {
    WCHAR out[261];
    const u16string data = Win("streets.kvo");
    // The data file itself does not exist at any point here; the search goes by its name alone.
    EXPECT_FALSE(FindPrjFile(out, 261, data.c_str()));
    // The content is not a valid description, and the file is still found: FindPrjFile looks for
    // the file and does not parse it.
    Write("streets.prj", "x");
    ASSERT_TRUE(FindPrjFile(out, 261, data.c_str()));
    EXPECT_EQ(u16string(out), Win("streets.prj"));
    Write("streets.kvo.prj", "x");
    ASSERT_TRUE(FindPrjFile(out, 261, data.c_str()));
    // Both files exist by now, and the one that keeps the full data-set name comes first.
    EXPECT_EQ(u16string(out), Win("streets.kvo.prj"));
    // A data set without extension gets ".kvo.prj" appended.
    ASSERT_TRUE(FindPrjFile(out, 261, Win("streets").c_str()));
    EXPECT_EQ(u16string(out), Win("streets.kvo.prj"));
    // The found path does not fit the caller's buffer.
    EXPECT_TRUE(Throws<CException>([&] { FindPrjFile(out, 5, data.c_str()); }));
    // The changed path does not fit 261 units.
    const u16string longPath = u"\\" + u16string(258, u'a') + u".kvo";
    // The path already has 1 + 258 + 4 = 263 units before anything is added to it. This failure is
    // a CMemoryException, even though the caller's own buffer has its full size.
    EXPECT_TRUE(Throws<CMemoryException>([&] { FindPrjFile(out, 261, longPath.c_str()); }));
}
