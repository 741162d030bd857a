/*
 * Turns the numbered attribute sections of the build parameters into 32-bit fields of each level's
 * edge attribute set. The definitions are read once; then, level by level, each one gets an
 * evaluator over the level's source table and a field in the set, and record j of the table
 * supplies record j of the set. A field starts filled with its null number, so records that are
 * null need no write. Evaluator, null number and field share one decimal scale taken from the
 * source column, so the evaluator has to be made before the field.
 */
#include "engine/network/build/restrictions/RestrictionAttributes.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/network/build/driver/BuildLog.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/messages/BuildMessages.h"
#include "engine/network/build/records/PackedRecordSet.h"
#include "engine/network/build/sources/SourceTableReader.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {
namespace {

struct STypeName {
    const char16_t* word;
    int type;
};
// The build-attribute spelling of the usage words (settled: C12).
constexpr STypeName kTypeNames[] = {{u"restriction", kRestrictionFlag},
                                    {u"restriction_minallowed", kRestrictionMinAllowed},
                                    {u"restriction_maxallowed", kRestrictionMaxAllowed}};

// Widens byte by byte, which is right for ASCII only; the callers here pass decimal digits.
std::u16string Text(const std::string& s) { return std::u16string(s.begin(), s.end()); }

[[noreturn]] void Refuse(const std::u16string& what, const std::u16string& why) {
    ThrowIMException(-16, (what + u": " + why).c_str());
}

// A number written with '.' as its decimal point, the whole text used.
bool ParseNumber(const std::u16string& text, double* out) {
    std::string narrow;
    for (char16_t c : text) {
        // Refused before the narrowing cast could turn the character into a different one.
        if (c > 0x7F) return false;
        narrow.push_back(static_cast<char>(c));
    }
    const auto first = narrow.find_first_not_of(" \t");
    if (first == std::string::npos) return false;
    const auto last = narrow.find_last_not_of(" \t");
    narrow = narrow.substr(first, last - first + 1);
    std::size_t used = 0;
    try {
        *out = std::stod(narrow, &used);
    } catch (...) {
        return false;
    }
    // stod stops at the first character it cannot use, so "12abc" would give 12; comparing the
    // used length refuses it. The finite test turns away "inf" and "nan", which stod accepts.
    return used == narrow.size() && std::isfinite(*out);
}

// x times 10^scale as a 32-bit integer: truncated, except that a product
// within 1e-6 of an integer is that integer (0.29 x 100 is 29, not 28).
bool ScaleToInt32(double x, int scale, std::int32_t* out) {
    double v = x;
    // At scale 0 there is no snapping to the nearest integer, the fraction is simply cut: 7.9
    // gives 7 and -7.9 gives -7.
    if (scale != 0) {
        v = x * std::pow(10.0, scale);
        const double nearest = std::round(v);
        if (std::fabs(v - nearest) < 1e-6) v = nearest;
    }
    v = std::trunc(v);
    // Written as a negated range test so that NaN fails it too. Truncation comes first, so
    // 2147483647.5 still fits.
    if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
}

// Answers 1 for the records in the list and null for the others, whose field already holds 0. The
// search is binary, so the list must be in ascending order.
class CRestrictionListEvaluator final : public CRestrictionEvaluator {
public:
    explicit CRestrictionListEvaluator(std::vector<std::uint32_t> records) : m_records(std::move(records)) {}
    bool Evaluate(std::uint32_t record, std::int32_t* value, bool* null) override {
        const bool in = std::binary_search(m_records.begin(), m_records.end(), record);
        *value = in ? 1 : 0;
        *null = !in;
        return true;
    }

private:
    std::vector<std::uint32_t> m_records;
};

// Reads one column of the table and scales each value to the stored integer. It keeps a reference
// to the table and moves its current row, so the table must outlive it and callers cannot count on
// the row staying put.
class CRestrictionFieldEvaluator final : public CRestrictionEvaluator {
public:
    CRestrictionFieldEvaluator(CSourceTableReader& table, int field, int scale, std::int32_t nullNumber)
        : m_table(table), m_field(field), m_scale(scale), m_null(nullNumber) {}
    bool Evaluate(std::uint32_t record, std::int32_t* value, bool* null) override {
        if (record >= m_table.GetCount()) return false;
        // A failing seek becomes a plain false, so the caller can log the attribute and record
        // number before it stops.
        try {
            m_table.Seek(record);
        } catch (CException* e) {
            e->Delete();
            return false;
        }
        if (m_table.IsNullValue(m_field)) {
            *value = m_null;
        } else {
            double x = 0;
            int scale = 0;
            // A value that is not numeric falls back to its text. The scale reported for this row
            // is not used: m_scale holds for the whole column, so that all stored integers are in
            // the same unit.
            if (!m_table.GetDouble(m_table.FieldName(m_field), &x, &scale)) {
                std::u16string text;
                if (!m_table.GetValueText(m_field, text) || !ParseNumber(text, &x)) return false;
            }
            if (!ScaleToInt32(x, m_scale, value)) return false;
        }
        *null = *value == m_null;
        return true;
    }

private:
    CSourceTableReader& m_table;
    int m_field;
    int m_scale;
    std::int32_t m_null;
};

// The decimal scale of a numeric field: that of its first non-null value
// (the values of a fixed-point field share their scale); 0 for others.
int FieldScale(CSourceTableReader& table, int field) {
    for (std::uint32_t r = 0; r < table.GetCount(); ++r) {
        table.Seek(r);
        if (table.IsNullValue(field)) continue;
        double x = 0;
        int scale = 0;
        return table.GetDouble(table.FieldName(field), &x, &scale) ? scale : 0;
    }
    // Reached for an empty table or a column of nulls alone.
    return 0;
}

VARIANT Int4(std::int32_t v) {
    VARIANT out{};
    out.vt = VT_I4;
    out.lVal = v;
    return out;
}

}  // namespace

