// A routable one-level network built from a streets shapefile of
// tests/data/streets: the shapefile converted to "<name>.kvo", the route
// builder's steps with one level (one-ways from the field "oneway" when
// asked), then "<name>.rs" written by the descriptor writer. Opened through
// OpenRoutingNetwork with the descriptor's first source table.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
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
#include "tests/engine/network/build/ParameterScope.h"
#include "tests/engine/network/build/RecordingSink.h"
#include "tests/support/TempDir.h"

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
};

// The shapefile (without extension) of a set: "berlin_adlershof/streets".
inline std::string StreetsSource(const std::string& layer) {
    return std::string(QUILLON_TEST_DATA_DIR) + "/streets/" + layer;
}

// Builds the network of the layer into dir as `name`; returns the ".rs"
// path, empty after a failure (reported through the test).
inline std::u16string BuildRoutableNetwork(testsupport::TempDir& dir, const std::string& layer,
                                           const std::string& name, const SRoutableOptions& o = {}) {
    auto table = shptable::Load(StreetsSource(layer), 0x200);
    shptable::Write(table, dir.File(name), 0x200, std::max(1, (table.rows + 7) / 8));
    const std::u16string kvo = dir.Win(name + ".kvo");
    {
        buildtest::ParameterScope params;
        params.set.SetParam(u"SpeedClasses", u"SelectRadio", u"0");
        params.set.SetParam(u"Main", u"NumLevels", u"1");
        const std::u16string blocks = win32::FromHostPath(std::to_string(o.blocks));
        params.set.SetParam(u"JunctionBuilder", u"XBlocks", blocks.c_str());
        params.set.SetParam(u"JunctionBuilder", u"YBlocks", blocks.c_str());
        if (o.oneWays) params.OneWayFields();
        for (const auto& p : o.params) params.set.SetParam(p[0].c_str(), p[1].c_str(), p[2].c_str());
        buildtest::RecordingSink log;
        QuietPacket packet;
        netbuild::SRouteBuildTask task;
        task.parameters = &params.source;
        task.packet = &packet;
        task.log = &log;
        task.outputFolder = dir.Win() + u"\\";
        task.sourcePath = kvo;
        const bool built = netbuild::RunRouteBuild(task);
        netbuild::SetBuildLog(nullptr);
        netbuild::SetBuildParameterSource(nullptr);
        EXPECT_TRUE(built) << layer;
        if (!built) return {};
    }
    CMyUnkPtr<netcfg::CRoutingBuildSettings> s;
    CMyUnkPtr<netcfg::CDrivingDirectionsSettings> dd;
    netcfg::CreateRoutingBuildSettings(s);
    netcfg::CreateDrivingDirectionsSettings(dd);
    s->SetStringPair(kvo, u"SHAPE");
    s->SetDistanceUnit(u"meters");
    s->SetTextList({u"streets.len_m"});
    const std::u16string rs = dir.Win(name + ".rs");
    try {
        netcfg::CNetworkDescriptorWriter::Write(*s, *dd, netcfg::SNetworkBuildResult{}, rs.c_str());
    } catch (CException* e) {
        CIMErrorInfo error;
        CIMExceptionEx::ReportTo(e, &error);
        e->Delete();
        ADD_FAILURE() << "descriptor of " << layer << ": " << error.Code();
        return {};
    }
    return rs;
}

// The descriptor's first source table, opened as a caller of the reader does.
inline CMyUnkPtr<ISourceTable> OpenFirstSource(const std::u16string& rs) {
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    EXPECT_TRUE(OpenNetworkSource(rs, factory, first, &error)) << error.Code();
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
