// The object list's cell texts: 10^5 cells (lengths and angles, the default
// format of each looked up per cell as the list does) through the
// extension's units with their cached format environment (one per process),
// against the same environment reading the registry on every cell. Both sides' texts are
// compared; prints the median times of 7 runs and their ratio.
#include <chrono>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "bench/support/Median.h"
#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/editor/Bramwick.h"
#include "survey/editor/BramwickEditing.h"
#include "survey/explorer/panes/ExplorerPanes.h"
#include "survey/uom/Environment.h"
#include "survey/uom/Interfaces.h"
#include "tests/support/RegistryDump.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCells = 100000, kRuns = 7;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// One cell as the list formats it: the type of the column's category, its
// default format, the text.
std::u16string Cell(survey::ListUnits& units, IUID* category, double value) {
    LONG type = -1;
    if (FAILED(units.GetType(category, &type))) return u"?type";
    _com_ptr_t<IUOMFormat> format;
    if (FAILED(units.GetDefaultFormat(type, &format)) || !format) return u"?format";
    BSTR text = nullptr;
    if (FAILED(format->Format(value, -1, &text))) return u"?text";
    std::u16string s = text ? std::u16string(text) : std::u16string();
    SysFreeString(text);
    return s;
}

}  // namespace

int main() {
    testsupport::ScratchRegistry registry;
    com::RegisterComClasses();
    survey::BramwickServer().AddToClassTable();
    _com_ptr_t<IUnknown> extension;
    if (FAILED(survey::CreateBramwick(&extension))) return 1;
    _com_ptr_t<IBramwickUnits> units(extension);
    _com_ptr_t<IUOMFmtEnvironment> environment;
    if (!units || FAILED(environment.CreateInstance(CLSID_UOMFmtEnvironment))) return 1;

    // A stored default (degrees, minutes and seconds for angles), so the
    // registry path reads a value rather than falling back.
    _com_ptr_t<IUID> length, angle, dmsId;
    if (FAILED(units->GetCategory(1, &length)) || FAILED(units->GetCategory(2, &angle))) return 1;
    dmsId.CreateInstance(CLSID_UID);
    GUID g{};
    com::ParseGuid(u"{877EBBEF-8D0C-4A8B-8C08-72C0023E4BCF}", &g);
    survey::PutGuidIntoUID(dmsId, g);
    _com_ptr_t<IUOMFormat> dms;
    if (FAILED(environment->GetFormat(angle, dmsId, &dms)) || FAILED(environment->SetDefaultFormat(dms))) return 1;

    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> values(-360.0, 360.0);
    std::vector<double> cells(kCells);
    for (double& v : cells) v = values(random);

    survey::ExtensionListUnits list(units);
    auto cached = [&](bool on) -> survey::ListUnits& {
        survey::SetDefaultFormatCaching(environment, on);
        return list;
    };
    std::vector<std::u16string> a(kCells), b(kCells);
    std::vector<double> fast, slow;
    for (int run = 0; run < kRuns; ++run) {
        cached(true);
        auto t = Clock::now();
        for (int i = 0; i < kCells; ++i) a[i] = Cell(list, i % 2 ? angle : length, cells[i]);
        fast.push_back(Seconds(t));
        cached(false);
        t = Clock::now();
        for (int i = 0; i < kCells; ++i) b[i] = Cell(list, i % 2 ? angle : length, cells[i]);
        slow.push_back(Seconds(t));
    }
    // The lookups alone, without the texts.
    auto lookups = [&](survey::ListUnits& u) {
        const auto t = Clock::now();
        for (int i = 0; i < kCells; ++i) {
            _com_ptr_t<IUOMFormat> format;
            u.GetDefaultFormat(i % 2 ? 2 : 1, &format);
        }
        return Seconds(t);
    };
    std::vector<double> fastLookups, slowLookups;
    for (int run = 0; run < kRuns; ++run) {
        fastLookups.push_back(lookups(cached(true)));
        slowLookups.push_back(lookups(cached(false)));
    }
    survey::SetDefaultFormatCaching(environment, true);
    std::size_t differ = 0;
    for (int i = 0; i < kCells; ++i) differ += a[i] != b[i] || a[i].empty() || a[i][0] == u'?';
    const double f = quillon_bench::Median(fast), s = quillon_bench::Median(slow);
    std::printf("list cells: %d formatted with the cached environment %.4f s, through the registry %.4f s, "
                "uncached/cached %.2f; texts differing or failed %zu\n",
                kCells, f, s, s / f, differ);
    const double fl = quillon_bench::Median(fastLookups), sl = quillon_bench::Median(slowLookups);
    std::printf("default formats alone: cached %.4f s, through the registry %.4f s, uncached/cached %.2f\n", fl, sl,
                sl / fl);
    std::string sample;
    for (char16_t c : a[1]) sample += static_cast<char>(c < 128 ? c : '?');
    std::printf("(angle cell sample: %s)\n", sample.c_str());
    return differ == 0 ? 0 : 1;
}
