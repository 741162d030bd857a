/*
 * Holds the stored forms of field values with their null state, and the visitors that turn them
 * into text, doubles or class numbers, or copy them. A value passes itself to the visitor slot of
 * its kind, and the visitor keeps its result behind a flag that the caller tests before reading.
 * Setters check their input before changing dates, times and fixed decimals. Exceptions raised
 * inside a conversion or copy are caught by guarded blocks and become a missing result. Of the two
 * copy visitors, one shares geometry with the source and the other rebuilds it point by point.
 */
#include "engine/core/values/FieldValue.h"

#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CaseCompare.h"
#include "engine/core/text/Numbers.h"
#include "engine/core/text/TextFunctions.h"
#include "engine/core/values/FieldValueText.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/wcrt.h"

namespace {

// Runs body as a guarded block: false when a class-library exception ended
// it (the exception is deleted).
template <class F>
bool RunGuarded(F&& body) {
    // Guarded wants callables that return a result, so a body without one is wrapped here:
    // reaching its end counts as true.
    return Guarded(
        [&] {
            body();
            return true;
        },
        [] { return false; });
}

}  // namespace

// ---- Visitor defaults ------------------------------------------------------

void CFieldValueVisitor::VisitDateTime(const CDateTimeFieldValue& value) { VisitOther(value); }
// Forwarding to VisitOther lets a visitor override the kinds it handles and treat the rest in one
// place, as CValueClassifier does.
void CFieldValueVisitor::VisitDate(const CDateFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitFixed(const CFixedFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitObject(const CObjectFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitGeometry(const CGeometryFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitIntGeometry(const CIntGeometryFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitText(const CTextFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitKind5(const CKind5FieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitInt(const CIntFieldValue& value) { VisitOther(value); }
void CFieldValueVisitor::VisitDouble(const CDoubleFieldValue& value) { VisitOther(value); }

// ---- Values ----------------------------------------------------------------

bool CFieldValueSource::GetHandle(CMyUnkPtr<CFieldValue>& out) {
    // A value without an owner has nothing to count references with, so no handle can be given and
    // out stays as it was.
    if (!m_owner) return false;
    CMyUnkPtr<CFieldValue> handle;
    handle.Attach(GetSourceValue(), m_owner);
    out = std::move(handle);
    return true;
}

// out points into the stored string. It holds no copy and must not be used after the value is
// changed or destroyed.
bool CStringFieldValue::GetText(LPCWSTR& out) const {
    if (m_isNull) return false;
    out = m_text.GetString();
    return true;
}

bool CStringFieldValue::SetText(LPCWSTR text) {
    m_isNull = false;
    return Guarded(
        [&] {
            // A null pointer is stored as an empty text, which is not the same as a null value:
            // GetText then succeeds with an empty string. SetNull is the way to a null value.
            m_text = text ? text : u"";
            return true;
        },
        [] { return false; });
}

void CStringFieldValue::SetNull() {
    m_text.Empty();
    m_isNull = true;
}

bool CStringBufferFieldValue::GetText(LPCWSTR& out) const {
    if (m_isNull) return false;
    out = m_text;
    return true;
}

void CStringBufferFieldValue::SetText(LPCWSTR text) {
    // n becomes the number of units to keep: the text's length or kCapacity, whichever is less,
    // and one fewer when the cut would fall inside a surrogate pair.
    int n = 0;
    if (text) {
        while (n < kCapacity && text[n] != 0) ++n;
        // Keep a surrogate pair whole.
        if (n == kCapacity && text[n] != 0 && (text[n - 1] & 0xFC00) == 0xD800) --n;
        for (int i = 0; i < n; ++i) m_text[i] = text[i];
    }
    // n can equal kCapacity, so the buffer needs kCapacity + 1 units. A null text arrives here
    // with n = 0 and becomes an empty text that is not null.
    m_text[n] = 0;
    m_isNull = false;
}

void CStringBufferFieldValue::Clear() {
    m_text[0] = 0;
    m_isNull = true;
}

bool CIntGeometryFieldValue::GetHandle(CMyUnkPtr<CIntPolyline>& out) const {
    if (m_handle.IsEmpty()) return false;
    // The caller gets a handle to the same polyline, not a copy of its points.
    out = m_handle;
    return true;
}

bool CGeometryFieldValue::GetHandle(CMyUnkPtr<CGeometrySource>& out) const {
    if (m_handle.IsEmpty()) return false;
    out = m_handle;
    return true;
}

bool CObjectFieldValue::GetObject(CFieldObject*& out) const {
    if (m_handle.IsEmpty()) return false;
    // The raw pointer carries no reference of its own; it depends on a handle to the object
    // staying alive. The handle overload below is the one for keeping the object.
    out = m_handle.Object();
    return true;
}

bool CObjectFieldValue::GetHandle(CMyUnkPtr<CFieldObject>& out) const {
    if (m_handle.IsEmpty()) return false;
    out = m_handle;
    return true;
}

bool CObjectFieldValue::SetFromSource(CFieldObject* object) {
    if (!object) return false;
    CMyUnkPtr<CFieldObject> handle;
    // The object itself supplies the counted handle. m_handle is replaced after that succeeded, so
    // a refused object leaves the former one in place.
    if (!object->GetObjectHandle(handle) || handle.IsEmpty()) return false;
    m_handle = std::move(handle);
    return true;
}

bool CFixedFieldValue::Set(LONGLONG value, ULONG scale) {
    // A scale beyond the limit is refused before anything is written, so the former value, scale
    // and null state survive.
    if (scale > CFixedNumber::kMaxScale) return false;
    m_value = value;
    m_scale = scale;
    m_isNull = false;
    return true;
}

void CFixedFieldValue::SetNull() {
    m_value = 0;
    m_scale = 0;
    m_isNull = true;
}

LONG DaysInMonth(LONG year, LONG month) {
    static constexpr LONG kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // A month outside 0 to 11 has 0 days, which also keeps the table index in range.
    if (month < 0 || month > 11) return 0;
    // Gregorian rule: 1900 and 2100 are not leap years, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    // Months count from 0, so 1 is February.
    if (month == 1 && leap) return 29;
    return kDays[month];
}

// Day and month count from 0: 29 February 2000 is (2000, 1, 28) and passes because 28 < 29, while
// (1900, 1, 28) fails because 28 < 28 is false. The year is not limited.
bool IsValidDate(LONG year, LONG month, LONG day) {
    return month >= 0 && month <= 11 && day >= 0 && day < DaysInMonth(year, month);
}

bool IsValidTime(LONG hour, LONG minute, LONG milliseconds) {
    return hour >= 0 && hour <= 23 && minute >= 0 && minute < 60 && milliseconds >= 0 && milliseconds <= 59999;
}

namespace {
// The date part of either value's record.
template <class Record>
bool StoreDate(Record& date, LONG year, LONG month, LONG day) {
    // The check comes before the first write, so a refused date leaves the record unchanged. For a
    // date-time the time members are not touched.
    if (!IsValidDate(year, month, day)) return false;
    date.year = year;
    date.month = month;
    date.day = day;
    date.isNull = false;
    return true;
}
}  // namespace

bool CDateFieldValue::SetDate(LONG year, LONG month, LONG day) { return StoreDate(m_date, year, month, day); }

bool CDateTimeFieldValue::SetDate(LONG year, LONG month, LONG day) { return StoreDate(m_date, year, month, day); }

bool CDateTimeFieldValue::SetTime(LONG hour, LONG minute, LONG milliseconds) {
    if (!IsValidTime(hour, minute, milliseconds)) return false;
    m_date.hour = hour;
    m_date.minute = minute;
    m_date.milliseconds = milliseconds;
    // A time by itself ends the null state; the date members stay as they were.
    m_date.isNull = false;
    return true;
}

bool CDateTimeFieldValue::SetDateTime(LONG year, LONG month, LONG day, LONG hour, LONG minute, LONG milliseconds) {
    // Both halves are checked before either is stored, so a bad time cannot leave a new date
    // beside the old time. The two calls below repeat checks that have passed, which is why their
    // results are not read.
    if (!IsValidDate(year, month, day) || !IsValidTime(hour, minute, milliseconds)) return false;
    SetDate(year, month, day);
    SetTime(hour, minute, milliseconds);
    return true;
}

// Squares x once for each bit of n and multiplies in the squares whose bit is set. For 10 to the
// power 5 (binary 101) the result goes 10, stays 10 while x becomes 10000, then reaches 100000. A
// power of 0 gives 1.
double PowInt(double x, unsigned n) {
    double result = 1;
    while (n != 0) {
        if (n & 1) result *= x;
        x *= x;
        n >>= 1;
    }
    return result;
}

// ---- CToTextVisitor --------------------------------------------------------

// Buffer sizes (terminator included) of the extracted kinds: the longest
// text each can give.
void CToTextVisitor::Extract(const CFieldValue& value, int size) {
    if (!m_target) return;
    m_done = Guarded(
        [&] {
            // The extractor writes straight into the target string's own buffer, so size must
            // cover the terminator as well as the text.
            WCHAR* buffer = m_target->GetBuffer(size);
            if (!buffer) AfxThrowMemoryException();
            CTextExtractor extractor;
            const bool ok = extractor.Extract(value, buffer, static_cast<size_t>(size));
            // The buffer has to be released before any throw. -1 takes the length from the
            // terminator; 0 leaves an empty string after a failed extraction.
            m_target->ReleaseBuffer(ok ? -1 : 0);
            // The exception serves as the way out: the guarded block turns it into m_done = false.
            if (!ok) AfxThrowMemoryException();
            return true;
        },
        [] { return false; });
}

void CToTextVisitor::Empty() {
    if (!m_target) return;
    // Kinds without a text form give an empty string and still count as done, so the caller sees a
    // success.
    m_target->Empty();
    m_done = true;
}

void CToTextVisitor::VisitDouble(const CDoubleFieldValue& value) { Extract(value, 24); }
// The longest signed 32-bit value, -2147483648, takes 11 characters and the terminator.
void CToTextVisitor::VisitInt(const CIntFieldValue& value) { Extract(value, 12); }
// The longest unsigned 32-bit value, 4294967295, takes 10 digits and the terminator.
void CToTextVisitor::VisitKind5(const CKind5FieldValue& value) { Extract(value, 11); }
void CToTextVisitor::VisitFixed(const CFixedFieldValue& value) {
    // The buffer grows with the scale, because each decimal place adds a character.
    Extract(value, static_cast<int>(value.GetScale()) + 259);
}
void CToTextVisitor::VisitDate(const CDateFieldValue& value) { Extract(value, 256); }
void CToTextVisitor::VisitDateTime(const CDateTimeFieldValue& value) { Extract(value, 256); }
void CToTextVisitor::VisitObject(const CObjectFieldValue&) { Empty(); }
void CToTextVisitor::VisitGeometry(const CGeometryFieldValue&) { Empty(); }
void CToTextVisitor::VisitIntGeometry(const CIntGeometryFieldValue&) { Empty(); }

void CToTextVisitor::VisitText(const CTextFieldValue& value) {
    if (!m_target) return;
    m_done = Guarded(
        [&] {
            // A null text value is turned into an empty string here and counts as done.
            LPCWSTR text = nullptr;
            *m_target = value.GetText(text) && text ? text : u"";
            return true;
        },
        [] { return false; });
}

// ---- CStringExtractVisitor -------------------------------------------------

bool CStringExtractVisitor::GetResult(CWideString& out) const {
    if (!m_valid) return false;
    out = m_text;
    return true;
}

void CStringExtractVisitor::VisitDouble(const CDoubleFieldValue& value) {
    // %f writes six decimals, so 1.5 becomes 1.500000.
    m_valid = RunGuarded([&] { m_text.Format(u"%f", value.GetValue()); });
}

void CStringExtractVisitor::VisitInt(const CIntFieldValue& value) {
    m_valid = RunGuarded([&] { m_text.Format(u"%ld", value.GetValue()); });
}

void CStringExtractVisitor::VisitKind5(const CKind5FieldValue& value) {
    m_valid = RunGuarded([&] { m_text.Format(u"%lu", value.GetValue()); });
}

void CStringExtractVisitor::VisitText(const CTextFieldValue& value) {
    m_valid = RunGuarded([&] {
        LPCWSTR text = nullptr;
        m_text = value.GetText(text) && text ? text : u"";
    });
}

void CStringExtractVisitor::VisitFixed(const CFixedFieldValue& value) {
    m_valid = RunGuarded([&] {
        const ULONG scale = value.GetScale();
        CWideString format;
        // The format is itself built by formatting: %% leaves one percent sign and %d takes the
        // number of places, so scale 2 gives %.2f and 12345 is written as 123.45. Scale 0 is
        // raised to one place, so 42 is written as 42.0.
        format.Format(u"%%.%df", static_cast<int>(scale == 0 ? 1 : scale));
        m_text.Format(format.GetString(), static_cast<double>(value.GetValue()) / PowInt(10, scale));
    });
}

// ---- CDoubleExtractVisitor -------------------------------------------------

bool CDoubleExtractVisitor::GetResult(double& out) const {
    if (!m_valid) return false;
    out = m_value;
    return true;
}

// The numeric visits do not look at the null state. A caller that has to tell null from a number
// must ask the value itself.
void CDoubleExtractVisitor::VisitDouble(const CDoubleFieldValue& value) {
    m_value = value.GetValue();
    m_valid = true;
}

void CDoubleExtractVisitor::VisitInt(const CIntFieldValue& value) {
    m_value = value.GetValue();
    m_valid = true;
}

void CDoubleExtractVisitor::VisitKind5(const CKind5FieldValue& value) {
    m_value = value.GetValue();
    m_valid = true;
}

void CDoubleExtractVisitor::VisitFixed(const CFixedFieldValue& value) {
    m_value = static_cast<double>(value.GetValue()) / PowInt(10, value.GetScale());
    m_valid = true;
}

void CDoubleExtractVisitor::VisitText(const CTextFieldValue& value) {
    m_valid = RunGuarded([&] {
        LPCWSTR text = nullptr;
        // A text value without a text counts as 0 and is still a valid result.
        m_value = value.GetText(text) && text ? WideStrToDouble(text) : 0;
    });
}

// ---- CTypeCodeVisitor ------------------------------------------------------

bool CTypeCodeVisitor::GetResult(LONG& out) const {
    if (!m_valid) return false;
    out = m_code;
    return true;
}

// ---- CCopyValueVisitor -----------------------------------------------------

bool CCopyValueVisitor::CopyValue(const CFieldValue& value, CMyUnknownI* owner, std::unique_ptr<CFieldValue>& out) {
    CCopyValueVisitor visitor(owner);
    // A visit can throw after m_value was created but before it was filled, so ok is tested as
    // well as the pointer. The unfinished copy goes away with the local visitor.
    const bool ok = Guarded([&] { return value.Accept(visitor); }, [] { return false; });
    // out is emptied after the visit, so value may be the very object that out holds. After a
    // failure out is empty.
    out.reset();
    if (!ok || !visitor.m_value) return false;
    out = std::move(visitor.m_value);
    return true;
}

namespace {

// Makes an empty value of class V, gives its ownership to the slot and returns a plain pointer for
// filling it. The pointer is good as long as the slot keeps that value.
template <class V>
V* Fresh(std::unique_ptr<CFieldValue>& slot, CMyUnknownI* owner) {
    auto value = std::make_unique<V>(owner);
    V* raw = value.get();
    slot = std::move(value);
    return raw;
}

}  // namespace

void CCopyValueVisitor::VisitDouble(const CDoubleFieldValue& value) {
    Fresh<CDoubleFieldValue>(m_value, m_owner)->SetValue(value.GetValue());
}

void CCopyValueVisitor::VisitInt(const CIntFieldValue& value) {
    Fresh<CIntFieldValue>(m_value, m_owner)->SetValue(value.GetValue());
}

void CCopyValueVisitor::VisitKind5(const CKind5FieldValue& value) {
    Fresh<CKind5FieldValue>(m_value, m_owner)->SetValue(value.GetValue());
}

void CCopyValueVisitor::VisitText(const CTextFieldValue& value) {
    LPCWSTR text = nullptr;
    const bool has = value.GetText(text) && text;
    // Two storage classes share this visitor slot, so the run-time type decides which one the copy
    // gets. A text from a buffer value fits the same buffer again, so nothing is cut.
    if (dynamic_cast<const CStringBufferFieldValue*>(&value)) {
        auto* copy = Fresh<CStringBufferFieldValue>(m_value, m_owner);
        if (has) copy->SetText(text);
        return;
    }
    auto* copy = Fresh<CStringFieldValue>(m_value, m_owner);
    // SetText reports a failure by its result, not by an exception. It is raised again here so
    // that CopyValue does not return a value without its text.
    if (has && !copy->SetText(text)) AfxThrowPlainException();
}

void CCopyValueVisitor::VisitFixed(const CFixedFieldValue& value) {
    auto* copy = Fresh<CFixedFieldValue>(m_value, m_owner);
    // Set checks the scale again; a refusal becomes an exception, which makes CopyValue return
    // false.
    ThrowNotSupportedIfZero(copy->Set(value.GetValue(), value.GetScale()) ? 1 : 0);
}

void CCopyValueVisitor::VisitDate(const CDateFieldValue& value) {
    auto* copy = Fresh<CDateFieldValue>(m_value, m_owner);
    ThrowNotSupportedIfZero(copy->SetDate(value.GetYear(), value.GetMonth(), value.GetDay()) ? 1 : 0);
}

void CCopyValueVisitor::VisitDateTime(const CDateTimeFieldValue& value) {
    auto* copy = Fresh<CDateTimeFieldValue>(m_value, m_owner);
    ThrowNotSupportedIfZero(copy->SetDateTime(value.GetYear(), value.GetMonth(), value.GetDay(), value.GetHour(),
                                              value.GetMinute(), value.GetMilliseconds())
                                ? 1
                                : 0);
}

void CCopyValueVisitor::VisitIntGeometry(const CIntGeometryFieldValue& value) {
    CMyUnkPtr<CIntPolyline> handle;
    // An empty handle makes the whole copy fail. Otherwise copy and source share one polyline, so
    // a change to the polyline shows in both; the geometry and object visits below work the same
    // way.
    ThrowNotSupportedIfZero(value.GetHandle(handle) ? 1 : 0);
    Fresh<CIntGeometryFieldValue>(m_value, m_owner)->SetHandle(handle);
}

void CCopyValueVisitor::VisitGeometry(const CGeometryFieldValue& value) {
    CMyUnkPtr<CGeometrySource> handle;
    ThrowNotSupportedIfZero(value.GetHandle(handle) ? 1 : 0);
    Fresh<CGeometryFieldValue>(m_value, m_owner)->SetHandle(handle);
}

void CCopyValueVisitor::VisitObject(const CObjectFieldValue& value) {
    CMyUnkPtr<CFieldObject> handle;
    ThrowNotSupportedIfZero(value.GetHandle(handle) ? 1 : 0);
    Fresh<CObjectFieldValue>(m_value, m_owner)->SetHandle(handle);
}

// ---- CCountedCopyVisitor ---------------------------------------------------

template <class F>
void CCountedCopyVisitor::Run(F&& copy) {
    // m_out is emptied before the source is read, so something other than m_out must keep the
    // source alive. The copy is built in a local handle, and m_out receives it when it is
    // complete.
    m_out.Reset();
    CFieldValuePtr fresh;
    if (Guarded(
            [&] {
                copy(fresh);
                return true;
            },
            [] { return false; }))
        m_out = std::move(fresh);
}

void CCountedCopyVisitor::VisitDouble(const CDoubleFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CDoubleFieldValue>(out);
        // The counted value exists before it is filled. A null source skips the setter and leaves
        // the copy in its initial state, which is still a successful copy.
        if (!value.IsNull()) copy->SetValue(value.GetValue());
    });
}

void CCountedCopyVisitor::VisitInt(const CIntFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CIntFieldValue>(out);
        if (!value.IsNull()) copy->SetValue(value.GetValue());
    });
}

void CCountedCopyVisitor::VisitKind5(const CKind5FieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CKind5FieldValue>(out);
        if (!value.IsNull()) copy->SetValue(value.GetValue());
    });
}

void CCountedCopyVisitor::VisitText(const CTextFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        LPCWSTR text = nullptr;
        const bool has = value.GetText(text) && text;
        if (dynamic_cast<const CStringBufferFieldValue*>(&value)) {
            auto* copy = CreateCountedValue<CStringBufferFieldValue>(out);
            if (has) copy->SetText(text);
            return;
        }
        auto* copy = CreateCountedValue<CStringFieldValue>(out);
        // The exception makes Run drop the handle, so a copy that lost its text does not reach
        // m_out.
        if (has && !copy->SetText(text)) AfxThrowPlainException();
    });
}

