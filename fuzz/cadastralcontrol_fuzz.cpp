// Cadastral master control files in their six layouts (the first byte picks
// the layout, the name length and the file name's case), and the feet and
// inches reader on the same bytes.
#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "cadastral/geometry/ParcelQueries.h"
#include "cadastral/store/ControlPoints.h"
#include "cadastral/store/Job.h"
#include "cadastral/store/Mstr.h"
#include "cadastral/store/Points.h"
#include "cadastral/textjob/ControlSection.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {
// Picked by mode % 6; the sample files in the seeds stand in the same order and have to keep it.
const char* const kExtensions[] = {".T27", ".RES", ".GMA", ".FIN", ".rpt", ".csv"};
}

QUILLON_FUZZ_TARGET(cadastralcontrol) {
    fuzz::Input in{data, size};
    const unsigned mode = in.U8();
    const std::string path = fuzz::ScratchFolder() + "/cadastralcontrol" + kExtensions[mode % 6];
    // The temporary stream is destroyed at the end of this statement, which closes the file before
    // the master file reader opens it.
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(in.data), in.size);
    cadastral::CadastralJob job;
    if (cadastral::InitJob(&job, 50, nullptr, nullptr) != 0) return 0;
    {
        // The scope covers the calls that work on the current job and ends with this block, before
        // FreeJob.
        cadastral::CurrentJobScope scope(&job);
        cadastral::PointRecord p;
        p.number = 1;
        p.x = 1000.0;
        p.y = 2000.0;
        p.flags |= cadastral::pointflag::kInUse;
        cadastral::InsertPointInJob(&job, p);
        cadastral::ControlPointRecord c;
        c.number = 1;
        // The name is a string literal behind a cast, so nothing may write to it or free it.
        // Control SS1 refers to point 1 above, and the sample files name SS1 so that they can
        // match it.
        c.name = const_cast<char16_t*>(u"SS1");
        cadastral::AddControlPoint(&job, &c);
        cadastral::Mstr* reports[4] = {cadastral::mstr_new(), cadastral::mstr_new(), cadastral::mstr_new(),
                                       cadastral::mstr_new()};
        // The name length runs from 1 to 20: mode 12 gives 1 + 2 = 3, the length of "SS1".
        cadastral::UpdateControlFromMasterFile(win32::FromHostPath(path), 1 + static_cast<int>(mode / 6) % 20,
                                               reports[0], reports[1], reports[2], reports[3]);
        for (cadastral::Mstr*& m : reports) cadastral::mstr_free(&m);
        // Each byte becomes one UTF-16 unit, and at most 64 are taken.
        std::u16string text(in.data, in.data + std::min<std::size_t>(in.size, 64));
        double value = 0.0;
        cadastral::FeetInchesToFeet(value, text.c_str(), text.size());
    }
    cadastral::FreeJob(&job);
    return 0;
}

QUILLON_FUZZ_SEEDS(cadastralcontrol) {
    const std::vector<std::string> files = {
        "PM1        1000.500    2000.250\r\n           1000.500    2000.250    12.300SS1\r\n",
        "      SS1                                      1000.500    2000.250         12.000\r\n",
        "@#SS1                     1000.500        2000.250          12.000\r\n# remark\r\n",
        "1 1000.5 2000.25 'SS1'\r\n",
        "|   SS1                 1000.500        2000.250          12.000\r\n| pheader\r\n",
        "Name,X,Y\r\nSS1,1000.5,2000.25\r\n\"SS2\",1001,2001,3,B,C\r\n",
    };
    for (std::size_t k = 0; k < files.size(); ++k) {
        // Adding 12 leaves the layout at k, as (k + 12) % 6 is k, and sets the name length to 3.
        std::vector<std::uint8_t> b{static_cast<std::uint8_t>(k + 6 * 2)};
        b.insert(b.end(), files[k].begin(), files[k].end());
        w.Put("cadastralcontrol", b);
    }
    const std::string feet = "5-3 11/16";
    // Mode 5 also sends this text through the .csv layout, with a name length of 1.
    std::vector<std::uint8_t> f{5};
    f.insert(f.end(), feet.begin(), feet.end());
    w.Put("cadastralcontrol", f);
}
