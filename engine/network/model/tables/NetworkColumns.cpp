/*
 * Converts stored table values into output values, and builds the column that does so from the
 * text of a section key. DefineSectionColumn parses the key, finds the source field and creates
 * the column, calling Init on those that need set-up before their first conversion. The shape,
 * group and length columns keep their output caches, point buffers or visitor results in members,
 * so one column cannot serve two conversions at the same time. Inside a Guard call a class-library
 * exception ends the conversion with false, while errors in a definition reach the caller as
 * exceptions.
 */
#include "engine/network/model/tables/NetworkColumns.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "engine/coordsys/systems/Distance.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "platform/mfc/exceptions.h"

namespace {

constexpr std::size_t kCachedOutputs = 5;

// Runs f; a class-library exception answers false.
template <class F>
bool Guard(F&& f) {
    return Guarded(f, [] { return false; });
}

// A free cached value of class V, else a new one cached while there is room.
template <class V>
V* TakeValue(CObjectCache<CFieldValue>& cache, CFieldValuePtr& out) {
    // A match has a use count of 1, the cache's own; storing it in out raises the count, so the
    // same object is not handed out again while the caller keeps it. The cast holds because each
    // column puts a single value class into its cache.
    if (cache.FindFree(out)) return static_cast<V*>(out.Object());
    V* value = CreateCountedValue<V>(out);
    // With 5 values cached and all of them in use, the new value is not kept and lives only as
    // long as its holders.
    cache.Add(out);
    return value;
}

}  // namespace

// The outputs are written only when the answer is true, so a caller can preset defaults.
// DefineSectionColumn relies on this to keep scale 1 and origin 0 for a length column over kind 7
// without a scale.
bool GetScaleAndOffset(const SShapeCoding& coding, double& scale, double& originX, double& originY) {
    switch (coding.kind) {
        case 5:
        case 6:
            scale = coding.scale;
            originX = coding.originX;
            originY = coding.originY;
            return true;
        case 7:
            if (!coding.hasScale) return false;
            scale = coding.scale;
            originX = originY = 0;
            return true;
        default: return false;
    }
}

// Hands on the stored object itself, so no cache is needed; an empty input also leaves out empty.
bool CPassThroughColumn::ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) {
    out = in;
    return !in.IsEmpty();
}

// ---- CShapeColumn ------------------------------------------------------------

void CShapeColumn::Init(const SShapeCoding& coding) {
    switch (coding.kind) {
        case 5:
        case 6:
            m_mode = kCoded;
            m_scale = coding.scale;
            m_originX = coding.originX;
            m_originY = coding.originY;
            break;
        case 7:
            m_mode = kGeometry;
            // Without a scale the factor is 1, so ScaleGeometry yields the coordinates unchanged.
            m_scale = coding.hasScale ? coding.scale : 1.0;
            m_originX = m_originY = 0;
            break;
        // Raised before any member changes, so a new column stays kUnset and ConvertValue keeps
        // answering false.
        default: AfxThrowNotSupportedException();
    }
    m_shapeType = coding.shapeType;
    m_produced = SShapeCoding{};
    m_produced.kind = 7;
    m_produced.shapeType = coding.shapeType;
    m_cache.SetLimit(kCachedOutputs);
}

// The returned pointer carries no reference of its own: the geometry belongs to the value in out
// and must be filled while that value is held.
CCountedPolyGeometry* CShapeColumn::TakeGeometry(CFieldValuePtr& out) {
    auto* value = TakeValue<CGeometryFieldValue>(m_cache, out);
    CMyUnkPtr<CGeometrySource> held;
    // Held by the value and by `held` only: nobody else sees it change.
    if (value->GetHandle(held) && held.Get()->GetCount() == 2) return static_cast<CCountedPolyGeometry*>(held.Object());
    // A caller may have kept the geometry after letting its value go. Giving the value a new
    // geometry leaves the old one as it is; refilling it would change the shape under its holder.
    CMyUnkPtr<CGeometrySource> fresh;
    auto* geometry = CreateCounted<CCountedPolyGeometry>(fresh);
    value->SetHandle(fresh);
    return geometry;
}

