/*
 * Reads a Kvo table back by passing its mini blocks through the driver, a decompressor and a
 * formatter. One path visits the whole table field by field and gathers totals; the other keeps
 * the driver, formatters and decoders open in a TableBlocks and decodes one block of one field on
 * demand, which ReadTable repeats until the table is in memory. In both paths the row count, and
 * for shapes the geometry kind, must be set on the block before decoding, and formatting follows.
 * The UTF-8 and UTF-16 converters at the end serve names and texts.
 */
#include "extractor/kvowriter/TableReadBack.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/CdfFormatter.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"

namespace shptable {

using namespace kvodb_utils;

// Falls back to the point kind when the type word maps to no geometry kind (0), so the decoder is
// always given a nonzero one.
std::uint32_t DecodedKindOf(std::uint32_t shapeType) {
    const std::uint32_t kind = formatters::GeometryKindOf(shapeType);
    return kind ? kind : decore::kGeometryPoint;
}

// Fields form the outer loop and blocks the inner one, so a field's formatter and decoder are
// built once for all its blocks. The block handed to `visit` is reused for the next one; a visitor
// that needs its data later must copy it.
void ForEachFormattedBlock(const std::string& path, const FormattedBlockVisitor& visit) {
    Ref<CTableDriver> d(CreateTableDriver());
    const std::u16string wide = win32::FromHostPath(path);
    d->Open(wide.c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    d->LoadBlocks();
    std::vector<BYTE> bytes;
    // One buffer lent to the description of each field in turn, so it has to outlive the loop.
    std::vector<BYTE> spec(256);
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        CLogicalFieldDescription desc;
        desc.specInfo = spec.data();
        desc.specInfoCapacity = static_cast<int>(spec.size());
        d->GetLogicalField(l, &desc);
        Ref<ICdfFormatter9x0> f(CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        if (!f) throw std::runtime_error("no formatter for field " + std::to_string(l));
        CPhysicalFieldDescriptor pd;
        const int p = d->GetLogicalFieldPhysicalField(l, &pd);
        // The second argument turns true from version 0x900 on: 0x8FF gives false, 0x900 true.
        Ref<CDecompressor> dec(CreateDecompressor(&pd.compressionKind, info.version > 0x8FF));
        if (!dec) throw std::runtime_error("no decoder for field " + std::to_string(l));
        const int type = f->GetType();
        CShapeSettings ss;
        const bool shape = f->GetShapeSettings(&ss);
        CDecodedBlock block, out;
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            d->GetBlock(b, &bd);
            const std::int64_t size = d->GetMiniBlockSize(p, b);
            // The buffer offered to the driver is 20 bytes longer than the mini block, while the
            // decoder is told the true size: 100 bytes are read into a buffer of 120 and decoded
            // as 100.
            bytes.resize(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(p, b, &buf);
            block.rowCount = bd.rowCount;
            if (shape) block.valueKind = static_cast<int>(DecodedKindOf(ss.shapeType));
            dec->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            if (!f->Format(&block, &out)) throw std::runtime_error("field " + std::to_string(l) + " cannot be formatted");
            visit(l, type, bd.rowCount, out);
        }
    }
}

// Null rows count in `values` too, since whole blocks are added by their row count. Shape blocks
// add to the points, other blocks to the checksum.
ReadStats ReadEveryField(const std::string& path) {
    ReadStats st;
    ForEachFormattedBlock(path, [&st](int, int, int rows, const CDecodedBlock& out) {
        st.values += rows;
        if (auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get())) {
            for (const decore::shp_t& sh : shapes->shapes) st.points += sh.GetPointCount();
            return;
        }
        const BYTE* v = out.values.GetData();
        const std::size_t have = out.values.GetSize();
        // A row counts if its whole slot lies inside the buffer: with a stride of 8 and 20 bytes,
        // rows 0 and 1 are summed and row 2, which would end at 24, is not.
        for (int r = 0; v && out.stride >= 4 && r < rows; ++r)
            if (static_cast<std::size_t>(r + 1) * static_cast<std::size_t>(out.stride) <= have)
                st.checksum += decore::LoadInt32(v + static_cast<std::size_t>(r) * static_cast<std::size_t>(out.stride));
    });
    // Added once after the walk, so that a change in the shapes' point counts shows in the
    // checksum too.
    st.checksum += st.points;
    return st;
}

namespace {


// Appends one formatted block's rows to the field.
void AppendBlock(ReadField& f, const CDecodedBlock& out, int rows) {
    const bool allNull = (out.flags & kBlockAllNull) != 0;
    const BYTE* v = out.values.GetData();
    const std::size_t have = out.values.GetSize();
    auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get());
    // A negative stride is clamped before the cast, which would otherwise turn it into a huge
    // offset.
    const std::size_t stride = static_cast<std::size_t>(std::max(0, out.stride));
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * stride;
        // The null flags follow the values, one byte a row: with 100 rows of stride 8, row 3 has
        // its value at byte 24 and its flag at 803.
        const std::size_t flag = static_cast<std::size_t>(rows) * stride + static_cast<std::size_t>(r);
        bool isNull = allNull || ((out.flags & kBlockHasNulls) && v && flag < have && v[flag]);
        std::int64_t i = 0;
        double d = 0;
        std::u16string t;
        decore::shp_t sh;
        if (f.type == kFieldShape) {
            // A copy of its own: the decoded shapes may view the block's memory.
            if (shapes && static_cast<std::size_t>(r) < shapes->shapes.size()) {
                const decore::shp_t& src = shapes->shapes[static_cast<std::size_t>(r)];
                if (src.GetSize()) sh.SetBytes(src.GetData(), src.GetSize());
            }
            // A row without shape bytes is null even when no flag says so.
            isNull = isNull || sh.GetSize() == 0;
        } else if (isNull || !v || stride == 0 || at + stride > have) {
            isNull = true;
        } else if (f.type == kFieldText || f.type == kFieldGuid || f.type == kFieldGlobalId) {
            const auto* u = reinterpret_cast<const char16_t*>(v + at);
            // The text ends at its terminator or at the end of its slot; a stride of 20 allows at
            // most 10 units.
            std::size_t n = 0;
            while (n < stride / 2 && u[n]) ++n;
            t.assign(u, n);
        } else if (f.type == kFieldDouble || f.type == kFieldFixed) {
            std::memcpy(&d, v + at, 8);
        } else if (stride >= 8) {
            std::memcpy(&i, v + at, 8);
        } else if (stride >= 4) {
            i = decore::LoadInt32(v + at);
        }
        // Each list grows by one entry per row whatever the field's type, so a row number indexes
        // all of them alike; lists that do not fit the type hold zeros or empty values.
        f.nulls.push_back(isNull ? 1 : 0);
        f.integers.push_back(i);
        f.doubles.push_back(d);
        f.texts.push_back(std::move(t));
        f.shapes.push_back(std::move(sh));
    }
}

}  // namespace