void CCountedCopyVisitor::VisitFixed(const CFixedFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CFixedFieldValue>(out);
        // A refused scale raises an exception, so Run discards the new value instead of handing
        // out an unfilled one.
        if (!value.IsNull()) ThrowUserExceptionIfZero(copy->Set(value.GetValue(), value.GetScale()) ? 1 : 0);
    });
}

void CCountedCopyVisitor::VisitDate(const CDateFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CDateFieldValue>(out);
        if (!value.IsNull())
            ThrowUserExceptionIfZero(copy->SetDate(value.GetYear(), value.GetMonth(), value.GetDay()) ? 1 : 0);
    });
}

void CCountedCopyVisitor::VisitDateTime(const CDateTimeFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CDateTimeFieldValue>(out);
        if (!value.IsNull())
            ThrowUserExceptionIfZero(copy->SetDateTime(value.GetYear(), value.GetMonth(), value.GetDay(),
                                                       value.GetHour(), value.GetMinute(), value.GetMilliseconds())
                                         ? 1
                                         : 0);
    });
}

void CCountedCopyVisitor::VisitObject(const CObjectFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CObjectFieldValue>(out);
        CMyUnkPtr<CFieldObject> handle;
        // The object is shared, not duplicated. A source without an object gives a copy without
        // one, where CCopyValueVisitor fails.
        if (value.GetHandle(handle)) copy->SetHandle(handle);
    });
}

