// The exported table reader over the table driver, the column decoders and
// the field formatters.
#include "engine/quillon/KvoTable.h"

#include <algorithm>
#include <bit>
#include <exception>
#include <stdexcept>
#include <utility>

#include "engine/Decompressor/Decompressor.h"
#include "engine/core/geometry/shp.h"
#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/core/text/CodePageConverter.h"
#include "engine/core/values/Guid.h"
#include "engine/table/CdfFormatter.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"

namespace quillon {

using namespace kvodb_utils;

// LoadColumn casts the formatter's type number straight to FieldType, so the two numberings must
// agree; these four values are checked at compile time.
static_assert(static_cast<int>(FieldType::Shape) == kFieldShape && static_cast<int>(FieldType::GlobalId) == kFieldGlobalId &&
              static_cast<int>(FieldType::Date) == kFieldDate && static_cast<int>(FieldType::Int16) == kFieldInt16);

namespace {

// Lets unique_ptr give engine objects back through Release instead of delete.
struct Releaser {
    template <class T>
    void operator()(T* p) const noexcept {
        if (p) p->Release();
    }
};
template <class T>
using Held = std::unique_ptr<T, Releaser>;

// One UTF-16 unit needs at most three UTF-8 bytes (a surrogate pair takes four for two units),
// plus the terminator. The result is cut at the first zero byte, so text after an embedded null is
// dropped.
std::string ToUtf8(const WCHAR* text, int length) {
    if (!text || length <= 0) return {};
    std::string out(static_cast<std::size_t>(length) * 3 + 1, '\0');
    WideToUtf8(out.data(), static_cast<int32_t>(out.size()), text, length);
    out.resize(std::char_traits<char>::length(out.c_str()));
    return out;
}

// One logical field with its decoder and its last formatted block.
struct Column {
    FieldInfo info;
    // Null when the field's type has no formatter; the column then reads as unsupported, and its
    // decoder is null too.
    Held<ICdfFormatter9x0> formatter;
    Held<CDecompressor> decoder;
    int physical = -1;
    bool shape = false;
    std::uint32_t decodedKind = 0;
    // The number of the block held in formatted, or -1 when that content must not be used.
    int block = -1;
    std::unique_ptr<CDecodedBlock> formatted;
};

// Runs f, turning the engine's faults into false and a text naming the file.
template <class F>
bool Guarded(const std::string& path, std::string* error, F&& f) {
    std::string text;
    try {
        f();
        return true;
    } catch (const char* t) {
        text = t;
    } catch (const decore::Exception& e) {
        text = e.Message().c_str();
    } catch (const std::exception& e) {
        text = e.what();
    }
    if (error) *error = path + ": " + text;
    return false;
}

}  // namespace

struct KvoTable::Impl {
    std::string path;
    // Declared before the columns, so it is destroyed after their formatters and decoders.
    Held<CTableDriver> driver;
    CIndexParamSet info;
    std::vector<int> blockStarts;  // first row of each block
    std::vector<Column> columns;

    // The order matters: the table info gives the block and field counts for the loops, and the
    // blocks are loaded before their descriptors are asked for. Blocks of 100, 100 and 50 rows
    // give the starts 0, 100 and 200.
    void Load() {
        driver.reset(CreateTableDriver());
        if (!driver) throw std::runtime_error("out of memory");
        driver->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        driver->GetTableInfo(&info);
        driver->LoadBlocks();
        int first = 0;
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            driver->GetBlock(b, &bd);
            blockStarts.push_back(first);
            first += bd.rowCount;
        }
        for (int l = 0; l < info.logicalFieldCount; ++l) columns.push_back(LoadColumn(l));
    }

