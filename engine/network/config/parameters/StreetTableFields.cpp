/*
 * Opens a table through the table driver and reduces each logical field to a name, a kind number
 * and a width. Describe picks the kind from the formatter family and variant of the field, and
 * Open gathers the results. FindFieldTypeCode then searches a table that is already open, while
 * StreetTableFieldInfo returns a callback that opens its own table at the first call and keeps it.
 * Driver and formatter are held by small guards, so an exception on the way still releases them.
 */
#include "engine/network/config/parameters/StreetTableFields.h"

#include <exception>

#include "engine/core/text/TextFunctions.h"
#include "engine/table/CdfFormatter.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"

namespace netcfg {

namespace {

using namespace kvodb_utils;

struct SHeldDriver {
    CTableDriver* d = CreateTableDriver();
    ~SHeldDriver() {
        if (!d) return;
        // An exception leaving a destructor would end the program, so a failing Close is swallowed
        // and Release still runs.
        try {
            d->Close();
        } catch (...) {
        }
        d->Release();
    }
};

struct SHeldFormatter {
    ICdfFormatter9x0* f;
    ~SHeldFormatter() {
        if (f) f->Release();
    }
};

// Widths of fields whose table states none.
constexpr int kTextWidth = 255, kInt32Digits = 11, kInt64Digits = 20, kOidDigits = 10, kDoubleDigits = 24;

int WidthOr(int stated, int fallback) { return stated > 0 ? stated : fallback; }

// A field without a formatter or a type row keeps kind 0 but is still returned with its name, so
// positions in the list match the field indexes of the table.
SStreetTableField Describe(CTableDriver& driver, int index, int version, int codePage) {
    SStreetTableField out;
    const CLogicalField field(driver, index);
    out.name.assign(field.desc.name.w_str() ? field.desc.name.w_str() : u"");
    // The formatter receives a pointer into `field`. Declared later, it is released first, while
    // that descriptor still exists.
    const SHeldFormatter fmt{CreateCdfFormatter(version, &field.desc, codePage, nullptr)};
    if (!fmt.f) return out;
    const LogicalTypeInfo* row = FindLogicalTypeRow(field.desc.logicalType);
    if (!row) return out;
    CColumnInfo column;
    fmt.f->GetColumnInfo(&column);
    switch (row->family) {
    case FormatterFamily::String: out.kind = 4; out.width = WidthOr(column.maxLength, kTextWidth); break;
    case FormatterFamily::Integer:
    case FormatterFamily::StrInteger:
        // Dates and object ids also arrive in the integer families, so the variant decides before
        // the plain integer case. A date keeps width 0.
        if (row->variant == FormatterVariant::Date) {
            out.kind = 9;
        } else if (row->variant == FormatterVariant::Oid) {
            out.kind = 3;
            out.width = kOidDigits;
        } else {
            out.kind = 2;
            // The fallbacks leave room for the sign: -2147483648 has 11 characters, the lowest
            // 64-bit value has 20.
            out.width = WidthOr(column.maxLength, row->variant == FormatterVariant::I64 ? kInt64Digits : kInt32Digits);
        }
        break;
    case FormatterFamily::Double:
    case FormatterFamily::StrDouble: out.kind = 1; out.width = WidthOr(column.maxLength, kDoubleDigits); break;
    case FormatterFamily::Time: out.kind = 10; break;
    case FormatterFamily::Shape: {
        CShapeSettings shape;
        // Kind 6 needs both readable shape settings and a non-zero geometry kind; otherwise the
        // field is 5.
        out.kind = fmt.f->GetShapeSettings(&shape) && formatters::GeometryKindOf(shape.shapeType) ? 6 : 5;
        break;
    }
    default: break;
    }
    return out;
}

bool SameName(const std::u16string& a, const std::u16string& b) {
    return WideStrNormCompare(a.c_str(), b.c_str(), 0) == 0;
}

// Returns the first match. The pointer leads into the table's own list and is invalid after the
// next Open.
const SStreetTableField* Find(const CStreetTableFields& table, const std::u16string& name) {
    for (const SStreetTableField& f : table.Fields())
        if (SameName(f.name, name)) return &f;
    return nullptr;
}

}  // namespace

bool CStreetTableFields::Open(const std::u16string& path) {
    m_fields.clear();
    try {
        SHeldDriver driver;
        if (!driver.d) return false;
        driver.d->Open(path.c_str(), nullptr, nullptr);
        CIndexParamSet info;
        driver.d->GetTableInfo(&info);
        driver.d->LoadLogicalFields();
        // Fields gather in a local list that is moved in at the end, so a failure halfway leaves
        // m_fields empty, not partly filled.
        std::vector<SStreetTableField> fields;
        for (int i = 0; i < info.logicalFieldCount; ++i)
            fields.push_back(Describe(*driver.d, i, static_cast<int>(info.version), static_cast<int>(info.codePage)));
        m_fields = std::move(fields);
        return true;
    } catch (...) {
        return false;
    }
}

// The result codes differ from the field kinds: kind 4 gives 1, kinds 2 and 3 give 2, kind 1 gives
// 3. The width is written for any field found, even when the result is 0, and stays untouched for
// a missing one.
int FindFieldTypeCode(const std::u16string& field, const CStreetTableFields& table, int* width) {
    const SStreetTableField* f = Find(table, field);
    if (!f) return 0;
    if (width) *width = f->width;
    switch (f->kind) {
    case 4: return 1;
    case 2:
    case 3: return 2;
    case 1: return 3;
    default: return 0;
    }
}

StreetFieldInfo StreetTableFieldInfo(const std::u16string& path) {
    struct SLazy {
        std::u16string path;
        bool tried = false, open = false;
        CStreetTableFields table;
    };
    // std::function copies its target, so the state sits behind a shared pointer: copies of the
    // callback share one table and one attempt to open it.
    auto lazy = std::make_shared<SLazy>();
    lazy->path = path;
    return [lazy](const std::u16string& field, int* kind, int* width) {
        // A failed attempt is remembered too and not repeated for each field. Calls must not
        // overlap, since flags and table change without a lock.
        if (!lazy->tried) {
            lazy->tried = true;
            lazy->open = lazy->table.Open(lazy->path);
        }
        if (!lazy->open) return false;
        const SStreetTableField* f = Find(lazy->table, field);
        if (!f) return false;
        *kind = f->kind;
        *width = f->width;
        return true;
    };
}

}  // namespace netcfg
