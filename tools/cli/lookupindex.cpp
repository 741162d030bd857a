// lookupindex: the geocoding lookup-index files of a data set.
//
//   lookupindex info INDEX [--table T.kvo]
//   lookupindex create --table T.kvo --fields FIELDS.xml -o INDEX
//   lookupindex rebuild --full-table A.kvo --full-index A_INDEX --extracted B.kvo -o B_INDEX
//   lookupindex query INDEX --table T.kvo [--filter FIELD=VALUE ...] (--type TEXT | --interactive)
//                     [--limit N] [--oids] [--json]
//
// info prints the file's header, section directory, fields, index entries,
// map pair counts, and each storage's header and byte count. create makes
// the first index of a table from a field-description file; rebuild makes
// the index of an extracted table from the full data set's index. Outputs
// are written under a hidden temporary name and renamed on success. query
// types into the index keystroke by keystroke and prints the characters that
// may come next and the results in display order.
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/runtime/Exceptions.h"
#include "engine/geocode/format/LookupFile.h"
#include "engine/geocode/search/LookupSearch.h"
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

// The interrupted statuses are 128 plus the signal number, 2 for SIGINT and 15 for SIGTERM, as
// Build returns them. Help and version are marked unlisted in main, so they appear in the synopsis
// and not in the option list.
void Usage(std::FILE* to, const cli::Options& options) {
    std::fprintf(to,
                 "Usage: lookupindex [--help] [--version] info <index> [--table <table.kvo>]\n"
                 "       lookupindex [-q] [--overwrite] create --table <T.kvo> --fields <fields.xml> -o <index>\n"
                 "       lookupindex [-q] [--overwrite] rebuild --full-table <A.kvo> --full-index <A index>\n"
                 "                   --extracted <B.kvo> -o <B index>\n"
                 "       lookupindex query <index> --table <T.kvo> [--filter FIELD=VALUE ...]\n"
                 "                   (--type <text> | --interactive) [--limit N] [--oids] [--json]\n"
                 "\n"
                 "info: the lookup index's version, data-set GUID (and whether it is the\n"
                 "table's), section directory, fields, index entries, the pair counts of its\n"
                 "alias, diacritic and conversion maps and its storages' headers and byte counts.\n"
                 "create: the first lookup index of a table from a field-description file\n"
                 "(<LookupIndexFields caseSensitive=\"0\"> with Filter, Feature, Alias,\n"
                 "Conversion and Diacritics elements).\n"
                 "rebuild: the lookup index of an extracted table, with the fields, maps and\n"
                 "case flag of the full data set's index.\n"
                 "query: type-ahead. --type types the text one keystroke at a time (\\b is\n"
                 "Backspace, \\u starts over, \\\\ a backslash) and prints the characters that\n"
                 "may come next and the first results in display order; --interactive reads\n"
                 "keystrokes from the terminal (Backspace, Ctrl-U starts over, Enter lists the\n"
                 "results, Ctrl-D or Esc ends). --filter sets a filter field's value.\n"
                 "\n"
                 "Options:\n"
                 "%s"
                 "\n"
                 "Exit status: 0 done, 1 the index or the table cannot be read (the message\n"
                 "names the first structure that fails) or the build failed, 2 bad usage or\n"
                 "missing input, 130/143 interrupted (SIGINT/SIGTERM; nothing is left).\n",
                 options.Help(20).c_str());
}

// UTF-8 of the code points of t: a surrogate pair is one 4-byte sequence,
// a lone surrogate U+FFFD, so that what is printed is always UTF-8.
std::string Narrow(const std::u16string& t) {
    std::string s;
    for (std::size_t i = 0; i < t.size(); ++i) {
        char32_t c = t[i];
        // The pair test looks one unit ahead and the ++i in the assignment consumes the second
        // half. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A surrogate that fails
        // this test falls to the next branch and is replaced.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < t.size() && t[i + 1] >= 0xDC00 && t[i + 1] <= 0xDFFF)
            c = 0x10000 + ((c - 0xD800) << 10) + (t[++i] - 0xDC00);
        else if (c >= 0xD800 && c <= 0xDFFF)
            c = 0xFFFD;
        // The lead byte's high bits tell the length, and each following byte carries six bits
        // under 0x80. U+00E9 becomes C3 A9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29. The shifts
        // bind tighter than & and |, so they need no parentheses.
        if (c < 0x80) {
            s += static_cast<char>(c);
        } else if (c < 0x800) {
            s += {static_cast<char>(0xC0 | c >> 6), static_cast<char>(0x80 | (c & 0x3F))};
        } else if (c < 0x10000) {
            s += {static_cast<char>(0xE0 | c >> 12), static_cast<char>(0x80 | (c >> 6 & 0x3F)),
                  static_cast<char>(0x80 | (c & 0x3F))};
        } else {
            s += {static_cast<char>(0xF0 | c >> 18), static_cast<char>(0x80 | (c >> 12 & 0x3F)),
                  static_cast<char>(0x80 | (c >> 6 & 0x3F)), static_cast<char>(0x80 | (c & 0x3F))};
        }
    }
    return s;
}

