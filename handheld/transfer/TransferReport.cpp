#include "handheld/transfer/TransferReport.h"

#include "handheld/module/LindrelModule.h"
#include "platform/kernfold/kernfold.h"

namespace handheld {
namespace {

constexpr char16_t kBreak[] = u"\r\n";

std::u16string Line(unsigned id, const std::u16string& text) {
    return kf::String::Format(LindrelString(id).c_str(), text.c_str()).Text();
}

std::u16string Counts(unsigned id, std::int32_t a, std::int32_t b) {
    return kf::String::Format(LindrelString(id).c_str(), static_cast<long>(a), static_cast<long>(b)).Text();
}

void ErrorLines(std::u16string& out, const std::vector<std::u16string>& lines) {
    for (const std::u16string& line : lines) {
        out += !line.empty() && line[0] == u' ' ? line : Line(kReportErrorOn, line);
        out += kBreak;
    }
}

}  // namespace

std::u16string LindrelString(unsigned id) {
    kf::String s;
    s.LoadStringW(LindrelOwnModule(), id);
    return s.Text();
}

std::u16string ComposeTransferReport(const TransferReportFields& f) {
    std::u16string out;
    out += Line(kReportOutputFolder, f.outputFolder) + kBreak;
    out += Line(kReportMapName, f.mapFile) + kBreak + kBreak;
    out += Line(kReportProjection, f.projection) + kBreak + kBreak;
    out += kf::String::Format(LindrelString(kReportTotalLayers).c_str(), static_cast<long>(f.totalLayers)).Text() + kBreak;
    out += Counts(kReportFeatureLayers, f.featureLayers, f.featureLayersSucceeded) + kBreak;
    ErrorLines(out, f.featureErrors);
    out += Counts(kReportImageLayers, f.imageLayers, f.imageLayersSucceeded) + kBreak;
    ErrorLines(out, f.imageLines);
    out += kBreak;
    for (const std::u16string& font : f.labelFonts) out += Line(kReportLabelFont, font) + kBreak;
    for (const std::u16string& font : f.symbolFonts) out += Line(kReportSymbolFont, font) + kBreak;
    return out;
}

std::u16string TransferReportStatus(bool failed) { return LindrelString(failed ? kReportFailed : kReportSucceeded); }

}  // namespace handheld
