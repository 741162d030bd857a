// Cadastral text job files: the whole-job open and the merge.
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
    if (mode & 2) {
        cadastral::MergeTextJob(&job, win, 1, 1, 1, nullptr);
    } else if (cadastral::OpenTextJob(&job, win, 0, nullptr) == 0) {
        std::u16string content;
        cadastral::TextJobContent(&job, 0, content, nullptr);
        if (mode & 4) cadastral::MergeTextJob(&job, win, 1, 1, 1, nullptr);
    }
    cadastral::FreeJob(&job);
    win32::SetMessageBoxPolicy(nullptr);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastraljob) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        cadastral::test::JobGeneratorOptions o;
        o.seed = seed;
        o.lotsAcross = 2;
        o.lotsDeep = 1;
        std::string text = cadastral::test::JobGenerator(o).Generate();
        std::vector<std::uint8_t> b{static_cast<std::uint8_t>(seed)};
        b.insert(b.end(), text.begin(), text.end());
        w.Put("cadastraljob", b);
    }
}
