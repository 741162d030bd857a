/*
 * Turns a table of turn segments into a list of turns made of row numbers in the streets table.
 * Run drives the steps over the shared list m_keys, and the sorts between them matter:
 * ResolveStreets searches the keys by street ID, while Validate and BuildTurns walk them as runs
 * of one turn ID in sequence order. Run empties the keys at its end, so the turns survive only in
 * m_result.
 */
#include "engine/network/build/turntable/TurnRestrictionReader.h"

#include <algorithm>
#include <utility>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/topology/Adjacency.h"
#include "engine/network/build/turns/NoCaseIdFilter.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

constexpr std::size_t kMaxText = 260;
constexpr std::uint32_t kStopEvery = 1024;

bool SameText(const std::u16string& a, const std::u16string& b) {
    return WideStrCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// A value as text, white space around it cut, at most 260 characters.
std::u16string ValueText(CSourceTableReader& table, int field) {
    std::u16string text;
    if (!table.GetValueText(field, text)) AfxThrowPlainException();
    if (text.size() > kMaxText) text.resize(kMaxText);
    return WideStrTrim(text.data());
}

// A value as a 64-bit integer: a number, or a text of a decimal integer.
std::int64_t ReadInt64(const std::u16string& text) {
    bool overflow = false;
    const std::int64_t v = WideStrToInt64(text.c_str(), &overflow);
    // A number beyond 64 bits ends the whole run, not just the record it stands in.
    if (overflow) AfxThrowPlainException();
    return v;
}

// Ignores case exactly as SameText does, so keys that SameText calls equal lie next to each other
// after the sort. ResolveStreets needs that.
bool ByStreet(const SRestrictionKey& a, const SRestrictionKey& b) {
    return WideStrCompareNoCase(a.streetId.c_str(), b.streetId.c_str()) < 0;
}

bool ByTurn(const SRestrictionKey& a, const SRestrictionKey& b) {
    return a.turnId != b.turnId ? a.turnId < b.turnId : a.sequence < b.sequence;
}

}  // namespace

CTurnRestrictionReader::CTurnRestrictionReader(const std::u16string& streets, CLogFileI* sink, StopSignal stop)
    : m_streets(streets), m_messages(sink), m_stop(std::move(stop)) {}

bool CTurnRestrictionReader::GetResult(CMyUnkPtr<CTurnList>& out) const {
    if (!m_result) return false;
    out = m_result;
    return true;
}

void CTurnRestrictionReader::CheckStop() const {
    if (m_stop && m_stop()) AfxThrowPlainException();
}

bool CTurnRestrictionReader::Run(const std::u16string& turnsTable, const std::u16string& streetIdField,
                                 const STurnTableFields& fields) {
    m_fields = fields;
    bool ok = false;
    try {
        {
            CSourceTableReader table;
            table.OpenAttributes(turnsTable);
            ReadKeys(table);
        }
        // The binary search in ResolveStreets works only on keys in this order.
        std::sort(m_keys.begin(), m_keys.end(), ByStreet);
        {
            CSourceTableReader streets;
            streets.Open(m_streets, u"");
            ResolveStreets(streets, streetIdField);
        }
        // Brings the segments of each turn back together in sequence order, which the street sort
        // had scattered. This must wait until the records are found, as it destroys the order the
        // search needs.
        std::stable_sort(m_keys.begin(), m_keys.end(), ByTurn);
        Validate();
        BuildTurns();
        ok = true;
    } catch (CException* e) {
        // Any step may throw, a stop included; the caller learns only that the run failed. An
        // earlier m_result is still in place then, since BuildTurns replaces it as its last act.
        e->Delete();
    }
    m_keys.clear();
    m_keys.shrink_to_fit();
    return ok;
}

void CTurnRestrictionReader::ReadKeys(CSourceTableReader& table) {
    const std::u16string* names[4] = {&m_fields.turnId, &m_fields.streetId, &m_fields.sequence, &m_fields.direction};
    int positions[4] = {-1, -1, -1, -1};  // turn ID, street ID, sequence, direction
    // An empty name matches no field, so a table without a direction field can be read by leaving
    // that name empty. If two fields match the same name, the later one is used.
    for (int f = 0; f < table.GetFieldCount(); ++f)
        for (int k = 0; k < 4; ++k)
            if (!names[k]->empty() && SameText(table.FieldName(f), *names[k])) {
                positions[k] = f;
                break;
            }
    if (positions[0] < 0 || positions[1] < 0 || positions[2] < 0) ThrowIMException(-16);
    const bool hasDirection = positions[3] >= 0;
    const std::uint32_t n = table.GetCount();
    m_keys.clear();
    m_keys.reserve(n);
    for (std::uint32_t r = 0; r < n; ++r) {
        if (r % kStopEvery == 0) CheckStop();
        table.Seek(r);
        SRestrictionKey key;
        key.turnId = static_cast<std::uint64_t>(ReadInt64(ValueText(table, positions[0])));
        key.sequence = static_cast<std::uint32_t>(ReadInt64(ValueText(table, positions[2])));
        key.streetId = ValueText(table, positions[1]);
        // Only the first segment's direction counts. A text that is neither of the two known ones
        // leaves -1, the same as having no direction at all.
        if (key.sequence == 1 && hasDirection) {
            const std::u16string d = ValueText(table, positions[3]);
            key.direction = SameText(d, m_fields.forward) ? 1 : SameText(d, m_fields.backward) ? 0 : -1;
        }
        m_keys.push_back(std::move(key));
    }
}

