/*
 * Turns a network's profile file into a settings structure, failing on the first key that does not
 * fit. A reader object bound to one path does the lookups, and the free functions decide which
 * sections and keys are asked for and in which order. Bad values leave as class-library exceptions
 * naming section and key, which LoadNetworkSettings turns into a false result. Results are built
 * in a local structure and moved out at the end, so a failed read leaves the caller's structure as
 * it was. The last function gives keyed access to one section of another profile file.
 */
#include "engine/network/model/tables/NetworkSettings.h"

#include <memory>
#include <string>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/expr/files/ParamStore.h"
#include "engine/network/config/descriptor/NetworkDescriptor.h"
#include "platform/mfc/exceptions.h"

namespace {

// Binds one file path to one store, so each lookup needs just a section and a key. The Find
// methods report a missing key as false, for optional settings; the Get methods raise for it. A
// value that is present but malformed raises in both.
class CSettingsReader {
public:
    explicit CSettingsReader(const WCHAR* path) : m_path(path) {}

    // False when the key is missing; a value above the limit is refused.
    bool Find(const std::u16string& section, const char16_t* key, std::u16string& out) {
        CWideString value;
        if (!m_store.GetValue(m_path.c_str(), nullptr, section.c_str(), key, value)) return false;
        out = value.GetString();
        // Exactly 260 characters pass, 261 raise. This holds for optional keys too, so an overlong
        // value is not mistaken for a missing one.
        if (out.size() > kMaxSettingsValue)
            Fail(section, key, u"is longer than 260 characters");
        return true;
    }
    std::u16string Get(const std::u16string& section, const char16_t* key) {
        std::u16string value;
        if (!Find(section, key, value)) Fail(section, key, u"is missing");
        return value;
    }
    std::u16string Path(const std::u16string& value, const std::u16string& section, const char16_t* key) {
        std::u16string relative;
        // Confinement is checked on the text as written, before it is joined to the folder of the
        // settings file; the resolved form no longer shows whether it left that folder.
        if (!netcfg::ToConfinedRelativePath(value, relative))
            Fail(section, key, (u"names a path outside the network's folder: " + value).c_str());
        CWideString resolved;
        ResolveRelativePath(relative.c_str(), m_path.c_str(), resolved);
        return resolved.GetString();
    }
    // A missing key gives false and leaves out alone; a key whose path leaves the folder still
    // raises.
    bool FindPath(const std::u16string& section, const char16_t* key, std::u16string& out) {
        std::u16string value;
        if (!Find(section, key, value)) return false;
        out = Path(value, section, key);
        return true;
    }
    std::u16string GetPath(const std::u16string& section, const char16_t* key) {
        return Path(Get(section, key), section, key);
    }
    long GetInteger(const std::u16string& section, const char16_t* key) {
        const std::u16string text = Get(section, key);
        long value = 0;
        bool digits = false;
        for (char16_t c : text) {
            // The bound is tested before the multiplication, so value is at most 100000000 here
            // and the result at most 1000000009, which fits a 32-bit long. 1000000000 is accepted,
            // while a further digit after it is refused. Signs and blanks are refused as well, so
            // the result is never negative.
            if (c < u'0' || c > u'9' || value > 100000000) Fail(section, key, u"is not a decimal number");
            value = value * 10 + (c - u'0');
            digits = true;
        }
        // Reached with no digits only for an empty value, which would otherwise read as 0.
        if (!digits) Fail(section, key, u"is not a decimal number");
        return value;
    }
    double GetDecimal(const std::u16string& section, const char16_t* key) {
        const std::u16string text = Get(section, key);
        double value = 0;
        if (!ParseDecimal(text, value)) Fail(section, key, u"is not a decimal number");
        return value;
    }
    bool Flag(const std::u16string& section, const char16_t* key) {
        std::u16string value;
        // Only the exact text "1" sets the option; "0", "true" or a missing key leave it off.
        return Find(section, key, value) && value == u"1";
    }
    // Raises code -1 with the file as first text and, for example, "[Level2] KVO is missing" as
    // second. Being noreturn, it lets callers go on without a return of their own.
    [[noreturn]] void Fail(const std::u16string& section, const char16_t* key, const char16_t* what) {
        const std::u16string text = u"[" + section + u"] " + key + u" " + what;
        ThrowIMException(-1, m_path.c_str(), text.c_str());
    }

private:
    // Digits with at most one '.', an optional sign.
    static bool ParseDecimal(const std::u16string& text, double& out) {
        double whole = 0, scale = 1;
        bool dot = false, digits = false;
        std::size_t i = 0;
        const bool negative = !text.empty() && text[0] == u'-';
        if (negative || (!text.empty() && text[0] == u'+')) i = 1;
        // Digits are gathered as one whole number and divided once at the end, so rounding does
        // not build up per decimal place. "-12.5" gives whole 125 and scale 10, hence -12.5. A
        // second '.', an exponent or a comma ends in false, and so does a lone sign or dot, as no
        // digit was seen.
        for (; i < text.size(); ++i) {
            const char16_t c = text[i];
            if (c == u'.' && !dot) {
                dot = true;
            } else if (c >= u'0' && c <= u'9') {
                whole = whole * 10 + (c - u'0');
                if (dot) scale *= 10;
                digits = true;
            } else {
                return false;
            }
        }
        if (!digits) return false;
        out = (negative ? -whole : whole) / scale;
        return true;
    }