// Members are destroyed in reverse order, so the fields, which are built from the driver, go
// before it, and within a field the formatter goes before the description it was created from.
struct TableBlocks::State {
    std::string path;
    Ref<CTableDriver> driver;
    ReadTableData header;
    std::vector<int> blockRows;
    struct Field {
        std::unique_ptr<CLogicalField> logical;
        Ref<ICdfFormatter9x0> formatter;
        Ref<CDecompressor> decoder;
        int physical = -1;
        bool shape = false;
        std::uint32_t decodedKind = 0;
    };
    std::vector<Field> fields;
    // Scratch space shared by the AppendField calls, so calls on one object must not overlap.
    std::vector<BYTE> bytes;
};

namespace {

// Runs a step of a table's reading; the reader's own faults become Error
// naming the file.
template <class Step>
void Reading(const std::string& path, Step&& step) {
    // Exceptions of other types, such as a std::out_of_range, pass through unchanged.
    try {
        step();
    } catch (const char* text) {
        throw Error(path + ": " + text);
    } catch (const decore::Exception& e) {
        throw Error(path + ": " + e.Message().c_str());
    }
}

}  // namespace

// The header's fields and the State's fields are filled in step, so one field number serves both.
// A field without formatter or decoder fails the whole opening.
TableBlocks::TableBlocks(const std::string& path) : s_(std::make_unique<State>()) {
    State& s = *s_;
    s.path = path;
    Reading(path, [&] {
        s.driver.reset(CreateTableDriver());
        s.driver->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
        CIndexParamSet info;
        s.driver->GetTableInfo(&info);
        s.header.version = static_cast<int>(info.version);
        s.header.rows = info.rowCount;
        s.header.blocks = info.blockCount;
        for (int b = 0; b < info.blockCount; ++b) {
            CBlockDescriptor bd;
            s.driver->GetBlock(b, &bd);
            s.blockRows.push_back(bd.rowCount);
        }
        for (int l = 0; l < info.logicalFieldCount; ++l) {
            ReadField f;
            State::Field k;
            // Held on the heap so that the description whose address the formatter is given stays
            // put when `k` is moved into the list.
            k.logical = std::make_unique<CLogicalField>(*s.driver, l);
            const CLogicalFieldDescription& desc = k.logical->desc;
            f.name = Utf8(desc.name.w_str(), static_cast<std::size_t>(desc.name.length()));
            k.formatter.reset(CreateCdfFormatter(s.header.version, &desc, static_cast<int>(info.codePage), nullptr));
            if (!k.formatter) throw Error(path + ": field " + f.name + ": unknown logical type");
            f.type = k.formatter->GetType();
            CShapeSettings ss;
            k.shape = k.formatter->GetShapeSettings(&ss);
            if (k.shape) {
                f.shapeType = ss.shapeType;
                k.decodedKind = DecodedKindOf(ss.shapeType);
            }
            CColumnInfo column;
            k.formatter->GetColumnInfo(&column);
            f.maxLength = column.maxLength;
            f.decimals = column.doubleSetting;
            CPhysicalFieldDescriptor pd;
            k.physical = s.driver->GetLogicalFieldPhysicalField(l, &pd);
            k.decoder.reset(CreateDecompressor(&pd.compressionKind, s.header.version > 0x8FF));
            if (!k.decoder) throw Error(path + ": field " + f.name + ": coding not in this build");
            s.header.fields.push_back(std::move(f));
            s.fields.push_back(std::move(k));
        }
    });
}

