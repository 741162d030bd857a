// The parcel adjustment on a job read from a text job file, at listing level
// 2 (every reduction message), the listing written to the scratch folder;
// the first byte picks the options.
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cadastral/adjust/Adjustment.h"
#include "cadastral/adjust/ListingPaths.h"
#include "cadastral/store/Job.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "tests/cadastral/support/JobGenerator.h"

QUILLON_FUZZ_TARGET(cadastraladjust) {
    fuzz::Input in{data, size};
    const unsigned mode = in.U8();
    // Jobs stay small: a few thousand bytes give a few hundred records.
    if (in.size > 64 * 1024) return 0;
    const std::string path = fuzz::ScratchFolder() + "/cadastraladjust.acs";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(in.data), in.size);
    win32::SetMessageBoxPolicy([](HWND, std::u16string_view, std::u16string_view, UINT) { return IDYES; });
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 400, nullptr, nullptr) != 0) return 0;
    cadastral::ResetJobToDefaults(&job);
    const std::u16string win = win32::FromHostPath(path);
    if (cadastral::OpenTextJob(&job, win, 0, nullptr) == 0) {
        cadastral::adjust::SetListingPaths(&job, win32::FromHostPath(fuzz::ScratchFolder() + "/cadastraladjust.lst"));
        cadastral::AdjustmentOptions* o = job.adjustmentOptions();
        o->ListingLevel = 2;
        o->HoldBoundary = (mode & 1) ? 1 : 0;
        o->UseDependentData = (mode & 2) ? 1 : 0;
        o->IncludeHistorical = (mode & 4) ? 0 : 1;
        o->ForceLinePoints = (mode & 16) ? 1 : 0;
        o->ForceStraightLines = (mode & 32) ? 1 : 0;
        cadastral::PointSnapshot before, after;
        std::u16string out;
        if (cadastral::adjust::RunAdjustment(&job, out, before, after) == 0 && (mode & 8)) {
            std::u16string error;
            cadastral::adjust::AcceptAdjustment(&job, after, error);
        }
    }
    cadastral::FreeJob(&job);
    win32::SetMessageBoxPolicy(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastraladjust) {
    // The last seed forces line points and straight lines.
    const std::uint8_t modes[] = {1, 6, 9, 12, 48};
    for (unsigned seed = 1; seed <= 5; ++seed) {
        cadastral::test::JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 3;
        o.lotsDeep = 2;
        o.blunders = seed % 2 && seed < 5;
        std::string text = cadastral::test::JobGenerator(o).Generate();
        std::vector<std::uint8_t> b{modes[seed - 1]};
        b.insert(b.end(), text.begin(), text.end());
        w.Put("cadastraladjust", b);
    }
}