    std::u16string m_path;
    expr::CParamStore m_store{1};
};

std::vector<std::u16string> SplitWeights(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::size_t start = 0;
    // Runs while start equals the size too, so the piece after the last comma is handled; that
    // piece sets start past the size and ends the loop. " a, b," gives "a" and "b": spaces around
    // a name are cut and empty pieces dropped, so an empty text gives an empty list.
    while (start <= text.size()) {
        std::size_t end = text.find(u',', start);
        if (end == std::u16string::npos) end = text.size();
        std::size_t a = start, b = end;
        while (a < b && text[a] == u' ') ++a;
        while (b > a && text[b - 1] == u' ') --b;
        if (b > a) out.push_back(text.substr(a, b - a));
        start = end + 1;
    }
    return out;
}

long ReadLevelCount(CSettingsReader& r) {
    const long count = r.GetInteger(u"General", u"LevelsNum");
    if (count == 0) AfxThrowNotSupportedException();
    return count;
}

int DistanceVersionOf(CSettingsReader& r) {
    std::u16string version;
    if (!r.Find(u"General", u"DistanceVersion", version)) return 1;
    // Compared as text, not as a number: "01" is refused like any other unknown version.
    if (version == u"1") return 1;
    if (version == u"2") return 2;
    AfxThrowNotSupportedException();
}

void ReadLevelTable(CSettingsReader& r, const std::u16string& section, SNetworkLevelSettings& level) {
    level.kvo = r.GetPath(section, u"KVO");
    level.kvi = r.GetPath(section, u"KVI");
    level.scale = r.GetDecimal(section, u"SMUnit");
}

}  // namespace

std::u16string LevelSectionName(std::size_t index) {
    std::u16string section = u"Level";
    // The digits are ASCII, so widening each char gives the same character in UTF-16.
    for (char c : std::to_string(index + 1)) section += static_cast<char16_t>(c);
    return section;
}

void ReadNetworkSettings(const WCHAR* path, SNetworkSettings& out) {
    CSettingsReader r(path);
    const std::u16string general = u"General";
    SNetworkSettings s;
    s.path = path;
    const long count = ReadLevelCount(r);
    s.defaultGroups = r.GetPath(general, u"DefaultGroups");
    s.fieldsDesc = r.GetPath(general, u"FieldsDesc");
    r.FindPath(general, u"ProjectionDesc", s.projectionDesc);
    r.FindPath(general, u"AlternativeFolder", s.alternativeFolder);
    s.distanceVersion = DistanceVersionOf(r);
    for (long e = 0; e < count; ++e) {
        const std::u16string section = LevelSectionName(static_cast<std::size_t>(e));
        SNetworkLevelSettings level;
        level.tpc = r.GetPath(section, u"TPC");
        level.weights = SplitWeights(r.Get(section, u"Weights"));
        level.disableExits = r.Flag(section, u"DisableExits");
        level.enableAllTurns = r.Flag(section, u"EnableAllTurns");
        level.disableTurnAngleTime = r.Flag(section, u"DisableTurnAngleTime");
        level.disableTurnGroupTime = r.Flag(section, u"DisableTurnGroupTime");
        // The first level has no table keys of its own, so its kvo and kvi stay empty and its
        // scale 0.
        if (e > 0) ReadLevelTable(r, section, level);
        s.levels.push_back(std::move(level));
    }
    out = std::move(s);
}

bool LoadNetworkSettings(const WCHAR* path, SNetworkSettings& out, CIMErrorInfo* error) {
    try {
        ReadNetworkSettings(path, out);
        return true;
    } catch (CException* e) {
        // The exception is reported before Delete, which may free it.
        CIMExceptionEx::ReportTo(e, error);
        e->Delete();
        return false;
    }
}

void ReadNetworkTableSettings(const WCHAR* path, SNetworkSettings& out) {
    CSettingsReader r(path);
    SNetworkSettings s;
    s.path = path;
    const long count = ReadLevelCount(r);
    s.fieldsDesc = r.GetPath(u"General", u"FieldsDesc");
    r.FindPath(u"General", u"ProjectionDesc", s.projectionDesc);
    s.distanceVersion = DistanceVersionOf(r);
    // Grown level by level: a count beyond the sections fails at the first missing key.
    s.levels.emplace_back();
    // Starts at index 1, whose section is Level2. The empty entry added before keeps levels[i]
    // matching level index i, as in ReadNetworkSettings.
    for (long e = 1; e < count; ++e) {
        SNetworkLevelSettings level;
        ReadLevelTable(r, LevelSectionName(static_cast<std::size_t>(e)), level);
        s.levels.push_back(std::move(level));
    }
    out = std::move(s);
}

int ReadDistanceVersion(const WCHAR* path) {
    CSettingsReader r(path);
    return DistanceVersionOf(r);
}

CFieldSectionLookup OpenFieldSection(const std::u16string& path, const std::u16string& section) {
    // The store is shared because the returned function may be copied: copies use the same store,
    // and the last one frees it. Path and section are captured by value, so the lookup can outlive
    // the caller's strings. Unlike the settings reader, it sets no length limit.
    auto store = std::make_shared<expr::CParamStore>(1);
    return [store, path, section](const std::u16string& key, std::u16string& out) {
        CWideString value;
        if (!store->GetValue(path.c_str(), nullptr, section.c_str(), key.c_str(), value)) return false;
        out = value.GetString();
        return true;
    };
}
