/*
 * Finds the time zone of street records and keeps account of the zones in use.
 * CreateZoneIdCalculator picks one of two calculators from the "TimeZones" parameters, and its
 * GetZoneId turns an object id into a zone id. CTimeZoneTable holds the known zones; HasZone
 * checks an id against them and marks it as used. WriteOutput and WriteUsed write marked zones
 * only, so they must come after the HasZone calls and fail when nothing is marked.
 */
#include "engine/network/build/tables/TimeZones.h"

#include <algorithm>
#include <cmath>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {

namespace {

// A missing key and an empty one look the same to callers, who test only for an empty text.
std::u16string Param(const char16_t* key) {
    std::u16string v;
    if (!GetBuildParamText(u"TimeZones", key, v)) v.clear();
    return v;
}

std::int64_t IntegerOf(const std::u16string& text) { return WideStrToInt64(text.c_str()); }

std::int32_t NumberOf(const std::u16string& text) {
    const double v = WideStrToDouble(text.c_str());
    // The range is tested first because casting a double that does not fit an int32 is undefined.
    // Such values become 0, as with "3000000000"; others lose their fraction, so "12.9" gives 12.
    if (!std::isfinite(v) || v < -2147483648.0 || v > 2147483647.0) return 0;
    return static_cast<std::int32_t>(v);
}

// The value text of `field` in the current record; the engine error -16
// when it cannot be read.
std::u16string ValueOf(CSourceTableReader& t, int field) {
    std::u16string v;
    if (!t.GetValueText(field, v)) ThrowIMException(-16);
    // Mapping keys and street values both pass through here, so long texts are cut alike and match
    // on their first 260 units.
    if (v.size() > 260) v.resize(260);
    return v;
}

int RequireField(const CSourceTableReader& t, const std::u16string& name) {
    const int f = t.FindField(name);
    if (f < 0) ThrowIMException(-16);
    return f;
}

void OpenOrRaise(CSourceTableReader& t, const std::u16string& path) {
    try {
        t.OpenAttributes(path);
    } catch (CException* e) {
        // MFC exceptions are caught by pointer and must be released with Delete before the engine
        // error replaces them.
        e->Delete();
        ThrowIMException(-16);
    }
}

}  // namespace

bool TimeZonesEnabled() { return !Param(u"MappingPath").empty(); }

void CTimeZoneTable::Load(const std::u16string& path) {
    CSourceTableReader t;
    OpenOrRaise(t, path);
    const int id = RequireField(t, u"Zone_ID"), shift = RequireField(t, u"Shift");
    std::vector<std::pair<std::u16string, std::u16string>> rows;
    for (std::uint32_t r = 0; r < t.GetCount(); ++r) {
        t.Seek(r);
        std::u16string a = ValueOf(t, id);
        rows.emplace_back(std::move(a), ValueOf(t, shift));
    }
    LoadRows(rows);
}

void CTimeZoneTable::LoadRows(const std::vector<std::pair<std::u16string, std::u16string>>& rows) {
    m_entries.clear();
    // The remembered zone belongs to the old entries. If it were kept, HasZone would accept that
    // id without looking it up or marking it in the new ones.
    m_last = -1;
    for (const auto& [id, shift] : rows) {
        SEntry e;
        e.id = static_cast<std::uint32_t>(IntegerOf(id));
        // Minutes become days: "90" gives 90 / 1440 = 0.0625.
        e.shift = static_cast<double>(IntegerOf(shift)) / 1440;
        m_entries.push_back(e);
    }
    if (m_entries.empty()) ThrowIMException(-16);
    // HasZone searches by halving and needs this order. Because the sort is stable, the erase
    // below keeps the first input row of a repeated id.
    std::stable_sort(m_entries.begin(), m_entries.end(), [](const SEntry& a, const SEntry& b) { return a.id < b.id; });
    m_entries.erase(std::unique(m_entries.begin(), m_entries.end(),
                                [](const SEntry& a, const SEntry& b) { return a.id == b.id; }),
                    m_entries.end());
}

bool CTimeZoneTable::HasZone(std::uint32_t id) {
    if (id == 0xFFFF) return false;
    // Shortcut for a repeated id, which was marked when it was first found. m_last is 64 bits wide
    // so that -1 differs from every 32-bit id.
    if (m_last >= 0 && static_cast<std::uint32_t>(m_last) == id) return true;
    const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), id,
                                     [](const SEntry& e, std::uint32_t v) { return e.id < v; });
    if (it == m_entries.end() || it->id != id) return false;
    it->used = 1;
    m_last = id;
    return true;
}