// Defined here because State is complete only in this source, and the unique_ptr needs that to
// delete it.
TableBlocks::~TableBlocks() = default;

const ReadTableData& TableBlocks::Header() const { return s_->header; }

// A block number out of range, negative ones included, raises std::out_of_range.
int TableBlocks::BlockRows(int block) const { return s_->blockRows.at(static_cast<std::size_t>(block)); }

// A bad block or field number raises std::out_of_range rather than Error, as both are looked up
// outside Reading. Rows go to the end of `out`, so the order of calls sets the order of rows; a
// failure in reading, decoding or formatting leaves `out` untouched.
void TableBlocks::AppendField(int block, int field, ReadField& out) {
    State& s = *s_;
    State::Field& k = s.fields.at(static_cast<std::size_t>(field));
    const int rows = BlockRows(block);
    Reading(s.path, [&] {
        const std::int64_t size = s.driver->GetMiniBlockSize(k.physical, block);
        s.bytes.resize(static_cast<std::size_t>(size) + 20);
        CMiniBlockBuffer buf{static_cast<std::int32_t>(s.bytes.size()), s.bytes.data()};
        s.driver->ReadMiniBlock(k.physical, block, &buf);
        CDecodedBlock decoded, formatted;
        decoded.rowCount = rows;
        if (k.shape) decoded.valueKind = static_cast<int>(k.decodedKind);
        k.decoder->SetSourceAndDecode(s.bytes.data(), static_cast<int>(size), &decoded);
        if (!k.formatter->Format(&decoded, &formatted))
            throw Error(s.path + ": field " + s.header.fields[static_cast<std::size_t>(field)].name + ": block " +
                        std::to_string(block) + " cannot be formatted");
        // The field's description with its values: `out` may start empty.
        const ReadField& described = s.header.fields[static_cast<std::size_t>(field)];
        out.name = described.name;
        // AppendBlock chooses how to read a value by this type, so it must be set before the rows
        // are appended.
        out.type = described.type;
        out.shapeType = described.shapeType;
        out.maxLength = described.maxLength;
        out.decimals = described.decimals;
        AppendBlock(out, formatted, rows);
    });
}

// Fills a copy of the header, taking the blocks in ascending order so that the lists follow the
// table's row order.
ReadTableData ReadTable(const std::string& path) {
    TableBlocks table(path);
    ReadTableData t = table.Header();
    for (std::size_t l = 0; l < t.fields.size(); ++l)
        for (int b = 0; b < t.blocks; ++b) table.AppendField(b, static_cast<int>(l), t.fields[l]);
    return t;
}

std::string Utf8(const char16_t* t, std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n && t[i]; ++i) {
        std::uint32_t c = t[i];
        // A pair is joined and its second half skipped: D83D DE00 gives 0x10000 + (0x3D << 10) +
        // 0x200 = 0x1F600, coded below as F0 9F 98 80.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < n && t[i + 1] >= 0xDC00 && t[i + 1] < 0xE000) c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else if (c < 0x10000)
            s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        else
            s += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

std::u16string Utf16(const std::string& s) {
    std::u16string out;
    // Enough for any input: a sequence never yields more units than it has bytes, the four-byte
    // form giving two and a bad byte one.
    out.reserve(s.size());
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const std::size_t n = s.size();
    for (std::size_t i = 0; i < n;) {
        const unsigned c = p[i];
        // Length 0 marks a byte that cannot lead: a continuation byte, C0 and C1 (overlong by
        // nature), or F5 and above.
        std::size_t len = c < 0x80 ? 1 : c >= 0xC2 && c < 0xE0 ? 2 : c >= 0xE0 && c < 0xF0 ? 3 : c >= 0xF0 && c < 0xF5 ? 4 : 0;
        char32_t cp = len == 1 ? c : len == 2 ? c & 0x1Fu : len == 3 ? c & 0x0Fu : c & 0x07u;
        // A sequence cut off by the end of the text is refused before its missing bytes are read.
        bool ok = len > 0 && i + len <= n;
        for (std::size_t k = 1; ok && k < len; ++k) {
            ok = (p[i + k] & 0xC0u) == 0x80u;
            cp = cp << 6 | (p[i + k] & 0x3Fu);
        }
        // Overlong forms, surrogates and code points past U+10FFFF.
        if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp < 0xE000))) ok = false;
        if (!ok) {
            out.push_back(u'\uFFFD');
            // Advancing by a single byte keeps good text after a bad lead: C3 41 becomes U+FFFD
            // and "A". A surrogate that Utf8 coded on its own, such as ED A0 80, comes back as
            // three U+FFFD.
            ++i;
            continue;
        }
        if (cp >= 0x10000) {
            // The reverse of the joining in Utf8: 0x1F600 less 0x10000 is 0xF600, whose upper bits
            // 0x3D give D83D and lower ten bits 0x200 give DE00.
            out.push_back(static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return out;
}

}  // namespace shptable