bool CShapeColumn::ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) {
    if (m_mode == kUnset || in.IsEmpty()) return false;
    return Guard([&] {
        const LONG wanted = m_mode == kCoded ? 3 : 4;
        // The static casts below depend on this check. A value of another class raises here and
        // Guard turns that into false.
        if (in->GetTypeCode() != wanted) AfxThrowArchiveException(5);
        // The null result is a new value without a geometry, because a cached one could still
        // carry the geometry of an earlier shape.
        if (in->IsNull()) {
            CreateCountedValue<CGeometryFieldValue>(out);
            return true;
        }
        if (m_mode == kCoded) {
            CMyUnkPtr<CIntPolyline> shape;
            ThrowMemoryExceptionIfZero(static_cast<const CIntGeometryFieldValue&>(*in).GetHandle(shape));
            return ConvertCoded(*shape, out);
        }
        CMyUnkPtr<CGeometrySource> geometry;
        ThrowMemoryExceptionIfZero(static_cast<const CGeometryFieldValue&>(*in).GetHandle(geometry));
        return ScaleGeometry(*geometry, out);
    });
}

// Works in two passes: the first collects the part sizes so that buffers and geometry are sized
// once, the second copies each part behind the one before. The two callables hide whether the
// points come from a polyline object or a block cursor; false from either raises, and out is then
// left untouched.
template <class PartSize, class PartPoints>
bool CShapeColumn::FillGeometry(LONG parts, PartSize&& partSize, PartPoints&& partPoints, CFieldValuePtr& out) {
    std::vector<LONG> sizes(static_cast<std::size_t>(parts));
    LONG total = 0;
    for (LONG part = 0; part < parts; ++part) {
        ThrowNotSupportedIfZero(partSize(part, sizes[static_cast<std::size_t>(part)]));
        total += sizes[static_cast<std::size_t>(part)];
    }
    m_intPoints.resize(static_cast<std::size_t>(total));
    m_points.resize(static_cast<std::size_t>(total));
    CFieldValuePtr value;
    CCountedPolyGeometry* geometry = TakeGeometry(value);
    // A shape type of 0 (unknown) is produced as 1, a line.
    geometry->SetKind(m_shapeType ? m_shapeType : 1);
    geometry->SetPointCount(total);
    geometry->SetPartCount(parts);
    LONG at = 0;
    for (LONG part = 0; part < parts; ++part) {
        const LONG n = sizes[static_cast<std::size_t>(part)];
        // An empty part fails the whole shape. Parts of 3 and 2 points are written at positions 0
        // and 3. With scale 0.5 and origin 1000, a grid x of 120 becomes 120 * 0.5 + 1000 = 1060.
        ThrowNotSupportedIfZero(n > 0 && partPoints(part, n, m_intPoints.data() + at));
        for (LONG i = at; i < at + n; ++i)
            m_points[static_cast<std::size_t>(i)] = {m_intPoints[static_cast<std::size_t>(i)].x * m_scale + m_originX,
                                                     m_intPoints[static_cast<std::size_t>(i)].y * m_scale + m_originY};
        geometry->SetPartPointCount(part, n);
        at += n;
    }
    geometry->SetPoints(0, m_points.data(), total);
    out = value;
    return true;
}

bool CShapeColumn::ConvertCoded(const CIntPolyline& shape, CFieldValuePtr& out) {
    return FillGeometry(
        shape.GetPartCount(), [&](LONG part, LONG& n) { return shape.GetPartPointCount(part, n); },
        [&](LONG part, LONG n, CIntPoint* to) { return shape.CopyPartPoints(part, to, n); }, out);
}