void CCountedCopyVisitor::VisitIntGeometry(const CIntGeometryFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CIntGeometryFieldValue>(out);
        CMyUnkPtr<CIntPolyline> source;
        // Returning normally counts as success: an empty source gives a counted value without
        // geometry.
        if (!value.GetHandle(source)) return;
        const LONG parts = source->GetPartCount();
        std::vector<LONG> counts(static_cast<size_t>(parts));
        std::vector<CIntPoint> points;
        for (LONG i = 0; i < parts; ++i) {
            LONG n = 0;
            ThrowUserExceptionIfZero(source->GetPartPointCount(i, n) ? 1 : 0);
            counts[static_cast<size_t>(i)] = n;
            // The points of all parts go into one array, and at is where this part begins. Parts
            // of 3 and 2 points begin at 0 and 3 and fill 5 entries. It is an index because resize
            // can move the array and would invalidate a pointer.
            const size_t at = points.size();
            points.resize(at + static_cast<size_t>(n));
            // A part without points is not asked for any, but its zero stays in counts so that the
            // part numbers still match.
            if (n > 0) ThrowUserExceptionIfZero(source->CopyPartPoints(i, points.data() + at, n) ? 1 : 0);
        }
        CMyUnkPtr<CIntPolyline> line;
        CIntPolyline* target = CreateCounted<CIntPolyline>(line);
        // SetGeometry receives the flat point array with the counts that divide it into parts. The
        // value gets the new polyline after this succeeded, so it shares nothing with the source's
        // polyline.
        ThrowUserExceptionIfZero(
            target->SetGeometry(source->IsCenterFlagSet(), parts, counts.data(), points.data()) ? 1 : 0);
        copy->SetHandle(line);
    });
}