int RestrictionTypeOfName(const std::u16string& word) {
    for (const STypeName& t : kTypeNames)
        if (WideStrCompareNoCase(word.c_str(), t.word) == 0) return t.type;
    return 0;
}

// Sections are counted Attribute1, Attribute2 and so on, and the first one without a name ends the
// list, so a gap in the numbers hides the later sections.
void ReadRestrictionDefinitions(std::vector<SRestrictionAttributeDef>& out) {
    for (int i = 1;; ++i) {
        const std::u16string section = u"Attribute" + Text(std::to_string(i));
        SRestrictionAttributeDef def;
        if (!GetBuildParamText(section.c_str(), u"Name", def.name) || def.name.empty()) return;
        std::u16string type;
        GetBuildParamText(section.c_str(), u"Type", type);
        if (type.empty()) Refuse(section, u"Type is not set");
        GetBuildParamText(section.c_str(), u"Value", def.value);
        if (def.value.empty()) Refuse(section, u"Value is not set");
        def.type = RestrictionTypeOfName(type);
        if (def.type == kRestrictionMinAllowed || def.type == kRestrictionMaxAllowed) {
            GetBuildParamText(section.c_str(), u"NullValue", def.nullValue);
            if (def.nullValue.empty()) Refuse(section, u"NullValue is not set");
        } else if (def.type == kRestrictionFlag) {
            std::u16string yes;
            GetBuildParamText(section.c_str(), u"Default", yes);
            def.defaultFlag = WideStrCompareNoCase(yes.c_str(), u"Yes") == 0;
        } else {
            // Other types are passed over without ending the list, but they too must have a Type
            // and a Value, checked above.
            continue;
        }
        out.push_back(std::move(def));
    }
}

// Returns null when the definition cannot be applied to this table: a selection that fails, an
// unknown column, or a null number that does not parse or does not fit 32 bits after scaling.
std::unique_ptr<CRestrictionEvaluator> CreateRestrictionEvaluator(const SRestrictionAttributeDef& def,
                                                                  CSourceTableReader& table, int* scale,
                                                                  std::int32_t* nullNumber) {
    *scale = 0;
    *nullNumber = 0;
    if (def.type == kRestrictionFlag) {
        std::vector<std::uint32_t> records;
        if (!table.Select(def.value, records)) return nullptr;
        return std::make_unique<CRestrictionListEvaluator>(std::move(records));
    }
    if (def.type != kRestrictionMinAllowed && def.type != kRestrictionMaxAllowed) return nullptr;
    const int field = table.FindField(def.value);
    if (field < 0) return nullptr;
    *scale = FieldScale(table, field);
    double null = 0;
    // The null number is scaled like the data so that the two compare as stored integers: "-1" on
    // a column of scale 2 becomes -100.
    if (!ParseNumber(def.nullValue, &null) || !ScaleToInt32(null, *scale, nullNumber)) return nullptr;
    return std::make_unique<CRestrictionFieldEvaluator>(table, field, *scale, *nullNumber);
}

