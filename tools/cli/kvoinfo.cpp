// kvoinfo: what a Kvo table holds.
#include <algorithm>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/Compressor/CompressionKinds.h"
#include "engine/Decompressor/Decompressor.h"
#include "engine/core/Exceptions.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"
#include "tools/shp2kvo/ShapefileTable.h"

namespace {

using namespace kvodb_utils;

using shptable::Ref;

void Usage(std::FILE* to) {
    std::fprintf(to,
                 "Usage: kvoinfo [--help] [--version] [-so] [-al] <table.kvo>\n"
                 "\n"
                 "Lists the table's fields with their logical types and codings, its row\n"
                 "and block counts and the extent of its spatial index.\n"
                 "\n"
                 "Options:\n"
                 "  -so   summary only (the default)\n"
                 "  -al   every row as well\n"
                 "\n"
                 "Exit status: 0 read, 1 the table cannot be read, 2 bad usage.\n");
}

const char* TypeName(int type) {
    switch (type) {
        case kFieldInt16: return "INT16";
        case kFieldInt32: return "INT32";
        case kFieldInt64: return "INT64";
        case kFieldOid: return "OID";
        case kFieldFixed: return "FIXED";
        case kFieldDouble: return "FLOAT64";
        case kFieldText: return "STRING";
        case kFieldShape: return "SHAPE";
        case kFieldTime: return "DATETIME";
        case kFieldGuid: return "GUID";
        case kFieldBlob: return "BLOB";
        case kFieldDate: return "DATE";
        case kFieldRaster: return "RASTER";
        case kFieldGlobalId: return "GlobalID";
        default: return "unknown";
    }
}

std::string Narrow(const char16_t* t, std::size_t limit) {
    std::string s;
    for (std::size_t i = 0; i < limit && t[i]; ++i) {
        const char16_t c = t[i];
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

struct Field {
    std::string name;
    Ref<ICdfFormatter9x0> formatter;
    Ref<CDecompressor> decoder;
    int physical = -1;
    std::vector<std::string> cells;  // of the block being listed
};

// The cells of one decoded, formatted block as text.
void Cells(Field& f, const CDecodedBlock& out, int rows) {
    f.cells.assign(static_cast<std::size_t>(rows), "");
    const int type = f.formatter->GetType();
    const bool allNull = (out.flags & kBlockAllNull) != 0;
    const BYTE* v = out.values.GetData();
    const std::size_t have = out.values.GetSize();
    if (auto* shapes = dynamic_cast<CDecodedShapes*>(out.extraStore.get())) {
        for (int r = 0; r < rows && static_cast<std::size_t>(r) < shapes->shapes.size(); ++r) {
            const decore::shp_t& s = shapes->shapes[static_cast<std::size_t>(r)];
            f.cells[static_cast<std::size_t>(r)] =
                s.GetSize() == 0 ? "(null)" : "shape of " + std::to_string(s.GetPointCount()) + " points, " + std::to_string(s.GetPartCount()) + " parts";
        }
        return;
    }
    const std::size_t stride = static_cast<std::size_t>(std::max(0, out.stride));
    for (int r = 0; r < rows; ++r) {
        const std::size_t at = static_cast<std::size_t>(r) * stride;
        const std::size_t flag = static_cast<std::size_t>(rows) * stride + static_cast<std::size_t>(r);
        const bool isNull = allNull || !v || ((out.flags & kBlockHasNulls) && flag < have && v[flag]);
        std::string& cell = f.cells[static_cast<std::size_t>(r)];
        if (isNull || at + stride > have || stride == 0) {
            cell = "(null)";
            continue;
        }
        char text[64];
        if (type == kFieldText || type == kFieldGuid || type == kFieldGlobalId) {
            std::vector<char16_t> units(stride / 2 + 1, 0);
            std::memcpy(units.data(), v + at, stride / 2 * 2);
            cell = "\"" + Narrow(units.data(), stride / 2) + "\"";
            continue;
        }
        if ((type == kFieldDouble || type == kFieldFixed) && stride >= 8) {
            double d;
            std::memcpy(&d, v + at, 8);
            std::snprintf(text, sizeof text, "%.15g", d);
        } else if (stride >= 8) {
            std::int64_t i;
            std::memcpy(&i, v + at, 8);
            std::snprintf(text, sizeof text, "%" PRId64, i);
        } else if (stride >= 4) {
            std::snprintf(text, sizeof text, "%d", static_cast<int>(decore::LoadInt32(v + at)));
        } else {
            std::snprintf(text, sizeof text, "?");
        }
        cell = text;
    }
}

int Info(const std::string& path, bool all) {
    Ref<CTableDriver> d(CreateTableDriver());
    d->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    std::printf("Table: %s\n", path.c_str());
    std::printf("Version: %s (0x%X)\n", info.version > 0x8FF ? "V9" : "V2", info.version);
    std::printf("Rows: %d\nBlocks: %d\n", info.rowCount, info.blockCount);
    std::vector<Field> fields(static_cast<std::size_t>(info.logicalFieldCount));
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        Field& f = fields[static_cast<std::size_t>(l)];
        std::vector<BYTE> spec(static_cast<std::size_t>(d->GetLogicalFieldSpecInfoSize(l)) + 1);
        CLogicalFieldDescription desc;
        desc.specInfo = spec.data();
        desc.specInfoCapacity = static_cast<int>(spec.size());
        d->GetLogicalField(l, &desc);
        f.name = Narrow(desc.name.w_str(), static_cast<std::size_t>(desc.name.length()));
        f.formatter.reset(CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        CPhysicalFieldDescriptor pd;
        f.physical = d->GetLogicalFieldPhysicalField(l, &pd);
        const CompressionKindInfo* kind = FindCompressionKind(pd.compressionKind);
        f.decoder.reset(CreateDecompressor(&pd.compressionKind, info.version > 0x8FF));
        std::printf("Field %d: %s: %s, coding %s\n", l, f.name.c_str(), f.formatter ? TypeName(f.formatter->GetType()) : "unknown type",
                    kind ? kind->name : "unknown");
        if (d->HasExtent(l)) {
            CFieldExtent e;
            d->GetFieldExtent(l, &e);
            bool any = false;
            std::int64_t lo[2] = {0, 0}, hi[2] = {0, 0};
            for (int b = 0; b < info.blockCount; ++b) {
                CBlockExtent be;
                d->GetBlockExtent(l, b, &be);
                if ((be.kind & 3) != 2) continue;
                lo[0] = any ? std::min(lo[0], be.xmin) : be.xmin;
                lo[1] = any ? std::min(lo[1], be.ymin) : be.ymin;
                hi[0] = any ? std::max(hi[0], be.xmax) : be.xmax;
                hi[1] = any ? std::max(hi[1], be.ymax) : be.ymax;
                any = true;
            }
            if (any)
                std::printf("Extent: (%.9g, %.9g) - (%.9g, %.9g)\n", e.originX + static_cast<double>(lo[0]) * e.gridSize,
                            e.originY + static_cast<double>(lo[1]) * e.gridSize, e.originX + static_cast<double>(hi[0]) * e.gridSize,
                            e.originY + static_cast<double>(hi[1]) * e.gridSize);
        }
    }
    if (!all) return cli::kOk;
    int row = 0;
    std::vector<BYTE> bytes;
    for (int b = 0; b < info.blockCount; ++b) {
        CBlockDescriptor bd;
        d->GetBlock(b, &bd);
        for (Field& f : fields) {
            f.cells.assign(static_cast<std::size_t>(bd.rowCount), "(unreadable)");
            if (!f.formatter || !f.decoder) continue;
            const std::int64_t size = d->GetMiniBlockSize(f.physical, b);
            bytes.resize(static_cast<std::size_t>(size) + 20);
            CMiniBlockBuffer buf{static_cast<std::int32_t>(bytes.size()), bytes.data()};
            d->ReadMiniBlock(f.physical, b, &buf);
            CDecodedBlock block, out;
            block.rowCount = bd.rowCount;
            CShapeSettings ss;
            if (f.formatter->GetShapeSettings(&ss)) {
                const std::uint32_t t = ss.shapeType % 10;
                block.valueKind = t == 3 ? 50 : t == 5 ? 51 : t == 8 ? 53 : 52;
            }
            f.decoder->SetSourceAndDecode(bytes.data(), static_cast<int>(size), &block);
            if (f.formatter->Format(&block, &out)) Cells(f, out, bd.rowCount);
        }
        for (int r = 0; r < bd.rowCount; ++r, ++row) {
            std::printf("\nRow %d:\n", row);
            for (const Field& f : fields) std::printf("  %s = %s\n", f.name.c_str(), f.cells[static_cast<std::size_t>(r)].c_str());
        }
    }
    return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "kvoinfo";
    cli::LineBuffered();
    bool all = false;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help") {
            Usage(stdout);
            return cli::kOk;
        }
        if (a == "--version") {
            std::printf("kvoinfo %s\n", cli::kVersion);
            return cli::kOk;
        }
        if (a == "-al") all = true;
        else if (a == "-so") all = false;
        else if (!a.empty() && a[0] == '-') {
            cli::Error("unknown option " + a);
            Usage(stderr);
            return cli::kUsage;
        } else if (path.empty()) path = a;
        else {
            Usage(stderr);
            return cli::kUsage;
        }
    }
    if (path.empty()) {
        Usage(stderr);
        return cli::kUsage;
    }
    try {
        return Info(path, all);
    } catch (const char* text) {
        cli::Error(path + ": " + text);
    } catch (const decore::Exception& e) {
        cli::Error(path + ": " + e.what(false).c_str());
    } catch (const std::exception& e) {
        cli::Error(path + ": " + e.what());
    }
    return cli::kFailed;
}
