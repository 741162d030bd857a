/*
 * Builds the starting inputs of the fuzz targets from test data. MakeSeeds first runs the makers
 * that targets registered, then packs test files into the byte layouts the targets take. Sample
 * shapefiles are also written as tables in the scratch folder, which yield whole-table,
 * table-with-index, column and shape seeds. One SeedWriter passes through all of it, so its
 * counter numbers the files and ends as the result. A failing maker or table conversion is caught,
 * and the seeds that follow are still made.
 */
#include "fuzz/Seeds.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <utility>
#include <vector>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"
#include "platform/win32/registry.h"

#ifndef QUILLON_TEST_DATA_DIR
#error "QUILLON_TEST_DATA_DIR names the test data"
#endif

namespace fuzz {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, not an error, so callers with optional files
// test for existence first.
Bytes Read(const fs::path& p) {
    std::ifstream f(p, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

// Low byte first, as Input::U32 reads it back: 0x0102 becomes 02 01 00 00.
void PutU32(Bytes& b, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b.push_back(static_cast<std::uint8_t>(v >> (8 * k)));
}

// Puts a zero after each character, which is correct UTF-16LE for ASCII text only. No terminator
// is written, since Input::Text reads to the end of the input.
Bytes Wide(const char* text) {
    Bytes b;
    for (const char* c = text; *c; ++c) b.insert(b.end(), {static_cast<std::uint8_t>(*c), 0});
    return b;
}

// A shapefile as the shapefile targets take it: the byte first, u32 length
// of the .shp, u32 length of the .shx, the .shp, the .shx, the .dbf.
Bytes PackedShapefile(const fs::path& base, std::uint8_t first) {
    const Bytes shp = Read(base.string() + ".shp"), shx = Read(base.string() + ".shx"), dbf = Read(base.string() + ".dbf");
    Bytes packed = {first};
    PutU32(packed, static_cast<std::uint32_t>(shp.size()));
    PutU32(packed, static_cast<std::uint32_t>(shx.size()));
    packed.insert(packed.end(), shp.begin(), shp.end());
    packed.insert(packed.end(), shx.begin(), shx.end());
    packed.insert(packed.end(), dbf.begin(), dbf.end());
    return packed;
}

using Writer = SeedWriter;

// Keeps makers in the order of registration, and unlike the map of targets keeps two of the same
// name. The local static makes it usable from other files' static initialisers.
std::vector<std::pair<std::string, SeedMaker>>& SeedMakers() {
    static std::vector<std::pair<std::string, SeedMaker>> makers;
    return makers;
}

// Column seeds: the first mini-block of every field of a table.
void ColumnSeeds(Writer& w, const std::string& kvo) {
    using namespace kvodb_utils;
    CTableDriver* d = CreateTableDriver();
    try {
        d->Open(win32::FromHostPath(kvo).c_str(), nullptr, nullptr);
        CIndexParamSet info;
        d->GetTableInfo(&info);
        for (int l = 0; l < info.logicalFieldCount; ++l) {
            // The spare byte keeps the buffer non-empty for a field whose spec size is 0; the
            // resize below cuts it to the size the driver reported.
            Bytes spec(static_cast<std::size_t>(d->GetLogicalFieldSpecInfoSize(l)) + 1);
            CLogicalFieldDescription desc;
            desc.specInfo = spec.data();
            desc.specInfoCapacity = static_cast<int>(spec.size());
            d->GetLogicalField(l, &desc);
            spec.resize(static_cast<std::size_t>(desc.specInfoSize));
            CPhysicalFieldDescriptor pd;
            const int p = d->GetLogicalFieldPhysicalField(l, &pd);
            CBlockDescriptor bd;
            d->GetBlock(0, &bd);
            const std::int64_t size = d->GetMiniBlockSize(p, 0);
            // The read gets 20 bytes of room beyond the block's size, and the resize after it
            // drops them so that they do not end up in the seed.
            Bytes mini(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(mini.size()), mini.data()};
            d->ReadMiniBlock(p, 0, &buf);
            mini.resize(static_cast<std::size_t>(size));
            const CompressionKindInfo* kind = FindCompressionKind(pd.compressionKind);
            CShapeSettings ss;
            // Bit 0 tells versions above 0x8FF; the next two bits hold the shape kind, counted
            // from the value kind 50 that ReadField uses. Shape type 15 in a version 0x900 table
            // has last digit 5, so the kind is 1 and flags become 1 | 1 << 1 = 3.
            std::uint8_t flags = info.version > 0x8FF ? 1 : 0;
            ICdfFormatter9x0* f = CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr);
            if (f && f->GetShapeSettings(&ss)) {
                const std::uint32_t t = ss.shapeType % 10;
                flags |= static_cast<std::uint8_t>((t == 3 ? 0 : t == 5 ? 1 : t == 8 ? 3 : 2) << 1);
            }
            if (f) f->Release();
            // The seed stores the spec's length in one byte, so a longer spec cannot be expressed.
            // A compression kind missing from the table has no index to store.
            if (!kind || spec.size() > 255) continue;
            // The pointer difference is the kind's index in the table. The row count keeps its low
            // 16 bits, low byte first: 300 rows become 2C 01.
            Bytes seed = {static_cast<std::uint8_t>(kind - CompressionKindTable()),
                          static_cast<std::uint8_t>(FindLogicalType(desc.logicalType)), flags,
                          static_cast<std::uint8_t>(bd.rowCount), static_cast<std::uint8_t>(bd.rowCount >> 8),
                          static_cast<std::uint8_t>(spec.size())};
            seed.insert(seed.end(), spec.begin(), spec.end());
            seed.insert(seed.end(), mini.begin(), mini.end());
            w.Put("column", seed);
        }
    } catch (...) {
    }
    // Reached after a failure too, because the catch above swallows it; column seeds written
    // before the failure stay.
    d->Release();
}

// Gets a genuine registry file by writing two values through the registry calls while
// WIN32_REGISTRY_DIR points into the scratch folder. The setting belongs to the whole process, so
// it is put back before returning.
void RegistrySeed(Writer& w) {
    const fs::path dir = fs::path(ScratchFolder()) / "registry-seed";
    fs::create_directories(dir);
    const char* old = std::getenv("WIN32_REGISTRY_DIR");
    // Copied because the setenv below may invalidate the pointer getenv returned.
    const std::string keep = old ? old : "";
    ::setenv("WIN32_REGISTRY_DIR", dir.c_str(), 1);
    win32::testing::ReloadRegistry();
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quillon\\Seeds", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) == 0) {
        const DWORD n = 42;
        RegSetValueExW(key, u"Count", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&n), sizeof n);
        const char16_t text[] = u"a text value";
        // sizeof counts bytes and includes the terminating zero, as REG_SZ data should.
        RegSetValueExW(key, u"Name", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
        RegCloseKey(key);
    }
    if (old) ::setenv("WIN32_REGISTRY_DIR", keep.c_str(), 1);
    else ::unsetenv("WIN32_REGISTRY_DIR");
    // Must follow the restored variable, so that the reload no longer sees the scratch folder.
    win32::testing::ReloadRegistry();
    // Without the test, a registry file that was not written would become an empty seed.
    if (fs::exists(dir / "registry.dat")) w.Put("registry", Read(dir / "registry.dat"));
}

}  // namespace

