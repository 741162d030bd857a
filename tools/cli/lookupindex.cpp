// lookupindex: the geocoding lookup-index files of a data set.
//
//   lookupindex info INDEX [--table T.kvo]
//
// prints the file's header, section directory, fields, index entries, map
// pair counts, and each storage's header and byte count.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

using namespace geocode;

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: lookupindex [--help] [--version] info <index> [--table <table.kvo>]\n"
                 "\n"
                 "info: the lookup index's version, data-set GUID (and whether it is the\n"
                 "table's), section directory, fields, index entries, the pair counts of its\n"
                 "alias, diacritic and conversion maps and its storages' headers and byte counts.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 read, 1 the index or the table cannot be read (the message\n"
                 "names the first structure that fails), 2 bad usage or missing input.\n",
                 options.Help(20).c_str());
}

std::string Narrow(const std::u16string& t) {
    std::string s;
    for (char16_t c : t) {
        if (c < 0x80) s += static_cast<char>(c);
        else if (c < 0x800) s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        else s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
    }
    return s;
}

const char* SectionName(const GUID& g) {
    struct Row {
        const GUID* guid;
        const char* name;
    };
    static const Row rows[] = {{&kIndexHeaderSection, "index header"},
                               {&kFieldsSection, "fields"},
                               {&kAliasMapsSection, "alias maps"},
                               {&kDiacriticMapSection, "diacritic map"},
                               {&kConversionMapsSection, "conversion maps"}};
    for (const Row& r : rows)
        if (std::memcmp(r.guid, &g, sizeof g) == 0) return r.name;
    return "unknown section";
}

std::string List(const std::vector<std::uint32_t>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s;
}

void PrintField(const char* kind, std::size_t i, const SLookupField& f) {
    std::string sources;
    for (std::size_t s = 0; s < f.sources.size(); ++s) sources += (s ? ", " : "") + Narrow(f.sources[s]);
    std::printf("%s field %zu: %s%s, sources %s\n", kind, i, Narrow(f.name).c_str(), f.required ? " (required)" : "",
                sources.empty() ? "none" : sources.c_str());
}

// The table's identity GUID.
GUID TableGuid(const std::string& table) {
    shptable::Ref<kvodb_utils::CTableDriver> d(kvodb_utils::CreateTableDriver());
    d->Open(win32::FromHostPath(table).c_str(), nullptr, nullptr);
    kvodb_utils::CIndexParamSet info;
    d->GetTableInfo(&info);
    return info.tableGuid;
}

int Info(const std::string& path, const std::string& table) {
    CLookupFileReader r(path);
    SLookupFile f;
    ReadLookupFile(r, f);
    std::printf("Lookup index: %s\n", path.c_str());
    std::printf("Version: 0x%X\n", kLookupVersion);
    std::printf("Data set: %s\n", GuidText(f.dataSet).c_str());
    if (!table.empty()) {
        GUID t{};
        try {
            t = TableGuid(table);
        } catch (const decore::Exception& e) {
            cli::Error(table + ": " + e.Message().c_str());
            return cli::kFailed;
        } catch (const char* text) {
            cli::Error(table + ": " + text);
            return cli::kFailed;
        }
        const bool same = std::memcmp(&t, &f.dataSet, sizeof t) == 0;
        std::printf("Table: %s, %s%s\n", table.c_str(), same ? "the same data set" : "another data set ",
                    same ? "" : GuidText(t).c_str());
    }
    std::printf("Directory at %u: %d sections\n", f.directoryPosition, f.directory.GetCount());
    for (const auto& [guid, position] : f.directory.Entries()) {
        const GUID g = GuidFromBytes(guid);
        std::printf("  %s %s at %u\n", GuidText(g).c_str(), SectionName(g), position);
    }
    std::printf("Case-sensitive: %s\n", f.fields.caseFlag ? "yes" : "no");
    for (std::size_t i = 0; i < f.fields.filters.size(); ++i) PrintField("Filter", i, f.fields.filters[i]);
    for (std::size_t i = 0; i < f.fields.features.size(); ++i) PrintField("Feature", i, f.fields.features[i]);
    std::printf("Index entries: %d\n", f.indexHeader.entries.GetCount());
    for (const auto& [key, e] : f.indexHeader.entries)
        std::printf("  fields [%s]: feature position %u, filter base %u, posting position %u, filter number %u\n",
                    List(key).c_str(), e.featurePosition, e.filterBase, e.postingPosition, e.filterNumber);
    if (f.aliasMaps.HasMaps())
        std::printf("Alias maps: pairs per feature field %s; %zu combination lists\n",
                    List(f.aliasMaps.pairCounts).c_str(), f.aliasMaps.combinations.size());
    else
        std::printf("Alias maps: none\n");
    std::printf("Diacritic pairs: %zu\n", f.diacritics.size());
    if (f.conversionMaps.stringStorage != kAbsentPosition)
        std::printf("Conversion maps: pairs per field %s\n", List(f.conversionMaps.pairCounts).c_str());
    else
        std::printf("Conversion maps: none\n");
    for (const SNamedStorage& s : ListStorages(f)) {
        const SStorageHeader h = ReadStorageHeader(r, s.position, s.name.c_str());
        const std::uint64_t bytes = StorageByteCount(r, s.position, FileStorageCodecs(), s.name.c_str());
        std::printf("Storage %s at %u: %u elements, %u per block, %u blocks, %llu bytes\n", s.name.c_str(), s.position,
                    h.count, h.perBlock, h.BlockCount(), static_cast<unsigned long long>(bytes));
    }
    return cli::kOk;
}

}  // namespace

int main(int argc, char** argv) {
    cli::Program() = "lookupindex";
    cli::LineBuffered();
    std::vector<std::string> operands;
    std::string table;
    cli::Options options;
    options.rows = {
        cli::Unlisted(cli::HelpOption([&] { Usage(stdout, options); })),
        cli::Unlisted(cli::VersionOption()),
        {{"--table"}, cli::Takes::Next, "T.kvo", "info: compare the index's data-set GUID with this table's",
         [&](const std::string& v) {
             table = v;
             return cli::Outcome();
         }},
    };
    options.operand = [&](const std::string& a) {
        operands.push_back(a);
        return cli::Outcome();
    };
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (operands.size() != 2 || operands[0] != "info") {
        if (!operands.empty() && operands[0] != "info") cli::Error("unknown command " + operands[0]);
        Usage(stderr, options);
        return cli::kUsage;
    }
    const std::string& path = operands[1];
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) {
        cli::Error(path + ": no such file");
        return cli::kUsage;
    }
    if (!table.empty() && !std::filesystem::is_regular_file(table, ec)) {
        cli::Error(table + ": no such file");
        return cli::kUsage;
    }
    try {
        return Info(path, table);
    } catch (const CLookupFileError& e) {
        cli::Error(e.what());
    } catch (const std::exception& e) {
        cli::Error(path + ": " + e.what());
    }
    return cli::kFailed;
}
