// lookupindex: the geocoding lookup-index files of a data set.
//
//   lookupindex info INDEX [--table T.kvo]
//   lookupindex create --table T.kvo --fields FIELDS.xml -o INDEX
//   lookupindex rebuild --full-table A.kvo --full-index A_INDEX --extracted B.kvo -o B_INDEX
//
// info prints the file's header, section directory, fields, index entries,
// map pair counts, and each storage's header and byte count. create makes
// the first index of a table from a field-description file; rebuild makes
// the index of an extracted table from the full data set's index. Outputs
// are written under a hidden temporary name and renamed on success.
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/storages/StorageCodings.h"
#include "engine/geocode/writer/BuildDriver.h"
#include "engine/geocode/writer/ExternalSorter.h"
#include "engine/geocode/writer/FieldDescriptions.h"
#include "engine/table/TableDriver.h"
#include "extractor/kvowriter/ShapefileLoader.h"
#include "platform/win32/paths.h"
#include "tools/cli/Cli.h"

namespace {

using namespace geocode;

void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: lookupindex [--help] [--version] info <index> [--table <table.kvo>]\n"
                 "       lookupindex [-q] [--overwrite] create --table <T.kvo> --fields <fields.xml> -o <index>\n"
                 "       lookupindex [-q] [--overwrite] rebuild --full-table <A.kvo> --full-index <A index>\n"
                 "                   --extracted <B.kvo> -o <B index>\n"
                 "\n"
                 "info: the lookup index's version, data-set GUID (and whether it is the\n"
                 "table's), section directory, fields, index entries, the pair counts of its\n"
                 "alias, diacritic and conversion maps and its storages' headers and byte counts.\n"
                 "create: the first lookup index of a table from a field-description file\n"
                 "(<LookupIndexFields caseSensitive=\"0\"> with Filter, Feature, Alias,\n"
                 "Conversion and Diacritics elements).\n"
                 "rebuild: the lookup index of an extracted table, with the fields, maps and\n"
                 "case flag of the full data set's index.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 done, 1 the index or the table cannot be read (the message\n"
                 "names the first structure that fails) or the build failed, 2 bad usage or\n"
                 "missing input, 130/143 interrupted (SIGINT/SIGTERM; nothing is left).\n",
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

// Exit 2 unless path is a file.
bool Present(const std::string& path) {
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    cli::Error(path + ": no such file");
    return false;
}

bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

int Build(const std::string& command, const std::map<std::string, std::string>& values, bool quiet, bool overwrite) {
    const bool create = command == "create";
    const std::vector<std::string> needed =
        create ? std::vector<std::string>{"--table", "--fields", "-o"}
               : std::vector<std::string>{"--full-table", "--full-index", "--extracted", "-o"};
    for (const std::string& n : needed)
        if (!values.count(n)) {
            cli::Error(command + " needs " + n);
            return cli::kUsage;
        }
    const std::string& output = values.at("-o");
    for (const auto& [option, path] : values) {
        if (option == "-o") continue;
        if (!Present(path)) return cli::kUsage;
        if (SameFile(path, output)) {
            cli::Error(output + ": the output is an input");
            return cli::kUsage;
        }
    }
    std::error_code ec;
    if (std::filesystem::exists(output, ec) && !overwrite) {
        cli::Error(output + ": exists (--overwrite replaces it)");
        return cli::kUsage;
    }
    shptable::InstallStopSignals();
    cli::Progress progress(quiet);
    progress(0);
    std::string error;
    bool cancelled = false;
    bool written = false;  // the index stands under its name: a later stop signal changes nothing
    try {
        if (create) {
            const std::string& tablePath = values.at("--table");
            SFieldDescriptions d = ReadFieldDescriptions(values.at("--fields"));
            CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(tablePath));
            ResolveColumns(d.info, d.filterSources, d.featureSources, *table, tablePath);
            CKvoLookupRows rows(*table);
            LookupIndexWriter writer([] { return !shptable::StopRequested(); });
            WriteFileReplacing(output, writer.Write(rows, d.info));
            written = true;
        } else {
            CMyUnkPtr<CKvoLookupTable> fullTable(new CKvoLookupTable(values.at("--full-table")));
            CMyUnkPtr<CKvoLookupTable> extractedTable(new CKvoLookupTable(values.at("--extracted")));
            CKvoLookupTable& full = *fullTable;
            CKvoLookupTable& extracted = *extractedTable;
            const std::filesystem::path out(output);
            const int done = BuildLookupIndexes(
                full, values.at("--full-table"), extracted, values.at("--extracted"), values.at("--full-index"),
                out.has_parent_path() ? out.parent_path().string() : std::string("."), out.filename().string(),
                [] { return !shptable::StopRequested(); }, error, &cancelled);
            if (!done) throw std::runtime_error(error);
            written = true;
        }
    } catch (const CLookupCancelled&) {
        cancelled = true;
    } catch (const std::exception& e) {
        if (!cancelled) {
            if (shptable::StopSignal()) return 128 + shptable::StopSignal();
            cli::Error(e.what());
            return cli::kFailed;
        }
    }
    if (!written && (cancelled || shptable::StopSignal())) {
        return 128 + (shptable::StopSignal() ? shptable::StopSignal() : 2);
    }
    progress(1);
    return cli::kOk;
}

int main(int argc, char** argv) {
    cli::Program() = "lookupindex";
    cli::LineBuffered();
    std::vector<std::string> operands;
    std::string table;
    std::map<std::string, std::string> values;
    bool quiet = false, overwrite = false;
    auto value = [&](const char* name) {
        return [&values, name](const std::string& v) {
            values[name] = v;
            return cli::Outcome();
        };
    };
    cli::Options options;
    options.rows = {
        cli::Unlisted(cli::HelpOption([&] { Usage(stdout, options); })),
        cli::Unlisted(cli::VersionOption()),
        {{"-q", "--quiet"}, cli::Takes::Nothing, "", "create, rebuild: no progress", cli::Set(quiet)},
        {{"--overwrite"}, cli::Takes::Nothing, "", "create, rebuild: replace an existing output", cli::Set(overwrite)},
        {{"--table"}, cli::Takes::Next, "T.kvo", "info: compare the index's data-set GUID with this table's; create: the table",
         [&](const std::string& v) {
             table = v;
             values["--table"] = v;
             return cli::Outcome();
         }},
        {{"--fields"}, cli::Takes::Next, "FIELDS.xml", "create: the field-description file", value("--fields")},
        {{"--full-table"}, cli::Takes::Next, "A.kvo", "rebuild: the full data set's table", value("--full-table")},
        {{"--full-index"}, cli::Takes::Next, "A_INDEX", "rebuild: the full data set's lookup index", value("--full-index")},
        {{"--extracted"}, cli::Takes::Next, "B.kvo", "rebuild: the extracted table", value("--extracted")},
        {{"-o"}, cli::Takes::Next, "INDEX", "create, rebuild: the index to write", value("-o")},
    };
    options.operand = [&](const std::string& a) {
        operands.push_back(a);
        return cli::Outcome();
    };
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (operands.size() == 1 && (operands[0] == "create" || operands[0] == "rebuild"))
        return Build(operands[0], values, quiet, overwrite);
    if (operands.size() != 2 || operands[0] != "info") {
        if (!operands.empty() && operands[0] != "info" && operands[0] != "create" && operands[0] != "rebuild")
            cli::Error("unknown command " + operands[0]);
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