// The result lets the seeds macro call this from a static initialiser, so makers are listed before
// main runs.
bool RegisterSeeds(const char* name, SeedMaker maker) {
    SeedMakers().emplace_back(name, maker);
    return true;
}

int MakeSeeds(const std::string& folder) {
    Writer w{folder};
    for (const auto& [name, maker] : SeedMakers()) {
        try {
            // Caught per maker, so one failure costs that maker's remaining seeds and not those of
            // the others.
            maker(w);
        } catch (...) {
            std::fprintf(stderr, "seeds of %s: failed\n", name.c_str());
        }
    }
    const fs::path data = fs::path(QUILLON_TEST_DATA_DIR) / "shapefiles";
    const fs::path scratch = fs::path(ScratchFolder()) / "seed-tables";
    fs::create_directories(scratch);
    for (const char* name : {"columbus", "eire", "storms_xyzm", "naturalearth_cities"}) {
        const fs::path base = data / name;
        w.Put("dbf", Read(base.string() + ".dbf"));
        Bytes packed = PackedShapefile(base, 1);
        w.Put("shapefile", packed);
        // Reuses the packed bytes and changes just the leading one, which the engine_table target
        // takes as its block size choice.
        packed[0] = 0;  // 256 rows a block, then 7
        w.Put("engine_table", packed);
        packed[0] = 7;
        w.Put("engine_table", packed);
        // One version on either side of the 0x8FF limit, so column seeds come with flag bit 0 both
        // clear and set.
        for (int version : {0x200, 0x900}) {
            try {
                const shptable::Source s = shptable::Load(base.string(), version);
                // The version is appended in decimal, giving names such as columbus512 and
                // columbus2304, so the two tables do not overwrite each other.
                const std::string out = (scratch / (std::string(name) + std::to_string(version))).string();
                shptable::Write(s, out, version, 16);
                const Bytes kvo = Read(out + ".kvo"), kvi = Read(out + ".kvi");
                w.Put("table", kvo);
                w.Put("street_table_fields", kvo);
                w.Put("kvo_table", kvo);
                Bytes both;
                // The length in front tells where the table ends and the index begins, the same
                // layout TableWithIndex makes.
                PutU32(both, static_cast<std::uint32_t>(kvo.size()));
                both.insert(both.end(), kvo.begin(), kvo.end());
                both.insert(both.end(), kvi.begin(), kvi.end());
                w.Put("kvi", both);
                ColumnSeeds(w, out + ".kvo");
                // Counts over all columns of the table. Empty shapes fail the first test below and
                // are not counted, so up to four non-empty ones are written.
                int shapes = 0;
                for (const auto& c : s.columns)
                    for (const auto& sh : c.shapes)
                        if (sh.GetSize() && shapes++ < 4) w.Put("shape", Bytes(sh.GetData(), sh.GetData() + sh.GetSize()));
            } catch (...) {
            }
        }
    }
    // The routing service's tables: its streets and speed tables, and the
    // prohibited turns a rebuild's turns come from.
    const fs::path routing = fs::path(QUILLON_TEST_DATA_DIR) / "routing" / "berlin_adlershof";
    for (const char* t : {"streets.kvo", "streets.rsx/speedskvo.kvo"})
        if (fs::exists(routing / t)) {
            w.Put("table", Read(routing / t));
            w.Put("street_table_fields", Read(routing / t));
            w.Put("kvo_table", Read(routing / t));
        }
    // Streets with null names and lanes for the engine's writer.
    const fs::path streets = fs::path(QUILLON_TEST_DATA_DIR) / "streets" / "kirchberg" / "streets";
    if (fs::exists(streets.string() + ".shp")) w.Put("engine_table", PackedShapefile(streets, 5));
    const fs::path turns = fs::path(QUILLON_TEST_DATA_DIR) / "streets" / "berlin_adlershof" / "prohibited_turns.dbf";
    if (fs::exists(turns)) w.Put("dbf", Read(turns));
    for (const char* cpg : {"UTF-8", "CP1251", "65001"}) {
        // Three leading bytes, then the name's characters without a terminating zero.
        Bytes b = {0, 0, 64};
        b.insert(b.end(), cpg, cpg + std::strlen(cpg));
        w.Put("codepage", b);
    }
    w.Put("codepage", {6, 0, 32, 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4});  // page 932 text
    w.Put("codepage", {2, 0, 16, 0xCC, 0xEE, 0xF1, 0xEA, 0xE2, 0xE0});  // page 866 bytes
    for (const char* t : {"12345", "-9223372036854775808", "1.5e10", "  -0.25", "%Y-%m-%d %H:%M:%S", "%#c %j %U %a"}) {
        Bytes b = {100, 3, 14, 10, 2, 40, 0};
        const Bytes text = Wide(t);
        b.insert(b.end(), text.begin(), text.end());
        w.Put("text", b);
    }
    for (const char* p : {"C:\\dir\\sub\\file.ext", "\\\\server\\share\\a.b.c", "relative\\..\\x", "D:", "a/b\\c."}) {
        // Two leading bytes, then the path in UTF-16LE: "D:" gives 40 08 44 00 3A 00 in hex.
        Bytes b = {64, 8};
        const Bytes text = Wide(p);
        b.insert(b.end(), text.begin(), text.end());
        w.Put("path", b);
    }
    RegistrySeed(w);
    return w.count;
}

}  // namespace fuzz
