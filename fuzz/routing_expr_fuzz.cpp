// An attribute formula as UTF-16 text over four variables: compiled and run
// with a few sets of values, zero and extreme ones included; the same text
// as an attribute expression over a table "t" (fields len, speed, name and
// SHAPE, named attributes that refer to each other and to themselves),
// evaluated over a few records.
#include <string>
#include <vector>

#include "engine/network/model/expressions/AttributeExpression.h"
#include "engine/network/weights/formula/FormulaProgram.h"
#include "fuzz/FuzzTarget.h"
#include "platform/mfc/exceptions.h"

namespace {

using namespace netformula;

// The same text takes two paths: first as an attribute expression over a small table, then as a
// plain formula. Table supplies field names and types, while Record supplies the values and also
// collects and resolves the fields. Variables hands out slot numbers while a formula compiles, and
// the target then fills the program's slots before each run. Computed values are not compared with
// anything; the one check on a result is that both sides count the same variables.
class Variables : public CFormulaVariablesI {
public:
    bool UseVariable(const std::u16string& name, int* number) override {
        // A name seen before gets its old number back, so "Length / (Speed - Speed)" takes two
        // slots and not three.
        for (std::size_t i = 0; i < m_used.size(); ++i)
            if (m_used[i] == name) return *number = static_cast<int>(i), true;
        for (const char16_t* k : {u"Length", u"Speed", u"Class", u"Lanes"})
            if (name == k) {
                m_used.push_back(name);
                *number = static_cast<int>(m_used.size() - 1);
                return true;
            }
        return false;
    }
    std::size_t Count() const { return m_used.size(); }

private:
    // The index of a name is its slot number, so entries are appended and never moved.
    std::vector<std::u16string> m_used;
};

// The order is shared: Table numbers its fields by it, ResolveField returns positions in it, and
// the first three match m_values in Record.
const char16_t* const kFields[] = {u"len", u"speed", u"name", u"SHAPE"};

class Table final : public netexpr::CExpressionTableI {
public:
    int GetFieldCount() override { return 4; }
    std::u16string GetFieldName(int i) override { return kFields[i]; }
    int GetFieldType(int i) override { return i == 2 ? 1 : 0; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CMyUnkMember<Table> m_member{this, TRUE};
};

class Record final : public netexpr::CExpressionRecordI,
                     public netexpr::CFieldResolverI,
                     public netexpr::CFieldCollectorI {
public:
    void Set(double len, double speed, const char16_t* name, std::vector<CDoublePoint> points) {
        CreateCountedValue<CDoubleFieldValue>(m_values[0])->SetValue(len);
        CreateCountedValue<CDoubleFieldValue>(m_values[1])->SetValue(speed);
        CreateCountedValue<CStringFieldValue>(m_values[2])->SetText(name);
        m_points = std::move(points);
    }
    bool GetValue(int position, CFieldValuePtr& out) override {
        // Position 3 is SHAPE, which has no entry in m_values and is read through GetShape.
        if (position < 0 || position > 2) return false;
        out = m_values[position];
        return true;
    }
    bool GetShape(int, std::vector<CDoublePoint>& points, std::vector<std::uint32_t>& parts) override {
        points = m_points;
        // All points form a single part that starts at point 0. A record without points returns
        // false, as the second row below does.
        parts = {0};
        return !points.empty();
    }
    bool ResolveField(const std::u16string& name, int& position) override {
        for (int i = 0; i < 4; ++i)
            if (name == kFields[i]) return position = i, true;
        return false;
    }
    // Accepts any name while fields are collected; one that is not in kFields is turned down later
    // by ResolveField.
    bool DeclareField(const std::u16string&) override { return true; }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    CFieldValuePtr m_values[3];
    std::vector<CDoublePoint> m_points;
    CMyUnkMember<Record> m_member{this, TRUE};
};

void RunAttributeExpression(const std::u16string& text) {
    // Table and record are declared before the context and the try block, so they outlive the
    // pointers to them held there.
    Table table;
    Record record;
    netexpr::CAttributeList attributes{
        {u"Length", 2, u"t.len / 1000"}, {u"Speed", 3, u"t.speed"}, {u"Loop", 2, u"Loop * 2"}, {u"Label", 1, u"t.name"}};
    netexpr::SParseContext context;
    context.tableName = u"t";
    context.table = CMyUnkPtr<netexpr::CExpressionTableI>(&table);
    context.attributes = &attributes;
    auto chain = netexpr::MakeMainChain({}, {});
    try {
        CMyUnkPtr<netexpr::CAttributeExpression> e;
        CreateCounted<netexpr::CAttributeExpression>(e);
        e->Compile(context, 2, text, *chain);
        if (!e->CollectFields(record) || !e->ResolveFields(record)) return;
        // The source is set once. The loop below changes the record in place, and each Evaluate
        // sees the new values.
        e->SetSource(CMyUnkPtr<netexpr::CExpressionRecordI>(&record));
        // One ordinary row, one with zero speed, empty name and no points, and one with a negative
        // length, a speed near the top of double, quotes in the name and a single point. Length is
        // t.len / 1000, so the first row gives it 1.
        const struct {
            double len, speed;
            const char16_t* name;
            std::vector<CDoublePoint> points;
        } rows[] = {{1000, 50, u"a", {{0, 0}, {1, 1}}}, {0, 0, u"", {}}, {-2.5, 1e308, u"'\"", {{5, 5}}}};
        for (const auto& r : rows) {
            record.Set(r.len, r.speed, r.name, r.points);
            CFieldValuePtr out;
            e->Evaluate(out);
        }
        e->ClearSource();
    } catch (CException* x) {
        x->Delete();
    }
}

}  // namespace

QUILLON_FUZZ_TARGET(routing_expr) {
    fuzz::Input in{data, size};
    const std::u16string text = in.Text();
    RunAttributeExpression(text);
    Variables vars;
    CMyUnkPtr<CFormulaProgram> program;
    // False is the normal answer for text that is no formula. No try block surrounds this part, so
    // an exception here would leave the target.
    if (!CompileFormula(vars, text, program)) return 0;
    // The loop below fills as many slots as the program reports, so a different count would mean
    // that slots and names no longer match.
    if (program->VariableCount() != vars.Count()) __builtin_trap();
    for (double v : {0.0, 1.0, -2.5, 1e308, -1e-308}) {
        // All variables get the same value, so "Length / Speed * 60" gives 60 for -2.5 but divides
        // zero by zero for 0.
        for (std::size_t i = 0; i < program->VariableCount(); ++i) program->Variables()[i] = v;
        double out = 0;
        program->Run(&out);
    }
    return 0;
}

QUILLON_FUZZ_SEEDS(routing_expr) {
    const char16_t* texts[] = {u"Length / Speed * 60", u"(Length - 2.5) * (Class + Lanes) / 0", u"Length",
                               u"((Speed))*3600.125-Class-Lanes", u"Length / (Speed - Speed)",
                               u"t.len / t.speed * 60", u"FromAzimuth(t.SHAPE) + ToAzimuth(t.SHAPE)",
                               u"True WHERE name = 'a' AND speed > '10'", u"Loop + Label", u"ShapeLen(t.SHAPE)"};
    for (const char16_t* t : texts) {
        std::vector<std::uint8_t> bytes;
        // Writes each unit low byte first, whatever the byte order of the host, and leaves out the
        // final zero; L becomes 4C 00.
        for (const char16_t* c = t; *c; ++c)
            bytes.insert(bytes.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
        w.Put("routing_expr", bytes);
    }
}
