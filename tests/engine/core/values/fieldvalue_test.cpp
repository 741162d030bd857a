#include "engine/core/values/FieldValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/core/values/FieldValueText.h"
#include "tests/engine/core/thread_locale.h"
#include "tests/support/Text.h"

namespace {

std::u16string Str(const CWideString& s) { return s.GetString(); }

TEST(FieldValueTest, DateAndTimeChecks) {
    struct DateCase {
        LONG year, month, day;
        bool ok;
    } dates[] = {
        {2001, 1, 28, false},  // February 2001 has 28 days, days are 0-based
        {2001, 1, 27, true},   {2000, 1, 28, true},  {1900, 1, 28, false},  // Gregorian: centuries leap only by 400
        {2100, 1, 28, false},  {1600, 1, 28, true},   {2024, 1, 28, true},
        {2001, 3, 29, true},   {2001, 3, 30, false}, {2001, 0, 30, true},  {2001, 11, 30, true},
        {2001, 12, 0, false},  {2001, -1, 0, false}, {2001, 0, -1, false},
    };
    for (const DateCase& c : dates) {
        CDateFieldValue d;
        CDateTimeFieldValue dt;
        EXPECT_EQ(d.SetDate(c.year, c.month, c.day), c.ok) << c.year << "-" << c.month << "-" << c.day;
        EXPECT_EQ(dt.SetDate(c.year, c.month, c.day), c.ok);
        EXPECT_EQ(d.IsNull(), !c.ok);
        EXPECT_EQ(d.GetDay(), c.ok ? c.day : 0);
    }
    struct TimeCase {
        LONG hour, minute, ms;
        bool ok;
    } times[] = {{23, 59, 59999, true}, {24, 0, 0, false}, {0, 60, 0, false}, {0, 0, 60000, false}, {-1, 0, 0, false}};
    for (const TimeCase& c : times) {
        CDateTimeFieldValue dt;
        EXPECT_EQ(dt.SetTime(c.hour, c.minute, c.ms), c.ok) << c.hour << ":" << c.minute << ":" << c.ms;
    }

    CDateTimeFieldValue dt;
    ASSERT_TRUE(dt.SetDateTime(2020, 5, 6, 7, 8, 9000));
    EXPECT_FALSE(dt.SetDateTime(2021, 1, 28, 1, 1, 1));  // bad date: nothing changes
    EXPECT_FALSE(dt.SetDateTime(2021, 1, 1, 25, 1, 1));  // bad time: nothing changes
    EXPECT_EQ(dt.GetYear(), 2020);
    EXPECT_EQ(dt.GetHour(), 7);
    EXPECT_EQ(dt.GetMilliseconds(), 9000);
    dt.SetNull();
    EXPECT_TRUE(dt.IsNull());
    EXPECT_EQ(dt.GetYear(), 0);
    EXPECT_EQ(dt.GetMinute(), 0);
}

TEST(FieldValueTest, SettersAndNull) {
    CDoubleFieldValue d;
    CIntFieldValue i;
    CKind5FieldValue u;
    EXPECT_TRUE(d.IsNull());
    EXPECT_TRUE(i.IsNull());
    EXPECT_TRUE(u.IsNull());
    d.SetValue(2.5);
    i.SetValue(-3);
    u.SetValue(4000000000u);
    EXPECT_FALSE(d.IsNull() || i.IsNull() || u.IsNull());
    EXPECT_EQ(u.GetValue(), 4000000000u);

    CStringFieldValue s;
    LPCWSTR text = nullptr;
    EXPECT_FALSE(s.GetText(text));
    EXPECT_TRUE(s.SetText(u"abc"));
    ASSERT_TRUE(s.GetText(text));
    EXPECT_EQ(std::u16string(text), u"abc");
    s.SetNull();
    EXPECT_TRUE(s.IsNull());
    EXPECT_TRUE(s.SetText(nullptr));
    EXPECT_FALSE(s.IsNull());

    CStringBufferFieldValue b;
    const std::u16string longText(70, u'x');
    b.SetText(longText.c_str());
    ASSERT_TRUE(b.GetText(text));
    EXPECT_EQ(std::u16string(text), std::u16string(64, u'x'));
    std::u16string pair(63, u'y');
    pair += u"\U0001F600";  // the pair straddles the limit: dropped whole
    b.SetText(pair.c_str());
    ASSERT_TRUE(b.GetText(text));
    EXPECT_EQ(std::u16string(text), std::u16string(63, u'y'));
    b.Clear();
    EXPECT_TRUE(b.IsNull());
    EXPECT_FALSE(b.GetText(text));

    CFixedFieldValue f;
    EXPECT_TRUE(f.Set(12345, 18));
    EXPECT_FALSE(f.Set(1, 19));
    EXPECT_EQ(f.GetValue(), 12345);
    EXPECT_EQ(f.GetScale(), 18u);
    f.SetNull();
    EXPECT_TRUE(f.IsNull());
    EXPECT_EQ(f.GetScale(), 0u);
}

// A counted object for kind 6 values.
class CTestObject : public CFieldObject {
public:
    bool refuse = false;
    bool GetObjectHandle(CMyUnkPtr<CFieldObject>& out) override {
        if (refuse) return false;
        out.Attach(this, &m_member);
        return true;
    }
    CMyUnknownI* GetCountedMember() { return &m_member; }
    virtual ~CTestObject() = default;

private:
    CMyUnkMember<CTestObject> m_member{this, FALSE};
};

TEST(FieldValueTest, HandleKinds) {
    CGeometryFieldValue g;
    EXPECT_TRUE(g.IsNull());
    CMyUnkPtr<CGeometrySource> geometry, got;
    CreateCounted<CCountedPolyGeometry>(geometry);
    EXPECT_FALSE(g.GetHandle(got));
    g.SetHandle(geometry);
    EXPECT_FALSE(g.IsNull());
    ASSERT_TRUE(g.GetHandle(got));
    EXPECT_EQ(got.Object(), geometry.Object());
    EXPECT_EQ(geometry.Get()->GetCount(), 3);

    CObjectFieldValue o;
    auto* object = new CTestObject;
    object->refuse = true;
    {
        CMyUnkPtr<CFieldObject> keep;
        keep.Attach(object, object->GetCountedMember());
        EXPECT_FALSE(o.SetFromSource(object));
        EXPECT_FALSE(o.SetFromSource(nullptr));
        EXPECT_TRUE(o.IsNull());
        object->refuse = false;
        EXPECT_TRUE(o.SetFromSource(object));
        CFieldObject* p = nullptr;
        ASSERT_TRUE(o.GetObject(p));
        EXPECT_EQ(p, object);
        EXPECT_EQ(object->GetCountedMember()->GetCount(), 2);
    }
    EXPECT_EQ(object->GetCountedMember()->GetCount(), 1);  // o holds it until destroyed
}

// Records which source slot was called.
struct CSourceSlotRecorder : CFieldValueSourceVisitor {
    int slot = 0;
    ULONG version = 1;
    ULONG GetVersion() const override { return version; }
    void VisitString(CStringFieldValue&) override { slot = 8; }
    void VisitStringBuffer(CStringBufferFieldValue&) override { slot = 7; }
    void VisitDouble(CDoubleFieldValue&) override { slot = 11; }
};

TEST(FieldValueTest, SourceInterfaceAndCountedForms) {
    CDoubleFieldValue free;
    CFieldValuePtr h;
    EXPECT_FALSE(free.GetHandle(h));
    EXPECT_EQ(free.GetSourceValue(), &free);

    CFieldValuePtr counted;
    CStringFieldValue* s = CreateCountedValue<CStringFieldValue>(counted);
    EXPECT_EQ(counted.Get()->GetCount(), 1);
    ASSERT_TRUE(s->GetHandle(h));
    EXPECT_EQ(h.Object(), static_cast<CFieldValue*>(s));
    EXPECT_EQ(counted.Get()->GetCount(), 2);
    EXPECT_EQ(s->GetSourceCode(), 2);

    CStringBufferFieldValue b;
    EXPECT_EQ(b.GetTypeCode(), 2);
    EXPECT_EQ(b.GetSourceCode(), 6);
    CSourceSlotRecorder rec;
    EXPECT_TRUE(s->AcceptSource(rec));
    EXPECT_EQ(rec.slot, 8);
    EXPECT_TRUE(b.AcceptSource(rec));
    EXPECT_EQ(rec.slot, 7);
    EXPECT_TRUE(free.AcceptSource(rec));
    EXPECT_EQ(rec.slot, 11);
    rec.version = 0;
    rec.slot = 0;
    EXPECT_FALSE(b.AcceptSource(rec));
    EXPECT_EQ(rec.slot, 0);
}

// A text value whose text cannot be read: raises a heap exception.
class CThrowingText : public CTextFieldValue {
public:
    bool IsNull() const override { return false; }
    bool GetText(LPCWSTR&) const override { ThrowIMException(-16); }
};

TEST(FieldValueTest, ToTextVisitor) {
    ScopedThreadLocale locale("en", "US");
    CDoubleFieldValue d;
    d.SetValue(1.5);
    CIntFieldValue i;
    i.SetValue(-2147483647 - 1);
    CKind5FieldValue u;
    u.SetValue(4294967295u);
    CFixedFieldValue f;
    f.Set(1500, 2);
    CStringFieldValue s;
    s.SetText(u"text");
    CStringFieldValue nullText;
    CGeometryFieldValue g;
    CDoubleFieldValue nullDouble;
    struct Case {
        const CFieldValue* value;
        std::u16string text;
    } cases[] = {
        {&d, u"1.5"}, {&i, u"-2147483648"}, {&u, u"4294967295"}, {&f, u"15"},
        {&s, u"text"}, {&nullText, u""}, {&g, u""}, {&nullDouble, u""},
    };
    for (const Case& c : cases) {
        CWideString out(u"old");
        CToTextVisitor v(&out);
        ASSERT_TRUE(c.value->Accept(v));
        EXPECT_TRUE(v.GetResult());
        EXPECT_EQ(Str(out), c.text);
    }

    CDateFieldValue date;
    ASSERT_TRUE(date.SetDate(2001, 0, 5));
    CWideString out(u"old");
    CToTextVisitor v(&out);
    date.Accept(v);
    EXPECT_TRUE(v.GetResult());
    EXPECT_FALSE(out.IsEmpty());

    // A value that raises while it is read gives no text; the exception
    // stays inside the visit.
    CThrowingText bad;
    v.ClearResult();
    bad.Accept(v);
    EXPECT_FALSE(v.GetResult());
    CTextExtractor extractor;
    WCHAR buffer[8] = {u'#'};
    EXPECT_FALSE(extractor.Extract(bad, buffer, 8));
    EXPECT_EQ(buffer[0], 0);

    CToTextVisitor noTarget;
    d.Accept(noTarget);
    EXPECT_FALSE(noTarget.GetResult());
}

TEST(FieldValueTest, StringExtractVisitor) {
    ScopedThreadLocale locale("en", "US");
    CFixedFieldValue f0, f2;
    f0.Set(12345, 0);
    f2.Set(12345, 2);
    CDoubleFieldValue d;
    d.SetValue(1.5);
    CIntFieldValue i;
    i.SetValue(-5);
    CKind5FieldValue u;
    u.SetValue(4000000000u);
    CStringFieldValue s;
    s.SetText(u"abc");
    CStringFieldValue nullText;
    struct Case {
        const CFieldValue* value;
        std::u16string text;
    } cases[] = {
        {&f0, u"12345.0"}, {&f2, u"123.45"}, {&d, u"1.500000"}, {&i, u"-5"},
        {&u, u"4000000000"}, {&s, u"abc"}, {&nullText, u""},
    };
    for (const Case& c : cases) {
        CStringExtractVisitor v;
        c.value->Accept(v);
        CWideString out;
        ASSERT_TRUE(v.GetResult(out)) << testsupport::Narrow(c.text);
        EXPECT_EQ(Str(out), c.text);
    }
    CStringExtractVisitor v;
    f2.Accept(v);
    CDateFieldValue date;
    date.Accept(v);
    CWideString out(u"keep");
    EXPECT_FALSE(v.GetResult(out));
    EXPECT_EQ(Str(out), u"keep");
}

TEST(FieldValueTest, DoubleExtractVisitor) {
    ScopedThreadLocale locale("en", "US");
    CFixedFieldValue f;
    f.Set(12345, 2);
    CKind5FieldValue u;
    u.SetValue(4000000000u);
    CIntFieldValue i;
    i.SetValue(-7);
    CStringFieldValue s;
    s.SetText(u"2.5");
    CStringFieldValue nullText;
    struct Case {
        const CFieldValue* value;
        double x;
    } cases[] = {{&f, 123.45}, {&u, 4000000000.0}, {&i, -7}, {&s, 2.5}, {&nullText, 0}};
    for (const Case& c : cases) {
        CDoubleExtractVisitor v;
        c.value->Accept(v);
        double x = -1;
        ASSERT_TRUE(v.GetResult(x));
        EXPECT_DOUBLE_EQ(x, c.x);
    }
    CDoubleExtractVisitor v;
    CDateTimeFieldValue dt;
    dt.Accept(v);
    double x = 0;
    EXPECT_FALSE(v.GetResult(x));
}

TEST(FieldValueTest, TypeCodeVisitorGivesStorageCodes) {
    CDoubleFieldValue d;
    CIntFieldValue i;
    CKind5FieldValue u;
    CStringFieldValue s;
    CStringBufferFieldValue b;
    CIntGeometryFieldValue g3;
    CGeometryFieldValue g4;
    CObjectFieldValue o;
    CFixedFieldValue f;
    CDateFieldValue date;
    CDateTimeFieldValue dt;
    struct Case {
        const CFieldValue* value;
        LONG typeCode, storageCode;
    } cases[] = {{&d, 0, 0}, {&i, 1, 1}, {&u, 5, 2}, {&s, 2, 3},    {&b, 2, 3},   {&g3, 3, 4},
                 {&g4, 4, 5}, {&o, 6, 6}, {&f, 7, 7}, {&date, 8, 8}, {&dt, 9, 9}};
    for (const Case& c : cases) {
        CTypeCodeVisitor v;
        LONG code = -1;
        EXPECT_FALSE(v.GetResult(code));
        EXPECT_TRUE(c.value->Accept(v));
        ASSERT_TRUE(v.GetResult(code));
        EXPECT_EQ(code, c.storageCode);
        EXPECT_EQ(c.value->GetTypeCode(), c.typeCode);
    }
}

TEST(FieldValueTest, CopyValueVisitor) {
    CMyUnknownSmpl owner;
    std::unique_ptr<CFieldValue> copy;

    CDoubleFieldValue nullDouble;
    ASSERT_TRUE(CCopyValueVisitor::CopyValue(nullDouble, &owner, copy));
    auto* d = dynamic_cast<CDoubleFieldValue*>(copy.get());
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->IsNull());
    EXPECT_EQ(d->GetValue(), 0);
    EXPECT_EQ(d->GetOwner(), &owner);

