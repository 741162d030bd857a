// A routable one-level network built from a streets shapefile of
// tests/data/streets: the shapefile converted to "<name>.kvo", the route
// builder's steps with one level (one-ways from the field "oneway" when
// asked), then "<name>.rs" written by the descriptor writer. Opened through
// OpenRoutingNetwork with the descriptor's first source table.
#pragma once

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <array>
#include <map>
#include <string>
#include <vector>

#include "engine/core/runtime/CIMError.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/RouteBuilder.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/reader/NetworkReader.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "shapefil.h"
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"

namespace routetest {

class QuietPacket final : public netbuild::IBuildPacket {
public:
    void SetPosition(int) override {}
    void SetText(const std::u16string&) override {}
    bool CancelRequested() override { return false; }
};

struct SRoutableOptions {
    bool oneWays = true;
    int blocks = 8;  // junction grid
    // Extra build parameters {section, key, value}.
    std::vector<std::array<std::u16string, 3>> params;
    // A table of prohibited turns (from_seg, to_seg: the streets' "id";
    // node: the junction in their fnode/tnode), written as the build's
    // turns table.
    std::string prohibitedTurns;
    // The filters of levels 2, 3, ... (set "Main" "NumLevels" in params as well)
    // named in the descriptor's hierarchy.
    std::vector<std::u16string> levelFilters;
};

// The prohibited turns as "turns.dbf" in the folder: ID, SEQN, STREETID and
// DIR ("T" when the first street's tnode is the turn's node), two records
// a turn; and the parameters that name it.
inline bool WriteProhibitedTurns(const std::string& folder, const std::string& streetsDbf, const std::string& turnsDbf,
                                 buildtest::ParameterScope& params) {
    std::map<int, int> tnodes;  // street id -> tnode
    DBFHandle streets = DBFOpen(streetsDbf.c_str(), "rb");
    if (!streets) return false;
    const int id = DBFGetFieldIndex(streets, "id"), tnode = DBFGetFieldIndex(streets, "tnode");
    for (int r = 0; r < DBFGetRecordCount(streets); ++r)
        tnodes[DBFReadIntegerAttribute(streets, r, id)] = DBFReadIntegerAttribute(streets, r, tnode);
    DBFClose(streets);
    DBFHandle in = DBFOpen(turnsDbf.c_str(), "rb");
    if (!in) return false;
    DBFHandle out = DBFCreate((folder + "/turns").c_str());
    if (!out) {
        DBFClose(in);
        return false;
    }
    DBFAddField(out, "ID", FTInteger, 9, 0);
    DBFAddField(out, "SEQN", FTInteger, 4, 0);
    DBFAddField(out, "STREETID", FTString, 12, 0);
    DBFAddField(out, "DIR", FTString, 1, 0);
    const int from = DBFGetFieldIndex(in, "from_seg"), to = DBFGetFieldIndex(in, "to_seg"),
              node = DBFGetFieldIndex(in, "node");
    int row = 0;
    for (int r = 0; r < DBFGetRecordCount(in); ++r) {
        const int a = DBFReadIntegerAttribute(in, r, from), b = DBFReadIntegerAttribute(in, r, to);
        const int n = DBFReadIntegerAttribute(in, r, node);
        for (int seq = 1; seq <= 2; ++seq, ++row) {
            DBFWriteIntegerAttribute(out, row, 0, 101 + r);
            DBFWriteIntegerAttribute(out, row, 1, seq);
            DBFWriteStringAttribute(out, row, 2, std::to_string(seq == 1 ? a : b).c_str());
            const auto t = tnodes.find(a);
            DBFWriteStringAttribute(out, row, 3, seq == 2 ? "" : t != tnodes.end() && t->second == n ? "T" : "F");
        }
    }
    DBFClose(in);
    DBFClose(out);
    params.set.SetParam(u"Files", u"TurnsFile", win32::FromHostPath(folder + "/turns.dbf").c_str());
    params.set.SetParam(u"FieldNames", u"TurnsID", u"id");
    params.set.SetParam(u"FieldNames", u"TurnID", u"ID");
    params.set.SetParam(u"FieldNames", u"SequenceN", u"SEQN");
    params.set.SetParam(u"FieldNames", u"StreetID", u"STREETID");
    params.set.SetParam(u"FieldNames", u"ShapeDirection", u"DIR");
    return true;
}

// The shapefile (without extension) of a set: "berlin_adlershof/streets".
inline std::string StreetsSource(const std::string& layer) {
    return std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + layer;
}

// Builds the network of the shapefile `stem` (without extension) into folder
// as `name`; returns the ".rs" path, empty after a failure (its messages on
// standard error).
inline std::u16string BuildRoutableNetworkFrom(const std::string& folder, const std::string& stem,
                                               const std::string& name, const SRoutableOptions& o = {}) {
    auto table = shptable::Load(stem, 0x200);
    shptable::Write(table, folder + "/" + name, 0x200, std::max(1, (table.rows + 7) / 8));
    const std::u16string kvo = win32::FromHostPath(folder + "/" + name + ".kvo");
    {
        buildtest::ParameterScope params;
        params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
        params.set.SetParam(u"Main", u"NumLevels", u"1");
        const std::u16string blocks = win32::FromHostPath(std::to_string(o.blocks));
        params.set.SetParam(u"JunctionBuilder", u"XBlocks", blocks.c_str());
        params.set.SetParam(u"JunctionBuilder", u"YBlocks", blocks.c_str());
        if (o.oneWays) params.OneWayFields();
        for (const auto& p : o.params) params.set.SetParam(p[0].c_str(), p[1].c_str(), p[2].c_str());
        if (!o.prohibitedTurns.empty() &&
            !WriteProhibitedTurns(folder, stem + ".dbf", o.prohibitedTurns, params)) {
            std::fprintf(stderr, "%s: the turns cannot be written\n", o.prohibitedTurns.c_str());
            return {};
        }
        buildtest::RecordingSink log;
        QuietPacket packet;
        netbuild::SRouteBuildTask task;
        task.parameters = &params.source;
        task.packet = &packet;
        task.log = &log;
        task.outputFolder = win32::FromHostPath(folder) + u"\\";
        task.sourcePath = kvo;
        const bool built = netbuild::RunRouteBuild(task);
        netbuild::SetBuildLog(nullptr);
        netbuild::SetBuildParameterSource(nullptr);
        if (!built) {
            std::fprintf(stderr, "%s: the build failed\n", stem.c_str());
            for (const auto& [level, code, text] : log.posts)
                std::fprintf(stderr, "  %ld %s\n", static_cast<long>(code), win32::HostPath(text).c_str());
            return {};
        }
    }
    CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    netcfg::CreateRoutingBuildSettings(s);
    netcfg::CreateDrivingDirectionsSettings(dd);
    s->SetStringPair(kvo, u"SHAPE");
    s->SetDistanceUnit(u"meters");
    std::vector<std::u16string> lengths{u"streets.len_m"};
    for (const std::u16string& f : o.levelFilters) {
        s->AddLevelFilter(f);
        lengths.push_back(u"net.LENGTH");  // the level's geometry table
    }
    s->SetTextList(lengths);
    const std::u16string rs = win32::FromHostPath(folder + "/" + name + ".rs");
    try {
        netcfg::CNetworkDescriptorWriter::Write(*s, *dd, netcfg::SNetworkBuildResult{}, rs.c_str());
    } catch (CException* e) {
        CIMErrorInfo error;
        CIMExceptionEx::ReportTo(e, &error);
        e->Delete();
        std::fprintf(stderr, "%s: the descriptor cannot be written (%ld)\n", stem.c_str(), static_cast<long>(error.Code()));
        return {};
    }
    return rs;
}

// Builds the network of a set of tests/data/streets ("berlin_adlershof/streets").
inline std::u16string BuildRoutableNetwork(const std::string& folder, const std::string& layer,
                                           const std::string& name, const SRoutableOptions& o = {}) {
    return BuildRoutableNetworkFrom(folder, StreetsSource(layer), name, o);
}

// The descriptor's first source table, opened as a caller of the reader
// does; empty when it cannot be opened.
inline CMyUnkPtr<ISourceTable> OpenFirstSource(const std::u16string& rs) {
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    if (!OpenNetworkSource(rs, factory, first, &error)) first.Reset();
    return first;
}

// Keys 1 and 3 (the empty text) set, as every caller sets them.
inline CStringMap NetworkParams(const std::u16string& path) {
    CStringMap p;
    p.SetAt(kNetworkPathKey, path);
    p.SetAt(kTurnSettingsKey, u"");
    return p;
}

}  // namespace routetest