// Expects m_keys sorted by ByStreet and writes the row number of each matching street into the
// keys.
void CTurnRestrictionReader::ResolveStreets(CSourceTableReader& streets, const std::u16string& streetIdField) {
    const int field = streets.FindField(streetIdField);
    if (field < 0) ThrowIMException(-16);
    const std::uint32_t n = streets.GetCount();
    // The filter rules out most streets that no turn uses before the costlier search; a hit is
    // only a maybe, so the search still decides.
    CNoCaseIdFilter keys;
    for (const SRestrictionKey& k : m_keys) keys.Add(k.streetId);
    for (std::uint32_t r = 0; r < n; ++r) {
        if (r % kStopEvery == 0) CheckStop();
        streets.Seek(r);
        const std::u16string id = ValueText(streets, field);
        // The value is not used; the call is there for its exception when the ID does not fit 64
        // bits.
        ReadInt64(id);
        if (!keys.MayMatch(id)) continue;
        SRestrictionKey probe;
        probe.streetId = id;
        auto it = std::lower_bound(m_keys.begin(), m_keys.end(), probe, ByStreet);
        // Fills all keys on this street, as many turns may share it. If an ID occurs in rows 5 and
        // 9, the later row overwrites the earlier and the keys end with 9.
        for (; it != m_keys.end() && SameText(it->streetId, id); ++it) it->record = static_cast<std::int32_t>(r);
    }
}

// Only reports and changes no key: a turn with a missing street is left out later by BuildTurns,
// while one with odd sequence numbers is still built. Expects the order of ByTurn.
void CTurnRestrictionReader::Validate() {
    std::uint32_t sequenceErrors = 0, missing = 0;
    std::uint32_t expected = 1;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        const SRestrictionKey& key = m_keys[i];
        if (i == 0 || key.turnId != m_keys[i - 1].turnId) expected = 1;
        // The count goes up before Detail is asked, so the totals below include errors whose
        // details are held back. Since expected advances by one per key, sequences 1, 2, 4 give
        // one error, but 1, 1, 2 give two.
        if (key.sequence != expected && m_messages.Detail(++sequenceErrors))
            m_messages.Post(2007,
                            FormatCodeText(2007, static_cast<unsigned long long>(key.turnId)) + key.streetId);
        ++expected;
        if (key.record == -1 && m_messages.Detail(++missing))
            m_messages.Warn(2008, key.streetId.c_str(), static_cast<unsigned long long>(key.turnId));
    }
    if (missing > 0) m_messages.Warn(2009, static_cast<int>(missing));
    if (sequenceErrors > 0) m_messages.Warn(2010, static_cast<int>(sequenceErrors));
}

bool CTurnRestrictionReader::IsTurnResolved(std::size_t i, std::size_t* end) const {
    bool resolved = true;
    std::size_t k = i;
    // Goes on past a missing record, because the caller needs the end of the whole run to find the
    // next turn.
    for (; k < m_keys.size() && m_keys[k].turnId == m_keys[i].turnId; ++k) resolved &= m_keys[k].record != -1;
    *end = k;
    return resolved;
}

void CTurnRestrictionReader::BuildTurns() {
    CMyUnkPtr<CTurnList> list(new CTurnList(m_messages.Sink()));
    for (std::size_t i = 0, end = 0; i < m_keys.size(); i = end) {
        CheckStop();
        // The end is already set here, so the loop steps over the incomplete turn as a whole.
        if (!IsTurnResolved(i, &end)) continue;
        CMyUnkPtr<CTurnRecordList> turn(new CTurnRecordList(m_keys[i].turnId));
        // After the sort, key i has the turn's lowest sequence number, so it is the one that can
        // carry the direction.
        if (m_keys[i].direction != -1) turn->SetDirection(m_keys[i].direction);
        for (std::size_t k = i; k < end; ++k) turn->AddRecord(m_keys[k].record);
        list->Add(turn);
    }
    // Set last, so that a stop halfway never exposes a partly filled list.
    m_result = list;
}

}  // namespace netbuild