    CStringFieldValue nullText;
    ASSERT_TRUE(CCopyValueVisitor::CopyValue(nullText, nullptr, copy));
    EXPECT_TRUE(copy->IsNull());

    CStringBufferFieldValue b;
    b.SetText(u"buf");
    ASSERT_TRUE(CCopyValueVisitor::CopyValue(b, nullptr, copy));
    auto* bc = dynamic_cast<CStringBufferFieldValue*>(copy.get());
    ASSERT_NE(bc, nullptr);
    LPCWSTR text = nullptr;
    ASSERT_TRUE(bc->GetText(text));
    EXPECT_EQ(std::u16string(text), u"buf");

    CDateTimeFieldValue dt;
    dt.SetDateTime(2004, 1, 28, 23, 59, 59999);
    ASSERT_TRUE(CCopyValueVisitor::CopyValue(dt, nullptr, copy));
    auto* dtc = dynamic_cast<CDateTimeFieldValue*>(copy.get());
    ASSERT_NE(dtc, nullptr);
    EXPECT_EQ(dtc->GetDay(), 28);
    EXPECT_EQ(dtc->GetMilliseconds(), 59999);

    CGeometryFieldValue emptyGeometry;
    copy.reset(new CIntFieldValue);
    EXPECT_FALSE(CCopyValueVisitor::CopyValue(emptyGeometry, nullptr, copy));
    EXPECT_EQ(copy, nullptr);

