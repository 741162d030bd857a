// netroute: the test router. A heap Dijkstra (4-ary heap) over the directed
// edges of an opened network's first level that uses only the network
// reader's walk: OpenRoutingNetwork, a level reader, the turn enumerator's
// Start / Next / GetEdge / GetOtherJunction / GetEdgeValue / GetCost
// (a cost of -1 forbids the turn).
//
//   netroute NET.rs --from X,Y --to X,Y [--attribute Length|Time|NAME] [--at ISO-time]
//   netroute NET.rs --pairs FILE.csv [...]
//   --attribute names any edge attribute of the level, a stored source
//   field ("cost") as well (default Length); --no-turn-angles opens the
//   network with the level flag set, so no turn costs from turn angles
//   --level N routes on level N (default 1); its --streets then is a
//   shapefile whose records are that level's edges
//   options: --streets FILE.shp (default: the shapefile beside the
//   network's first source), --cold (ReleaseCaches before each query),
//   --cache-size N (the block cache's entries), --dump-edges FILE.csv (every directed edge a route may start on, with
//   its value: "fid,d,cost"), --turn-costs (a fourth column "turns": the
//   sum of the path's turn costs)
//
// Junctions are found by the exact coordinates of the streets' end points
// in the shapefile. Pairs: header "id,from_x,from_y,to_x,to_y". Output on
// standard output: "id,cost,edges", cost with %.9g (-1 without a path, 0
// for source = target), edges "<record><+|->" separated by blanks: the
// 0-based record of the street in the shapefile, + along its digitised
// direction, - against it.
//
// Exit: 0 routed, 1 the network or the streets cannot be read, 2 usage or
// a coordinate that is no street end point.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <queue>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "platform/com/variant.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/netroute/Router.h"

namespace {

using netroute::CRouter;
using netroute::SPoint;
using netroute::StreetOf;

struct SQuery {
    std::string id;
    SPoint from, to;
};

[[noreturn]] void Fail(int code, const std::string& text) {
    std::fprintf(stderr, "netroute: %s\n", text.c_str());
    std::exit(code);
}

std::string Narrow(const std::u16string& s) {
    std::string out;
    win32::Utf8FromUtf16(s, out);
    return out;
}

bool ParseDouble(const std::string& text, double* out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    *out = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(*out);
}

SPoint ParsePoint(const std::string& text) {
    const std::size_t comma = text.find(',');
    SPoint p;
    if (comma == std::string::npos || !ParseDouble(text.substr(0, comma), &p.x) ||
        !ParseDouble(text.substr(comma + 1), &p.y))
        Fail(2, "not a coordinate pair: " + text);
    return p;
}

std::vector<std::string> SplitCsv(const std::string& line) {
    std::vector<std::string> out;
    std::stringstream s(line);
    std::string field;
    while (std::getline(s, field, ',')) out.push_back(field);
    if (!line.empty() && line.back() == ',') out.emplace_back();
    return out;
}

std::vector<SQuery> ReadPairs(const std::string& path) {
    std::ifstream in(path);
    if (!in) Fail(2, path + ": cannot be read");
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line != "id,from_x,from_y,to_x,to_y") Fail(2, path + ": the header is not id,from_x,from_y,to_x,to_y");
    std::vector<SQuery> out;
    int row = 1;
    while (std::getline(in, line)) {
        ++row;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        const std::vector<std::string> f = SplitCsv(line);
        SQuery q;
        if (f.size() != 5 || !ParseDouble(f[1], &q.from.x) || !ParseDouble(f[2], &q.from.y) ||
            !ParseDouble(f[3], &q.to.x) || !ParseDouble(f[4], &q.to.y))
            Fail(2, path + ": row " + std::to_string(row) + " is not id and four coordinates");
        q.id = f[0];
        out.push_back(q);
    }
    return out;
}