void CCountedCopyVisitor::VisitGeometry(const CGeometryFieldValue& value) {
    Run([&](CFieldValuePtr& out) {
        auto* copy = CreateCountedValue<CGeometryFieldValue>(out);
        CMyUnkPtr<CGeometrySource> source;
        if (!value.GetHandle(source)) return;
        CMyUnkPtr<CGeometrySource> geometry;
        CCountedPolyGeometry* target = CreateCounted<CCountedPolyGeometry>(geometry);
        target->SetKind(source->GetKind());
        LONG n = 0;
        ThrowUserExceptionIfZero(source->GetPointCount(n) ? 1 : 0);
        // The point count is set before the points are written, and likewise the part count before
        // the counts of single parts.
        target->SetPointCount(n);
        if (n > 0) {
            LONG got = 0;
            std::vector<CDoublePoint> points(static_cast<size_t>(n));
            // A short read counts as a failure: got must equal n, otherwise the rest of the array
            // would be copied as zero points or unset ones.
            ThrowUserExceptionIfZero(source->GetPoints(0, points.data(), n, got) && got == n ? 1 : 0);
            target->SetPoints(0, points.data(), n);
        }
        const LONG parts = source->GetPartCount();
        target->SetPartCount(parts);
        for (LONG i = 0; i < parts; ++i) {
            LONG count = 0;
            ThrowUserExceptionIfZero(source->GetPartPointCount(i, count) ? 1 : 0);
            if (count != 0) target->SetPartPointCount(i, count);  // an unset part stays unset
        }
        copy->SetHandle(geometry);
    });
}