bool CShapeColumn::ConvertCursor(CShapeCursor& shape, CFieldValuePtr& out) {
    // Also refuses a column before Init, whose mode is kUnset.
    if (m_mode != kCoded) return false;
    std::vector<std::int32_t> xy;
    return Guard([&] {
        return FillGeometry(
            shape.GetPartCount(),
            [&](LONG part, LONG& n) {
                std::uint32_t count = 0;
                if (!shape.GetPartSize(part, &count)) return false;
                n = static_cast<LONG>(count);
                return true;
            },
            [&](LONG part, LONG n, CIntPoint* to) {
                // The cursor delivers x and y alternately, so n points take 2 * n numbers and
                // point 1 of the part sits at xy[2] and xy[3].
                xy.resize(2 * static_cast<std::size_t>(n));
                if (!shape.GetPartPoints(part, static_cast<std::uint32_t>(n), xy.data())) return false;
                for (LONG i = 0; i < n; ++i) to[i] = {xy[2 * static_cast<std::size_t>(i)], xy[2 * static_cast<std::size_t>(i) + 1]};
                return true;
            },
            out);
    });
}

// Scales a copy of the points in m_points, so the source, which others may hold, keeps its
// coordinates. No origin is added, since Init sets it to 0 in this mode.
bool CShapeColumn::ScaleGeometry(const CGeometrySource& source, CFieldValuePtr& out) {
    LONG n = 0;
    ThrowNotSupportedIfZero(source.GetPointCount(n));
    m_points.resize(static_cast<std::size_t>(n));
    LONG read = 0;
    // Reading fewer points than announced is a failure; otherwise the rest of m_points would hold
    // leftovers of an earlier shape.
    ThrowNotSupportedIfZero(n == 0 || (source.GetPoints(0, m_points.data(), n, read) && read == n));
    for (CDoublePoint& p : m_points) {
        p.x *= m_scale;
        p.y *= m_scale;
    }
    CMyUnkPtr<CGeometrySource> copy;
    auto* geometry = CreateCounted<CCountedPolyGeometry>(copy);
    geometry->SetKind(source.GetKind());
    geometry->SetPointCount(n);
    if (n) geometry->SetPoints(0, m_points.data(), n);
    const LONG parts = source.GetPartCount();
    geometry->SetPartCount(parts);
    for (LONG part = 0; part < parts; ++part) {
        LONG count = 0;
        ThrowNotSupportedIfZero(source.GetPartPointCount(part, count));
        geometry->SetPartPointCount(part, count);
    }
    CreateCountedValue<CGeometryFieldValue>(out)->SetHandle(copy);
    return true;
}

// ---- CGroupColumn ------------------------------------------------------------

void CGroupColumn::Init(const CMyUnkPtr<CGroupTextList>& groups) {
    // The classifier gets a bare pointer, so the column's own reference is set first and keeps the
    // list alive.
    m_groups = groups;
    m_classifier.SetClassTexts(m_groups.Object());
    m_cache.SetLimit(kCachedOutputs);
}

bool CGroupColumn::ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) {
    if (in.IsEmpty() || m_groups.IsEmpty()) return false;
    CFieldValuePtr value;
    CIntFieldValue* number = nullptr;
    // The output is taken before the input is classified. If Accept then refuses, the local
    // pointer lets go of it and a cached value is free for the next call.
    if (!Guard([&] { return (number = TakeValue<CIntFieldValue>(m_cache, value)) != nullptr; })) return false;
    if (!in->Accept(m_classifier)) return false;
    LONG group = 0;
    if (!m_classifier.GetResult(group)) group = 0;
    number->SetValue(group);
    out = value;
    return true;
}

// ---- CLengthColumn -----------------------------------------------------------

void CLengthColumn::Init(const CMyUnkPtr<CDistanceCalcI>& measure, double scale, double originX, double originY,
                         double factor) {
    m_measure = measure;
    m_scale = scale;
    m_originX = originX;
    m_originY = originY;
    m_factor = factor;
    m_cache.SetLimit(kCachedOutputs);
}

void CLengthColumn::ReleaseCaches() {
    m_intPoints = {};
    m_points = {};
    // Values that callers still hold live on through their own references.
    m_cache.Clear();
}

