/*
 * Fills one record set per level with values looked up by turn ID and stored under the number the
 * turn has on that level. CTurnZoneTable::Load gathers a zone for each turn and sorts by ID, which
 * Find needs for its binary search. WriteTurnWeights creates the sets, then walks the index once
 * per field and asks a callback for each value. A zone table passed to it must have been loaded,
 * because a turn without zone ends in an exception.
 */
#include "engine/network/build/turntable/TurnWeights.h"

#include <algorithm>
#include <cmath>

#include "engine/core/runtime/Exceptions.h"
#include "engine/network/build/eid/EidTable.h"
#include "engine/network/build/records/PackedRecordSet.h"

namespace netbuild {

namespace {

VARIANT I4(std::int32_t v) {
    VARIANT out{};
    out.vt = VT_I4;
    out.lVal = v;
    return out;
}

}  // namespace

bool CTurnZoneTable::Load(CTurnZoneSourceI& source, const CTurnList& turns) {
    m_zones.clear();
    if (!source.HasZoneField()) return false;
    for (std::uint32_t k = 0; k < turns.GetCount(); ++k) {
        CMyUnkPtr<CTurnRecordList> turn;
        std::int32_t record = -1;
        if (!turns.GetAt(k, turn) || !turn->GetRecord(0, &record)) ThrowIMException(-16);
        double value = 0;
        bool null = false;
        if (!source.GetZone(record, &value, &null) || null || !std::isfinite(value)) ThrowIMException(-16);
        // The fraction is dropped toward zero, so 5.9 becomes 5.
        m_zones.emplace_back(turn->GetTurnId(), static_cast<std::int32_t>(std::trunc(value)));
    }
    if (m_zones.empty()) return false;
    // Stable, so for a repeated turn ID the entry that came first in the list stays in front and
    // is the one Find returns.
    std::stable_sort(m_zones.begin(), m_zones.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    return true;
}

bool CTurnZoneTable::Find(std::uint64_t turnId, std::int32_t* zone) const {
    auto it = std::lower_bound(m_zones.begin(), m_zones.end(), turnId,
                               [](const auto& z, std::uint64_t id) { return z.first < id; });
    // lower_bound gives the first ID not below the wanted one, so equality must still be tested.
    // On a miss zone is left as it was.
    if (it == m_zones.end() || it->first != turnId) return false;
    *zone = it->second;
    return true;
}

std::u16string TurnWeightPath(const std::u16string& levelPath) {
    const std::size_t slash = levelPath.find_last_of(u"\\/");
    const std::size_t title = slash == std::u16string::npos ? 0 : slash + 1;
    const std::size_t dot = levelPath.find_last_of(u'.');
    // A dot counts as the start of an extension only in the file title: roads.lvl becomes
    // roadstn.wt2, while net.v1/roads keeps its folder name and becomes net.v1/roadstn.wt2.
    const std::size_t end = dot != std::u16string::npos && dot >= title ? dot : levelPath.size();
    return levelPath.substr(0, end) + u"tn.wt2";
}

void WriteTurnWeights(const std::vector<std::u16string>& levelPaths, const CIdRecordTable& index,
                      const std::vector<std::uint32_t>& counts, CTurnEdgeTable& domains, const CTurnZoneTable* zones,
                      const std::u16string& eidPath, const StopSignal& stop) {
    if (domains.GetCount() == 0 || index.GetCount() == 0) return;
    // counts[l] belongs to levelPaths[l]. Paths beyond the counts are allowed and get no set.
    if (counts.size() > levelPaths.size()) ThrowIMException(-16);
    std::vector<CMyUnkPtr<CPackedRecordSet>> sets;
    auto fail = [&](std::size_t l) {
        ThrowIMException(-16, (TurnWeightPath(levelPaths[l]) + u": the turn weights cannot be written").c_str());
    };
    for (std::size_t l = 0; l < counts.size(); ++l) {
        CMyUnkPtr<CPackedRecordSet> set;
        if (!CreatePackedRecordSet(set) || !set->Create(TurnWeightPath(levelPaths[l]), counts[l], 500)) fail(l);
        sets.push_back(set);
    }
    // Field `name` on every set, then each level turn's value.
    auto writeField = [&](const std::u16string& name, bool flag, auto valueOf) {
        std::vector<int> fields(sets.size(), -1);
        for (std::size_t l = 0; l < sets.size(); ++l)
            if (!sets[l]->AddField(2, name, 11, 0, flag, true, I4(1), &fields[l])) fail(l);
        // The level picks the set and the number picks the record in it, so a turn present on
        // several levels gets its value on each of them.
        for (int i = 0; i < index.GetCount(); ++i) {
            std::uint64_t id = 0;
            std::int32_t level = -1, number = -1;
            if (!index.GetAt(i, &id, &level, &number) || level < 0 || static_cast<std::size_t>(level) >= sets.size())
                ThrowIMException(-16);
            const auto l = static_cast<std::size_t>(level);
            if (!sets[l]->SetValue(fields[l], static_cast<std::uint32_t>(number), I4(valueOf(id)))) fail(l);
        }
        for (std::size_t l = 0; l < sets.size(); ++l)
            if (!sets[l]->Save()) fail(l);
    };
    writeField(u"TurnRestriction", true, [&](std::uint64_t id) {
        int k = -1;
        std::uint32_t record[6];
        // A turn without a time-domain record gets 1.
        if (!domains.Find(id, &k)) return 1;
        if (!domains.GetAt(k, record)) ThrowIMException(-16);
        return record[4] == 1 ? 0 : 1;
    });
    if (!eidPath.empty()) WriteEidTable(eidPath, domains, index, stop, nullptr, true);
    if (zones)
        writeField(u"TimeZoneID", false, [&](std::uint64_t id) {
            std::int32_t zone = 0;
            // With zones given, each turn in the index must have one; there is no default to fall
            // back on.
            if (!zones->Find(id, &zone)) ThrowIMException(-16);
            return zone;
        });
    for (auto& set : sets) set->Close();
}

}  // namespace netbuild
