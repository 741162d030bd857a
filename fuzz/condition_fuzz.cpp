// A filter condition as UTF-16 text over four fields (NAME text, SPEED and
// CLASS numbers, SINCE a date): parsed, compiled, bound and evaluated on a
// few records.
#include <string>
#include <vector>

#include "engine/expr/condition/ConditionCompiler.h"
#include "fuzz/FuzzTarget.h"

namespace {

using namespace expr;

// Takes a text through parser, compiler, Bind and Evaluate, where each stage needs the result of
// the one before and a refusal ends the run early. Fields describes the four fields to the parser
// and the node factory, and Record supplies values by position. The field table, the id set and
// the values of a record all follow the same order, so a change to one has to be made in the
// others.
struct FieldDef {
    const char16_t* name;
    LONG id;
    LONG type;
};
const FieldDef kFields[] = {{u"NAME", 10, 1}, {u"SPEED", 11, 0}, {u"CLASS", 12, 0}, {u"SINCE", 13, 2}};

class Fields : public CConditionFieldListI {
public:
    LONG GetCount() override { return 4; }
    // The comma expression assigns and then yields true. For an index out of range, out stays
    // untouched and the table is not read.
    bool GetName(LONG i, CWideString& out) override { return In(i) && (out = kFields[i].name, true); }
    bool GetId(LONG i, LONG& out) override { return In(i) && (out = kFields[i].id, true); }
    bool GetType(LONG i, LONG& out) override { return In(i) && (out = kFields[i].type, true); }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    // The 4 here and in GetCount must match the length of kFields.
    static bool In(LONG i) { return i >= 0 && i < 4; }
    CMyUnkMember<Fields> m_member{this, FALSE};
};

class Record : public CConditionRecordI {
public:
    std::vector<CFieldValuePtr> values;
    bool GetValue(LONG position, CFieldValuePtr& out) override {
        // A null value is reported like a position out of range, which is how a record says that a
        // field has no value. The test for negatives comes before the cast, which would turn -1
        // into a huge index.
        if (position < 0 || static_cast<size_t>(position) >= values.size() || !values[position]) return false;
        out = values[static_cast<size_t>(position)];
        return true;
    }
};

Record MakeRecord(const char16_t* name, double speed, double cls, LONG year) {
    Record r;
    CFieldValuePtr v;
    // With a null name v stays null, and that null is stored so that the later values keep their
    // positions.
    if (name) CreateCountedValue<CStringFieldValue>(v)->SetText(name);
    r.values.push_back(v);
    CreateCountedValue<CDoubleFieldValue>(v)->SetValue(speed);
    r.values.push_back(v);
    CreateCountedValue<CDoubleFieldValue>(v)->SetValue(cls);
    r.values.push_back(v);
    CreateCountedValue<CDateTimeFieldValue>(v)->SetDateTime(year, 5, 9, 12, 0, 0);
    r.values.push_back(v);
    return r;
}

}  // namespace

QUILLON_FUZZ_TARGET(condition) {
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    CMyUnkPtr<CConditionFieldListI> fields;
    CreateCounted<Fields>(fields);
    CConditionParser parser;
    CConditionItemListPtr items;
    if (!parser.Parse(text.c_str(), fields.Object(), items)) return 0;
    CConditionNodeFactory factory;
    factory.SetFieldList(fields);
    CConditionPtr root;
    if (!CConditionCompiler().Compile(factory, items, root)) return 0;
    CFieldIdSetPtr ids;
    CreateCounted<CFieldIdSet>(ids);
    for (const FieldDef& f : kFields) {
        // AddUnique takes a pointer to a LONG that is not const, so the id is copied out of the
        // constant table.
        LONG id = f.id;
        ids->AddUnique(&id);
    }
    if (!root->Bind(*ids)) return 0;
    // An empty name and a missing one are different cases: the second record holds a text of
    // length 0, the third holds no value at all.
    Record records[] = {MakeRecord(u"MAIN BRIDGE", 50, 3, 2005), MakeRecord(u"", 0, 0, 1900),
                        MakeRecord(nullptr, -1e300, 1e300, 2040), MakeRecord(u"a*b?\u00DF", 10, 2.5, 1999)};
    // Position 3 is SINCE, so this record lacks its date as well as its name.
    records[2].values[3] = CFieldValuePtr();
    for (Record& r : records) root->Evaluate(r);
    return 0;
}

QUILLON_FUZZ_SEEDS(condition) {
    const char16_t* texts[] = {
        u"NAME = \"A*\" AND (SPEED BETWEEN \"10\" AND \"50\" OR CLASS IN (\"1\", \"2\"))",
        u"NOT NAME CONTAIN_WORD \"MAIN\" NOT_OR SPEED >= CLASS",
        u"\"5\" < SPEED NOT_AND NAME ISEMPTY \"\"",
        u"SINCE > \"2001-01-01\" OR SINCE NOT_BETWEEN \"1990-01-01\" AND \"1995-12-31\"",
        u"NAME BEGIN \"MA\" AND NAME NOT_CONTAIN \"X\" OR NAME LIKE \"M?IN*\" AND CLASS <> \"3\"",
        u"(NAME = \"\\\"\" OR NAME NOTEMPTY \"\") AND SPEED <= \"1e3\"",
        u"CLASS = SPEED OR NAME = NAME",
        u"((SPEED > \"1\")) AND NOT (CLASS < \"2\")",
    };
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> bytes;
        // UTF-16 with the low byte first, so N becomes 4E 00. The closing null is left out.
        for (const char16_t* c = t; *c; ++c)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
        w.Put("condition", bytes);
    }
}
