// The get-data report: its lines in order, each ending with CR LF.
#include <gtest/gtest.h>

#include <string>

#include "handheld/transfer/TransferReport.h"

namespace {

// Passes filled-in fields to ComposeTransferReport and compares the whole text, so a moved line or
// a lost line ending fails. Empty lists add no lines, while empty strings still get their
// headings. In the error lists, a plain layer name gains "Error reported on: ", but an explanation
// that starts with spaces is written as it stands. The five numbers are all layers, then feature
// layers and their successes, then image layers and theirs.
TEST(HandheldTransferReport, LinesInOrder) {
    struct Case {
        const char* what;
        handheld::TransferReportFields fields;
        std::u16string want;
    } cases[] = {
        {"nothing failed, no fonts",
         {u"C:\\Crew", u"Fennic.vzm", u"NAD83", 2, 1, 1, 1, 1, {}, {}, {}, {}},
         u"Output Folder: C:\\Crew\r\nMap Name: Fennic.vzm\r\n\r\nProjection: NAD83\r\n\r\nTotal Layers: 2\r\n"
         u"Total Feature Layers: 1  (1 succeeded)\r\nTotal Image Layers: 1  (1 succeeded)\r\n\r\n"},
        {"errors, explanations and fonts",
         {u"", u"", u"", 3, 2, 0, 1, 0,
          {u"Roads 2", u"   (references the same data source as layer: Roads)"},
          {u"  (Scene not copied, current extent did not include layers)", u"Scene"},
          {u"Arial", u"Tahoma"},
          {u"Field Markers"}},
         u"Output Folder: \r\nMap Name: \r\n\r\nProjection: \r\n\r\nTotal Layers: 3\r\n"
         u"Total Feature Layers: 2  (0 succeeded)\r\nError reported on: Roads 2\r\n"
         u"   (references the same data source as layer: Roads)\r\n"
         u"Total Image Layers: 1  (0 succeeded)\r\n  (Scene not copied, current extent did not include layers)\r\n"
         u"Error reported on: Scene\r\n\r\nLabel Fonts: Arial\r\nLabel Fonts: Tahoma\r\n"
         u"Symbol Fonts: Field Markers\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(handheld::ComposeTransferReport(c.fields), c.want);
    }
    // The argument tells whether a layer failed, so false selects the success text.
    EXPECT_EQ(handheld::TransferReportStatus(false), u"Operation successful");
    EXPECT_EQ(handheld::TransferReportStatus(true), u"Operation failed on at least one layer");
}

}  // namespace
