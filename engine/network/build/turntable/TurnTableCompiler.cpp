/*
 * Runs the making of a turn table in two halves that share the members. CollectTurns reads the
 * time domains, the descriptor and the restrictions and leaves the usable turns, the domains and
 * the level names behind; WriteOutputs places those turns on the opened network and writes the
 * table and, if there are domains, the weights. The helpers throw, and each half turns a thrown
 * CException into a kept error text and a false return.
 */
#include "engine/network/build/turntable/TurnTableCompiler.h"

#include <filesystem>
#include <system_error>

#include "engine/core/runtime/CIMError.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/turntable/TurnNetwork.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {

namespace {

bool IsSeparator(char16_t c) { return c == u'\\' || c == u'/'; }

[[noreturn]] void Fail(const std::u16string& file, const char16_t* cause) {
    ThrowIMException(-16, file.c_str(), cause);
}

// Keeps the trailing separator, so a name can be appended directly; a bare file name gives an
// empty folder.
std::u16string FolderOf(const std::u16string& path) {
    std::size_t cut = path.size();
    while (cut > 0 && !IsSeparator(path[cut - 1])) --cut;
    return path.substr(0, cut);
}

// An href of the descriptor, relative to its folder unless it is absolute.
std::u16string Resolve(const std::u16string& descriptor, const std::u16string& href) {
    // A leading separator or a colon anywhere marks the path as absolute. Otherwise, streets.shp
    // beside C:\net\a.xml becomes C:\net\streets.shp.
    if (href.empty() || IsSeparator(href[0]) || href.find(u':') != std::u16string::npos) return href;
    return FolderOf(descriptor) + href;
}

}  // namespace

std::u16string MakeSiblingPath(const std::u16string& path, const std::u16string& suffix,
                               const std::u16string& extension) {
    // The folder is split off first so that a dot in a folder name is not taken for the extension.
    // With suffix _1 and extension .tur, C:\a.b\turns.v1.dbf becomes C:\a.b\turns.v1_1.tur.
    const std::u16string folder = FolderOf(path);
    std::u16string base = path.substr(folder.size());
    if (const std::size_t dot = base.find_last_of(u'.'); dot != std::u16string::npos) base.resize(dot);
    return folder + base + suffix + extension;
}

// Takes over the caught exception: its texts are reported first, then it is deleted, so the caller
// must not touch it again.
void CTurnTableCompiler::Keep(CException* e) {
    CIMErrorInfo info;
    CIMExceptionEx::ReportTo(e, &info);
    e->Delete();
    m_error = info.Text1() ? info.Text1() : u"";
    if (info.Text2() && *info.Text2()) m_error += std::u16string(u": ") + info.Text2();
}

CTurnTableCompiler::CTurnTableCompiler(TurnNetworkOpener open) : m_open(std::move(open)) {
    // Calling an empty std::function would throw std::bad_function_call, which the handlers for
    // CException do not catch.
    if (!m_open) m_open = OpenTurnNetwork;
}

bool CTurnTableCompiler::Compile(const STurnTableParams& params, const std::u16string& turnTablePath) {
    // A failed run leaves no turn table, not the one of an earlier run.
    std::error_code ec;
    std::filesystem::remove(win32::HostPath(MakeSiblingPath(turnTablePath, u"", u".tur")), ec);
    return CollectTurns(params) && WriteOutputs(params, turnTablePath);
}

void CTurnTableCompiler::LoadTimeDomains(const STurnTableParams& params, std::vector<std::uint64_t>& invalid) {
    // Dropped before anything can fail, so domains of an earlier run cannot leak into this one. A
    // null m_domains later tells WriteOutputs to write no weights.
    m_domains.reset();
    invalid.clear();
    if (!params.hasTimeDomains) return;
    CNameValueTable types;
    types.Add(u"R", 1);
    types.Add(u"T", 0);
    CSourceTableReader table;
    table.OpenAttributes(params.timeDomainTable);
    auto domains = std::make_unique<CTurnEdgeTable>();
    const STurnFields fields{params.timeDomainFields[0], params.timeDomainFields[1], params.timeDomainFields[2],
                             params.timeDomainFields[3]};
    LoadTurnRecords(table, fields, types, params.stop, *domains, invalid);
    // Handed over only once loading is complete; an exception before this leaves m_domains null.
    m_domains = std::move(domains);
}