bool CLengthColumn::ConvertValue(const CFieldValuePtr& in, CFieldValuePtr& out) {
    // Accept calls back one of the Visit methods, which leave their result in m_length and
    // m_isNull. m_isNull has to be tested after it, or it would tell about the previous value.
    if (in.IsEmpty() || !in->Accept(*this) || m_isNull) return false;
    CFieldValuePtr value;
    CDoubleFieldValue* number = nullptr;
    if (!Guard([&] { return (number = TakeValue<CDoubleFieldValue>(m_cache, value)) != nullptr; })) return false;
    number->SetValue(m_factor * m_length);
    out = value;
    return true;
}

// Adds up the segments between neighbouring points, so fewer than two points give 0. Without a
// calculator the points (0,0), (3,4), (3,10) give 5 + 6 = 11.
void CLengthColumn::Measure() {
    m_length = 0;
    const std::size_t n = m_points.size();
    for (std::size_t i = 1; i < n; ++i) {
        double d = 0;
        if (m_measure)
            ThrowNotSupportedIfZero(m_measure->Distance(m_points[i - 1], m_points[i], d));
        else
            d = std::hypot(m_points[i].x - m_points[i - 1].x, m_points[i].y - m_points[i - 1].y);
        m_length += d;
    }
    // Set last: a distance that fails raises above and never reaches this line.
    m_isNull = false;
}

// An empty shape measures 0 (never "no output", whatever came before).
void CLengthColumn::VisitIntGeometry(const CIntGeometryFieldValue& value) {
    const bool ok = Guard([&] {
        CMyUnkPtr<CIntPolyline> shape;
        LONG n = 0;
        ThrowNotSupportedIfZero(value.GetHandle(shape) && shape->GetPartPointCount(0, n));
        m_intPoints.resize(static_cast<std::size_t>(n));
        m_points.resize(static_cast<std::size_t>(n));
        if (n) ThrowNotSupportedIfZero(shape->CopyPartPoints(0, m_intPoints.data(), n));
        for (std::size_t i = 0; i < m_points.size(); ++i)
            m_points[i] = {m_intPoints[i].x * m_scale + m_originX, m_intPoints[i].y * m_scale + m_originY};
        Measure();
        return true;
    });
    // Measure may have added some segments before it failed. The partial sum is dropped, and
    // m_isNull makes ConvertValue answer false.
    if (!ok) {
        m_length = 0;
        m_isNull = true;
    }
}

void CLengthColumn::VisitGeometry(const CGeometryFieldValue& value) {
    const bool ok = Guard([&] {
        CMyUnkPtr<CGeometrySource> geometry;
        LONG n = 0, read = 0;
        ThrowNotSupportedIfZero(value.GetHandle(geometry) && geometry->GetPartPointCount(0, n));
        m_points.resize(static_cast<std::size_t>(n));
        // The first n points are those of part 0, as the parts lie one behind another in the point
        // array.
        if (n) ThrowNotSupportedIfZero(geometry->GetPoints(0, m_points.data(), n, read) && read == n);
        for (CDoublePoint& p : m_points) p = {p.x * m_scale + m_originX, p.y * m_scale + m_originY};
        Measure();
        return true;
    });
    if (!ok) {
        m_length = 0;
        m_isNull = true;
    }
}

// ---- Field sections ----------------------------------------------------------

namespace {

// Splits at blanks, tabs and commas; runs of them give no empty words. The blank added to the text
// flushes the last word, so "L Road,0.5" gives "L", "Road", "0.5".
std::vector<std::u16string> Tokens(const std::u16string& text) {
    std::vector<std::u16string> out;
    std::u16string word;
    for (char16_t c : text + u' ') {
        if (c == u' ' || c == u'\t' || c == u',') {
            if (!word.empty()) out.push_back(std::move(word));
            // A moved-from string has an unspecified content, so it is cleared before the next
            // word is collected.
            word.clear();
        } else {
            word += c;
        }
    }
    return out;
}

std::u16string Required(const std::function<bool(const std::u16string&, std::u16string&)>& key,
                        const std::u16string& name) {
    std::u16string value;
    if (!key(name, value)) AfxThrowPlainException();
    return value;
}

bool ParseNumber(const std::u16string& text, double& out) {
    std::string narrow(text.begin(), text.end());
    if (narrow.empty() || narrow.size() != text.size()) return false;
    char* end = nullptr;
    out = std::strtod(narrow.c_str(), &end);
    // The whole text must be used up, so "5x" fails, and isfinite refuses "inf", "nan" and values
    // that overflow such as "1e999".
    return end == narrow.c_str() + narrow.size() && std::isfinite(out);
}

}  // namespace