    // Gathers what is needed to read one logical field: the formatter from its description, the
    // decoder from the compression kind of the physical field behind it.
    Column LoadColumn(int l) {
        Column c;
        const CLogicalField field(*driver, l);
        const CLogicalFieldDescription& desc = field.desc;
        c.info.name = ToUtf8(desc.name.w_str(), desc.name.length());
        c.formatter.reset(CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        if (!c.formatter) return c;  // a type this build does not know: read as unsupported
        c.info.type = static_cast<FieldType>(c.formatter->GetType());
        CColumnInfo column;
        c.formatter->GetColumnInfo(&column);
        c.info.length = column.maxLength;
        c.info.decimals = column.doubleSetting;
        CShapeSettings shape;
        c.shape = c.formatter->GetShapeSettings(&shape);
        if (c.shape) {
            // A shape type without a geometry kind of its own is decoded as points.
            const std::uint32_t kind = formatters::GeometryKindOf(shape.shapeType);
            c.decodedKind = kind ? kind : decore::kGeometryPoint;
        }
        CPhysicalFieldDescriptor pd;
        c.physical = driver->GetLogicalFieldPhysicalField(l, &pd);
        c.decoder.reset(CreateDecompressor(&pd.compressionKind, info.version > 0x8FF));
        return c;
    }

    // The formatted block b of column c.
    const CDecodedBlock& Formatted(Column& c, int b) {
        if (c.block == b) return *c.formatted;
        // Cleared before any work, so that after a failure the old number cannot match content
        // that was replaced or only half formatted.
        c.block = -1;
        const std::string field = "field " + c.info.name;
        if (!c.decoder) throw std::runtime_error(field + ": coding not in this build");
        CBlockDescriptor bd;
        driver->GetBlock(b, &bd);
        const std::int64_t size = driver->GetMiniBlockSize(c.physical, b);
        // The buffer has 20 zeroed bytes beyond the mini block; the decoder is given the size
        // without them.
        std::vector<BYTE> bytes(static_cast<std::size_t>(size) + 20);
        CMiniBlockBuffer buffer{static_cast<std::int32_t>(bytes.size()), bytes.data()};
        driver->ReadMiniBlock(c.physical, b, &buffer);
        CDecodedBlock decoded;
        decoded.rowCount = bd.rowCount;
        // The geometry kind has to be in place before the decoder runs.
        if (c.shape) decoded.valueKind = static_cast<int>(c.decodedKind);
        c.decoder->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &decoded);
        c.formatted = std::make_unique<CDecodedBlock>();
        if (!c.formatter->Format(&decoded, c.formatted.get()))
            throw std::runtime_error(field + ": block " + std::to_string(b) + " cannot be formatted");
        c.block = b;
        return *c.formatted;
    }

    // The shape of the row in the formatted block, or null.
    static const decore::shp_t* ShapeAt(const CDecodedBlock& out, int r) {
        auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
        if (!shapes || static_cast<std::size_t>(r) >= shapes->shapes.size()) return nullptr;
        const decore::shp_t& s = shapes->shapes[static_cast<std::size_t>(r)];
        return s.GetSize() ? &s : nullptr;
    }

    // Finds the row's block, has it formatted and converts the one entry. A null returns normally
    // with the value as constructed; a row or block that cannot be read throws. Callers check row
    // and field first, as the column is indexed without a test.
    void Read(int row, int field, Value* value) {
        *value = Value();
        Column& c = columns[static_cast<std::size_t>(field)];
        if (!c.formatter) {
            value->kind = Value::Kind::Unsupported;
            return;
        }
        // Takes the last block that starts at or before the row. With starts 0, 100 and 200, row
        // 100 gives 2 - 1 = block 1. An empty block shares its start with the next one and is
        // passed over.
        const int b = static_cast<int>(std::upper_bound(blockStarts.begin(), blockStarts.end(), row) - blockStarts.begin()) - 1;
        if (b < 0) throw std::runtime_error("row " + std::to_string(row) + " lies in no block");
        const CDecodedBlock& out = Formatted(c, b);
        const int r = row - blockStarts[static_cast<std::size_t>(b)];
        // The last block has no successor to bound it, so its own row count decides.
        if (r >= out.rowCount) throw std::runtime_error("row " + std::to_string(row) + " lies in no block");
        if (out.flags & kBlockAllNull) return;
        if (c.shape) {
            if (const decore::shp_t* s = ShapeAt(out, r)) {
                value->kind = Value::Kind::Shape;
                value->shape.assign(s->GetData(), s->GetData() + s->GetSize());
            }
            return;
        }
        const std::size_t stride = static_cast<std::size_t>(std::max(0, out.stride));
        const std::size_t at = static_cast<std::size_t>(r) * stride;
        const std::size_t have = out.values.GetSize();
        const BYTE* v = out.values.GetData();
        // The null marks follow the values, one byte per row: with 100 rows of 8 bytes, the mark
        // of row 3 is byte 803.
        const std::size_t nullAt = static_cast<std::size_t>(out.rowCount) * stride + static_cast<std::size_t>(r);
        // An entry not wholly inside the array is left as a null and never read.
        if (!v || stride == 0 || at + stride > have) return;
        if ((out.flags & kBlockHasNulls) && nullAt < have && v[nullAt]) return;
        switch (c.info.type) {
            case FieldType::Int16:
            case FieldType::Int32:
            case FieldType::Int64:
            case FieldType::Oid:
            case FieldType::DateTime:
            case FieldType::Date:
                value->kind = Value::Kind::Integer;
                // The width comes from the stride, not from the field type. Narrow values are
                // sign-extended, so a 16-bit 0xFFFF reads as -1.
                value->integer = stride >= 8   ? static_cast<std::int64_t>(decore::LoadUInt64(v + at))
                                 : stride >= 4 ? decore::LoadInt32(v + at)
                                               : static_cast<std::int16_t>(decore::LoadUInt16(v + at));
                return;
            case FieldType::Fixed:
            case FieldType::Double:
                value->kind = Value::Kind::Real;
                // Entries of eight bytes are doubles; narrower ones are the bits of a float.
                value->real = stride >= 8 ? decore::LoadDouble(v + at) : std::bit_cast<float>(decore::LoadUInt32(v + at));
                return;
            case FieldType::Text: {
                std::u16string text;
                // Text ends at a zero unit or at the end of its entry, so a stride of 20 gives at
                // most 10 units.
                for (std::size_t i = 0; i + 1 < stride && decore::LoadUInt16(v + at + i); i += 2)
                    text.push_back(static_cast<char16_t>(decore::LoadUInt16(v + at + i)));
                value->kind = Value::Kind::Text;
                value->text = ToUtf8(text.c_str(), static_cast<int>(text.size()));
                return;
            }
            case FieldType::Guid:
            case FieldType::GlobalId: {
                if (stride < 16) return;
                char text[40];
                PrintGuidText(ReadGuidLE(v + at), true, text, sizeof text);
                value->kind = Value::Kind::Text;
                value->text = text;
                return;
            }
            default: value->kind = Value::Kind::Unsupported; return;
        }
    }

