// The report text of a get-data run, line by line with CR LF, and its
// status line.
#include <gtest/gtest.h>

#include "handheld/transfer/TransferReport.h"

namespace {

TEST(TransferReport, LinesInOrder) {
    handheld::TransferReportFields f;
    f.outputFolder = u"C:\\Data\\Crew";
    f.mapFile = u"C:\\Data\\Crew\\Fennic.vzm";
    f.projection = u"NAD_1983_UTM_Zone_17N";
    f.totalLayers = 4;
    f.featureLayers = 3;
    f.featureLayersSucceeded = 1;
    f.imageLayers = 1;
    f.featureErrors = {u"Roads 2", u"   (references the same data source as layer: Roads)", u"Parcels"};
    f.imageLines = {u"  (Ortho not copied, current extent did not include layers)"};
    f.labelFonts = {u"Arial", u"Tahoma"};
    f.symbolFonts = {u"Vosk Fennic"};
    EXPECT_EQ(handheld::ComposeTransferReport(f),
              u"Output Folder: C:\\Data\\Crew\r\n"
              u"Map Name: C:\\Data\\Crew\\Fennic.vzm\r\n"
              u"\r\n"
              u"Projection: NAD_1983_UTM_Zone_17N\r\n"
              u"\r\n"
              u"Total Layers: 4\r\n"
              u"Total Feature Layers: 3  (1 succeeded)\r\n"
              u"Error reported on: Roads 2\r\n"
              u"   (references the same data source as layer: Roads)\r\n"
              u"Error reported on: Parcels\r\n"
              u"Total Image Layers: 1  (0 succeeded)\r\n"
              u"  (Ortho not copied, current extent did not include layers)\r\n"
              u"\r\n"
              u"Label Fonts: Arial\r\n"
              u"Label Fonts: Tahoma\r\n"
              u"Symbol Fonts: Vosk Fennic\r\n");
}

TEST(TransferReport, EmptyRunAndStatus) {
    EXPECT_EQ(handheld::ComposeTransferReport({}),
              u"Output Folder: \r\nMap Name: \r\n\r\nProjection: \r\n\r\nTotal Layers: 0\r\n"
              u"Total Feature Layers: 0  (0 succeeded)\r\nTotal Image Layers: 0  (0 succeeded)\r\n\r\n");
    EXPECT_EQ(handheld::TransferReportStatus(false), u"Operation successful");
    EXPECT_EQ(handheld::TransferReportStatus(true), u"Operation failed on at least one layer");
    EXPECT_EQ(handheld::LindrelString(handheld::kReportNotWritten), u"Not Written.");
}

}  // namespace