// ---- CValueClassifier ------------------------------------------------------

void CValueClassifier::SetClassTexts(const CClassTextSource* texts) {
    // The pointer alone is stored and the texts are read at the next visit, so the source has to
    // live at least until then.
    m_texts = texts;
    m_needsParsing = true;
}

bool CValueClassifier::GetResult(LONG& classIndex) const {
    if (!m_valid) return false;
    classIndex = m_class;
    return true;
}

// Turns one piece of a class text into a range in all four arrays, so any kind of value can be
// looked up later. A piece without two dots is a range whose ends are equal: 5 covers 5 to 5.
void CValueClassifier::AddPiece(const WCHAR* piece, LONG classIndex) {
    CWideString low(piece), high(piece);
    const int dots = low.FindFromStart(u"..");
    if (dots >= 0) {
        // For 10..20 the dots are found at 2, so the low end is the first 2 characters and the
        // high end starts at 4. An end left out is an empty string.
        const CWideString whole(piece);
        low = whole.Left(dots);
        high = whole.MidToEnd(dots + 2);
    }
    m_doubles.Add({WideStrToDouble(low.GetString()), WideStrToDouble(high.GetString()), classIndex});
    // _wtol stops at the first character that does not belong to a whole number, so 2.7 counts as
    // 2 for integers, and a piece without a leading number counts as 0.
    m_ints.Add({_wtol(low.GetString()), _wtol(high.GetString()), classIndex});
    m_uints.Add({wcstoul(low.GetString(), nullptr, 10), wcstoul(high.GetString(), nullptr, 10), classIndex});
    // Text ranges keep the piece as it was written, including any spaces after a comma.
    m_textRanges.Add({low, high, classIndex});
}