// Compares the raw bytes of the GUIDs. A section not in the table still gets a text, so info can
// list a directory entry it does not know.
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

// Joins numbers with ", " and gives an empty string for no values. Print puts the same text
// between the brackets of a JSON array, so the separator must stay valid there.
template <class T>
std::string List(const std::vector<T>& values) {
    std::string s;
    for (std::size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + std::to_string(values[i]);
    return s;
}

// Serves filter and feature fields alike; i is the position in its own list, so both kinds count
// from 0.
void PrintField(const char* kind, std::size_t i, const SLookupField& f) {
    std::string sources;
    for (std::size_t s = 0; s < f.sources.size(); ++s) sources += (s ? ", " : "") + Narrow(f.sources[s]);
    std::printf("%s field %zu: %s%s, sources %s\n", kind, i, Narrow(f.name).c_str(), f.required ? " (required)" : "",
                sources.empty() ? "none" : sources.c_str());
}

// Runs read on the table; a failure is shown with the table's path.
template <class F>
bool ReadTable(const std::string& table, F read) {
    // True only when read ran to its end. The handlers cover the different things that can be
    // thrown here: exception objects, plain C strings and a CException passed by pointer. The last
    // is owned by the catcher, so its text is taken before Delete.
    try {
        read();
        return true;
    } catch (const decore::Exception& e) {
        cli::Error(table + ": " + e.Message().c_str());
    } catch (const char* text) {
        cli::Error(table + ": " + text);
    } catch (const std::exception& e) {
        cli::Error(table + ": " + e.what());
    } catch (CException* e) {
        cli::Error(table + ": " + FailureText(*e));
        e->Delete();
    }
    return false;
}

// The table's identity GUID.
GUID TableGuid(const std::string& table) {
    // Lets the driver's failures through as exceptions, so it is called inside ReadTable, which
    // turns them into a message with the table's path.
    shptable::Ref<kvodb_utils::CTableDriver> d(kvodb_utils::CreateTableDriver());
    d->Open(win32::FromHostPath(table).c_str(), nullptr, nullptr);
    kvodb_utils::CIndexParamSet info;
    d->GetTableInfo(&info);
    return info.tableGuid;
}

int Info(const std::string& path, const std::string& table) {
    CLookupFileReader r(path);
    SLookupFile f;
    // The structures are read before the first line is printed, so a file that fails here produces
    // only the error message. Exceptions from this function are caught in main.
    ReadLookupFile(r, f);
    std::printf("Lookup index: %s\n", path.c_str());
    std::printf("Version: 0x%X\n", kLookupVersion);
    std::printf("Data set: %s\n", GuidText(f.dataSet).c_str());
    if (!table.empty()) {
        GUID t{};
        // A table that cannot be read ends the command with the failed status, even though the
        // index itself was read.
        if (!ReadTable(table, [&] { t = TableGuid(table); })) return cli::kFailed;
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
    // The position of the string storage tells whether there are conversion maps at all;
    // kAbsentPosition marks none.
    if (f.conversionMaps.stringStorage != kAbsentPosition)
        std::printf("Conversion maps: pairs per field %s\n", List(f.conversionMaps.pairCounts).c_str());
    else
        std::printf("Conversion maps: none\n");
    for (const SNamedStorage& s : ListStorages(f)) {
        const SStorageHeader h = ReadStorageHeader(r, s.position, s.name.c_str());
        const std::uint64_t bytes = StorageByteCount(r, s.position, FileStorageCodecs(), s.name.c_str());
        // Runs before the storage's line is printed, so an exception from the header, the byte
        // count or the block check ends the listing at the last storage that passed, and the
        // message follows it.
        CheckStorageBlocks(r, s, FileStorageCodecs());
        std::printf("Storage %s at %u: %u elements, %u per block, %u blocks, %llu bytes\n", s.name.c_str(), s.position,
                    h.count, h.perBlock, h.BlockCount(), static_cast<unsigned long long>(bytes));
    }
    return cli::kOk;
}


// The object ids of a result: the table's OID field, or the record ids
// when it has none.
class CObjectIds {
public:
    // Keeps a reference, so the table must outlive this object. Blocks once read stay in m_blocks
    // for the object's whole life, which spares rereading them on each keystroke of an interactive
    // query at the cost of memory.
    explicit CObjectIds(CKvoLookupTable& table) : m_table(table) {}
    // Walks two levels: the set yields block numbers, each with a browser over the rows inside
    // that block. The ids come out in that order, without sorting. A set or a block whose Reset
    // fails adds nothing.
    std::vector<std::int64_t> Of(CBlockIdBrowser& set) {
        std::vector<std::int64_t> out;
        if (!set.Reset()) return out;
        std::uint32_t block = 0;
        CMyUnkPtr<CObjectIdBrowser> rows;
        while (set.Next(&block, rows)) {
            if (!rows->Reset()) continue;
            // Fetched once per block and used for all its rows. The pointer leads into a std::map,
            // whose elements do not move when others are added.
            const std::vector<std::vector<decore::gis_variant_t>>* values = Block(block);
            std::uint32_t row = 0;
            while (rows->Next(&row)) out.push_back(Id(values, block, row));
        }
        return out;
    }

private:
    // Null means the table has no OID field, and Id then builds record ids. Otherwise the block is
    // read at the first request and served from the map afterwards.
    const std::vector<std::vector<decore::gis_variant_t>>* Block(std::uint32_t block) {
        if (m_table.ObjectIdField() < 0) return nullptr;
        auto it = m_blocks.find(block);
        if (it == m_blocks.end()) {
            it = m_blocks.emplace(block, std::vector<std::vector<decore::gis_variant_t>>()).first;
            // Only the OID column is requested, so a row's value is at index 0, where Id looks for
            // it.
            m_table.ReadBlock(block, {m_table.ObjectIdField()}, it->second);
        }
        return &it->second;
    }
    // Takes the OID value when there is one and it is a 16, 32 or 64-bit integer, widened to 64
    // bits. With no OID field, a row beyond those read, a row without values or a value of another
    // kind, it falls through to the record id.
    std::int64_t Id(const std::vector<std::vector<decore::gis_variant_t>>* values, std::uint32_t block, std::uint32_t row) {
        if (values && row < values->size() && !(*values)[row].empty()) {
            const decore::gis_variant_t& v = (*values)[row][0];
            switch (v.Kind()) {
                case decore::ValueKind::Int16: return v.GetInt16();
                case decore::ValueKind::Int32: return v.GetInt32();
                case decore::ValueKind::Int64: return v.GetInt64();
                default: break;
            }
        }
        std::uint32_t id = 0;
        CMyUnkPtr<CIdCrackerI> cracker;
        m_table.GetCracker(cracker);
        // The record id is made from the block and the row within it, by the table's own cracker.
        cracker->MakeId(block, row, &id);
        return id;
    }

    CKvoLookupTable& m_table;
    std::map<std::uint32_t, std::vector<std::vector<decore::gis_variant_t>>> m_blocks;
};

std::string JsonText(const std::u16string& t) { return cli::JsonString(Narrow(t)); }

// The limit is at least 1, since main refuses 0. With oids false, the results carry empty id lists
// and the table's blocks are not read for them.
struct SQueryOptions {
    std::vector<std::pair<std::u16string, std::u16string>> filters;
    std::size_t limit = 10;
    bool oids = false;
    bool json = false;
};

// Filled by Ask and shown by Print. Interactive keeps one for the whole session, so Enter can list
// the latest answer without asking again.
struct SQueryAnswer {
    std::u16string typed;
    std::u16string next;
    std::vector<std::pair<std::u16string, std::vector<std::int64_t>>> results;
    bool more = false;  // results past the limit
};

// The message of a failure of the index at path: texts of the file reader
// name the file already.
std::string IndexFailure(const std::string& path, const std::string& cause) {
    // rfind with start position 0 can match only at the beginning, so this is a starts-with test.
    // It prevents a message in which the path stands twice.
    return cause.rfind(path + ": ", 0) == 0 ? cause : path + ": " + cause;
}

// The answer of the search as it stands; error is the whole message.
bool Ask(const std::string& path, CMultiFieldLookup& search, CObjectIds& ids, const SQueryOptions& o, SQueryAnswer& a,
         std::string& error) {
    const char16_t* typed = nullptr;
    search.GetTypedText(&typed);
    // Copies the text out of the search, so the answer does not depend on the pointer after the
    // next keystroke.
    a.typed = typed;
    // The caller may pass the same answer again and again, so what the last call left must go
    // before results are added.
    a.results.clear();
    a.more = false;
    if (!search.GetNextSymbols(a.next)) {
        error = IndexFailure(path, "the index cannot be read");
        return false;
    }
    CMyUnkPtr<CResultMerger> merger;
    if (!search.GetResults(merger) || !merger->Start()) {
        error = IndexFailure(path, "the index cannot be read");
        return false;
    }
    CMyUnkPtr<CResultRecord> r;
    while (merger->Next(r)) {
        // Tested after a record was fetched and before it is stored. With a limit of 10, an
        // eleventh record sets more and is dropped; with exactly ten, Next returns false first and
        // more stays false.
        if (a.results.size() == o.limit) {
            a.more = true;
            break;
        }
        std::vector<std::int64_t> oids;
        // Collected only on request, because the ids can require reading blocks of the table.
        if (o.oids) {
            CMyUnkPtr<CBlockIdBrowser> set;
            if (!r->GetOidSet(set)) {
                error = IndexFailure(path, "the object ids of a result cannot be read");
                return false;
            }
            oids = ids.Of(*set);
        }
        a.results.emplace_back(r->GetText(nullptr), std::move(oids));
    }
    // Next also returns false when reading fails, so the end of the loop alone does not prove that
    // the list is complete.
    if (merger->Failed()) {
        error = IndexFailure(path, merger->Error());
        return false;
    }
    return true;
}


// JSON goes out as one object on one line for each answer, so a reader of several answers can
// split them at newlines. The plain form takes one line per result.
void Print(const SQueryAnswer& a, const SQueryOptions& o) {
    if (o.json) {
        std::string s = "{\"text\": " + JsonText(a.typed) + ", \"next\": " + JsonText(a.next) + ", \"results\": [";
        for (std::size_t i = 0; i < a.results.size(); ++i) {
            s += (i ? ", " : "") + std::string("{\"text\": ") + JsonText(a.results[i].first);
            if (o.oids) s += ", \"oids\": [" + List(a.results[i].second) + "]";
            s += "}";
        }
        s += std::string("], \"more\": ") + (a.more ? "true" : "false") + "}";
        std::printf("%s\n", s.c_str());
        return;
    }
    std::printf("Text: %s\n", Narrow(a.typed).c_str());
    std::printf("Next: %s\n", Narrow(a.next).c_str());
    std::printf("Results: %zu%s\n", a.results.size(), a.more ? " (more)" : "");
    for (const auto& [text, ids] : a.results) {
        if (o.oids) std::printf("  %s [%s]\n", Narrow(text).c_str(), List(ids).c_str());
        else std::printf("  %s\n", Narrow(text).c_str());
    }
}

// The UTF-16 units of UTF-8 bytes read so far; false until a character is
// whole.
class CUtf8Keys {
public:
    bool Add(unsigned char b, std::u16string& out) {
        m_bytes.push_back(static_cast<char>(b));
        const unsigned char lead = static_cast<unsigned char>(m_bytes[0]);
        // The length follows from the first byte: below 0x80 one, from 0xC0 two, from 0xE0 three,
        // from 0xF0 four. A stray continuation byte counts as one, so it does not hold back the
        // bytes after it. For C3 A9 the first call returns false and the second converts both
        // bytes.
        const std::size_t need = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        if (m_bytes.size() < need) return false;
        out = win32::Utf16FromUtf8(m_bytes);
        // Cleared whatever the conversion gave, so the next byte starts a new character. The
        // result is a string because a character above U+FFFF takes two UTF-16 units.
        m_bytes.clear();
        return !out.empty();
    }

private:
    std::string m_bytes;
};

// Keystrokes of --type: characters, \b Backspace, \u start over.
bool TypeKeys(CMultiFieldLookup& search, const std::u16string& keys) {
    // Stops at the first key the search refuses. "ab\bc" types a and b, takes b back and types c.
    // A backslash at the very end has nothing to escape and is typed as it is.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == u'\\' && i + 1 < keys.size()) {
            const char16_t k = keys[++i];
            if (k == u'b') {
                if (!search.Backspace()) return false;
                continue;
            }
            if (k == u'u') {
                if (!search.Reset()) return false;
                continue;
            }
            // An unknown escape is no escape: stepping back types the backslash now and the
            // character after it in the next round, so "\x" gives both. For a doubled backslash i
            // stays on the second one, which is typed once.
            if (k != u'\\') --i;
        }
        if (!search.AppendChar(keys[i])) return false;
    }
    return true;
}

