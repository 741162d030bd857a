/*
 * Writes the turn restrictions of the extracted streets into temporary dBASE tables, with an
 * optional second table for their periods. Run creates the tables, lets ComplexTurns write the
 * turn features and then SimpleTurns the street pairs, and hands the paths to the context. Both
 * passes translate source street ids through the context's map and then to object ids, and share
 * the counter m_turn, which links the rows of the two tables. The order of the passes matters
 * because the pairs are numbered on from the features.
 */
#include "engine/extensions/routing/TurnsExtractor.h"

#include "engine/core/runtime/Exceptions.h"
#include "engine/extensions/FileHelpers.h"
#include "engine/extensions/routing/TimeDomainText.h"
#include "engine/network/model/ExtRouteFile.h"
#include "engine/network/model/tables/EidIndex.h"
#include "engine/network/weights/ValueSources.h"
#include "platform/mfc/exceptions.h"

namespace routingext {

namespace {

// AppendDbfRecord gets its values by position, so the order of these fields must match the lists
// in WriteTurn, SimpleTurns and WriteTimeDomains, and their number the counts 4 and 5 passed in
// Run.
const ext::DbfField kTurnFields[] = {
    {u"ID", u'N', 10, 0}, {u"SEQN", u'N', 5, 0}, {u"STREETID", u'N', 15, 0}, {u"DIR", u'C', 1, 0}};
const ext::DbfField kTimeDomainFields[] = {{u"OID", u'N', 10, 0},
                                           {u"ID", u'N', 10, 0},
                                           {u"SEQN", u'N', 5, 0},
                                           {u"TDOMAIN", u'C', 255, 0},
                                           {u"VALUE", u'C', 1, 0}};

// Keeps a table only when it holds records: its path, or empty.
std::u16string KeepWithRecords(CMyUnkPtr<CDbfTable>& table, const std::u16string& path) {
    // No table was created, as for periods when the service names no time domains.
    if (!table) return {};
    // The count is taken while the table is open; the table is closed and let go before its file
    // is tested or deleted.
    const long records = table->GetRecordCount();
    table->Close();
    table = {};
    if (records > 0 && ext::FileExists(path)) return path;
    DeleteTableFile(path);
    return {};
}

}  // namespace

// The paths live outside the guarded part so that the cleanup below can delete whatever had been
// created before the failure.
bool CTurnsExtractor::Run() {
    CExtractProgress progress(m_context.dialog);
    std::u16string turns, domains;
    const bool ok = ext::Guarded([&] {
        if (!m_context.temp) AfxThrowNotSupportedException();
        turns = m_context.temp->NewPath(u"turns", u".dbf");
        if (turns.empty() || !ext::CreateDbfTable(turns, kTurnFields, 4, m_turns)) AfxThrowNotSupportedException();
        if (!m_context.timeDomainHref.empty()) {
            domains = m_context.temp->NewPath(u"turntimes", u".dbf");
            if (domains.empty() || !ext::CreateDbfTable(domains, kTimeDomainFields, 5, m_timeDomains))
                AfxThrowNotSupportedException();
            m_timeDomainRecord = 0;
        }
        m_turn = 0;
        progress.SetText(1223);
        ComplexTurns(progress);
        // ComplexTurns leaves m_turn at the last number used, while SimpleTurns expects the next
        // free one. After three features the pairs start at 4, without features at 1.
        ++m_turn;
        progress.SetText(1224);
        SimpleTurns(progress);
        m_context.turnTable = KeepWithRecords(m_turns, turns);
        m_context.timeDomainTable = KeepWithRecords(m_timeDomains, domains);
        return true;
    });
    if (!ok) {
        // The tables are released before their files are deleted.
        m_turns = {};
        m_timeDomains = {};
        if (!turns.empty()) DeleteTableFile(turns);
        if (!domains.empty()) DeleteTableFile(domains);
        m_context.turnTable.clear();
        m_context.timeDomainTable.clear();
    }
    return ok;
}

void CTurnsExtractor::ComplexTurns(CExtractProgress& progress) {
    CTurnFeatureSourceI* source = m_context.turnFeatures;
    if (!source) return;
    const int c = source->GetClass();
    const int n = source->GetCount(c);
    CEidIndex index;
    if (m_timeDomains) {
        const std::u16string d = ServiceRelative(m_context.service, m_context.timeDomainHref);
        if (ext::FileExists(d)) index.Load(d, ValueSourceMaker());
    }
    progress.Begin(n);
    std::vector<CTurnFeatureSourceI::SEdge> edges;
    for (int i = 0; i < n; ++i) {
        if (!progress.Next()) break;
        int kind = 0;
        if (!source->GetTurn(c, i, &kind, edges)) ThrowIMException(-16);
        // A turn of another kind is passed over before the counter moves, so it takes no number.
        if (kind != 1) continue;
        ++m_turn;
        // Periods are written only after the turn itself, so none refer to a turn that was left
        // out. They use m_turn, which still holds this turn's number.
        if (WriteTurn(edges) && m_timeDomains && index.IsLoaded() && c == 0) WriteTimeDomains(index, i);
    }
}

bool CTurnsExtractor::ObjectId(int row, std::u16string* id) const {
    return ExtractedObjectId(m_context.objectIds, row, id);
}

// Looks up every street before writing the first row, so a street that was not extracted leaves no
// partial turn. SEQN counts down: of three streets edges[0] gets 3 and edges[2] gets 1.
bool CTurnsExtractor::WriteTurn(const std::vector<CTurnFeatureSourceI::SEdge>& edges) {
    std::vector<std::u16string> extracted(edges.size());
    for (std::size_t j = 0; j < edges.size(); ++j) {
        int row = -1;
        if (!m_context.map || !m_context.map->MapOID(edges[j].sourceId, &row) || !ObjectId(row, &extracted[j]))
            return false;
    }
    const std::size_t m = edges.size();
    for (std::size_t j = 0; j < m; ++j)
        AppendDbfRecord(*m_turns, {ext::DecimalText(m_turn), ext::DecimalText(static_cast<long long>(m - j)),
                                   extracted[j], edges[j].alongDirection ? u"T" : u"F"});
    return true;
}

// Packs as many periods as fit into one TDOMAIN text and starts a new row when the next does not.
// If two periods fit and the third does not, SEQN 1 holds the first two and SEQN 2 the third.
void CTurnsExtractor::WriteTimeDomains(CEidIndex& index, int key) {
    CMyUnkPtr<CEidCursor> cursor;
    if (!index.Query(key, 0, cursor)) return;
    int seq = 1;
    std::u16string value;
    std::vector<std::u16string> texts;
    auto write = [&] {
        std::u16string text;
        if (!JoinTimeDomainTexts(texts, text)) ThrowIMException(-16);
        // The OID runs on over all turns, while SEQN starts at 1 for each turn.
        AppendDbfRecord(*m_timeDomains, {ext::DecimalText(m_timeDomainRecord++), ext::DecimalText(m_turn),
                                         ext::DecimalText(seq++), text, value});
    };
    SEidRecord row;
    while (cursor->Next(row)) {
        if (row.value == 1.0f)
            value = u"R";
        else if (row.value == 0.0f)
            value = u"T";
        else
            ThrowIMException(-16, m_context.timeDomainHref.c_str(), u"a turn period value other than 0 or 1");
        bool tooLong = false;
        const auto start = static_cast<std::uint32_t>(row.start), stop = static_cast<std::uint32_t>(row.stop);
        // Goes on when the period was added, or when it was refused for a reason other than
        // length.
        if (AddTimeDomainText(texts, start, stop, &tooLong) || !tooLong) continue;
        write();
        texts.clear();
        // The list is empty now, so a period refused here would not fit any row, and the run
        // fails.
        if (!AddTimeDomainText(texts, start, stop, &tooLong)) ThrowIMException(-16);
    }
    write();
}

// Reads the pairs block by block from the topology offset file. The order within a pair gives SEQN
// 1 and 2.
void CTurnsExtractor::SimpleTurns(CExtractProgress& progress) {
    CExtRouteFile file;
    file.Open(m_context.level0.c_str());
    const std::uint32_t k = file.GetBlockCount();
    progress.Begin(k);
    for (std::uint32_t e = 0; e < k; ++e) {
        if (!progress.Next()) break;
        CExtRouteBlockRef block = file.OpenBlock(e);
        std::vector<std::int32_t[2]> pairs(block->V5());
        block->ReadPairs(pairs.data());
        for (const auto& pair : pairs) {
            int a = -1, b = -1;
            std::u16string ia, ib;
            // Both streets must resolve before either row is written. A pair left out here does
            // not advance m_turn, unlike a feature turn, whose number is taken before WriteTurn.
            if (!m_context.map || !m_context.map->MapOID(pair[0], &a) || !m_context.map->MapOID(pair[1], &b) ||
                !ObjectId(a, &ia) || !ObjectId(b, &ib))
                continue;
            AppendDbfRecord(*m_turns, {ext::DecimalText(m_turn), u"1", ia, u""});
            AppendDbfRecord(*m_turns, {ext::DecimalText(m_turn), u"2", ib, u""});
            ++m_turn;
        }
    }
}

}  // namespace routingext
