/*
 * Reads source tables row by row into sorted lists of identifiers and into turn-edge records.
 * Table access is kept apart from evaluation: LoadTurnRecords only collects texts, and
 * AddTurnRecords resolves types, sorts, and parses the time domains, so it also works on rows from
 * elsewhere. Field names are resolved before the first row, and the stop signal is asked before
 * each one.
 */
#include "engine/network/build/tables/TableLoaders.h"

#include <algorithm>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/timedomains/TimeDomainParser.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

int RequireField(const CSourceTableReader& table, const std::u16string& name) {
    const int f = table.FindField(name);
    if (f < 0) ThrowIMException(-16);
    return f;
}

void CheckStop(const StopSignal& stop) {
    // The signal may be empty, which means the load cannot be stopped; calling an empty
    // std::function would itself throw.
    if (stop && stop()) AfxThrowPlainException();
}

// Reads from the record the table stands on, so Seek must come first.
std::u16string TextOf(CSourceTableReader& table, int field) {
    std::u16string v;
    if (!table.GetValueText(field, v)) ThrowIMException(-16);
    return v;
}

// The signed result is reinterpreted as unsigned, so "-1" becomes 18446744073709551615 and sorts
// last.
std::uint64_t IdOfText(const std::u16string& text) { return static_cast<std::uint64_t>(WideStrToInt64(text.c_str())); }

void SortUnique(std::vector<std::uint64_t>& ids) {
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
}

}  // namespace

void LoadIdColumn(CSourceTableReader& table, const std::u16string& field, const StopSignal& stop,
                  std::vector<std::uint64_t>& out) {
    const int f = RequireField(table, field);
    std::vector<std::uint64_t> ids;
    ids.reserve(table.GetCount());
    for (std::uint32_t r = 0; r < table.GetCount(); ++r) {
        CheckStop(stop);
        table.Seek(r);
        ids.push_back(IdOfText(TextOf(table, f)));
    }
    SortUnique(ids);
    // The caller's list is replaced only here, so a stop or a read error leaves it as it was.
    out = std::move(ids);
}

void LoadTurnRecords(CSourceTableReader& table, const STurnFields& fields, const CNameValueTable& types,
                     const StopSignal& stop, CTurnEdgeTable& out, std::vector<std::uint64_t>& unmatched) {
    const int a = RequireField(table, fields.idA), b = RequireField(table, fields.idB);
    const int name = RequireField(table, fields.name), type = RequireField(table, fields.type);
    std::vector<STurnRow> rows;
    rows.reserve(table.GetCount());
    for (std::uint32_t r = 0; r < table.GetCount(); ++r) {
        CheckStop(stop);
        table.Seek(r);
        STurnRow row;
        row.idA = TextOf(table, a);
        row.idB = TextOf(table, b);
        row.name = TextOf(table, name);
        row.type = TextOf(table, type);
        rows.push_back(std::move(row));
    }
    AddTurnRecords(rows, types, out, unmatched);
}

void AddTurnRecords(const std::vector<STurnRow>& rows, const CNameValueTable& types, CTurnEdgeTable& out,
                    std::vector<std::uint64_t>& unmatched) {
    struct STurn {
        std::uint64_t a;
        std::uint32_t bLow;
        std::u16string name;
        std::int32_t type;
    };
    std::vector<STurn> turns;
    for (const STurnRow& row : rows) {
        STurn t;
        t.a = IdOfText(row.idA);
        // Only a sort key: 4294967297 is kept as 1, and B does not enter the records.
        t.bLow = static_cast<std::uint32_t>(IdOfText(row.idB));
        t.name = row.name;
        if (!types.Find(row.type, &t.type)) {
            WarnCode(255, row.type.c_str(), t.a);
            // A row with an unknown type is dropped before its time domain is parsed, so it adds
            // nothing to `unmatched` or to the 2035 count.
            continue;
        }
        turns.push_back(std::move(t));
    }
    // Sorting makes rows with equal A neighbours, which the duplicate test below relies on. Being
    // stable, it keeps rows equal in all three keys in input order.
    std::stable_sort(turns.begin(), turns.end(), [](const STurn& x, const STurn& y) {
        if (x.a != y.a) return x.a < y.a;
        if (x.bLow != y.bLow) return x.bLow < y.bLow;
        return WideStrCompareNoCase(x.name.c_str(), y.name.c_str()) < 0;
    });
    const int limit = CBuildLog::GetMessageLimit();
    std::uint32_t errors = 0;
    for (const STurn& t : turns) {
        std::vector<STimeRangeWords> ranges;
        if (!ParseTimeDomain(t.name, ranges) || ranges.empty()) {
            // A negative limit means no limit. Counting goes on past it: with a limit of 2 and
            // five bad texts, 2034 appears twice and 2035 reports 5.
            if (limit < 0 || errors < static_cast<std::uint32_t>(limit)) WarnCode(2034, t.name.c_str(), t.a);
            ++errors;
            if (unmatched.empty() || unmatched.back() != t.a) unmatched.push_back(t.a);
            continue;
        }
        // A text with two ranges gives two records with the same identifier and type. The
        // identifier is passed as low and high word: 4294967298 becomes 2 and 1.
        for (const STimeRangeWords& w : ranges)
            out.Add(static_cast<std::uint32_t>(t.a), static_cast<std::uint32_t>(t.a >> 32), w.start, w.end,
                    static_cast<std::uint32_t>(t.type));
    }
    if (errors) WarnCode(2035, errors);
    // The caller's list may already hold identifiers, so it is sorted as a whole and cleared of
    // repeats.
    SortUnique(unmatched);
}

}  // namespace netbuild