// "YYYY-MM-DDTHH:MM[:SS]" as a date value (days).
double ParseTime(const std::string& text) {
    SYSTEMTIME t{};
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second);
    if (n < 5) Fail(2, "not an ISO time: " + text);
    t.wYear = static_cast<WORD>(year);
    t.wMonth = static_cast<WORD>(month);
    t.wDay = static_cast<WORD>(day);
    t.wHour = static_cast<WORD>(hour);
    t.wMinute = static_cast<WORD>(minute);
    t.wSecond = static_cast<WORD>(second);
    DATE value = 0;
    if (!SystemTimeToVariantTime(&t, &value)) Fail(2, "not an ISO time: " + text);
    return value;
}

// The end points of every street of the shapefile, by record.
std::vector<std::pair<SPoint, SPoint>> ReadStreetEnds(const std::string& shp) {
    SHPHandle h = SHPOpen(shp.c_str(), "rb");
    if (!h) Fail(1, shp + ": cannot be read");
    int count = 0, type = 0;
    SHPGetInfo(h, &count, &type, nullptr, nullptr);
    std::vector<std::pair<SPoint, SPoint>> out(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        SHPObject* o = SHPReadObject(h, i);
        if (!o || o->nVertices < 2) {
            if (o) SHPDestroyObject(o);
            SHPClose(h);
            Fail(1, shp + ": record " + std::to_string(i) + " is no line");
        }
        const int last = o->nVertices - 1;
        out[static_cast<std::size_t>(i)] = {{o->padfX[0], o->padfY[0]}, {o->padfX[last], o->padfY[last]}};
        SHPDestroyObject(o);
    }
    SHPClose(h);
    return out;
}

// The shapefile beside the descriptor's first source table.
std::string DefaultStreets(const std::u16string& rs) {
    netcfg::CNetworkDescriptor d;
    try {
        d.Load(rs.c_str());
    } catch (CException* e) {
        e->Delete();
        Fail(1, Narrow(rs) + ": the descriptor cannot be read");
    }
    LPCWSTR id = nullptr, path = nullptr;
    if (!d.GetSource(0, &id, &path) || !path) Fail(1, Narrow(rs) + ": no source table");
    std::string host = win32::HostPath(path);
    const std::size_t dot = host.rfind('.');
    if (dot != std::string::npos && host.find('/', dot) == std::string::npos) host.resize(dot);
    return host + ".shp";
}

}  // namespace