bool CTurnTableCompiler::CollectTurns(const STurnTableParams& params) {
    // Without a message function the log is not used at all, even if one is set.
    CLogFileI* sink = params.messages ? params.log : nullptr;
    try {
        if (sink) {
            std::u16string text;
            if (!params.messages(1217, text)) text = u"Creating turns...";
            // A false answer from the log ends the run here, with no error text stored.
            if (!sink->Note(text.c_str(), 0)) return false;
        }
        std::vector<std::uint64_t> invalid;
        LoadTimeDomains(params, invalid);

        netcfg::CNetworkDescriptor descriptor;
        descriptor.Load(params.descriptorPath.c_str());
        LPCWSTR id = nullptr, href = nullptr;
        // Only the first source is used; it has to be the streets table that the restrictions
        // refer to.
        if (!descriptor.GetSource(0, &id, &href) || !href) Fail(params.descriptorPath, u"the network has no source");
        m_streets = Resolve(params.descriptorPath, href);

        CTurnRestrictionReader reader(m_streets, sink, params.stop);
        if (!reader.Run(params.turnsTable, params.streetIdField, params.fields))
            Fail(params.turnsTable, u"the turns table cannot be read");
        CMyUnkPtr<CTurnList> all;
        if (!reader.GetResult(all)) Fail(params.turnsTable, u"the turns table gives no turns");

        CMyUnkPtr<CTurnList> usable;
        CreateCounted<CTurnList>(usable, sink);
        // Copies from all the turns that can be used, judged with the time domains and the turn
        // IDs found invalid while loading them. This is why the domains are loaded before the
        // turns.
        usable->Filter(*all, m_domains.get(), invalid, true);
        m_turns = usable;

        m_levelNames.clear();
        for (int l = 0; l < descriptor.GetLevelCount(); ++l) {
            LPCWSTR name = nullptr;
            if (!descriptor.GetLevelName(l, &name) || !name) Fail(params.descriptorPath, u"a level has no name");
            // Names are added in level order, so the position in the list is the level number.
            m_levelNames.push_back(Resolve(params.descriptorPath, name));
        }
        return true;
    } catch (CException* e) {
        Keep(e);
        return false;
    }
}

bool CTurnTableCompiler::WriteOutputs(const STurnTableParams& params, const std::u16string& turnTablePath) {
    const std::u16string path = MakeSiblingPath(turnTablePath, u"", u".tur");
    std::error_code ec;
    std::filesystem::remove(win32::HostPath(path), ec);
    try {
        // Reached when this is called without a successful CollectTurns before it.
        if (!m_turns) Fail(path, u"no turns were collected");
        std::unique_ptr<CTurnNetworkI> network = m_open(params.descriptorPath);
        if (!network) Fail(params.descriptorPath, u"the network cannot be opened");
        CLogFileI* sink = params.messages ? params.log : nullptr;
        CTurnNetworkI* net = network.get();
        // The lambda holds a bare pointer into network. That works because network is declared
        // before writer and is therefore destroyed after it.
        CTurnTableWriter writer(PlaceTurns(*m_turns, *network, sink, params.stop),
                                [net](std::int32_t edge) { return net->GetEdgeBlockKey(edge); }, params.stop);
        writer.Write(path);
        CTurnZoneTable zones;
        bool haveZones = false;
        if (CTurnZoneSourceI* source = network->GetZoneSource()) haveZones = zones.Load(*source, *m_turns);
        if (m_domains) {
            CIdRecordTable index;
            // Ties each written level turn to its turn ID, so it has to use the same m_turns that
            // PlaceTurns was given.
            BuildTurnIndex(writer.TurnIndex(), *m_turns, index);
            WriteTurnWeights(m_levelNames, index, writer.LevelCounts(), *m_domains, haveZones ? &zones : nullptr,
                             params.restrictionDomainPath, params.stop);
        }
        return true;
    } catch (CException* e) {
        Keep(e);
        // A failure in the zones or weights comes after the table was written, so the table is
        // removed here too. The writer and the network are already destroyed when the handler
        // runs.
        std::filesystem::remove(win32::HostPath(path), ec);
        return false;
    }
}

}  // namespace netbuild
