/*
 * Feeds the junction step from a street table: each row's attributes and shape become one edge
 * with its direction, levels, length and travel time. Init reads the build parameters, the first
 * ReadNext resolves the field names they call for, and ReadEdge does the work for one row.
 * BuildJunctionsFromTable puts the whole together: speed classes first, then the reader, optional
 * time zones and closed streets, then the build itself. One-way time domains pile up in a
 * collector while streets are read, so they are written after the build.
 */
#include "engine/network/build/junctions/StreetReader.h"

#include "engine/core/geometry/Rectangles.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/network/build/driver/BuildParameters.h"
#include "engine/network/build/driver/DistanceCalculator.h"
#include "engine/network/build/tables/OneWayTimeDomains.h"
#include "engine/network/build/tables/TimeZones.h"
#include "engine/network/model/FieldDictionary.h"
#include "platform/mfc/exceptions.h"

namespace netbuild {

namespace {

std::u16string Param(const char16_t* section, const char16_t* key) {
    WCHAR buffer[261];
    GetBuildParamString(section, key, u"", buffer, 261);
    return buffer;
}

// The whole text (blanks around it allowed) as a number.
bool Number(const std::u16string& text, double* value) {
    const WCHAR* end = nullptr;
    const double v = WideStrToDoubleEnd(text.c_str(), &end);
    // Nothing was read as a number, which covers an empty text. On failure the caller's value
    // stays as it was.
    if (!end || end == text.c_str()) return false;
    while (*end == u' ') ++end;
    if (*end != 0) return false;
    *value = v;
    return true;
}

}  // namespace

bool CJunctionStreetReader::CFieldTypes::FindField(const std::u16string& name, int* typeCode, int* size) {
    const int i = m_table.FindField(name);
    if (i < 0) return false;
    // Translates the table's value kinds into the type codes the speed classes ask for; a kind not
    // named here becomes 4. For an unknown field neither output is touched.
    switch (m_table.FieldKind(i)) {
        case kValueKindInt: *typeCode = 0; break;
        case kValueKindDouble: *typeCode = 1; break;
        case kValueKindTextInt: *typeCode = 2; break;
        case kValueKindTextDecimal: *typeCode = 3; break;
        default: *typeCode = 4; break;
    }
    *size = 0;
    return true;
}

void CJunctionStreetReader::Init(const std::u16string& streetsPath, const CSpeedClassSet* classes) {
    m_table.Open(streetsPath, Param(u"FieldNames", u"Shape"));
    m_current = 0;
    // Field positions belong to the table just opened, so they are looked up afresh at the first
    // read.
    m_checked = false;
    m_oneWays = ReadOneWaySettings(true, m_oneWayTexts);
    m_collector = {};
    m_timeDomains = std::make_unique<CTurnEdgeTable>();
    // The collector exists only when one-way settings are on and their time domains could be
    // bound; the other methods test the pointer as that switch.
    if (m_oneWays && BindOneWayTimeDomains(true, *m_timeDomains, m_keyName))
        m_collector = CMyUnkPtr<COneWayTimeDomainCollector>(new COneWayTimeDomainCollector);
    m_elevations = GetBuildParamInt(u"Main", u"Elevations", 0) != 0;
    m_oneWayName = Param(u"FieldNames", u"OneWay");
    m_fromName = Param(u"FieldNames", u"ElevationFrom");
    m_toName = Param(u"FieldNames", u"ElevationTo");
    m_mode = GetBuildParamInt(u"SpeedClasses", u"SelectRadio", -1);
    // The default of -1 makes a missing setting fail here. Mode 0 reads no speeds, 1 takes a time
    // field, 2 a speed field and 3 a speed class.
    if (m_mode < 0 || m_mode > 3) ThrowIMException(-16);
    if (m_mode != 0) {
        m_className = Param(u"SpeedClasses", u"SpeedClassField");
        if (m_mode == 1) m_valueName = Param(u"SpeedClasses", u"TimeField");
        if (m_mode == 2) m_valueName = Param(u"SpeedClasses", u"SpeedField");
        double speed = 0, time = 0;
        // Written as a negated test so that NaN is refused along with zero and negative factors;
        // zero would break the reciprocal below.
        if (!Number(Param(u"SpeedClasses", u"SpeedFactor"), &speed) || !(speed > 0)) ThrowIMException(-16);
        // The parameter writer leaves the time factor empty for a speed
        // unit; only the time mode needs one.
        const std::u16string timeText = Param(u"SpeedClasses", u"TimeFactor");
        if ((m_mode == 1 || !timeText.empty()) && (!Number(timeText, &time) || !(time >= 0))) ThrowIMException(-16);
        // Speeds are divided by their factor and times multiplied by theirs: with a speed factor
        // of 4, a field value of 40 becomes 10.
        m_speedFactor = 1 / speed;
        m_timeFactor = time;
        if (m_mode == 3) {
            if (!classes) ThrowIMException(-16);
            classes->BuildLookup(m_lookup);
        }
    }
}

void CJunctionStreetReader::GetExtent(double* xmin, double* ymin, double* xmax, double* ymax) {
    double e[4];
    m_table.GetExtent(e);
    *xmin = e[0];
    *ymin = e[1];
    *xmax = e[2];
    *ymax = e[3];
}

// Looks up just the fields that the settings from Init need; the other field members stay unset
// and are guarded by the same conditions in ReadEdge. A missing one-way, key or elevation field is
// reported by name with code 97 before the exception.
void CJunctionStreetReader::CheckFields() {
    auto required = [&](const std::u16string& name, int* field) {
        *field = m_table.FindField(name);
        if (*field < 0) {
            ReportCode(97, name.c_str());
            ThrowIMException(-16);
        }
    };
    if (m_oneWays) required(m_oneWayName, &m_oneWayField);
    if (m_collector) required(m_keyName, &m_keyField);
    if (m_elevations) {
        required(m_fromName, &m_fromField);
        required(m_toName, &m_toField);
    }
    if (m_mode == 1 || m_mode == 2) {
        m_valueField = m_table.FindField(m_valueName);
        if (m_valueField < 0) ThrowIMException(-16);
    }
    if (m_mode == 3) {
        m_classField = m_table.FindField(m_className);
        if (m_classField < 0) ThrowIMException(-16);
    }
    // Set last, so a lookup that threw is repeated at the next read.
    m_checked = true;
}

bool CJunctionStreetReader::ReadNext(SStreetEdge& edge) {
    if (m_current >= m_table.GetCount()) return false;
    try {
        if (!m_checked) CheckFields();
        edge = SStreetEdge{};
        edge.objectId = m_current;
        edge.record = m_current;
        // A bad street has to raise, because a plain false from this method means the end of the
        // table.
        if (!ReadEdge(edge)) ThrowIMException(-16);
    } catch (CException*) {
        ReportCode(36);
        // Passes the same exception object on, so it must not be deleted here.
        throw;
    }
    if (m_zoneIds) {
        const int id = static_cast<int>(edge.objectId);
        if (!m_zoneIds->GetZoneId(edge.objectId, &edge.timeZone)) {
            ReportCode(262, id);
            ThrowIMException(-16);
        }
        if (!m_zones || !m_zones->HasZone(edge.timeZone)) {
            ReportCode(263, id);
            ThrowIMException(-16);
        }
    }
    // Moves on only after the street is complete, zone included; after an exception the reader
    // still stands on the faulty one.
    ++m_current;
    return true;
}

bool CJunctionStreetReader::ReadEdge(SStreetEdge& edge) {
    m_table.Seek(edge.record);
    std::u16string text;
    edge.oneWay = 3;
    if (m_oneWays) {
        if (!Text(m_oneWayField, text)) return false;
        // Case is ignored and the first match wins. A text that matches none of the four leaves
        // the street open both ways.
        if (WideStrCompareNoCase(text.c_str(), m_oneWayTexts.fromTo.c_str()) == 0)
            edge.oneWay = 1;
        else if (WideStrCompareNoCase(text.c_str(), m_oneWayTexts.toFrom.c_str()) == 0)
            edge.oneWay = 2;
        else if (WideStrCompareNoCase(text.c_str(), m_oneWayTexts.opened.c_str()) == 0)
            edge.oneWay = 3;
        else if (WideStrCompareNoCase(text.c_str(), m_oneWayTexts.closed.c_str()) == 0)
            edge.oneWay = 0;
    }
    if (m_collector) {
        // Every time-domain record of the street's identifier, in table order.
        if (!Text(m_keyField, text)) return false;
        // The identifier is parsed as signed and compared as unsigned, so -1 matches the key with
        // all 64 bits set.
        const std::uint64_t id = static_cast<std::uint64_t>(WideStrToInt64(text.c_str()));
        std::uint32_t w[6];
        int at = 0;
        if (m_timeDomains->Find(id, &at)) {
            edge.timeDomains = 1;
            // The table holds the identifier as two 32-bit words, low one first: words 1 and 2
            // stand for 2 x 4294967296 + 1 = 8589934593. The walk ends at the first other
            // identifier, so it relies on equal ones being neighbours.
            for (; m_timeDomains->GetAt(at, w) && (w[0] | std::uint64_t{w[1]} << 32) == id; ++at)
                m_collector->Add(edge.record, w[2], w[3], w[4]);
        }
    }
    if (m_elevations) {
        if (!Text(m_fromField, text)) return false;
        edge.level1 = static_cast<std::int32_t>(WideStrToInt64(text.c_str()));
        if (!Text(m_toField, text)) return false;
        edge.level2 = static_cast<std::int32_t>(WideStrToInt64(text.c_str()));
    }
    if (!m_table.ReadShape(m_xy)) return false;
    const std::size_t n = m_xy.size() / 2;
    // The end directions need two points. With exactly two, second equals last and beforeLast
    // equals first.
    if (n < 2) return false;
    const double scale = m_table.GetScale();
    double xo = 0, yo = 0;
    m_table.GetOffsets(&xo, &yo);
    auto point = [&](std::size_t i) {
        // Stored coordinates are scaled and shifted back to real ones: 250 with scale 0.01 and
        // offset 100 is 102.5.
        return SStreetPoint{m_xy[2 * i] * scale + xo, m_xy[2 * i + 1] * scale + yo};
    };
    edge.length = 0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const SStreetPoint a = point(i), b = point(i + 1);
        double d = 0;
        if (!MeasureDistance(CDoublePoint{a.x, a.y}, CDoublePoint{b.x, b.y}, d)) return false;
        edge.length += d;
    }
    edge.first = point(0);
    edge.second = point(1);
    edge.beforeLast = point(n - 2);
    edge.last = point(n - 1);
    edge.dataState = 1;
    edge.speedClass = 1;
    edge.time = 0;
    double speed = 0;
    double value = 0;
    switch (m_mode) {
        case 1:
            if (!Text(m_valueField, text)) return false;
            if (!Number(text, &value)) {
                ReportCode(248);
                return false;
            }
            if (value < 0) {
                ReportCode(250);
                return false;
            }
            // The time comes straight from the field, so the speed rules at the end are skipped
            // and a time of 0 does not close the street.
            edge.time = value * m_timeFactor;
            return true;
        case 2:
            if (!Text(m_valueField, text)) return false;
            if (!Number(text, &value)) {
                ReportCode(249);
                return false;
            }
            speed = value * m_speedFactor;
            break;
        case 3: {
            if (!Text(m_classField, text)) return false;
            int index = 0;
            m_lookup->Find(text, &index, &speed);
            edge.speedClass = index;
            break;
        }
        default:
            return true;
    }
    if (speed == 0) {
        // Speed 0 closes the street whatever its one-way text said. The time uses a small fixed
        // speed in place of the division by zero, so a length of 0.5 gives 180,000.
        edge.oneWay = 0;
        edge.time = edge.length / 2.777777777777778e-06;
    } else if (speed < 0) {
        ReportCode(251);
        return false;
    } else {
        edge.time = edge.length / speed;
    }
    return true;
}