SSectionColumn DefineSectionColumn(const std::u16string& name,
                                   const std::function<bool(const std::u16string&, std::u16string&)>& key,
                                   const std::vector<SSourceFieldInfo>& fields,
                                   const CMyUnkPtr<CDistanceCalcI>& distance,
                                   const CMyUnkPtr<CDistanceCalcI>& converter) {
    const std::vector<std::u16string> tokens = Tokens(Required(key, name));
    if (tokens.size() < 2) AfxThrowArchiveException(5);
    SSectionColumn entry;
    // The search stops at the first match, so of two fields whose names differ only in case the
    // earlier one is taken.
    for (std::size_t i = 0; i < fields.size() && entry.sourceField < 0; ++i)
        if (WideStrCompareNoCase(fields[i].name.c_str(), tokens[1].c_str()) == 0) entry.sourceField = static_cast<int>(i);
    if (entry.sourceField < 0) AfxThrowArchiveException(5);
    const SShapeCoding& coding = fields[static_cast<std::size_t>(entry.sourceField)].coding;
    const std::u16string& type = tokens[0];
    double scale = 1, ox = 0, oy = 0;
    if (WideStrCompareNoCase(type.c_str(), u"D") == 0) {
        entry.type = u'D';
        // Only the answer matters here, as the column takes its scale from coding in Init. Kind 7
        // without a scale is passed through like a plain field.
        if (GetScaleAndOffset(coding, scale, ox, oy)) {
            CreateCounted<CShapeColumn>(entry.column)->Init(coding);
        } else {
            CreateCounted<CPassThroughColumn>(entry.column);
        }
    } else if (WideStrCompareNoCase(type.c_str(), u"G") == 0) {
        entry.type = u'G';
        double count = 0;
        // The count must be a whole number from 0 up; "2.5" raises. A count of 0 gives an empty
        // group list.
        if (!ParseNumber(Required(key, name + u"GroupsNum"), count) || count < 0 || count != std::floor(count))
            AfxThrowPlainException();
        CMyUnkPtr<CGroupTextList> groups;
        CreateCounted<CGroupTextList>(groups);
        // Keys count from 1 while the list counts from 0: for a column named Speed, the text of
        // SpeedGroup1 lands at index 0. A gap in the numbering raises through Required.
        for (int g = 1; g <= static_cast<int>(count); ++g) {
            const std::string number = std::to_string(g);
            groups->Append(Required(key, name + u"Group" + std::u16string(number.begin(), number.end())));
        }
        CreateCounted<CGroupColumn>(entry.column)->Init(groups);
    } else if (WideStrCompareNoCase(type.c_str(), u"L") == 0 || WideStrCompareNoCase(type.c_str(), u"EL") == 0) {
        entry.type = u'L';
        double factor = 1;
        if (tokens.size() > 2 && !ParseNumber(tokens[2], factor)) AfxThrowArchiveException(5);
        // The answer is ignored on purpose of the defaults: a field without scale keeps scale 1
        // and origin 0.
        GetScaleAndOffset(coding, scale, ox, oy);
        // The type is L or EL in any case here, so its length alone tells them apart.
        const bool converted = type.size() == 2;
        CreateCounted<CLengthColumn>(entry.column)->Init(converted ? converter : distance, scale, ox, oy, factor);
    } else {
        AfxThrowArchiveException(5);
    }
    return entry;
}