// The terminal in character mode while it lives.
class CRawTerminal {
public:
    CRawTerminal() {
        // When the input is a pipe or a file nothing is changed and Active stays false.
        if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &m_saved) != 0) return;
        termios raw = m_saved;
        // Without ICANON each key arrives at once instead of after Enter, and without ECHO the
        // terminal does not write into the line Interactive redraws. Without ISIG, Ctrl-C comes as
        // a byte, so the loop ends normally and the destructor restores the settings.
        raw.c_lflag &= static_cast<tcflag_t>(~(ICANON | ECHO | ISIG));
        // Together with the zero timeout, makes read wait until at least one byte is there.
        raw.c_cc[VMIN] = 1;
        raw.c_cc[VTIME] = 0;
        m_active = tcsetattr(STDIN_FILENO, TCSANOW, &raw) == 0;
    }
    ~CRawTerminal() {
        // Restores only what was really changed; after a failed or skipped setup there is nothing
        // to put back.
        if (m_active) tcsetattr(STDIN_FILENO, TCSANOW, &m_saved);
    }
    bool Active() const { return m_active; }

private:
    termios m_saved{};
    bool m_active = false;
};

int Interactive(const std::string& path, CMultiFieldLookup& search, CObjectIds& ids, SQueryOptions o) {
    // Lives until the function is left, so the settings come back on each return and also when an
    // exception passes through to main.
    CRawTerminal terminal;
    const bool tty = terminal.Active();
    CUtf8Keys decoder;
    SQueryAnswer a;
    std::string error;
    // Asks the search anew and shows the answer. On a terminal it rewrites one line: carriage
    // return, erase to the end of the line, then the text. Elsewhere it prints the full answer, so
    // piped input gets one answer at the start and one after each edit.
    auto status = [&] {
        if (!Ask(path, search, ids, o, a, error)) return false;
        if (tty) {
            std::printf("\r\x1b[K> %s   [next: %s] %zu%s result%s", Narrow(a.typed).c_str(), Narrow(a.next).c_str(),
                        a.results.size(), a.more ? "+" : "", a.results.size() == 1 && !a.more ? "" : "s");
            // The status line has no newline, so line buffering alone would hold it back.
            std::fflush(stdout);
        } else {
            Print(a, o);
        }
        return true;
    };
    if (tty) std::printf("Type; Backspace, Ctrl-U starts over, Enter lists, Ctrl-D ends.\n");
    if (!status()) {
        cli::Error(error);
        return cli::kFailed;
    }
    unsigned char b = 0;
    std::u16string units;
    while (read(STDIN_FILENO, &b, 1) == 1) {
        bool edited = true;
        // Ctrl-D, Ctrl-C and Esc as bytes. This is a normal end with status 0, like the end of the
        // input.
        if (b == 4 || b == 3 || b == 27) break;
        // Terminals differ in the byte Backspace sends, 127 or 8, so both are taken. Byte 21 below
        // is Ctrl-U.
        if (b == 127 || b == 8) {
            search.Backspace();
        } else if (b == 21) {
            search.Reset();
        } else if (b == '\r' || b == '\n') {
            // Enter changes nothing in the search. On a terminal it lists the current answer; from
            // a pipe it is skipped, because the answer was already printed after the last edit.
            edited = false;
            if (tty) {
                std::printf("\n");
                SQueryOptions listing = o;
                // The listing is meant for the eye, so it is plain text even with --json; it works
                // on a copy so that o keeps its setting.
                listing.json = false;
                Print(a, listing);
                status();
            }
        } else if (b < 0x20) {
            // Other control characters are ignored rather than typed into the search.
            edited = false;
        } else if (decoder.Add(b, units)) {
            search.AppendText(units.c_str());
        } else {
            // A multi-byte character is not whole yet, so there is nothing new to ask.
            edited = false;
        }
        if (edited && !status()) {
            if (tty) std::printf("\n");
            cli::Error(error);
            return cli::kFailed;
        }
    }
    if (tty) std::printf("\n");
    return cli::kOk;
}