void CTimeZoneTable::WriteOutput(const std::u16string& streetsPath) const {
    const std::u16string name = Param(u"Output");
    // A plain file name: the table stays in the folder of the streets.
    if (name.empty() || name == u"." || name == u".." || name.find_first_of(u"\\/:") != std::u16string::npos)
        ThrowIMException(-16);
    // The separator stays with the folder: "data/streets" and the name "zones" give "data/zones".
    // A path without a separator gives the bare name.
    const std::size_t cut = streetsPath.find_last_of(u"\\/");
    WriteUsed((cut == std::u16string::npos ? std::u16string() : streetsPath.substr(0, cut + 1)) + name);
}

void CTimeZoneTable::WriteUsed(const std::u16string& tablePath) const {
    // BeginRecord needs the row count in advance, so the test here must select the same entries as
    // the loop below.
    const auto used = std::count_if(m_entries.begin(), m_entries.end(), [](const SEntry& e) { return e.used != 0; });
    if (used == 0) ThrowIMException(-16);
    auto check = [](bool ok) {
        if (!ok) ThrowIMException(-16);
    };
    kvcodec::CKviWriter writer;
    check(writer.AddItem(2));
    kvcodec::SKviFieldDesc id, shift;
    id.name = u"Zone_ID";
    id.type = 4;
    id.width = 10;
    shift.name = u"Shift";
    shift.type = 5;
    shift.width = 10;
    shift.parameter = 8;
    check(writer.RegisterItem(0, id));
    check(writer.RegisterItem(1, shift));
    check(writer.BeginRecord(static_cast<int>(used)));
    // Rows are numbered apart from the entries because unused ones are skipped: if zones 5 and 9
    // are used but 7 is not, they become rows 0 and 1.
    int row = 0;
    for (const SEntry& e : m_entries) {
        if (!e.used) continue;
        check(writer.AddToIndex(0, row, static_cast<std::int32_t>(e.id)));
        check(writer.AddToIndex(1, row, e.shift));
        ++row;
    }
    check(writer.EndRecord());
    const std::string host = win32::HostPath(tablePath);
    check(!host.empty() && writer.Write(host));
}

CObjectZoneCalculator::CObjectZoneCalculator(std::unique_ptr<CSourceTableReader> mapping)
    : m_mapping(std::move(mapping)) {
    m_objectField = m_mapping->FindField(u"ObjectID");
    m_zoneField = m_mapping->FindField(u"ZoneID");
    if (m_objectField < 0 || m_zoneField < 0) AfxThrowArchiveException(CArchiveException::badIndex);
    std::uint32_t previous = 0;
    for (std::uint32_t r = 0; r < m_mapping->GetCount(); ++r) {
        std::uint32_t b = 0;
        if (!m_mapping->GetBlockOfRecord(r, &b)) break;
        // A new block starts wherever the block number changes. Records in blocks 0, 0, 0, 1, 1
        // give the starts 0 and 3, and the count 5 is added as the end, so block i runs from entry
        // i up to entry i + 1. An empty table leaves only the count, meaning no blocks.
        if (r == 0 || b != previous) m_blockStart.push_back(r);
        previous = b;
    }
    m_blockStart.push_back(m_mapping->GetCount());
}

CObjectZoneCalculator::~CObjectZoneCalculator() = default;

void CObjectZoneCalculator::ReadBlock(std::uint32_t block) {
    m_pairs.clear();
    // No block counts as held while the pairs are incomplete; if a value cannot be read, the next
    // search loads the block again.
    m_held = -1;
    for (std::uint32_t r = m_blockStart[block]; r < m_blockStart[block + 1]; ++r) {
        m_mapping->Seek(r);
        const std::int32_t object = NumberOf(ValueOf(*m_mapping, m_objectField));
        m_pairs.emplace_back(object, NumberOf(ValueOf(*m_mapping, m_zoneField)));
    }
    // Pairs sort by object and then by zone, so an object listed twice in a block gets its smaller
    // zone id.
    std::sort(m_pairs.begin(), m_pairs.end());
    m_held = block;
    m_read.push_back(block);
}

