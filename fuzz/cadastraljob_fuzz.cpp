// Cadastral text job files: the whole-job open and the merge with its
// finishing steps.
#include <fstream>
#include <cstdint>
#include <string>
#include <vector>

#include "cadastral/store/Job.h"
#include "cadastral/textjob/JobParameters.h"
#include "cadastral/textjob/TextJob.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/dialog.h"
#include "platform/win32/paths.h"
#include "tests/cadastral/support/JobGenerator.h"

QUILLON_FUZZ_TARGET(cadastraljob) {
    fuzz::Input in{data, size};
    // Bit 0 answers message boxes with yes, bit 1 merges into the empty job instead of opening,
    // bit 2 merges after an open, bit 3 sets keep and bit 4 shrinks the window for the first kind
    // of merge.
    const unsigned mode = in.U8();
    const std::string path = fuzz::ScratchFolder() + "/cadastraljob.acs";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(in.data), in.size);
    // Refused records: go on, or stop at the first, by the mode.
    win32::SetMessageBoxPolicy([mode](HWND, std::u16string_view, std::u16string_view, UINT) {
        return (mode & 1) ? IDYES : IDNO;
    });
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 200, nullptr, nullptr) != 0) return 0;
    cadastral::ResetJobToDefaults(&job);
    const std::u16string win = win32::FromHostPath(path);
    std::u16string wkt;
    cadastral::ReadJobProjection(&job, win, wkt);
    const int keep = (mode & 8) ? 1 : 0;
    if (mode & 2) {
        // A small window, so that the clean-up behind the merge cuts parcels loose.
        if (mode & 16) job.xMax = job.yMax = 50.0;
        // The start has to be noted before the merge adds anything, because the finishing step is
        // told from these marks where the merged part begins.
        const cadastral::MergeStart s = cadastral::NoteMergeStart(&job);
        if (cadastral::MergeTextJob(&job, win, 1, 1, 1, nullptr) == 0)
            cadastral::FinishMergeWithPoints(&job, s.lastParcel, s.numberBase, s.lastControl, keep, s.lastPlan);
    } else if (cadastral::OpenTextJob(&job, win, 0, nullptr) == 0) {
        std::u16string content;
        cadastral::TextJobContent(&job, 0, content, nullptr);
        if (mode & 4) {
            // The same file is merged into the job that already holds it, so its plans, parcels
            // and numbers all meet themselves again.
            const cadastral::MergeStart s = cadastral::NoteMergeStart(&job);
            if (cadastral::MergeTextJob(&job, win, 1, 1, 0, nullptr) == 0)
                cadastral::FinishMergeWithoutPoints(&job, s.lastParcel, s.numberBase, s.lastControl, keep, s.lastPlan);
            // Writes the job out a second time, now with the merged records, even when the merge
            // was refused.
            cadastral::TextJobContent(&job, 0, content, nullptr);
        }
    }
    cadastral::FreeJob(&job);
    // Clears the handler, which carries this input's mode, before another input runs.
    win32::SetMessageBoxPolicy(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastraljob) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        cadastral::test::JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 2;
        o.lotsDeep = 1;
        o.historical = seed == 2;
        std::string text = cadastral::test::JobGenerator(o).Generate();
        // A loose numbered parcel with database identifiers and a typed line.
        text += "[PARCELS]\r\nPlan=\"LOOSE\",Lot=\"L1\",Group=3,DBParcelid=44,&\r\n"
                "    From=1,To=2,Brg= 900000,Dist=10.0000,Type=995,DBLineid=5,&\r\n"
                "    From=2,To=1,Brg=2700000,Dist=10.0000\r\n\r\n";
        // The bare seed number is itself a mode: 1 opens the file and answers yes, 2 merges and
        // answers no, 3 merges and answers yes. The other four cover keep, the small window, and
        // the merge after an open with and without keep.
        for (std::uint8_t mode : {seed, 2u | 8u, 2u | 16u, 4u | 8u, 4u}) {
            std::vector<std::uint8_t> b{mode};
            b.insert(b.end(), text.begin(), text.end());
            w.Put("cadastraljob", b);
        }
    }
}
