// kvoinfo: what a Kvo table holds.
#include <algorithm>
#include <filesystem>
#include <cinttypes>
#include <cstring>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "engine/Bixx/build/XmlForms.h"
#include "engine/Compressor/CompressionKinds.h"
#include "engine/core/xml/XMLStorage.h"
#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/core/runtime/Exceptions.h"
#include "engine/table/Formatters.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "extractor/kvowriter/TableReadBack.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

using namespace kvodb_utils;

using shptable::Ref;

// The stream is stdout when help is asked for and stderr on bad usage. The option lines come from
// the same rows that Parse reads, while the synopsis above them is fixed text that must be kept in
// step by hand.
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: kvoinfo [--help] [--version] [-so] [-al] <table.kvo>\n"
                 "\n"
                 "Lists the table's fields with their logical types and codings, its row\n"
                 "and block counts and the extent of its spatial index, and each lookup index\n"
                 "that its descriptor (<table>.idi) lists, with whether it loads for the table.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 read, 1 the table cannot be read, 2 bad usage.\n",
                 options.Help(6).c_str());
}

// Takes the type a formatter reports, not a physical storage type; a value outside the list still
// gets a printable name, so one odd field does not stop the listing.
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

// Turns UTF-16 units into UTF-8 and stops at the limit or at the first zero unit, whichever comes
// first.
std::string Narrow(const char16_t* t, std::size_t limit) {
    std::string s;
    // The limit is tested before the unit is read, so a buffer without a terminator is not read
    // past its stated length.
    for (std::size_t i = 0; i < limit && t[i]; ++i) {
        const char16_t c = t[i];
        // Shifts bind tighter than & and |, so no more brackets are needed. U+00E9 takes the
        // two-byte branch and gives C3 A9; U+20AC takes the three-byte one and gives E2 82 AC.
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

// One cell of a table read back, as text.
std::string Cell(const shptable::ReadField& f, std::size_t r) {
    // Tested before the type, so a null cell prints alike in every kind of field and its value is
    // not looked up.
    if (f.nulls[r]) return "(null)";
    char text[64];
    switch (f.type) {
        case kFieldShape: {
            const decore::shp_t& s = f.shapes[r];
            return "shape of " + std::to_string(s.GetPointCount()) + " points, " + std::to_string(s.GetPartCount()) + " parts";
        }
        case kFieldText:
        case kFieldGuid:
        case kFieldGlobalId: return "\"" + Narrow(f.texts[r].c_str(), f.texts[r].size()) + "\"";
        case kFieldDouble:
        case kFieldFixed: std::snprintf(text, sizeof text, "%.15g", f.doubles[r]); return text;
        // Dates land here too and print as their stored numbers: kvo2shp takes a DATETIME as
        // milliseconds since 1970 and a DATE as YYYYMMDD, so 20240131 prints just so.
        default: std::snprintf(text, sizeof text, "%" PRId64, f.integers[r]); return text;
    }
}

// One line per lookup index of the table's descriptor: its path and
// whether it loads against the table's data-set GUID.
void PrintLookupIndexes(const std::string& path, const GUID& table) {
    std::filesystem::path descriptor(path);
    descriptor.replace_extension(".idi");
    std::error_code ec;
    // A table need not have a descriptor: without one nothing is printed. The error_code overload
    // keeps a failed lookup from throwing.
    if (!std::filesystem::is_regular_file(descriptor, ec)) return;
    CXMLStorage storage;
    CMyUnkPtr<CXMLElement> document, root, indexes;
    // The order matters: each step needs what the one before it filled in, and || stops at the
    // first failure. A failure is printed but leaves the exit status alone.
    if (!storage.LoadFile(win32::FromHostPath(descriptor.string()).c_str()) || !storage.GetRoot(document) ||
        !kvo2x0ixx::FindFirstElement(document, u"KVOINDEXDESCRIPTORFILE", root)) {
        std::printf("Lookup indexes: %s cannot be read\n", descriptor.string().c_str());
        return;
    }
    if (!root->FindChild(u"LOOKUPINDEXES", indexes) || !indexes) return;
    for (int i = 0; i < indexes->GetChildCount(); ++i) {
        CMyUnkPtr<CXMLElement> entry;
        std::u16string at, id;
        // The name is checked for null before it is compared, since a string_view cannot be built
        // from a null pointer.
        if (!indexes->GetChild(i, entry) || !entry || !entry->GetName() ||
            std::u16string_view(entry->GetName()) != u"LOOKUPINDEX")
            continue;
        kvo2x0ixx::AttributeText(entry, u"id", &id);
        if (!kvo2x0ixx::AttributeText(entry, u"path", &at)) {
            std::printf("Lookup index %s: no path\n", Narrow(id.c_str(), id.size()).c_str());
            continue;
        }
        // On POSIX a backslash is an ordinary file name character, so the path would otherwise
        // count as one single name.
        for (char16_t& c : at)
            if (c == u'\\') c = u'/';
        std::filesystem::path file(Narrow(at.c_str(), at.size()));
        // A relative path starts at the descriptor's folder, not the working directory: ..\idx\a
        // beside /data/roads.kvo becomes /data/../idx/a, then /idx/a. The normalising is purely
        // textual and does not follow symbolic links.
        if (file.is_relative()) file = descriptor.parent_path() / file;
        file = file.lexically_normal();
        geocode::LookupIndexModel model;
        // The callback answers with the GUID of the table already opened by Info, so Load need not
        // find the table itself.
        const bool loads = model.Load(file.string(), {}, [&table](GUID& g) {
            g = table;
            return true;
        });
        std::printf("Lookup index %s: %s, %s%s\n", Narrow(id.c_str(), id.size()).c_str(), file.string().c_str(),
                    loads ? "loads for this table" : "does not load: ", loads ? "" : model.Error().c_str());
    }
}

// Prints as it goes and reports failure by throwing; main turns that into the exit status, and
// lines already printed stay. A lookup index that does not load still ends in success.
int Info(const std::string& path, bool all) {
    Ref<CTableDriver> d(CreateTableDriver());
    d->Open(win32::FromHostPath(path).c_str(), nullptr, nullptr);
    CIndexParamSet info;
    d->GetTableInfo(&info);
    std::printf("Table: %s\n", path.c_str());
    std::printf("Version: %s (0x%X)\n", info.version > 0x8FF ? "V9" : "V2", info.version);
    std::printf("Rows: %d\nBlocks: %d\n", info.rowCount, info.blockCount);
    for (int l = 0; l < info.logicalFieldCount; ++l) {
        const CLogicalField field(*d, l);
        const CLogicalFieldDescription& desc = field.desc;
        const std::string name = Narrow(desc.name.w_str(), static_cast<std::size_t>(desc.name.length()));
        // Made only to learn the field's logical type; the coding comes from the physical field
        // below. Without a formatter the field is still listed, as unknown type.
        Ref<ICdfFormatter9x0> formatter(CreateCdfFormatter(static_cast<int>(info.version), &desc, static_cast<int>(info.codePage), nullptr));
        CPhysicalFieldDescriptor pd;
        d->GetLogicalFieldPhysicalField(l, &pd);
        const CompressionKindInfo* kind = FindCompressionKind(pd.compressionKind);
        std::printf("Field %d: %s: %s, coding %s\n", l, name.c_str(), formatter ? TypeName(formatter->GetType()) : "unknown type",
                    kind ? kind->name : "unknown");
        if (d->HasExtent(l)) {
            CFieldExtent e;
            d->GetFieldExtent(l, &e);
            // Joins the block extents in whole grid units. The first block counted replaces the
            // zeros, which would otherwise pull the minimum of a range such as 500 to 900 down to
            // 0.
            bool any = false;
            std::int64_t lo[2] = {0, 0}, hi[2] = {0, 0};
            for (int b = 0; b < info.blockCount; ++b) {
                CBlockExtent be;
                d->GetBlockExtent(l, b, &be);
                // Only the low two bits decide: kind 6 counts, kind 3 does not.
                if ((be.kind & 3) != 2) continue;
                lo[0] = any ? std::min(lo[0], be.xmin) : be.xmin;
                lo[1] = any ? std::min(lo[1], be.ymin) : be.ymin;
                hi[0] = any ? std::max(hi[0], be.xmax) : be.xmax;
                hi[1] = any ? std::max(hi[1], be.ymax) : be.ymax;
                any = true;
            }
            // With no block counted there is no extent to print. Grid units become coordinates
            // only here: origin -400, grid size 0.001 and 400500 units give 0.5.
            if (any)
                std::printf("Extent: (%.9g, %.9g) - (%.9g, %.9g)\n", e.originX + static_cast<double>(lo[0]) * e.gridSize,
                            e.originY + static_cast<double>(lo[1]) * e.gridSize, e.originX + static_cast<double>(hi[0]) * e.gridSize,
                            e.originY + static_cast<double>(hi[1]) * e.gridSize);
        }
    }
    PrintLookupIndexes(path, info.tableGuid);
    if (!all) return cli::kOk;
    // Reads the whole table into memory before the first row is printed, so the summary alone
    // stays cheap on large tables.
    const shptable::ReadTableData t = shptable::ReadTable(path);
    for (int r = 0; r < t.rows; ++r) {
        std::printf("\nRow %d:\n", r);
        for (const shptable::ReadField& f : t.fields)
            std::printf("  %s = %s\n", f.name.c_str(), Cell(f, static_cast<std::size_t>(r)).c_str());
    }
    return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "kvoinfo";
    cli::LineBuffered();
    bool all = false;
    std::string path;
    cli::Options options;
    // Both -so and -al write the same flag, so whichever is applied last decides.
    options.rows = {
        cli::Unlisted(cli::HelpOption([&] { Usage(stdout, options); })),
        cli::Unlisted(cli::VersionOption()),
        {{"-so"}, cli::Takes::Nothing, "", "summary only (the default)", cli::Set(all, false)},
        {{"-al"}, cli::Takes::Nothing, "", "every row as well", cli::Set(all)},
    };
    // One table: a second one is bad usage.
    options.operand = [&](const std::string& a) {
        // An empty path means no table has been given yet. An Outcome holding a status ends the
        // run with it; an empty one lets parsing go on.
        if (!path.empty()) {
            Usage(stderr, options);
            return cli::Outcome(cli::kUsage);
        }
        path = a;
        return cli::Outcome();
    };
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (path.empty()) {
        Usage(stderr, options);
        return cli::kUsage;
    }
    // Three kinds of exception are told apart because each carries its text differently; all end
    // in the same failure status below.
    try {
        return Info(path, all);
    } catch (const char* text) {
        cli::Error(path + ": " + text);
    } catch (const decore::Exception& e) {
        cli::Error(path + ": " + e.Message().c_str());
    } catch (const std::exception& e) {
        cli::Error(path + ": " + e.what());
    }
    return cli::kFailed;
}
