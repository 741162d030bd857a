/*
 * Turns a table of street ids into turn paths over street records and gives each segment a
 * direction. Rows become keys, which are sorted by street id to be matched against the street
 * table, then by turn and sequence so that each turn is one contiguous run. Turns with all streets
 * found go to the turn file, and those outside the time domain list also go to the pairs file. A
 * second stage walks each saved turn through the topology, fixes its directions and rewrites the
 * turn file with the turns that connect. The topology and weights files must therefore exist
 * beforehand.
 */
#include "engine/network/build/turns/TurnConversion.h"

#include <algorithm>
#include <memory>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "engine/network/build/steps/BuildStep.h"
#include "engine/network/build/tables/TableLoaders.h"
#include "engine/network/build/topology/Topology.h"
#include "engine/network/build/turns/NoCaseIdFilter.h"
#include "engine/network/build/turns/TurnFiles.h"
#include "engine/network/build/weights/WeightsFile.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace netbuild {

namespace {

std::u16string Parameter(const WCHAR* section, const WCHAR* key, int size = 255) {
    // The buffer has one zeroed element more than the size passed on, so the text stays terminated
    // even when the value fills all `size` characters.
    std::vector<WCHAR> buffer(static_cast<std::size_t>(size) + 1, 0);
    GetBuildParamString(section, key, u"", buffer.data(), size);
    return buffer.data();
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

// Text made only of blanks moves a up to b, so the result is empty; " 12\t" gives "12".
std::u16string Trimmed(const std::u16string& text) {
    std::size_t a = 0, b = text.size();
    while (a < b && IsSpace(text[a])) ++a;
    while (b > a && IsSpace(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// A field that can't be read throws instead of giving an empty text, so the CException handlers of
// the callers end the whole step.
std::u16string ValueText(CSourceTableReader& table, int field) {
    std::u16string text;
    if (!table.GetValueText(field, text)) AfxThrowNotSupportedException();
    return Trimmed(text);
}

// This uses the same comparison as the street id sort, so ids equal here are also neighbours in
// the sorted keys.
bool SameText(const std::u16string& a, const std::u16string& b) {
    return WideStrCompareNoCase(a.c_str(), b.c_str()) == 0;
}

// With a limit of 3 the counts 0, 1 and 2 pass. Callers increment the count even when nothing is
// reported. A negative limit becomes a huge unsigned value and so hardly limits at all.
bool BelowLimit(std::uint32_t count) {
    return count < static_cast<std::uint32_t>(CBuildLog::GetMessageLimit());
}

// Written under a temporary name and renamed when whole, so a failure never
// leaves a partial file under the real name.
template <class Write>
bool WriteReplacing(const std::u16string& path, Write&& write) {
    const std::u16string temporary = path + u".tmp";
    // A failed write and a failed rename end the same way: the temporary file is removed and the
    // old file under the real name stays as it was.
    if (!write(temporary) || !MoveFileExW(temporary.c_str(), path.c_str(), MOVEFILE_REPLACE_EXISTING)) {
        DeleteFileW(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Reduces the comparison to -1, 0 or 1. It is meaningful for searching only while m_keys is in
// street id order, before the second sort in Convert.
int CTurnsConvertor::CompareKey(const std::u16string& key, int i) const {
    const int c = WideStrCompareNoCase(key.c_str(), m_keys[static_cast<std::size_t>(i)].streetId.c_str());
    return c < 0 ? -1 : c > 0 ? 1 : 0;
}

bool CTurnsConvertor::Convert(const std::u16string& streets, const std::u16string& turnsTable,
                              const std::u16string& turnPairs, const std::u16string& turnFile,
                              CBuildProgress* progress) {
    try {
        {
            // Opened only to report an unusable table under its own code; the scope closes it
            // again before MakeKeyArray opens the same table.
            CSourceTableReader table;
            try {
                table.OpenAttributes(turnsTable);
            } catch (CException* e) {
                e->Delete();
                ReportCode(184, turnsTable.c_str());
                return false;
            }
        }
        m_turnsIdField = Parameter(u"FieldNames", u"TurnsID");
        if (m_turnsIdField.empty()) {
            ReportCode(185);
            return false;
        }
        m_progress = progress;
        m_streets = streets;
        if (!MakeKeyArray(turnsTable)) {
            ReportCode(186);
            return false;
        }
        // UpdateKeyArray looks ids up in this order and walks runs of equal ids, so this sort must
        // come before it and must ignore case as the lookup does.
        std::sort(m_keys.begin(), m_keys.end(), [](const STurnKey& a, const STurnKey& b) {
            return WideStrCompareNoCase(a.streetId.c_str(), b.streetId.c_str()) < 0;
        });
        if (!UpdateKeyArray()) {
            ReportCode(187);
            return false;
        }
        // The records are now filled in, so the street order can go. TurnEnd needs the keys of one
        // turn side by side, and sequence order makes the first segment the start of the path.
        std::sort(m_keys.begin(), m_keys.end(), [](const STurnKey& a, const STurnKey& b) {
            return a.turnId != b.turnId ? a.turnId < b.turnId : a.sequence < b.sequence;
        });
        LoadTimeDomainTurns();
        if (!SavingTurns(turnFile, turnPairs)) {
            ReportCode(188);
            return false;
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        ReportCode(189);
        return false;
    }
}

bool CTurnsConvertor::MakeKeyArray(const std::u16string& turnsTable) {
    if (m_progress) m_progress->SetText(BuildCodeText(1059));
    // Stays true until FindTurnFields has reported a code of its own; the handler then adds 231
    // only for failures not yet reported.
    bool ok = true;
    try {
        CSourceTableReader table;
        try {
            table.OpenAttributes(turnsTable);
        } catch (CException* e) {
            e->Delete();
            ThrowIMException(-16);
        }
        int fields[4] = {-1, -1, -1, -1};
        FindTurnFields(table, fields, ok);
        ReadTurnRecords(table, fields);
        return true;
    } catch (CException* e) {
        e->Delete();
        if (ok) ReportCode(231);
        return false;
    }
}

void CTurnsConvertor::FindTurnFields(CSourceTableReader& table, int fields[4], bool& ok) {
    if (table.GetFieldCount() < 2) {
        ReportCode(191);
        ok = false;
        AfxThrowPlainException();
    }
    const std::u16string names[4] = {Parameter(u"FieldNames", u"TurnID"), Parameter(u"FieldNames", u"SequenceN"),
                                     Parameter(u"FieldNames", u"StreetID"),
                                     Parameter(u"FieldNames", u"ShapeDirection")};
    // When two columns have the same name apart from case, the later one is used. An empty
    // configured name matches nothing, so its entry stays -1 and the check below fails.
    for (int f = 0; f < table.GetFieldCount(); ++f)
        for (int k = 0; k < 4; ++k)
            if (!names[k].empty() && SameText(table.FieldName(f), names[k])) fields[k] = f;
    for (int k = 0; k < 4; ++k)
        if (fields[k] < 0) {
            ReportCode(235, names[0].c_str());
            ok = false;
            AfxThrowPlainException();
        }
}

void CTurnsConvertor::ReadTurnRecords(CSourceTableReader& table, const int fields[4]) {
    const std::uint32_t n = table.GetCount();
    m_keys.reserve(m_keys.size() + n);
    for (std::uint32_t r = 0; r < n; ++r) {
        table.Seek(r);
        STurnKey key;
        key.turnId = static_cast<std::uint64_t>(WideStrToInt64(ValueText(table, fields[0]).c_str()));
        key.sequence = static_cast<std::uint32_t>(WideStrToInt64(ValueText(table, fields[1]).c_str()));
        key.streetId = ValueText(table, fields[2]);
        // Only the row with sequence 1 takes its direction from the table: T gives 1, F gives 0,
        // anything else 255, for which OrientTurnFile tries both ways. Later segments get theirs
        // from the topology.
        if (key.sequence == 1) {
            const std::u16string d = ValueText(table, fields[3]);
            key.direction = SameText(d, u"T") ? 1 : SameText(d, u"F") ? 0 : 255;
        }
        m_keys.push_back(std::move(key));
    }
}

bool CTurnsConvertor::UpdateKeyArray() {
    if (m_progress) m_progress->SetText(BuildCodeText(1061));
    try {
        CSourceTableReader streets;
        streets.Open(m_streets, Parameter(u"FieldNames", u"Shape", 260));
        const int field = streets.FindField(m_turnsIdField);
        if (field < 0) {
            ReportCode(192, m_turnsIdField.c_str());
            return false;
        }
        const std::uint32_t n = streets.GetCount();
        std::uint32_t duplicates = 0;
        // Spares the search for streets that no turn uses. It can let a non-matching id through,
        // so FindFirst still decides.
        CNoCaseIdFilter keys;
        for (const STurnKey& k : m_keys) keys.Add(k.streetId);
        for (std::uint32_t f = 0; f < n; ++f) {
            // Progress moves once per 1024 streets: street 1024 of 4096 gives 25. An empty table
            // never enters the loop, so n is not zero in the division.
            if (m_progress && f % 1024 == 0) m_progress->SetPosition(f * 100.0 / n);
            streets.Seek(f);
            const std::u16string id = ValueText(streets, field);
            if (!keys.MayMatch(id)) continue;
            const int first = FindFirst(id);
            if (first < 0) continue;
            auto i = static_cast<std::size_t>(first);
            // A record other than -1 means that an earlier street already had this id. The
            // duplicate is reported up to the limit, and the later street still replaces the
            // earlier one below.
            if (m_keys[i].record != -1 && BelowLimit(duplicates++))
                ReportCode(194, m_turnsIdField.c_str(), m_keys[i].streetId.c_str());
            // Several turns can use the same street, so the record goes to the whole run of equal
            // ids. The walk only goes forward and relies on starting at the run's first key.
            for (; i < m_keys.size() && SameText(m_keys[i].streetId, id); ++i)
                m_keys[i].record = static_cast<std::int32_t>(f);
        }
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

void CTurnsConvertor::LoadTimeDomainTurns() {
    m_timeDomainTurns.clear();
    const std::u16string path = Parameter(u"TurnsTimeDomain", u"Table");
    // With no table configured the list stays empty, and SavingTurns then puts every complete turn
    // in the pairs file as well.
    if (path.empty()) return;
    const std::u16string field = Parameter(u"TurnsTimeDomain", u"FieldID");
    CSourceTableReader table;
    try {
        table.OpenAttributes(path);
    } catch (CException* e) {
        e->Delete();
        ThrowIMException(-16);
    }
    LoadIdColumn(table, field, nullptr, m_timeDomainTurns);
}

std::size_t CTurnsConvertor::TurnEnd(std::size_t i) const {
    // Returns the index after the turn's last key. For turn ids 5, 5, 8, starting at 0 gives 2 and
    // starting at 2 gives 3, the size, which ends the loops in SavingTurns.
    std::size_t end = i;
    while (end < m_keys.size() && m_keys[end].turnId == m_keys[i].turnId) ++end;
    return end;
}

// One street without a record rejects the whole turn, since a path with a gap can't be followed
// through the topology.
bool CTurnsConvertor::IsTurnComplete(std::size_t i) const {
    const std::size_t end = TurnEnd(i);
    for (std::size_t k = i; k < end; ++k)
        if (m_keys[k].record == -1) return false;
    return true;
}

bool CTurnsConvertor::SavingTurns(const std::u16string& turnFile, const std::u16string& turnPairs) {
    if (m_progress) m_progress->SetText(BuildCodeText(1062));
    try {
        std::uint32_t rejected = 0;
        for (std::size_t i = 0; i < m_keys.size(); i = TurnEnd(i)) {
            if (IsTurnComplete(i)) continue;
            // The limit counts rejected turns, not streets: a turn that passes has all its missing
            // streets listed.
            if (!BelowLimit(rejected++)) continue;
            for (std::size_t k = i; k < TurnEnd(i); ++k)
                if (m_keys[k].record == -1)
                    ReportCode(2028, m_keys[k].streetId.c_str(), static_cast<unsigned long long>(m_keys[k].turnId));
        }
        CTurnPathList all, simple;
        std::size_t cursor = 0;
        for (std::size_t i = 0; i < m_keys.size(); i = TurnEnd(i)) {
            if (!IsTurnComplete(i)) continue;
            const std::size_t end = TurnEnd(i);
            CMyUnkPtr<CTurnPath> turn(new CTurnPath);
            if (!turn->SetSegmentCount(end - i)) ThrowIMException(-16);
            for (std::size_t k = i; k < end; ++k) {
                turn->SetRecord(k - i, m_keys[k].record);
                turn->SetDirection(k - i, m_keys[k].direction);
            }
            if (!all.Add(turn)) ThrowIMException(-16);
            // Both lists are walked once in step, which relies on m_timeDomainTurns being
            // ascending like the keys. With time domain ids 5 and 9, turn 4 goes to both files,
            // turn 5 to the turn file only, and turn 7 moves the cursor to 9 and goes to both.
            const std::uint64_t id = m_keys[i].turnId;
            while (cursor < m_timeDomainTurns.size() && m_timeDomainTurns[cursor] < id) ++cursor;
            if (cursor < m_timeDomainTurns.size() && m_timeDomainTurns[cursor] == id) continue;
            if (!simple.Add(turn)) ThrowIMException(-16);
        }
        CTurnFileIO io;
        if (!WriteReplacing(turnFile, [&](const std::u16string& p) { return io.WriteTurns(p, all); }) ||
            !WriteReplacing(turnPairs, [&](const std::u16string& p) { return io.WriteSimpleTurns(p, simple); }))
            ThrowIMException(-16);
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool OrientTurnPath(CTurnPath& turn, CTopologyFile& topology, CWeightsFile& weights) {
    const std::size_t n = turn.GetSegmentCount();
    if (n == 0) return false;
    STopologyEdge edge;
    if (!topology.ReadEdge(static_cast<std::uint32_t>(turn.GetRecord(0)), edge)) ThrowIMException(-16);
    // The junction where the first segment ends: direction 1 runs from `from` to `to`, 0 the other
    // way. The caller must settle a 255 first, as it would count as 1 here.
    std::uint32_t current = turn.GetDirection(0) != 0 ? edge.to : edge.from;
    for (std::size_t i = 1; i < n; ++i) {
        if (!topology.ReadEdge(static_cast<std::uint32_t>(turn.GetRecord(i)), edge)) ThrowIMException(-16);
        // Each segment must start where the last one ended. With edges (3,7) and (9,7) and a first
        // direction of 1, the path reaches 7, so the second gets 0 and ends at 9. An edge touching
        // neither way breaks the turn.
        if (current == edge.from) {
            turn.SetDirection(i, 1);
            current = edge.to;
        } else if (current == edge.to) {
            turn.SetDirection(i, 0);
            current = edge.from;
        } else {
            return false;
        }
    }
    // Directions so far follow the topology's edge order; where flag 4 of the weight record is
    // clear they are inverted, 1 to 0 and 0 to 1. This waits until the whole path connects, so a
    // failed attempt leaves no inverted values for the retry.
    for (std::size_t i = 0; i < n; ++i) {
        SWeightRecord record;
        if (!weights.ReadRecord(static_cast<std::uint32_t>(turn.GetRecord(i)), record)) ThrowIMException(-16);
        const std::uint8_t d = turn.GetDirection(i);
        if ((record.flags & 4) == 0 && d != 255) turn.SetDirection(i, static_cast<std::uint8_t>(1 - d));
    }
    return true;
}

bool OrientTurnFile(const std::u16string& turnFile, const std::u16string& topologyPath,
                    const std::u16string& weightsPath) {
    try {
        CTurnFileIO io;
        CMyUnkPtr<CTurnPathList> turns;
        CTopologyFile topology;
        CWeightsFile weights;
        if (!io.ReadTurns(turnFile, turns) || !topology.OpenRead(topologyPath) || !weights.OpenRead(weightsPath))
            ThrowIMException(-16);
        CTurnPathList oriented;
        for (std::size_t i = 0; i < turns->GetCount(); ++i) {
            CMyUnkPtr<CTurnPath> turn;
            turns->GetAt(i, turn);
            bool ok = false;
            if (turn->GetSegmentCount() > 0 && turn->GetDirection(0) == 255) {
                turn->SetDirection(0, 1);
                ok = OrientTurnPath(*turn, topology, weights);
                // The second attempt can start from the same turn because the walk sets every
                // later direction anew. A turn of one segment always succeeds at the first attempt
                // and keeps start direction 1.
                if (!ok) {
                    turn->SetDirection(0, 0);
                    ok = OrientTurnPath(*turn, topology, weights);
                }
            } else {
                ok = OrientTurnPath(*turn, topology, weights);
            }
            // Turns that don't connect are left out without failing the run; only a failed Add
            // stops it.
            if (ok && !oriented.Add(turn)) AfxThrowMemoryException();
        }
        if (!WriteReplacing(turnFile, [&](const std::u16string& p) { return io.WriteTurns(p, oriented); }))
            ThrowIMException(-16);
        topology.Close();
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool ConvertTurns(const std::u16string& streets, const std::u16string& turnsTable, const std::u16string& turnPairs,
                  const std::u16string& turnFile, const std::u16string& topology, const std::u16string& weights,
                  CBuildProgress* progress) {
    try {
        auto convertor = std::make_unique<CTurnsConvertor>();
        // The order matters: orientation reads the turn file that Convert has just written, and is
        // skipped when Convert fails.
        return convertor->Convert(streets, turnsTable, turnPairs, turnFile, progress) &&
               OrientTurnFile(turnFile, topology, weights);
    } catch (CException* e) {
        e->Delete();
        ReportCode(228);
        return false;
    }
}

}  // namespace netbuild