// The order matters: the table provides the record-id cracker and the data-set GUID that loading
// the index takes, and the filter values must be set before the search is created. A null typed
// means interactive mode.
int Query(const std::string& path, const std::string& tablePath, const std::u16string* typed, const SQueryOptions& o) {
    CMyUnkPtr<CKvoLookupTable> table;
    // Opened inside ReadTable so that a failure names the table; later failures name the index.
    if (!ReadTable(tablePath, [&] { table = CMyUnkPtr<CKvoLookupTable>(new CKvoLookupTable(tablePath)); }))
        return cli::kFailed;
    LookupIndexModel model;
    CMyUnkPtr<CIdCrackerI> cracker;
    table->GetCracker(cracker);
    const GUID guid = table->DataSetGuid();
    // The callback answers with the GUID read from the table, captured by value.
    if (!model.Load(path, cracker, [guid](GUID& g) {
            g = guid;
            return true;
        })) {
        cli::Error(model.Error());
        return cli::kFailed;
    }
    for (const auto& [field, value] : o.filters) {
        // Finds the filter field's number by exact name, case included. Ending at the count means
        // there is no such field, which is an error in the options and not in the index.
        std::uint32_t i = 0;
        while (i < model.FilterFieldCount() && model.FieldNames()[i] != field) ++i;
        if (i == model.FilterFieldCount()) {
            cli::Error(path + ": no filter field " + Narrow(field));
            return cli::kUsage;
        }
        model.SetFilterValue(i, value);
    }
    CMyUnkPtr<CMultiFieldLookup> search;
    if (!CreateSearch(model, search)) {
        // Runs only after the search could not be created, to find the cause. The first required
        // filter field left empty is named and counts as bad usage. Otherwise the message depends
        // on whether filters were given.
        for (std::uint32_t i = 0; i < model.FilterFieldCount(); ++i) {
            CMyUnkPtr<CFieldInfoList> filters;
            CMyUnkPtr<CFieldInfo> info;
            if (model.FilterValues()[i].empty() && model.GetFilterFields(0, filters) &&
                filters->GetItem(static_cast<int>(i), &info) && info->IsRequired()) {
                cli::Error(path + ": the filter field " + Narrow(model.FieldNames()[i]) + " needs a value (--filter)");
                return cli::kUsage;
            }
        }
        cli::Error(path + (o.filters.empty() ? std::string(": the index cannot be searched")
                                              : std::string(": no entry has these filter values")));
        return cli::kFailed;
    }
    // Refers to the table, which the smart pointer above keeps alive until this function returns.
    CObjectIds ids(*table);
    if (!typed) return Interactive(path, *search, ids, o);
    if (!TypeKeys(*search, *typed)) {
        cli::Error(path + ": a keystroke was refused");
        return cli::kFailed;
    }
    SQueryAnswer a;
    std::string error;
    if (!Ask(path, *search, ids, o, a, error)) {
        cli::Error(error);
        return cli::kFailed;
    }
    Print(a, o);
    return cli::kOk;
}

}  // namespace

