// Network descriptors and routing services: one file read by the network
// reader, the driving-directions reader and the routing service reader.
// Every refusal must be an engine error; anything else aborts.
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "engine/core/runtime/CIMError.h"
#include "engine/extensions/routing/RoutingServiceReader.h"
#include "engine/network/config/descriptor/DescriptorWriter.h"
#include "engine/network/config/descriptor/DrivingDirectionsDescriptor.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

// The files a descriptor of the seeds names, beside it.
void MakeStandIns() {
    // The initialiser of a static local runs once in a process, so the target can call this for
    // each input at almost no cost.
    static const bool made = [] {
        const std::filesystem::path folder = fuzz::ScratchFolder();
        // The folder has to exist before the loop, since opening an output file does not create
        // its directories. Each file gets the single byte x.
        std::filesystem::create_directories(folder / "streets.rsx");
        for (const char* f : {"streets.kvo", "streets.rsx/streets.tpc", "streets.rsx/streets2.tpc",
                              "streets.rsx/streets3.tpc", "streets.rsx/speedskvo.kvo", "streets.rsx/oneway_td.kvo"})
            std::ofstream(folder / f).put('x');
        return true;
    }();
    (void)made;
}

// Runs one reader and sorts its exceptions by type. The handlers are tried in order, so
// CIMExceptionEx stands before the general CException, which aborts. An exception of another type
// is not caught here and ends the process too.
template <class F>
void Refusal(F&& f) {
    try {
        f();
    } catch (CIMExceptionEx* e) {
        e->Delete();
    } catch (CException* e) {
        // Every refusal of the readers is an engine error.
        e->Delete();
        std::abort();
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(routing_descriptor) {
    MakeStandIns();
    // One file is written for each input, and all three readers open it by this path.
    const std::u16string path = win32::FromHostPath(fuzz::PutFile("streets.rs", data, size));
    Refusal([&] {
        netcfg::CNetworkDescriptor d;
        d.Load(path.c_str());
        LPCWSTR a = nullptr, b = nullptr;
        LONG code = 0;
        // The inner loop has no count to go by and ends when GetLevelItem returns false. The flags
        // call overwrites code, which is not used afterwards.
        for (int i = 0; i < d.GetLevelCount(); ++i)
            for (int j = 0; d.GetLevelItem(i, j, &a, &code, &b); ++j) d.GetLevelItemFlags(i, j, &code);
    });
    // The second reader has its own Refusal, so it runs even when the first one has thrown.
    Refusal([&] {
        netcfg::CDrivingDirectionsDescriptor d;
        d.Load(path.c_str());
        LPCWSTR text = nullptr;
        for (LONG c = 0; c < 6; ++c) d.GetRoadGroupFilter(c, &text);
        d.GetLandmarkParamValue(u"exits", u"format", &text);
    });
    routingext::CRoutingServiceReader reader;
    // This reader reports failure through its result instead of an exception. A false result with
    // error code 0 would be a refusal without a reason, and that aborts.
    if (!reader.Load(path.c_str()) && reader.Error().code == 0) std::abort();
    return 0;
}

QUILLON_FUZZ_SEEDS(routing_descriptor) {
    using namespace netcfg;
    // The settings below name these files, so they are put in place before anything is built.
    MakeStandIns();
    CMyUnkPtr<CRoutingBuildSettings> s;
    CMyUnkPtr<CDrivingDirectionsSettings> dd;
    CreateRoutingBuildSettings(s);
    CreateDrivingDirectionsSettings(dd);
    const std::u16string folder = win32::FromHostPath(fuzz::ScratchFolder());
    s->SetStringPair(folder + u"\\streets.kvo", u"Shape");
    s->SetNetworkFolderName(u"streets.rsx\\");
    s->SetMetaData({u"v", u"p", u"1", u"g", u"O'Hare", u"t"});
    s->SetDistanceUnit(u"meters");
    s->SetSpeeds(u"Length", u"kilometers_per_hour", u"type", u"miles_per_hour", {}, 0);
    // The distance comes straight from a field, while the minutes below come from an arithmetic
    // expression, so the written service holds both forms. A Length of 500 gives 30 minutes.
    s->SetValueFieldPair(u"meters", u"streets.len_m");
    s->SetValueFieldPair2(u"minutes", u"streets.Length * 0.06");
    s->SetOneWays(u"oneway", u"1", u"2", u"3", u"0", u"kmh = 0");
    s->SetTextList({u"streets.len_m", u"net.len_m", u"net.len_m"});
    s->SetNetworkParams({{u"streets.fromx", u"streets.fromy", u"streets.tox", u"streets.toy"}});
    s->AddLevelFilter(u"type = 'a' OR type = 'b'");
    s->AddLevelFilter(u"type = 'a'");
    s->SetTimeDomains({{u"oneway", u"edge", u"streets.rsx\\oneway_td.kvo", u""}});
    s->AddAttributeRow({u"MaxSpeed", u"float", u"restriction_maxallowed", u"kmh", u"0", u""});
    s->SetNetworkAttributes({{u"lanes", u"descriptor", u"float", u"", u"lanes", u""}});
    // After the C++ escapes the second text reads name = 'O\'Hare', a quote escaped inside a
    // quoted value.
    dd->SetRoadClassValues({u"type = 'a'", u"name = 'O\\'Hare'", u"", u""});
    // Answers for each field name that it exists and has kind 4, so the writer gets its field
    // kinds without a real table.
    const StreetFieldKind kinds = [](const std::u16string&, int* kind) {
        *kind = 4;
        return true;
    };
    // Captures the settings by reference, so a later call writes whatever they hold by then. If
    // the writer throws, text has not been assigned and the result is an empty string.
    auto build = [&] {
        std::string text;
        try {
            text = CNetworkDescriptorWriter::Build(*s, *dd, SNetworkBuildResult{}, (folder + u"\\streets.rs").c_str(), kinds);
        } catch (CException* e) {
            e->Delete();
        }
        return text;
    };
    const std::string service = build();
    w.PutText("routing_descriptor", service);
    // The same service with the Ontario roads' class field and level filters.
    s->SetSpeeds(u"Length", u"kilometers_per_hour", u"rclass", u"miles_per_hour", {}, 0);
    // Without this the two filters on type would stay in the list beside the ones on rclass.
    s->ClearLevelFilters();
    // The filter holds a < sign, which has to be escaped in the written XML.
    s->AddLevelFilter(u"rclass <= 2");
    s->AddLevelFilter(u"rclass = 1");
    w.PutText("routing_descriptor", build());
    // Small texts with one oddity each: a version of 0.9, a table path that leaves the folder,
    // nested entities and a filter with an open quote. In the third, b stands for four times a,
    // which makes 32 letters.
    const char* refusals[] = {
        "<net:Routing><net:Network version=\"0.9\"/></net:Routing>",
        "<net:Routing><net:Network version=\"1.0\"><net:Sources><kvo:TableDef id=\"s\" href=\"../x.kvo\"/>"
        "</net:Sources></net:Network></net:Routing>",
        "<!DOCTYPE r [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><net:Routing>&b;</net:Routing>",
        "<net:Routing><dd:DrivingDirections version=\"1\"><dd:RoadGroups><dd:RoadGroupDef groupid=\"Ramp\" "
        "filter=\"rg_fld1 = 'x\"/></dd:RoadGroups></dd:DrivingDirections></net:Routing>",
    };
    for (const char* r : refusals) w.PutText("routing_descriptor", r);
    // A misspelt element in the written service.
    std::string edited = service;
    // Opening and closing tags are both renamed, so the text stays well-formed XML. The new name
    // no longer matches at p, so searching again from p moves on to the next one and the loop
    // ends.
    for (std::size_t p = edited.find("net:Hierarchy"); p != std::string::npos; p = edited.find("net:Hierarchy", p))
        edited.replace(p, 13, "net:Hierachy");
    w.PutText("routing_descriptor", edited);
    // The service with the side tables a basemap run's rebuild reads: a
    // time-zone table, signposts, turn and one-way time domains.
    std::string sides = service;
    // Puts text right after the first place where the anchor occurs. If the anchor is missing, as
    // in an empty service, sides stays as it was.
    auto insert = [&sides](const std::string& after, const std::string& text) {
        const std::size_t p = sides.find(after);
        if (p != std::string::npos) sides.insert(p + after.size(), text);
    };
    insert("<net:Tables>",
           "\n\t\t\t<kvo:TableDef id = \"timezones\" href = \"timezones.dbf\"/>"
           "\n\t\t\t<kvo:TableDef id = \"signposts\" href = \"streets.rsx\\signposts.kvr\"/>");
    insert("<net:TimeDomains>",
           "\n\t\t\t<net:TimeDomain attribute = \"TurnRestriction\" elementtype = \"turn\" "
           "href = \"streets.rsx\\turn_td.kvo\"/>");
    // The anchor is a closing tag, so the landmarks follow that element instead of going inside
    // it. Their table parameter is the id of the signposts table inserted above.
    insert("</dd:AttributesMapping>",
           "\n\t\t<dd:Landmarks>\n\t\t\t<dd:Landmark type = \"signposts\">"
           "<kvo:Param name = \"table\" value = \"signposts\"/></dd:Landmark>\n\t\t</dd:Landmarks>");
    w.PutText("routing_descriptor", sides);
    // The template service of berlin_adlershof.
    const std::vector<std::uint8_t> template_ =
        fuzz::FileBytes(QUILLON_TEST_DATA_DIR "/routing/berlin_adlershof/streets.rs");
    // When no bytes could be read there is no seed from this file; the ones above do not depend on
    // it.
    if (!template_.empty()) w.Put("routing_descriptor", template_);
}
