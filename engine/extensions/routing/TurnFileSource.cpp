/*
 * Loads the turns of a built network from its turn file and serves them as turn features. Load
 * checks the optional time table first, then opens the network down to its base level and walks
 * the level's sequences, turning directed edges into street records with a direction. What it
 * keeps goes into two parallel vectors, one of streets and one of level turn numbers, which the
 * getters index alike. Load must therefore run before them, and a repeated Load replaces the
 * earlier turns.
 */
#include "engine/extensions/routing/TurnFileSource.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/network/model/SourceTables.h"
#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/model/tables/NetworkCache.h"
#include "engine/network/weights/ValueSources.h"
#include "engine/network/weights/reader/NetworkReader.h"

namespace routingext {

namespace {

[[noreturn]] void Fail(const std::u16string& service, const char16_t* cause) {
    ThrowIMException(-16, service.c_str(), cause);
}

}  // namespace

bool CTurnFileSource::Load(const std::u16string& service, const std::u16string& periods) {
    m_turns.clear();
    m_numbers.clear();
    CEidIndex timed;
    // The period table is checked before the network is opened, and the turns are cleared already,
    // so a false return leaves none behind.
    if (!periods.empty()) {
        if (!ext::FileExists(periods)) return false;
        const bool loaded = ext::Guarded([&] {
            timed.Load(periods, ValueSourceMaker());
            return true;
        });
        if (!loaded || !timed.IsLoaded()) return false;
    }
    CSourceTableFactory factory(ValueSourceMaker());
    CMyUnkPtr<ISourceTable> first;
    CIMErrorInfo error;
    if (!OpenNetworkSource(service, factory, first, &error)) Fail(service, u"the network source does not open");
    CStringMap params;
    params.SetAt(kNetworkPathKey, service);
    params.SetAt(kTurnSettingsKey, u"");
    CMyUnkPtr<CRoutingNetworkReader> net;
    if (!OpenRoutingNetwork(params, first, net, &error)) Fail(service, u"the network does not open");
    CMyUnkPtr<CRoutingLevelReader> level;
    if (!net->GetLevel(0, level)) Fail(service, u"the network has no base level");
    CMyUnkPtr<netturns::CLevelTurnData> data;
    level->GetTurnData(data);
    netturns::CTurnFile* file = data ? data->File() : nullptr;
    // A network without turn data is no failure: the source is just empty.
    if (!file) return true;
    const std::uint32_t t = data->GetLevel();
    const std::uint32_t n = file->GetItemCount(t);
    netturns::SSequence item;
    for (std::uint32_t b = 0; b < n; ++b) {
        if (!file->GetSequence(t, b, item)) Fail(service, u"a turn of the turn file does not read");
        // Each turn is held twice: reversed (flagged) and in travel order.
        if (item.flag || item.entries.empty()) continue;
        std::vector<SEdge> edges(item.entries.size());
        for (std::size_t j = 0; j < item.entries.size(); ++j) {
            const std::int32_t d = item.entries[j];
            std::int32_t record = -1;
            std::uint32_t against = 0;
            if (d < 0) Fail(service, u"a turn of the turn file has no edge on the base level");
            const auto directed = static_cast<std::uint32_t>(d);
            // The id map gives the record and direction directly. Without one, two directed edges
            // share a record: edge 7 belongs to record 3, and IsAlongDigitising tells which way it
            // runs.
            if (!level->GetSourceEdge(directed, &record, &against)) {
                // A level without an id map numbers its records as the
                // streets table does.
                std::uint32_t along = 0;
                if (!level->IsAlongDigitising(directed, &along)) Fail(service, u"an edge of a turn has no street");
                record = static_cast<std::int32_t>(directed / 2);
                against = along ? 0 : 1;
            }
            // Filled from the back: entries 0, 1, 2 land in edges 2, 1, 0, so the last street
            // travelled comes first.
            edges[item.entries.size() - 1 - j] = {record, against == 0};
        }
        // A pair of streets is held here only when it has periods.
        CMyUnkPtr<CEidCursor> rows;
        // Streets 5, 5 (a u-turn) are kept; 5, 9 only when the time table has rows for turn b.
        if (edges.size() == 2 && edges[0].sourceId != edges[1].sourceId &&
            !(timed.IsLoaded() && timed.Query(b, 0, rows)))
            continue;
        // Both vectors grow together, so index i means the same turn in each.
        m_turns.push_back(std::move(edges));
        m_numbers.push_back(b);
    }
    file->ReleaseBlocks();
    return true;
}

int CTurnFileSource::GetCount(int turnClass) {
    return turnClass == 0 ? static_cast<int>(m_turns.size()) : 0;
}

// Skipped sequences make i and the level number differ: if only 1 and 3 were kept, i = 1 gives 3.
std::int64_t CTurnFileSource::GetTimeDomainKey(int turnClass, int i) {
    if (turnClass != 0 || i < 0 || static_cast<std::size_t>(i) >= m_numbers.size()) return -1;
    return m_numbers[static_cast<std::size_t>(i)];
}

// Kind 1 is the one CTurnsExtractor::ComplexTurns writes; it skips others.
bool CTurnFileSource::GetTurn(int turnClass, int i, int* kind, std::vector<SEdge>& edges) {
    if (turnClass != 0 || i < 0 || static_cast<std::size_t>(i) >= m_turns.size()) return false;
    *kind = 1;
    edges = m_turns[static_cast<std::size_t>(i)];
    return true;
}

}  // namespace routingext