int main(int argc, char** argv) {
    std::string network, pairs, streets, attributeName = "Length", at, dump, cacheSize;
    int levelNumber = 1;
    std::vector<SQuery> queries;
    SQuery single;
    single.id = "1";
    bool haveFrom = false, haveTo = false, cold = false, turnCosts = false, noTurnAngles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) Fail(2, a + " needs a value");
            return argv[++i];
        };
        if (a == "--from") {
            single.from = ParsePoint(value());
            haveFrom = true;
        } else if (a == "--to") {
            single.to = ParsePoint(value());
            haveTo = true;
        } else if (a == "--pairs") {
            pairs = value();
        } else if (a == "--attribute") {
            attributeName = value();
        } else if (a == "--at") {
            at = value();
        } else if (a == "--level") {
            const std::string n = value();
            double v = 0;
            if (!ParseDouble(n, &v) || v < 1 || v > 32 || v != std::floor(v)) Fail(2, "not a level number: " + n);
            levelNumber = static_cast<int>(v);
        } else if (a == "--streets") {
            streets = value();
        } else if (a == "--cache-size") {
            cacheSize = value();
        } else if (a == "--dump-edges") {
            dump = value();
        } else if (a == "--turn-costs") {
            turnCosts = true;
        } else if (a == "--cold") {
            cold = true;
        } else if (a == "--no-turn-angles") {
            noTurnAngles = true;
        } else if (a == "--help" || a == "-h") {
            std::printf("usage: netroute NET.rs (--from X,Y --to X,Y | --pairs FILE.csv) [--attribute Length|Time|NAME]"
                        " [--at ISO-time] [--level N] [--streets FILE.shp] [--cache-size N] [--dump-edges FILE.csv] [--turn-costs] [--cold] [--no-turn-angles]\n");
            return 0;
        } else if (!a.empty() && a[0] != '-' && network.empty()) {
            network = a;
        } else {
            Fail(2, "unknown argument " + a);
        }
    }
    if (network.empty() || (pairs.empty() && !(haveFrom && haveTo)) || (!pairs.empty() && (haveFrom || haveTo)))
        Fail(2, "usage: netroute NET.rs (--from X,Y --to X,Y | --pairs FILE.csv) [--attribute Length|Time|NAME]"
                " [--at ISO-time] [--streets FILE.shp] [--cold]");
    const bool timed = !at.empty();
    const double time = timed ? ParseTime(at) : 0;
    if (!pairs.empty())
        queries = ReadPairs(pairs);
    else
        queries.push_back(single);

    const std::u16string rs = win32::FromHostPath(network);
    if (streets.empty()) streets = DefaultStreets(rs);
    const auto ends = ReadStreetEnds(streets);

    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    if (!OpenNetworkSource(rs, factory, first, &error))
        Fail(1, network + ": " + Narrow(error.Text1()) + " " + Narrow(error.Text2()));
    CStringMap params;
    params.SetAt(kNetworkPathKey, rs);
    params.SetAt(kTurnSettingsKey, u"");
    if (!cacheSize.empty()) params.SetAt(kCacheSizeKey, win32::FromHostPath(cacheSize));
    if (noTurnAngles) params.SetAt(kLevelFlagKey, u"1");
    CMyUnkPtr<CRoutingNetworkReader> net;
    if (!OpenRoutingNetwork(params, first, net, &error))
        Fail(1, network + ": " + std::to_string(error.Code()) + " " + Narrow(error.Text1()) + " " +
                    Narrow(error.Text2()));
    CMyUnkPtr<CRoutingLevelReader> level;
    if (!net->GetLevel(static_cast<std::uint32_t>(levelNumber - 1), level))
        Fail(1, network + ": no level " + std::to_string(levelNumber));
    std::uint32_t attribute = 0;
    const std::u16string name = win32::FromHostPath(attributeName);
    if (!level->FindAttribute(name, &attribute)) {
        // A level without derived times: the weights' static time.
        if (attributeName != "Time" || !level->FindAttribute(u"StaticTime", &attribute))
            Fail(1, network + ": the level has no attribute " + attributeName);
    }
    if (!level->Complete()) Fail(1, network + ": the level cannot be walked");

    try {
        CRouter router(level, attribute, timed, time);
        router.PrepareEnds();
        router.MapJunctions(ends);

        if (!dump.empty()) {
            FILE* out = std::fopen(dump.c_str(), "w");
            if (!out) Fail(2, dump + ": cannot be written");
            router.DumpEdges(out);
            std::fclose(out);
        }
        std::printf(turnCosts ? "id,cost,edges,turns\n" : "id,cost,edges\n");
        std::vector<std::uint32_t> path;
        for (const SQuery& q : queries) {
            std::uint32_t from = 0, to = 0;
            if (!router.FindJunction(q.from, &from) || !router.FindJunction(q.to, &to))
                Fail(2, "pair " + q.id + ": a coordinate is no street end point");
            if (cold) net->ReleaseCaches();
            double turns = 0;
            const double cost = router.Route(from, to, path, &turns);
            std::string edges;
            for (std::uint32_t d : path) {
                std::int32_t id = 0;
                std::uint32_t against = 0;
                if (!StreetOf(*level.Object(), d, &id, &against)) Fail(1, "edge " + std::to_string(d) + " has no street");
                if (!edges.empty()) edges += ' ';
                edges += std::to_string(id) + (against ? '-' : '+');
            }
            if (turnCosts)
                std::printf("%s,%.9g,%s,%.9g\n", q.id.c_str(), cost, edges.c_str(), turns);
            else
                std::printf("%s,%.9g,%s\n", q.id.c_str(), cost, edges.c_str());
        }
    } catch (const std::runtime_error& e) {
        Fail(1, network + ": " + e.what());
    }
    return 0;
}