// Exit 2 unless path is a file.
bool Present(const std::string& path) {
    // The error_code form makes a path that cannot be examined count as missing instead of
    // throwing. A directory is refused as well. The message is printed here, so callers only
    // return the status.
    std::error_code ec;
    if (std::filesystem::is_regular_file(path, ec)) return true;
    cli::Error(path + ": no such file");
    return false;
}

// Compares the files and not the spelling, so "a" and "./a", or a link and its target, are the
// same. Both must exist first, because equivalent has no answer for a missing file; an output yet
// to be made is therefore never an input.
bool SameFile(const std::string& a, const std::string& b) {
    std::error_code ec;
    return std::filesystem::exists(a, ec) && std::filesystem::exists(b, ec) && std::filesystem::equivalent(a, b, ec);
}

// Checks everything about the paths first, then installs the signal handling, then builds. The
// build polls for a stop through a callback that returns false once a signal came, and each
// outcome is turned into an exit status here.
int Build(const std::string& command, const std::map<std::string, std::string>& values, bool quiet, bool overwrite) {
    const bool create = command == "create";
    // The list is walked in this order, and the first option missing is the one named. After the
    // loop the calls of values.at for these options cannot throw.
    const std::vector<std::string> needed =
        create ? std::vector<std::string>{"--table", "--fields", "-o"}
               : std::vector<std::string>{"--full-table", "--full-index", "--extracted", "-o"};
    for (const std::string& n : needed)
        if (!values.count(n)) {
            cli::Error(command + " needs " + n);
            return cli::kUsage;
        }
    const std::string& output = values.at("-o");
    // Goes through each path given, also one the command does not need, so a mistyped extra path
    // is reported too.
    for (const auto& [option, path] : values) {
        if (option == "-o") continue;
        if (!Present(path)) return cli::kUsage;
        // Checked even with --overwrite, where the finished index would otherwise replace one of
        // its own inputs.
        if (SameFile(path, output)) {
            cli::Error(output + ": the output is an input");
            return cli::kUsage;
        }
    }
    std::error_code ec;
    // Asked before the build, so that a long run does not end in a refusal.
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
    std::string reading;   // the input that a table driver's failure concerns
    try {
        if (create) {
            const std::string& tablePath = values.at("--table");
            SFieldDescriptions d = ReadFieldDescriptions(values.at("--fields"));
            reading = tablePath;
            CMyUnkPtr<CKvoLookupTable> table(new CKvoLookupTable(tablePath));
            // Ties the sources named in the description file to the columns of this table; the
            // rows can be indexed only after that.
            ResolveColumns(d.info, d.filterSources, d.featureSources, *table, tablePath);
            CKvoLookupRows rows(*table);
            LookupIndexWriter writer([] { return !shptable::StopRequested(); });
            // The index is built completely as the argument before WriteFileReplacing is entered,
            // so a failed or cancelled build does not reach the output.
            WriteFileReplacing(output, writer.Write(rows, d.info));
            written = true;
        } else {
            // Set before each table is opened, so the handlers below name the table that was being
            // read. The driver's failures do not all carry a path.
            reading = values.at("--full-table");
            CMyUnkPtr<CKvoLookupTable> fullTable(new CKvoLookupTable(reading));
            reading = values.at("--extracted");
            CMyUnkPtr<CKvoLookupTable> extractedTable(new CKvoLookupTable(reading));
            CKvoLookupTable& full = *fullTable;
            CKvoLookupTable& extracted = *extractedTable;
            const std::filesystem::path out(output);
            const int done = BuildLookupIndexes(
                full, values.at("--full-table"), extracted, values.at("--extracted"), values.at("--full-index"),
                out.has_parent_path() ? out.parent_path().string() : std::string("."), out.filename().string(),
                [] { return !shptable::StopRequested(); }, error, &cancelled);
            // Turned into an exception so that the handler below deals with it like any other
            // failure; when cancelled was set, that handler prints nothing and the status is
            // worked out after the try block.
            if (!done) throw std::runtime_error(error);
            written = true;
        }
    } catch (const CLookupCancelled&) {
        cancelled = true;
    } catch (const decore::Exception& e) {
        // A stop signal can surface as a failed read, so each handler asks for the signal first.
        // The interrupted status then wins and no misleading message is printed.
        if (shptable::StopSignal()) return 128 + shptable::StopSignal();
        cli::Error(reading + ": " + e.Message().c_str());
        return cli::kFailed;
    } catch (const char* text) {  // the table driver's own failures
        if (shptable::StopSignal()) return 128 + shptable::StopSignal();
        cli::Error(reading + ": " + text);
        return cli::kFailed;
    } catch (CException* e) {
        // The text is taken before the exception is deleted, because the handler owns it and must
        // release it on both ways out.
        const std::string text = FailureText(*e);
        e->Delete();
        if (shptable::StopSignal()) return 128 + shptable::StopSignal();
        cli::Error(output + ": " + text);
        return cli::kFailed;
    } catch (const std::exception& e) {
        if (!cancelled) {
            if (shptable::StopSignal()) return 128 + shptable::StopSignal();
            cli::Error(e.what());
            return cli::kFailed;
        }
    }
    // Once written is true a late signal is ignored, since the finished index is already in place.
    // Otherwise the status is 128 plus the signal; a cancellation without a recorded signal counts
    // as SIGINT and gives 130.
    if (!written && (cancelled || shptable::StopSignal())) {
        return 128 + (shptable::StopSignal() ? shptable::StopSignal() : 2);
    }
    progress(1);
    return cli::kOk;
}