// Ranges from the class texts; a failure part way leaves the texts to be
// parsed again on the next visit.
void CValueClassifier::Parse() {
    // The flag stays set until the last line, and the arrays are emptied first, so parsing again
    // after a failure does not add ranges twice.
    m_needsParsing = true;
    m_hasDefault = false;
    m_doubles.RemoveAll();
    m_ints.RemoveAll();
    m_uints.RemoveAll();
    m_textRanges.RemoveAll();
    const LONG count = m_texts ? m_texts->GetTextCount() : 0;
    for (LONG i = 0; i < count; ++i) {
        LPCWSTR text = m_texts->GetText(i);
        // A missing text is skipped, but i still advances, so a class number is the position of
        // its text in the source.
        if (!text) continue;
        // The star means the default class in the last text alone; in an earlier one it is an
        // ordinary piece.
        if (i == count - 1 && WideStrCompareNoCase(text, u"*") == 0) {
            m_hasDefault = true;
            // The zeros are placeholders. The default needs one entry at the end of each array,
            // because Find recognizes it by its position and not by its bounds.
            m_doubles.Add({0, 0, i});
            m_ints.Add({0, 0, i});
            m_uints.Add({0, 0, i});
            m_textRanges.Add({CWideString(u""), CWideString(u""), i});
            continue;
        }
        // The tokenizer writes into the text: split a copy.
        std::vector<WCHAR> copy(text, text + WideStrLen(text) + 1);
        // The tokenizer keeps its place between calls: the first gets the text, the later ones
        // null. Empty pieces are skipped, so 1,,3 gives two ranges.
        for (WCHAR* piece = ThreadWcsTok(copy.data(), u","); piece; piece = ThreadWcsTok(nullptr, u","))
            AddPiece(piece, i);
    }
    m_needsParsing = false;
}