// A second run over the same file resets the field to its default instead of failing, as long as
// its kind and scale are unchanged.
bool AddRestrictionField(const SRestrictionAttributeDef& def, int scale, std::int32_t nullNumber,
                         CPackedRecordSet& set, int* field) {
    if (def.type == kRestrictionFlag)
        return set.AddOrResetField(kRestrictionFlag, def.name, 11, 0, def.defaultFlag, false, Int4(0), field);
    if (def.type != kRestrictionMinAllowed && def.type != kRestrictionMaxAllowed) return false;
    const BYTE kind = static_cast<BYTE>(def.type);
    // The field carries the factor back to source units: at scale 2, 3.5 is stored as 350 with the
    // factor 0.01.
    if (scale != 0)
        return set.AddOrResetScaledField(kind, def.name, 1, 1, false, true, Int4(nullNumber), std::pow(10.0, -scale), field);
    return set.AddOrResetField(kind, def.name, 1, 0, false, true, Int4(nullNumber), field);
}

void ProcessRestrictionLevel(const std::vector<SRestrictionAttributeDef>& defs, const std::u16string& levelTable,
                             const std::u16string& edgeAttributes, const std::function<void(int)>& progress) {
    CSourceTableReader table;
    table.OpenAttributes(levelTable);
    CPackedRecordSet set;
    if (!set.Open(edgeAttributes)) Refuse(edgeAttributes, set.LastError());
    const std::size_t n = defs.size();
    for (std::size_t a = 0; a < n; ++a) {
        const SRestrictionAttributeDef& def = defs[a];
        int scale = 0;
        std::int32_t nullNumber = 0;
        std::unique_ptr<CRestrictionEvaluator> evaluator = CreateRestrictionEvaluator(def, table, &scale, &nullNumber);
        if (!evaluator) {
            CBuildLog::Message(BuildCodeText(246).c_str(), 246, def.name.c_str());
            Refuse(def.name, u"cannot be set up on " + levelTable);
        }
        int field = -1;
        if (!AddRestrictionField(def, scale, nullNumber, set, &field)) Refuse(edgeAttributes, set.LastError());
        const std::uint32_t count = set.GetRecordCount();
        for (std::uint32_t j = 0; j < count; ++j) {
            std::int32_t value = 0;
            bool null = false;
            if (!evaluator->Evaluate(j, &value, &null)) {
                CBuildLog::Message(BuildCodeText(247).c_str(), 247, def.name.c_str(), static_cast<int>(j));
                Refuse(def.name, u"no value for record " + Text(std::to_string(j)) + u" of " + levelTable);
            }
            // Null records keep the default the field was filled with, which is the same null
            // number (0 for a flag). A real value that happens to equal it is skipped too, with
            // the same result.
            if (!null && !set.SetValue(field, j, Int4(value))) Refuse(edgeAttributes, set.LastError());
            // Reported on every 1024th record. With 2 attributes, the second one at record 1024 of
            // 2048 gives (100 + 50) / 2 = 75.
            if (progress && j % 1024 == 0)
                progress(static_cast<int>((a * 100 + (j + 1) * 100 / count) / n));
        }
    }
    // The one save of the level, after all attributes, so a refusal above leaves the edge
    // attribute file as it was.
    if (!set.Save()) Refuse(edgeAttributes, set.LastError());
}

// Levels are finished one after another; when a later one fails, those before it stay saved.
// Without definitions it succeeds before looking at the file lists.
bool BuildRestrictionAttributes(const std::vector<std::u16string>& levelTables,
                                const std::vector<std::u16string>& edgeAttributeFiles,
                                const std::function<void(int)>& progress) {
    try {
        std::vector<SRestrictionAttributeDef> defs;
        ReadRestrictionDefinitions(defs);
        if (defs.empty()) return true;
        if (edgeAttributeFiles.size() < levelTables.size())
            ThrowIMException(-16, u"an edge attribute file is missing for a level");
        const std::size_t levels = levelTables.size();
        for (std::size_t i = 0; i < levels; ++i) {
            // The first level takes 0 to 90 of the progress and the rest share the last 10: of 3
            // levels the second runs from 93 to 96, and its halfway point is 93 + 3 * 50 / 100 =
            // 94.
            const int low = i == 0 ? 0 : static_cast<int>(90 + 10 * i / levels);
            const int high = i == 0 ? 90 : static_cast<int>(90 + 10 * (i + 1) / levels);
            std::function<void(int)> sub;
            if (progress) sub = [&](int p) { progress(low + (high - low) * p / 100); };
            ProcessRestrictionLevel(defs, levelTables[i], edgeAttributeFiles[i], sub);
        }
        return true;
    } catch (CException* e) {
        // MFC exceptions are thrown as pointers, and the catcher has to free them.
        e->Delete();
        CBuildLog::Message(BuildCodeText(245).c_str(), 245);
        return false;
    }
}

}  // namespace netbuild