    CGeometryFieldValue g;
    CMyUnkPtr<CGeometrySource> geometry;
    CreateCounted<CCountedPolyGeometry>(geometry);
    g.SetHandle(geometry);
    ASSERT_TRUE(CCopyValueVisitor::CopyValue(g, nullptr, copy));
    CMyUnkPtr<CGeometrySource> shared;
    ASSERT_TRUE(dynamic_cast<CGeometryFieldValue*>(copy.get())->GetHandle(shared));
    EXPECT_EQ(shared.Object(), geometry.Object());
}

TEST(FieldValueTest, CountedCopyVisitorCopiesDeeply) {
    // Two lines of 3 and 4 points as one geometry: the copy keeps the parts.
    CMyUnkPtr<CGeometrySource> geometry;
    CCountedPolyGeometry* poly = CreateCounted<CCountedPolyGeometry>(geometry);
    const CDoublePoint pts[] = {{0, 0}, {1, 1}, {2, 2}, {10, 0}, {11, 1}, {12, 2}, {13, 3}};
    poly->SetKind(1);
    poly->SetPointCount(7);
    poly->SetPoints(0, pts, 7);
    poly->SetPartCount(2);
    poly->SetPartPointCount(0, 3);
    poly->SetPartPointCount(1, 4);
    CGeometryFieldValue g;
    g.SetHandle(geometry);

    CFieldValuePtr out;
    CCountedCopyVisitor v(out);
    ASSERT_TRUE(g.Accept(v));
    ASSERT_FALSE(out.IsEmpty());
    CMyUnkPtr<CGeometrySource> copied;
    ASSERT_TRUE(dynamic_cast<CGeometryFieldValue*>(out.Object())->GetHandle(copied));
    EXPECT_NE(copied.Object(), geometry.Object());
    LONG n = 0;
    ASSERT_EQ(copied->GetPartCount(), 2);
    ASSERT_TRUE(copied->GetPartPointCount(1, n));
    EXPECT_EQ(n, 4);
    CDoublePoint p[7];
    ASSERT_TRUE(copied->GetPoints(0, p, 7, n));
    EXPECT_EQ(n, 7);
    EXPECT_EQ(p[6].x, 13);
    CDoublePoint label;
    ASSERT_TRUE(copied->GetLabelPoint(label));  // middle vertex of part 1
    EXPECT_EQ(label.x, 11.5);

    // Integer lines are copied with their parts and centre flag.
    CMyUnkPtr<CIntPolyline> line;
    const CIntPoint ipts[] = {{2, 3}, {5, 1}, {7, 7}};
    const LONG counts[] = {1, 2};
    CreateCounted<CIntPolyline>(line)->SetGeometry(true, 2, counts, ipts);
    CIntGeometryFieldValue ig;
    ig.SetHandle(line);
    ASSERT_TRUE(ig.Accept(v));
    CMyUnkPtr<CIntPolyline> lineCopy;
    ASSERT_TRUE(dynamic_cast<CIntGeometryFieldValue*>(out.Object())->GetHandle(lineCopy));
    EXPECT_NE(lineCopy.Object(), line.Object());
    EXPECT_TRUE(lineCopy->IsCenterFlagSet());
    CIntPoint ip;
    ASSERT_TRUE(lineCopy->GetPartPoint(1, 1, ip));
    EXPECT_EQ(ip.x, 7);

    // Null stays null; the copy is counted and owns itself.
    CFixedFieldValue nullFixed;
    ASSERT_TRUE(nullFixed.Accept(v));
    ASSERT_FALSE(out.IsEmpty());
    EXPECT_TRUE(out->IsNull());
    CIntFieldValue nullInt;
    ASSERT_TRUE(nullInt.Accept(v));
    EXPECT_TRUE(out->IsNull());
    EXPECT_EQ(out.Get()->GetCount(), 1);

    CStringFieldValue s;
    s.SetText(u"copy me");
    ASSERT_TRUE(s.Accept(v));
    LPCWSTR text = nullptr;
    ASSERT_TRUE(dynamic_cast<CTextFieldValue*>(out.Object())->GetText(text));
    EXPECT_EQ(std::u16string(text), u"copy me");
    CFieldValuePtr again;
    EXPECT_TRUE(dynamic_cast<CFieldValueSource*>(out.Object())->GetHandle(again));
}