// Takes the first range that holds the value, so the earlier class wins where ranges overlap. With
// the texts 1..5 and 6,8 and a final star, 8 gets class 1, while 7 and 0 match no range and get
// class 2. Without a default an unmatched value has no result.
template <class T, class Inside>
void CValueClassifier::Find(const CArray<Range<T>>& ranges, Inside&& inside) {
    m_valid = false;
    if (m_needsParsing && !RunGuarded([&] { Parse(); })) return;
    // The size is read after Parse, which refills the very array that ranges refers to.
    const int n = ranges.GetSize();
    for (int i = 0; i < n; ++i) {
        const Range<T>& r = ranges[i];
        if (inside(r) || (m_hasDefault && i == n - 1)) {
            m_class = r.classIndex;
            m_valid = true;
            return;
        }
    }
}

void CValueClassifier::VisitDouble(const CDoubleFieldValue& value) {
    const double x = value.GetValue();
    // Both ends belong to the range. Where one range ends at the number the next begins with, that
    // number goes to the earlier one.
    Find(m_doubles, [&](const Range<double>& r) { return r.low <= x && x <= r.high; });
}

void CValueClassifier::VisitInt(const CIntFieldValue& value) {
    const LONG x = value.GetValue();
    Find(m_ints, [&](const Range<LONG>& r) { return r.low <= x && x <= r.high; });
}

