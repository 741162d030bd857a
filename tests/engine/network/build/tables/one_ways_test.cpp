/*
 * Covers how the one-way settings are read, how their texts become codes, and how one-way time
 * domains are stored in a work file. The settings are completed one at a time, so each missing one
 * is met in turn. The file is compared byte by byte and then read back.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/tables/OneWays.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

using namespace netbuild;

namespace {

// Folds the outcomes into one number: 1 for settings read, 0 for not configured, and otherwise the
// code of the exception, which is -16 in the cases below. The exception is deleted here, after its
// code is taken.
int ReadCode(bool report, SNetworkParam& out) {
    try {
        return ReadOneWaySettings(report, out) ? 1 : 0;
    } catch (CIMExceptionEx* e) {
        const int code = e->Code();
        e->Delete();
        return code;
    }
}

}  // namespace

TEST(OneWaySettings, TextsAndTheirCodes) {
    buildtest::ParameterScope p;
    buildtest::LogScope log;
    SNetworkParam texts;
    EXPECT_EQ(ReadCode(true, texts), 0);  // not configured
    p.set.SetParam(u"Main", u"OneWays", u"1");
    EXPECT_EQ(ReadCode(true, texts), -16);
    p.set.SetParam(u"OneWayFormat", u"FromTo", u"FT");
    EXPECT_EQ(ReadCode(false, texts), -16);  // ToFrom missing, not reported
    p.set.SetParam(u"OneWayFormat", u"ToFrom", u"TF");
    EXPECT_EQ(ReadCode(true, texts), -16);  // Opened missing: no message
    p.set.SetParam(u"OneWayFormat", u"Opened", u"ft");
    p.set.SetParam(u"OneWayFormat", u"Closed", u"N");
    EXPECT_EQ(ReadCode(true, texts), 1);
    // Three calls failed but only the first one posted: the second ran with reporting off, and a
    // missing Opened text raises without a message.
    ASSERT_EQ(log.sink.posts.size(), 1u);
    EXPECT_EQ(log.sink.posts[0], (buildtest::RecordingSink::Post{2, 28, u"OneWay:FromTo value is not found"}));

    CNameValueTable values;
    BuildOneWayValues(texts, values);
    std::int32_t code = -1;
    ASSERT_TRUE(values.Find(u"FT", &code));
    EXPECT_EQ(code, 3);  // the same text as Opened (case ignored): 3
    ASSERT_TRUE(values.Find(u"tf", &code));
    EXPECT_EQ(code, 2);
    ASSERT_TRUE(values.Find(u"N", &code));
    EXPECT_EQ(code, 0);
}

TEST(OneWayTimeDomains, TheWorkFileLayout) {
    COneWayTimeDomainCollector c;
    // Street numbers may repeat but not go down, so 1, 1, 4 is accepted and the 3 that follows
    // raises.
    c.Add(1, 0x10, 0x20, 3);
    c.Add(1, 0x11, 0x21, 1);
    c.Add(4, 0xFFFFFFFFu, 0x80000000u, 2);
    try {
        c.Add(3, 0, 0, 0);
        ADD_FAILURE() << "a street before the last one";
    } catch (CIMExceptionEx* e) {
        EXPECT_EQ(e->Code(), -16);
        e->Delete();
    }
    testsupport::TempDir dir("owtd");
    c.Write(dir.Win("streets.owtd"));
    std::ifstream in(dir.File("streets.owtd"), std::ios::binary);
    const std::vector<unsigned char> bytes{std::istreambuf_iterator<char>(in), {}};
    // The count comes first, then four words for each record, all 32 bits with the lowest byte
    // first: 0x80000000 becomes 00 00 00 80. A count of 3 also shows that the refused record was
    // not kept.
    const std::vector<unsigned char> expected = {3, 0, 0, 0,                                      //
                                                 1, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0, 0, 0, 3, 0, 0, 0,  //
                                                 1, 0, 0, 0, 0x11, 0, 0, 0, 0x21, 0, 0, 0, 1, 0, 0, 0,  //
                                                 4, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0x80, 2, 0, 0, 0};
    EXPECT_EQ(bytes, expected);
    EXPECT_EQ(COneWayTimeDomainCollector::Read(dir.Win("streets.owtd")), c.Records());
}
