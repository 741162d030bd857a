/*
 * Turns the numbered speed sections of the build parameters into value ranges of one street field,
 * each with a speed. ReadClasses has to run first; WriteSpeedTable then writes the ranges as a
 * table, and BuildLookup copies them into a separate object that Find searches. Both outputs take
 * the upper end from UpperEnd, so a class with an empty upper end covers a single value. Class
 * order matters throughout: it fixes the table's row numbers and the index that Find returns.
 */
#include "engine/network/build/tables/SpeedClasses.h"

#include <algorithm>

#include "engine/codecs/kvi/KviWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/paths.h"

namespace netbuild {

namespace {

// The whole text as a number.
bool WholeNumber(const std::u16string& text, double* value) {
    // The end pointer shows how far the conversion got: it must have moved from the start and
    // reached the terminator. So "45" passes, while "45 mph" and an empty text fail and leave
    // *value untouched.
    const WCHAR* end = nullptr;
    const double v = WideStrToDoubleEnd(text.c_str(), &end);
    if (!end || end == text.c_str() || *end != 0) return false;
    *value = v;
    return true;
}

std::u16string Required(const std::u16string& section, const char16_t* key) {
    std::u16string value;
    if (!GetBuildParamText(section.c_str(), key, value)) ThrowIMException(-16);
    return value;
}

std::u16string Section(int i) {
    const std::string s = "SpeedClass" + std::to_string(i);
    return std::u16string(s.begin(), s.end());
}

}  // namespace

void CSpeedClassSet::ReadClasses(IStreetFieldTypes* streets) {
    // The flag drops before anything can throw, so IsRead stays false after a failed read even
    // though some classes may already be in the list.
    m_classes.clear();
    m_read = false;
    if (!streets) AfxThrowArchiveException(CArchiveException::badIndex);
    // The default -1 stands for a missing key, so a stored -1 is refused in the same way.
    const int mode = GetBuildParamInt(u"SpeedClasses", u"SelectRadio", -1);
    if (mode == -1) ThrowIMException(-16);
    // Mode 0 is a valid setup without classes: the set counts as read and stays empty, and no
    // other key is asked for.
    if (mode == 0) {
        m_read = true;
        return;
    }
    m_field = Required(u"SpeedClasses", u"SpeedClassField");
    double factor = 0;
    if (!WholeNumber(Required(u"SpeedClasses", u"SpeedTableSpeedFactor"), &factor)) ThrowIMException(-16);
    // Inverted once so that each class only multiplies: with a factor of 3600, the speed text "45"
    // becomes 45 / 3600 = 0.0125.
    factor = 1 / factor;
    int type = -1, size = 0;
    if (!streets->FindField(m_field, &type, &size)) ThrowIMException(-16);
    m_numeric = type >= 0 && type <= 3;
    if (type == 1) m_size = size;
    // The first section without "From" ends the list, so a gap hides what follows: with
    // SpeedClass1, SpeedClass2 and SpeedClass4 only two classes are read. Once "From" exists, the
    // other three keys are mandatory.
    for (int i = 1;; ++i) {
        const std::u16string section = Section(i);
        SSpeedClass c;
        if (!GetBuildParamText(section.c_str(), u"From", c.from)) break;
        c.to = Required(section, u"To");
        c.description = Required(section, u"Description");
        c.speedText = Required(section, u"Speed");
        double speed = 0;
        if (!WholeNumber(c.speedText, &speed)) ThrowIMException(-16);
        c.speed = speed * factor;
        m_classes.push_back(std::move(c));
    }
    m_read = true;
}

std::u16string CSpeedClassSet::Query(const SSpeedClass& c) const {
    return m_field + u" Between '" + c.from + u"' And '" + c.UpperEnd() + u"'";
}

void CSpeedClassSet::WriteSpeedTable(const std::u16string& tablePath) const {
    // The starting widths already fit the closing row: "OtherRoads" has 10 characters, "5" and "*"
    // have one, and its upper end and query are empty.
    std::size_t name = 10, speed = 1, from = 1, to = 0, query = 0;
    for (const SSpeedClass& c : m_classes) {
        name = std::max(name, c.description.size());
        speed = std::max(speed, c.speedText.size());
        from = std::max(from, c.from.size());
        to = std::max(to, c.UpperEnd().size());
        query = std::max(query, Query(c).size());
    }
    ++name, ++from, ++to, ++query;
    auto check = [](bool ok) {
        if (!ok) AfxThrowNotSupportedException();
    };
    auto field = [&](const char16_t* n, bool number, std::size_t width) {
        kvcodec::SKviFieldDesc d;
        d.name = n;
        d.type = number ? 5 : 3;
        d.width = static_cast<std::uint32_t>(width);
        if (number) d.parameter = m_size;
        return d;
    };
    kvcodec::CKviWriter writer;
    check(writer.AddItem(5));
    check(writer.RegisterItem(0, field(u"NAME", false, name)));
    check(writer.RegisterItem(1, field(u"SPEED", false, speed)));
    check(writer.RegisterItem(2, field(u"FCCFrom", m_numeric, from)));
    check(writer.RegisterItem(3, field(u"FCCTo", m_numeric, to)));
    check(writer.RegisterItem(4, field(u"Query", false, query)));
    const int n = static_cast<int>(m_classes.size());
    // One row more than there are classes. Row n is "OtherRoads", the same number that Find gives
    // as index when no class matches.
    check(writer.BeginRecord(n + 1));
    // Gives a range end in the type its column was registered with; in a numeric column a text
    // that is not wholly a number stops the write.
    auto end = [&](const std::u16string& text) -> kvcodec::KviValue {
        if (!m_numeric) return text;
        double v = 0;
        check(WholeNumber(text, &v));
        return v;
    };
    for (int i = 0; i < n; ++i) {
        const SSpeedClass& c = m_classes[static_cast<std::size_t>(i)];
        check(writer.AddToIndex(0, i, c.description));
        check(writer.AddToIndex(1, i, c.speedText));
        check(writer.AddToIndex(2, i, end(c.from)));
        check(writer.AddToIndex(3, i, end(c.UpperEnd())));
        check(writer.AddToIndex(4, i, Query(c)));
    }
    check(writer.AddToIndex(0, n, std::u16string(u"OtherRoads")));
    check(writer.AddToIndex(1, n, std::u16string(u"5")));
    check(writer.AddToIndex(2, n, m_numeric ? kvcodec::KviValue(0.0) : kvcodec::KviValue(std::u16string(u"*"))));
    check(writer.AddToIndex(3, n, m_numeric ? kvcodec::KviValue(0.0) : kvcodec::KviValue(std::u16string())));
    check(writer.AddToIndex(4, n, std::u16string()));
    check(writer.EndRecord());
    const std::string host = win32::HostPath(tablePath);
    // The file is written last, after the writer has accepted every field and row.
    check(!host.empty() && writer.Write(host));
}

void CSpeedClassSet::BuildLookup(CMyUnkPtr<CSpeedClassLookup>& out) const {
    CMyUnkPtr<CSpeedClassLookup> lookup(new CSpeedClassLookup);
    lookup->m_numeric = m_numeric;
    for (const SSpeedClass& c : m_classes) {
        if (m_numeric) {
            double a = 0, b = 0;
            if (!WholeNumber(c.from, &a) || !WholeNumber(c.UpperEnd(), &b)) ThrowIMException(-16);
            // Range ends are converted once here, so Find compares plain doubles. Entry i of the
            // filled range list belongs to entry i of m_speeds, so both must grow together.
            lookup->m_numbers.emplace_back(a, b);
        } else {
            lookup->m_texts.emplace_back(c.from, c.UpperEnd());
        }
        lookup->m_speeds.push_back(c.speed);
    }
    out = lookup;
}

void CSpeedClassLookup::Find(const std::u16string& value, int* index, double* speed) const {
    const int n = static_cast<int>(m_speeds.size());
    *index = n;
    *speed = 5.0 / 3600;
    if (m_numeric) {
        double v = static_cast<double>(WideStrToInt64(value.c_str()));
        // Zero from the integer conversion is ambiguous, so only then is the text read as a
        // floating-point number: "0" stays 0, "0.5" becomes 0.5, and "abc" or an empty text leaves
        // the no-class result set above.
        if (v == 0 && !WholeNumber(value, &v)) return;  // no number: no class
        for (int i = 0; i < n; ++i) {
            const auto& [from, to] = m_numbers[static_cast<std::size_t>(i)];
            // Overlaps are settled by class order: with ranges 1 to 10 and 5 to 20, the value 7
            // gets index 0.
            if (from <= v && v <= to) {
                *index = i;
                *speed = m_speeds[static_cast<std::size_t>(i)];
                return;
            }
        }
        return;
    }
    for (int i = 0; i < n; ++i) {
        const auto& [from, to] = m_texts[static_cast<std::size_t>(i)];
        // Texts compare by code unit, with case and without regard to length: the range "A10" to
        // "A19" holds "A15" and also "A1234", but not "a15".
        if (from <= value && value <= to) {
            *index = i;
            *speed = m_speeds[static_cast<std::size_t>(i)];
            return;
        }
    }
}

}  // namespace netbuild