void CJunctionStreetReader::Rewind() {
    m_current = 0;
    // Reading adds to the collector, so a second pass into the old one would hold every time
    // domain twice.
    if (m_collector) m_collector = CMyUnkPtr<COneWayTimeDomainCollector>(new COneWayTimeDomainCollector);
}

bool CJunctionStreetReader::GetTimeDomainCollector(CMyUnkPtr<COneWayTimeDomainCollector>& out) const {
    if (!m_collector || m_collector->Records().empty()) return false;
    out = m_collector;
    return true;
}

bool BuildJunctionsFromTable(const std::u16string& streetsPath, const std::u16string& weightsPath,
                             const std::u16string& speedTablePath, const std::u16string& workFolder, int xBlocks,
                             int yBlocks, CBuildProgress* progress, const std::u16string& timeDomainsPath) {
    CJunctionStreetReader reader;
    CSpeedClassSet classes;
    try {
        {
            // A reader of its own, gone at the end of this block, supplies the field types,
            // because the main reader can be set up only once the classes are known.
            CSourceTableReader fields;
            fields.Open(streetsPath, Param(u"FieldNames", u"Shape"));
            CJunctionStreetReader::CFieldTypes types(fields);
            classes.ReadClasses(&types);
        }
        classes.WriteSpeedTable(speedTablePath);
        reader.Init(streetsPath, &classes);
    } catch (CException* e) {
        ReportException(211, e);
        return false;
    }
    CMyUnkPtr<CZoneIdCalculator> zoneIds;
    CMyUnkPtr<CTimeZoneTable> zones;
    if (TimeZonesEnabled()) {
        bool ready = CreateZoneIdCalculator(streetsPath, zoneIds);
        if (ready) {
            try {
                std::u16string zonesPath;
                if (!GetBuildParamText(u"TimeZones", u"ZonesPath", zonesPath) || zonesPath.empty())
                    ThrowIMException(-16);
                zones = CMyUnkPtr<CTimeZoneTable>(new CTimeZoneTable);
                zones->Load(zonesPath);
            } catch (CException* e) {
                e->Delete();
                ready = false;
            }
        }
        if (!ready) {
            ReportCode(261);
            return false;
        }
        // The reader is handed bare object pointers; zoneIds and zones must therefore stay alive
        // until the build is over.
        reader.SetTimeZones(zoneIds.Object(), zones.Object());
    }
    // The streets the Disabler selects are closed.
    WCHAR disabler[8191];
    GetBuildParamString(u"JunctionBuilder", u"Disabler", u"", disabler, 8191);
    std::vector<std::uint32_t> disabled;
    // An empty selection text closes no street. The record numbers go on to a binary search, which
    // needs them ascending.
    if (disabler[0] && !reader.Table().Select(disabler, disabled)) {
        ReportCode(210);
        return false;
    }
    // No code is added here, since BuildJunctions has reported its own.
    if (!BuildJunctions(&reader, weightsPath, workFolder, xBlocks, yBlocks, progress, std::move(disabled))) return false;
    CMyUnkPtr<COneWayTimeDomainCollector> collector;
    // With no time domains collected the getter returns false and no file is written.
    if (!timeDomainsPath.empty() && reader.GetTimeDomainCollector(collector)) {
        try {
            collector->Write(timeDomainsPath);
        } catch (CException* e) {
            ReportException(211, e);
            return false;
        }
    }
    std::u16string output;
    if (zones && GetBuildParamText(u"TimeZones", u"Output", output) && !output.empty()) {
        try {
            zones->WriteOutput(streetsPath);
        } catch (CException* e) {
            e->Delete();
            ReportCode(210);
            return false;
        }
    }
    return true;
}

}  // namespace netbuild