void CValueClassifier::VisitKind5(const CKind5FieldValue& value) {
    const ULONG x = value.GetValue();
    Find(m_uints, [&](const Range<ULONG>& r) { return r.low <= x && x <= r.high; });
}

void CValueClassifier::VisitText(const CTextFieldValue& value) {
    LPCWSTR text = nullptr;
    // Cleared here as well as in Find, because the early return below would otherwise leave the
    // result of an earlier visit in force.
    m_valid = false;
    if (!RunGuarded([&] {
            if (!value.GetText(text) || !text) text = u"";
        }))
        return;
    // Case is ignored at both ends. With a..m the text M is inside, but mz is outside because it
    // sorts after m; a high end does not cover the texts that begin with it. A null value is
    // looked up as an empty text.
    Find(m_textRanges, [&](const Range<CWideString>& r) {
        return WideStrCompareNoCase(r.low.GetString(), text) <= 0 && WideStrCompareNoCase(text, r.high.GetString()) <= 0;
    });
}

// Kinds without a visit of their own, such as dates and geometries, get no class, not even the
// default one. Pending texts are still parsed, so a later visit can find the ranges ready.
void CValueClassifier::VisitOther(const CFieldValue&) {
    if (m_needsParsing) RunGuarded([&] { Parse(); });
    m_valid = false;
}

// ---- CFieldValueHolder -----------------------------------------------------

bool CFieldValueHolder::GetIfKind(const CFieldValueHolderCheck& check, CFieldValuePtr& out) const {
    // The check is asked once the holder is known to have a value. On refusal out keeps what it
    // held; on success it shares the held value and does not copy it.
    if (m_value.IsEmpty() || !check.Accepts(*this)) return false;
    out = m_value;
    return true;
}
