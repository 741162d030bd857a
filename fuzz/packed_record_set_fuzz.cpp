// Arbitrary bytes as a packed record set (the build's edge attribute file):
// opened, a value set in its first and last blocks (which decodes them), a
// field added, saved under another name and opened again.
#include <new>
#include <string>
#include <vector>

#include "engine/network/build/records/PackedRecordSet.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"
#include "tests/engine/network/build/records/PackedSetFile.h"

namespace {

using buildtest::I4;

// Runs a packed record set through open, edit, save and reopen, starting from a file of arbitrary
// bytes. Built makes the seeds with the same class: it creates three fields, sets two of them in
// every third record, saves, and returns the file's bytes, or an empty vector if a step fails. The
// set is closed before its file is read back.
std::vector<std::uint8_t> Built(std::uint32_t count, std::uint32_t perBlock) {
    const std::string host = fuzz::ScratchFolder() + "/seed.wt2";
    const std::u16string path = win32::FromHostPath(host);
    {
        netbuild::CPackedRecordSet set;
        int a = -1, b = -1, c = -1;
        if (!set.Create(path, count, perBlock) || !set.AddField(1, u"Length", 11, 0, false, false, I4(0), &a) ||
            !set.AddScaledField(2, u"Time", 1, 1, false, false, I4(3), 0.5, &b) ||
            !set.AddField(3, u"Class", 13, 0, true, false, I4(-1), &c))
            return {};
        for (std::uint32_t r = 0; r < count; r += 3) {
            set.SetValue(a, r, I4(static_cast<std::int32_t>(r * 7)));
            set.SetValue(c, r, I4(static_cast<std::int32_t>(r % 5)));
        }
        if (!set.Save() || !set.Close()) return {};
    }
    return fuzz::FileBytes(host);
}

}  // namespace

QUILLON_FUZZ_SEEDS(packed_record_set) {
    try {
        w.Put("packed_record_set", Built(10, 4));
        // 300 records in blocks of 128 make two full blocks and a last one of 44; the other seeds
        // have a short last block too.
        w.Put("packed_record_set", Built(300, 128));
        w.Put("packed_record_set", Built(1, 2048));
    } catch (CException* e) {
        e->Delete();
    }
}

QUILLON_FUZZ_TARGET(packed_record_set) {
    const std::string path = fuzz::PutFile("fuzz.wt2", data, size);
    const std::u16string saved = win32::FromHostPath(fuzz::ScratchFolder() + "/fuzz-saved.wt2");
    try {
        netbuild::CPackedRecordSet set;
        if (!set.Open(win32::FromHostPath(path))) return 0;
        const std::uint32_t n = set.GetRecordCount();
        for (int f = 0; f < set.GetFieldCount() && f < 8; ++f) {
            // Record 0 is tried even in a set with no records, so SetValue also meets an index
            // past the end. The last record needs the check, as n - 1 would wrap at 0.
            set.SetValue(f, 0, I4(f));
            if (n > 0) set.SetValue(f, n - 1, I4(-f));
        }
        int added = -1;
        set.AddField(0, u"Added", 1, 0, false, false, I4(9), &added);
        // The limit keeps a damaged file that claims a huge record count from making the save
        // slow.
        if (n > 0 && n <= 4096 && set.SaveAs(saved)) {
            set.Close();
            netbuild::CPackedRecordSet again;
            if (again.Open(saved) && again.GetRecordCount() > 0) again.SetValue(0, 0, I4(1));
        }
    } catch (CException* e) {
        e->Delete();
    } catch (const std::bad_alloc&) {
    }
    return 0;
}