bool CObjectZoneCalculator::GetZoneId(std::uint32_t objectId, std::uint16_t* zone) {
    const std::uint32_t blocks = static_cast<std::uint32_t>(m_blockStart.size() - 1);
    // The start is copied because ReadBlock changes m_held during the loop. With three blocks and
    // block 2 held, the order is 2, 0, 1. An id found nowhere costs a pass through all blocks and
    // leaves the last one held.
    const std::uint32_t start = m_held < 0 ? 0 : static_cast<std::uint32_t>(m_held);
    const auto key = static_cast<std::int32_t>(objectId);
    for (std::uint32_t k = 0; k < blocks; ++k) {
        const std::uint32_t i = (start + k) % blocks;
        if (m_held != i) ReadBlock(i);
        const auto it = std::lower_bound(m_pairs.begin(), m_pairs.end(), key,
                                         [](const auto& p, std::int32_t v) { return p.first < v; });
        if (it != m_pairs.end() && it->first == key) {
            *zone = static_cast<std::uint16_t>(it->second);
            return true;
        }
    }
    return false;
}

CFieldZoneCalculator::CFieldZoneCalculator(const std::u16string& streetsPath,
                                           const std::vector<std::u16string>& keyFields,
                                           CSourceTableReader& mapping) {
    if (keyFields.empty()) ThrowIMException(-16);
    std::vector<int> columns;
    // Keys pair up by position: column map1 is compared with the first street field, map2 with the
    // second, and so on.
    for (std::size_t k = 1; k <= keyFields.size(); ++k) {
        const std::string name = "map" + std::to_string(k);
        columns.push_back(RequireField(mapping, std::u16string(name.begin(), name.end())));
    }
    const int zone = RequireField(mapping, u"Zone_ID");
    for (std::uint32_t r = 0; r < mapping.GetCount(); ++r) {
        mapping.Seek(r);
        std::vector<std::u16string> key;
        for (int c : columns) key.push_back(ValueOf(mapping, c));
        m_entries.emplace_back(std::move(key), static_cast<std::uint16_t>(NumberOf(ValueOf(mapping, zone))));
    }
    // The stable order lets the first mapping row win when several have the same key, since
    // lower_bound stops at the first equal entry.
    std::stable_sort(m_entries.begin(), m_entries.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // The streets table stays open for GetZoneId, while the mapping table is needed only during
    // construction.
    m_streets = std::make_unique<CSourceTableReader>();
    OpenOrRaise(*m_streets, streetsPath);
    // Street fields by exact name.
    for (const std::u16string& name : keyFields) {
        const int f = m_streets->FindField(name);
        if (f < 0 || m_streets->FieldName(f) != name) ThrowIMException(-16);
        m_keys.push_back(f);
    }
}

CFieldZoneCalculator::~CFieldZoneCalculator() = default;

bool CFieldZoneCalculator::GetZoneId(std::uint32_t objectId, std::uint16_t* zone) {
    try {
        // The object id serves directly as the record number. Keys compare as exact texts, so "07"
        // does not match "7".
        m_streets->Seek(objectId);
        std::vector<std::u16string> key;
        for (int f : m_keys) key.push_back(ValueOf(*m_streets, f));
        const auto it = std::lower_bound(m_entries.begin(), m_entries.end(), key,
                                         [](const auto& e, const auto& k) { return e.first < k; });
        if (it == m_entries.end() || it->first != key) return false;
        *zone = it->second;
        return true;
    } catch (CException* e) {
        // A record that cannot be read counts as having no zone, so the caller sees false and no
        // exception.
        e->Delete();
        return false;
    }
}

bool CreateZoneIdCalculator(const std::u16string& streetsPath, CMyUnkPtr<CZoneIdCalculator>& out) {
    try {
        const std::u16string mappingPath = Param(u"MappingPath");
        if (mappingPath.empty()) ThrowIMException(-16);
        auto mapping = std::make_unique<CSourceTableReader>();
        OpenOrRaise(*mapping, mappingPath);
        // The object calculator takes over the mapping reader because it goes on reading blocks.
        // Any other type text, including a missing one, leads to the field calculator, which only
        // borrows the reader.
        if (Param(u"CalculatorType") == u"DirectObjectID") {
            out = CMyUnkPtr<CZoneIdCalculator>(new CObjectZoneCalculator(std::move(mapping)));
            return true;
        }
        std::vector<std::u16string> keys;
        for (int k = 1;; ++k) {
            const std::string key = "Field" + std::to_string(k);
            const std::u16string name = Param(std::u16string(key.begin(), key.end()).c_str());
            // The first empty name ends the list, so Field1 and Field3 without Field2 give one
            // key. With no Field1 the constructor raises -16 and the result is false.
            if (name.empty()) break;
            keys.push_back(name);
        }
        out = CMyUnkPtr<CZoneIdCalculator>(new CFieldZoneCalculator(streetsPath, keys, *mapping));
        return true;
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

}  // namespace netbuild
