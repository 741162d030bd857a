/*
 * Builds the report as one string, appending the sections in a fixed order through small helpers
 * that each end their own lines, so callers of those helpers add a break only for an empty line.
 */
#include "handheld/transfer/TransferReport.h"

namespace handheld {
namespace {

constexpr char16_t kBreak[] = u"\r\n";

// Widening char by char is enough, as the text holds only ASCII digits and a possible minus sign.
std::u16string Number(std::int32_t n) {
    const std::string s = std::to_string(n);
    return std::u16string(s.begin(), s.end());
}

// For 5 layers of which 3 succeeded, the line ends in "5  (3 succeeded)".
std::u16string Counted(const char16_t* what, std::int32_t all, std::int32_t succeeded) {
    return std::u16string(what) + Number(all) + u"  (" + Number(succeeded) + u" succeeded)" + kBreak;
}

// The test for an empty line comes before the look at its first character; an empty line gets the
// error prefix with nothing after it.
void Lines(std::u16string& out, const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines)
        out += (!line.empty() && line[0] == u' ' ? line : u"Error reported on: " + line) + kBreak;
}

}  // namespace

std::u16string ComposeTransferReport(const TransferReportFields& f) {
    std::u16string out;
    out += u"Output Folder: " + f.outputFolder + kBreak;
    out += u"Map Name: " + f.mapFile + kBreak + kBreak;
    out += u"Projection: " + f.projection + kBreak + kBreak;
    out += u"Total Layers: " + Number(f.totalLayers) + kBreak;
    out += Counted(u"Total Feature Layers: ", f.featureLayers, f.featureLayersSucceeded);
    Lines(out, f.featureErrors);
    out += Counted(u"Total Image Layers: ", f.imageLayers, f.imageLayersSucceeded);
    Lines(out, f.imageLines);
    out += kBreak;
    for (const std::u16string& font : f.labelFonts) out += u"Label Fonts: " + font + kBreak;
    for (const std::u16string& font : f.symbolFonts) out += u"Symbol Fonts: " + font + kBreak;
    return out;
}

std::u16string TransferReportStatus(bool failed) {
    return failed ? u"Operation failed on at least one layer" : u"Operation successful";
}

}  // namespace handheld