class CTexts : public CClassTextSource {
public:
    explicit CTexts(std::vector<std::u16string> texts) : m_texts(std::move(texts)) {}
    LONG GetTextCount() const override { return static_cast<LONG>(m_texts.size()); }
    LPCWSTR GetText(LONG i) const override { return m_texts[static_cast<size_t>(i)].c_str(); }

private:
    std::vector<std::u16string> m_texts;
};

TEST(FieldValueTest, Classifier) {
    ScopedThreadLocale locale("en", "US");
    const CTexts withDefault({u"1..5,7", u"10..20", u"*"});
    const CTexts without({u"1..5,7", u"10..20"});
    struct Case {
        const CTexts* texts;
        LONG value;
        bool found;
        LONG cls;
    } cases[] = {
        {&withDefault, 6, true, 2}, {&withDefault, 15, true, 1}, {&withDefault, 7, true, 0},
        {&withDefault, 1, true, 0}, {&withDefault, 20, true, 1}, {&without, 6, false, 0},
        {&without, 5, true, 0},     {&without, 21, false, 0},
    };
    for (const Case& c : cases) {
        CValueClassifier classifier(c.texts);
        CIntFieldValue i;
        i.SetValue(c.value);
        i.Accept(classifier);
        LONG cls = -1;
        EXPECT_EQ(classifier.GetResult(cls), c.found) << c.value;
        if (c.found) {
            EXPECT_EQ(cls, c.cls) << c.value;
        }
    }

    CValueClassifier classifier(&without);
    CDoubleFieldValue d;
    d.SetValue(4.5);
    d.Accept(classifier);
    LONG cls = -1;
    ASSERT_TRUE(classifier.GetResult(cls));
    EXPECT_EQ(cls, 0);
    CKind5FieldValue u;
    u.SetValue(12);
    u.Accept(classifier);
    ASSERT_TRUE(classifier.GetResult(cls));
    EXPECT_EQ(cls, 1);
    CDateFieldValue date;
    date.Accept(classifier);
    EXPECT_FALSE(classifier.GetResult(cls));

    const CTexts letters({u"a..c", u"x,Y"});
    CValueClassifier byText(&letters);
    struct TextCase {
        const char16_t* text;
        bool found;
        LONG cls;
    } texts[] = {{u"B", true, 0}, {u"bzz", true, 0}, {u"y", true, 1}, {u"d", false, 0}};
    for (const TextCase& t : texts) {
        CStringFieldValue s;
        s.SetText(t.text);
        s.Accept(byText);
        EXPECT_EQ(byText.GetResult(cls), t.found);
        if (t.found) {
            EXPECT_EQ(cls, t.cls);
        }
    }
}

struct CAcceptTexts : CFieldValueHolderCheck {
    bool Accepts(const CFieldValueHolder& holder) const override {
        return !holder.GetValue().IsEmpty() && holder.GetValue()->GetTypeCode() == 2;
    }
};

TEST(FieldValueTest, HolderGetIfKind) {
    CFieldValuePtr text, number, out;
    CreateCountedValue<CStringFieldValue>(text);
    CreateCountedValue<CIntFieldValue>(number);
    const CAcceptTexts check;
    EXPECT_TRUE(CFieldValueHolder(text).GetIfKind(check, out));
    EXPECT_EQ(out.Object(), text.Object());
    out.Reset();
    EXPECT_FALSE(CFieldValueHolder(number).GetIfKind(check, out));
    EXPECT_FALSE(CFieldValueHolder().GetIfKind(check, out));
    EXPECT_TRUE(out.IsEmpty());
}

}  // namespace