    // False, with the error set, when index is outside [0, count).
    bool Within(int index, int count, const char* what, std::string* error) const {
        // The test takes both ends: with 5 fields, index 4 passes, 5 and -1 do not.
        if (index >= 0 && index < count) return true;
        if (error) *error = path + ": " + what + " " + std::to_string(index) + " outside the table";
        return false;
    }
};

KvoTable::KvoTable(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {}

// Defined after Impl, because unique_ptr needs the complete type to delete it.
KvoTable::~KvoTable() = default;

std::unique_ptr<KvoTable> KvoTable::Open(const std::string& path, std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->path = path;
    // Failures while loading come back as null with the error set; a half-loaded Impl is freed
    // here.
    if (!Guarded(path, error, [&] { impl->Load(); })) return nullptr;
    return std::unique_ptr<KvoTable>(new KvoTable(std::move(impl)));
}

const std::string& KvoTable::Path() const noexcept { return m_impl->path; }
std::uint32_t KvoTable::Version() const noexcept { return m_impl->info.version; }
int KvoTable::RowCount() const noexcept { return m_impl->info.rowCount; }
int KvoTable::FieldCount() const noexcept { return static_cast<int>(m_impl->columns.size()); }
// Does no range check: index must lie in [0, FieldCount()).
const FieldInfo& KvoTable::Field(int index) const { return m_impl->columns[static_cast<std::size_t>(index)].info; }

// Compares names exactly, case included, and gives the first of equal names.
int KvoTable::FindField(const std::string& name) const noexcept {
    for (std::size_t i = 0; i < m_impl->columns.size(); ++i)
        if (m_impl->columns[i].info.name == name) return static_cast<int>(i);
    return -1;
}

int KvoTable::ShapeField() const noexcept {
    for (std::size_t i = 0; i < m_impl->columns.size(); ++i)
        if (m_impl->columns[i].shape) return static_cast<int>(i);
    return -1;
}

// Values are gathered aside, so a failing field leaves the caller's vector empty and not partly
// filled. A field of an unsupported type does not fail the row.
bool KvoTable::ReadRow(int row, std::vector<Value>* values, std::string* error) {
    values->clear();
    if (!m_impl->Within(row, RowCount(), "row", error)) return false;
    std::vector<Value> read(m_impl->columns.size());
    for (std::size_t f = 0; f < read.size(); ++f)
        if (!ReadValue(row, static_cast<int>(f), &read[f], error)) return false;
    *values = std::move(read);
    return true;
}

bool KvoTable::ReadValue(int row, int field, Value* value, std::string* error) {
    *value = Value();
    // Must come before Read, which indexes the columns unchecked.
    if (!m_impl->Within(row, RowCount(), "row", error) || !m_impl->Within(field, FieldCount(), "field", error)) return false;
    return Guarded(m_impl->path, error, [&] { m_impl->Read(row, field, value); });
}

bool KvoTable::ReadShape(int row, int field, Shape* shape, std::string* error) {
    *shape = Shape();
    Value value;
    // Also proves the field index, which the next test relies on.
    if (!ReadValue(row, field, &value, error)) return false;
    if (!m_impl->columns[static_cast<std::size_t>(field)].shape) {
        if (error) *error = m_impl->path + ": field " + std::to_string(field) + " is not a shape field";
        return false;
    }
    // A null or empty shape is a success with no parts and no points.
    if (value.kind != Value::Kind::Shape) return true;
    decore::shp_t s;
    s.SetBytes(value.shape.data(), static_cast<std::uint32_t>(value.shape.size()));
    shape->type = s.GetType();
    for (std::int32_t p = 0; p < s.GetPartCount(); ++p)
        if (const BYTE* at = s.GetPart(p)) shape->partStarts.push_back(decore::LoadInt32(at));
    // A point is two doubles, x at byte 0 and y at byte 8; one that GetPoint does not locate is
    // skipped.
    for (std::int32_t i = 0; i < s.GetPointCount(); ++i)
        if (const BYTE* at = s.GetPoint(i)) shape->points.push_back({decore::LoadDouble(at), decore::LoadDouble(at + 8)});
    return true;
}

}  // namespace quillon
