// Seeded mutations and truncations of a valid table and its index: opening
// and reading every part must end in a clean error, never a crash.
#include <gtest/gtest.h>

#include <random>

#include "engine/Decompressor/Decompressor.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "tests/engine/table/TableTestUtil.h"

namespace {

using namespace kvodb_utils;

// Reads all a caller can read; returns the number of values formatted.
int ReadEverything(const std::string& path) {
    CTableDriver* d = CreateTableDriver();
    int formatted = 0;
    try {
        d->Open(tabletest::Wide(path).c_str(), nullptr, nullptr);
        CIndexParamSet info;
        d->GetTableInfo(&info);
        // The parity of the counts decides whether the blocks, and below the logical fields, are
        // loaded up front, so damaged tables are read both with and without that step.
        if (info.blockCount % 2) d->LoadBlocks();
        if (info.logicalFieldCount % 2) d->LoadLogicalFields();
        for (int l = 0; l < info.logicalFieldCount; ++l) {
            // The caller provides the room for the field's specInfo and states its capacity. The
            // buffer must outlive desc, which points into it.
            std::vector<BYTE> spec(256);
            CLogicalFieldDescription desc;
            desc.specInfo = spec.data();
            desc.specInfoCapacity = static_cast<int>(spec.size());
            try {
                d->GetLogicalField(l, &desc);
            } catch (const char*) {
                // A field that cannot be described is skipped, and the remaining ones are still
                // read.
                continue;
            }
            ICdfFormatter9x0* f = CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr);
            CPhysicalFieldDescriptor pd;
            const int p = d->GetLogicalFieldPhysicalField(l, &pd);
            // A negative index means no physical field; without a decompressor the block loop does
            // not run.
            CDecompressor* dec = p >= 0 ? CreateDecompressor(&pd.compressionKind, info.version > 0x8FF) : nullptr;
            for (int b = 0; b < info.blockCount && f && dec; ++b) {
                // Caught per block, so that one damaged mini-block does not keep the later ones
                // from being tried.
                try {
                    CBlockDescriptor bd;
                    d->GetBlock(b, &bd);
                    const std::int64_t size = d->GetMiniBlockSize(p, b);
                    std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
                    CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
                    d->ReadMiniBlock(p, b, &buf);
                    CDecodedBlock block, out;
                    block.rowCount = bd.rowCount;
                    dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
                    formatted += f->Format(&block, &out) ? 1 : 0;
                } catch (const char*) {
                } catch (const decore::Exception&) {
                }
            }
            if (d->HasExtent(l)) {
                CFieldExtent e;
                d->GetFieldExtent(l, &e);
                for (int b = 0; b < info.blockCount; ++b) {
                    CBlockExtent be;
                    d->GetBlockExtent(l, b, &be);
                }
            }
            if (dec) dec->Release();
            if (f) f->Release();
        }
    } catch (const char*) {
    } catch (const decore::Exception&) {
    }
    // Reached after a caught error as well, since the handlers above do not return.
    d->Release();
    return formatted;
}

TEST(TableFuzz, MutatedAndTruncatedTablesFailCleanly) {
    testsupport::TempDir dir;
    const std::string base = dir.File("cols");
    const auto source = shptable::Load(QUILLON_TEST_DATA_DIR "/shapefiles/columbus", 0x900);
    shptable::Write(source, base, 0x900, 10);
    const auto table = tabletest::ReadFile(base + ".kvo");
    const auto index = tabletest::ReadFile(base + ".kvi");
    // The undamaged table must yield values; otherwise the rounds below could pass without
    // reaching the decoders.
    ASSERT_GT(ReadEverything(base + ".kvo"), 0);

    // A fixed seed makes each run produce the same files, so a failing round can be repeated.
    std::mt19937 rng(20261218);
    const std::string path = dir.File("fuzz.kvo");
    for (int i = 0; i < 3000; ++i) {
        auto t = table, k = index;
        // Rounds 3, 7, 11 and so on damage the index, 750 of the 3000; the others damage the
        // table. The partner file is written unchanged.
        auto& target = (i % 4 == 3) ? k : t;
        const int edits = 1 + static_cast<int>(rng() % 6);
        // A truncation at position 0 empties the file, and the remainder by its size would then
        // divide by zero, so the edits stop.
        for (int e = 0; e < edits && !target.empty(); ++e) {
            const std::size_t at = rng() % target.size();
            switch (rng() % 5) {
                case 0: target[at] ^= static_cast<std::uint8_t>(1u << (rng() % 8)); break;
                case 1: target[at] = static_cast<std::uint8_t>(rng()); break;
                case 2: target.resize(at); break;
                // An insertion shifts all that follows, so stored positions no longer match.
                case 3: target.insert(target.begin() + static_cast<long>(at), static_cast<std::uint8_t>(rng())); break;
                // Both values have the top bit set, which in a 7-bit variable-length number means
                // that more bytes follow.
                default: target[at] = (rng() % 2) ? 0xFF : 0x80; break;
            }
        }
        // Both files are rewritten from fresh copies, so damage does not add up over the rounds.
        tabletest::WriteFile(path, t);
        tabletest::WriteFile(dir.File("fuzz.kvi"), k);
        // The count does not matter here; the round passes if the call returns.
        ReadEverything(path);
    }
}

}  // namespace
