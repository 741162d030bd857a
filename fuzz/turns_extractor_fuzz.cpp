// The rebuild's turns over a built network (berlin_adlershof's streets with
// their prohibited turns): the first byte picks the file the rest replaces,
// 0 the network's turn file, 1 the turn periods table, 2 the lowest level's
// topology offset file. The turns are read from the turn file with their
// periods and written as the rebuild's turn and period tables.
#include <filesystem>
#include <string>
#include <vector>

#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/extensions/routing/TurnFileSource.h"
#include "engine/extensions/routing/TurnsExtractor.h"
#include "fuzz/FuzzTarget.h"
#include "fuzz/TurnService.h"
#include "tests/engine/extensions/routing/FakeExtraction.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kPeriods = "turntimes.kvr";

// A periods table: the first turns restricted (value 1) or passable (0)
// from May 1st 10:00 to May 2nd 8:00.
void WritePeriods(const std::string& folder) {
    const std::string stem = folder + "/periods_src";
    SHPHandle shp = SHPCreate(stem.c_str(), SHPT_POINT);
    DBFHandle dbf = DBFCreate(stem.c_str());
    if (!shp || !dbf) {
        if (shp) SHPClose(shp);
        if (dbf) DBFClose(dbf);
        return;
    }
    for (const char* f : {"EID", "Level", "Start", "Stop", "Value"}) DBFAddField(dbf, f, FTInteger, 11, 0);
    routingext::STimeDomainPoint start, stop;
    start.kind = stop.kind = 1;
    start.month = stop.month = 5;
    start.day = 1;
    stop.day = 2;
    start.hour = 10;
    stop.hour = 8;
    for (int r = 0; r < 6; ++r) {
        double x = 13.5, y = 52.4;
        SHPObject* o = SHPCreateSimpleObject(SHPT_POINT, 1, &x, &y, nullptr);
        SHPWriteObject(shp, -1, o);
        SHPDestroyObject(o);
        const int values[] = {r, 0, static_cast<int>(start.Encode()), static_cast<int>(stop.Encode()), r % 2};
        for (int c = 0; c < 5; ++c) DBFWriteIntegerAttribute(dbf, r, c, values[c]);
    }
    SHPClose(shp);
    DBFClose(dbf);
    shptable::Write(shptable::Load(stem, 0x200), folder + "/periods", 0x200, 2);
    fs::rename(folder + "/periods.kvo", folder + "/" + kPeriods);
}

// By pick: the turn file, the periods, the lowest level's topology.
const fuzz::SPickedFiles& Files() {
    static const fuzz::SPickedFiles f = [] {
        fuzz::SPickedFiles n;
        const fuzz::STurnService& t = fuzz::TurnService();
        if (t.rs.empty()) return n;
        try {
            WritePeriods(t.folder);
        } catch (...) {
        }
        n.Keep({t.turnFile, t.folder + "/" + kPeriods, t.folder + "/streets.tpc"});
        return n;
    }();
    return f;
}

}  // namespace

QUILLON_FUZZ_SEEDS(turns_extractor) { Files().Seeds(w, "turns_extractor"); }

QUILLON_FUZZ_TARGET(turns_extractor) {
    const fuzz::SPickedFiles& f = Files();
    const fuzz::STurnService& t = fuzz::TurnService();
    if (f.paths.empty() || size == 0) return 0;
    const std::size_t pick = f.Replace(data, size);
    try {
        routingext::CTurnFileSource source;
        const bool loaded = source.Load(t.rs, win32::FromHostPath(f.paths[1]));
        std::vector<int> rows;
        for (int r = 0; r < 4096; ++r) rows.push_back(r);
        routing_test::Extraction extraction(rows);
        CMyUnkPtr<routingext::CDDAExtractedOIDsMap> map;
        CreateCounted<routingext::CDDAExtractedOIDsMap>(map);
        map->Attach(&extraction);
        routingext::STurnsContext context;
        context.map = map;
        context.level0 = win32::FromHostPath(f.paths[2]);
        context.service = t.rs;
        context.timeDomainHref = win32::FromHostPath(kPeriods);
        context.turnFeatures = loaded ? &source : nullptr;
        routingext::CRebuildTempFolder temp;
        context.temp = &temp;
        routingext::CTurnsExtractor extractor(context);
        extractor.Run();
        map->Attach(nullptr);
    } catch (CException* e) {
        e->Delete();
    }
    f.Restore(pick);
    return 0;
}