// Collects options and operands first and then picks the command by its name and number of
// operands: create and rebuild stand alone, info and query take an index. Whatever fits none of
// these ends in the usage text.
int main(int argc, char** argv) {
    cli::Program() = "lookupindex";
    cli::LineBuffered();
    std::vector<std::string> operands;
    std::string table;
    std::map<std::string, std::string> values;
    bool quiet = false, overwrite = false, interactive = false;
    SQueryOptions query;
    std::optional<std::u16string> typed;
    // Makes a handler that files the value under the option's own name, the key Build looks up.
    // Giving an option twice keeps the last value.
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
             // Kept twice because info and query read the variable, while Build looks in the map.
             table = v;
             values["--table"] = v;
             return cli::Outcome();
         }},
        {{"--fields"}, cli::Takes::Next, "FIELDS.xml", "create: the field-description file", value("--fields")},
        {{"--full-table"}, cli::Takes::Next, "A.kvo", "rebuild: the full data set's table", value("--full-table")},
        {{"--full-index"}, cli::Takes::Next, "A_INDEX", "rebuild: the full data set's lookup index", value("--full-index")},
        {{"--extracted"}, cli::Takes::Next, "B.kvo", "rebuild: the extracted table", value("--extracted")},
        {{"-o"}, cli::Takes::Next, "INDEX", "create, rebuild: the index to write", value("-o")},
        {{"--filter"}, cli::Takes::Next, "FIELD=VALUE", "query: a filter field's value (repeatable)",
         [&](const std::string& v) {
             // Splits at the first equals sign, so the value may hold more of them or be empty:
             // "A=b=c" is field A with value "b=c". An empty field name is refused.
             const auto eq = v.find('=');
             if (eq == std::string::npos || eq == 0) return cli::BadUsage("--filter takes FIELD=VALUE, not " + v);
             query.filters.emplace_back(win32::Utf16FromUtf8(v.substr(0, eq)), win32::Utf16FromUtf8(v.substr(eq + 1)));
             return cli::Outcome();
         }},
        {{"--type"}, cli::Takes::Next, "TEXT", "query: the keystrokes to type",
         [&](const std::string& v) {
             // An optional, so that an empty --type text still differs from no --type; it asks for
             // the answer before any key is typed.
             typed = win32::Utf16FromUtf8(v);
             return cli::Outcome();
         }},
        {{"--interactive"}, cli::Takes::Nothing, "", "query: keystrokes from the terminal", cli::Set(interactive)},
        {{"--limit"}, cli::Takes::Next, "N", "query: at most N results (10)",
         [&](const std::string& v) {
             char* end = nullptr;
             const unsigned long n = std::strtoul(v.c_str(), &end, 10);
             // strtoul accepts a minus sign and wraps the number around, hence the test of the
             // first character. A number too large comes back as the largest value and fails the
             // upper bound.
             if (v.empty() || *end || v[0] == '-' || n == 0 || n > 1000000) return cli::BadUsage("--limit takes 1 to 1000000, not " + v);
             query.limit = n;
             return cli::Outcome();
         }},
        {{"--oids"}, cli::Takes::Nothing, "", "query: the results' object ids", cli::Set(query.oids)},
        {{"--json"}, cli::Takes::Nothing, "", "query: one JSON object per answer", cli::Set(query.json)},
    };
    options.operand = [&](const std::string& a) {
        operands.push_back(a);
        return cli::Outcome();
    };
    options.unknown = cli::Unknown([&] { Usage(stderr, options); });
    if (const cli::Outcome out = options.Parse(cli::Arguments(argc, argv))) return *out;
    if (operands.size() == 1 && (operands[0] == "create" || operands[0] == "rebuild"))
        return Build(operands[0], values, quiet, overwrite);
    if (operands.size() == 2 && operands[0] == "query") {
        if (table.empty()) return *cli::BadUsage("query needs --table");
        // The two are equal when both options were given or neither was, so one test refuses both
        // mistakes.
        if (typed.has_value() == interactive) return *cli::BadUsage("query takes one of --type and --interactive");
        for (const std::string& p : {operands[1], table})
            if (!Present(p)) return cli::kUsage;
        try {
            return Query(operands[1], table, typed ? &*typed : nullptr, query);
        } catch (const std::exception& e) {
            cli::Error(operands[1] + ": " + e.what());
            return cli::kFailed;
        } catch (CException* e) {
            cli::Error(operands[1] + ": " + FailureText(*e));
            e->Delete();
            return cli::kFailed;
        }
    }
    if (operands.size() != 2 || operands[0] != "info") {
        // A known command with the wrong number of operands gets only the usage text; an unknown
        // name is reported first.
        if (!operands.empty() && operands[0] != "info" && operands[0] != "create" && operands[0] != "rebuild" &&
            operands[0] != "query")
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
    } catch (CException* e) {
        cli::Error(path + ": " + FailureText(*e));
        e->Delete();
    }
    // Reached from each handler above once its message is printed.
    return cli::kFailed;
}
