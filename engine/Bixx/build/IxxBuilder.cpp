/*
 * Builds one attribute index from one table in two stages. Encode reads the table block by block,
 * turns each record's selected fields into 64-bit keys, has the cracker split them into high and
 * low halves, and puts these with a record or block number into an external sort. WriteIndex then
 * reads the sorted records twice, first to count and then to write. The state of a build lives in
 * a Run, whose destructor cleans up on success and failure alike. RunBuild must select the fields
 * before the encoder is set up, and the encoder before the cracker, whose setup needs the
 * encoder's flags.
 */
#include "engine/Bixx/build/IxxBuilder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>

#include "engine/Bixx/build/FormulaSite.h"
#include "engine/Bixx/build/KeySort.h"
#include "engine/Bixx/build/XmlForms.h"
#include "engine/Bixx/encoders/Substringer.h"
#include "engine/Bixx/ixx/IxxFileWriter.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/win32/files.h"

namespace kvo2x0ixx {

namespace {

const char kSource[] = "Bixx/IxxBuilder";

// The line is a parameter because __LINE__ has to be expanded at the place of the call to name the
// failing step.
[[noreturn]] void Raise(int line, const char* message) {
    decore::ThrowMessage(decore::SourcePosition(kSource, line), message);
}

// Cancelling travels as an exception, so it unwinds the Run like a failure and is reported as an
// error.
[[noreturn]] void Terminated() { throw decore::str_t("Process terminated"); }

// Fields of these kinds are never put into a build, whether they are chosen by GUID, by name or by
// the formula search.
bool Excluded(int kind) { return kind == 8 || kind == 11 || kind == 16; }

// True when all 16 bytes of the GUID equal b; used to recognise the two filler values, all 0x00
// and all 0xFF.
bool AllBits(const GUID& g, unsigned char b) {
    unsigned char bytes[16];
    std::memcpy(bytes, &g, sizeof bytes);
    return std::all_of(bytes, bytes + 16, [b](unsigned char x) { return x == b; });
}

// Changes A to Z one for one, so positions found in the result are also valid in the original
// text.
std::u16string Lower(std::u16string s) {
    for (char16_t& c : s)
        if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
    return s;
}

std::u16string Number(long long v) { return Wide(std::to_string(v).c_str()); }

}  // namespace

// Everything one Build holds; released (and the temporary files removed) when
// it goes out of scope, also after a failure.
struct CIxxBuilder::Run {
    std::u16string btrPath, indexPath;
    // Set only after Open has succeeded, so that the destructor does not close a table that was
    // never opened.
    bool tableOpen = false;
    kvodb_utils::CIndexParamSet info;
    std::unique_ptr<CIxxFileWriter> writer;
    IEncoder* encoder = nullptr;
    ICracker* cracker = nullptr;
    std::unique_ptr<KeyRecordSort> sort;
    // fields and columns run in parallel: column i holds the decoded values of field i for the
    // current block.
    std::vector<CBuildField> fields;
    std::vector<CDecodedColumn> columns;
    std::uint32_t flags = 0, options = 0;
    // byRecord selects what an index entry points to: a record number when set, otherwise a block
    // number.
    bool byRecord = false, substrings = false;
    // Stays true while no block has produced two different keys; WriteIndex turns it into
    // kNumericFlag.
    bool oneKey = true;
    // The last block that gave a key, and that block's first key below. No block has the number
    // -1, so the first key starts the tracking.
    std::int64_t trackedId = -1;
    std::uint64_t trackedKey = 0;
    kvodb_utils::CTableDriver* driver = nullptr;

    ~Run() {
        writer.reset();  // an unfinished writer removes its temporary file
        sort.reset();  // removes its spill file
        // The driver belongs to the builder and outlives the Run; only the table is closed here.
        // An exception must not leave a destructor, so a failing Close is swallowed.
        if (tableOpen && driver != nullptr) {
            try {
                driver->Close();
            } catch (...) {
            }
        }
        if (encoder != nullptr) encoder->Release();
        if (cracker != nullptr) cracker->Release();
    }
};

CIxxBuilder::CIxxBuilder() : m_driver(kvodb_utils::CreateTableDriver()) {
    // The object is not usable without a driver. CreateIxxBuilder turns this exception into null.
    if (m_driver == nullptr) throw std::bad_alloc();
}

CIxxBuilder::~CIxxBuilder() {
    if (m_driver != nullptr) m_driver->Release();
}

// Deletes the object at the last reference, so the count is kept in a local and no member is read
// afterwards.
long CIxxBuilder::Release() {
    const long n = --m_refs;
    if (n == 0) delete this;
    return n;
}

IxxBuilder* CreateIxxBuilder() {
    try {
        return new CIxxBuilder();
    } catch (...) {
        return nullptr;
    }
}

// The status receiver is optional; this, Cancelled and Progress hide that test from the build
// code. Without a receiver a build cannot be cancelled.
void CIxxBuilder::Report(int level, const std::u16string& text) {
    if (m_status != nullptr) m_status->Report(level, text);
}

bool CIxxBuilder::Cancelled() { return m_status != nullptr && m_status->IsCancelled(); }

void CIxxBuilder::Progress(const std::u16string& text, int position) {
    if (m_status != nullptr) m_status->SetProgress(text, position);
}

// Throws nothing of the build's own failures: they go to the status, and m_built tells whether the
// index was completed.
void CIxxBuilder::Build(const WCHAR* tablePath, const WCHAR* indexPath, const GUID& indexGuid, std::uint32_t flags,
                        std::uint32_t options, const GUID& encoderId, const decore::str_t& encoderText,
                        const GUID& crackerId, const decore::str_t& crackerText, IStatusInfo* status) {
    m_status = status;
    m_built = false;
    try {
        // Declared inside the try block, so files, table and encoders are already released when
        // the handler reports the failure.
        Run run;
        run.driver = m_driver;
        RunBuild(run, tablePath, indexPath, indexGuid, flags, options, encoderId, encoderText, crackerId, crackerText);
        m_built = true;
    } catch (...) {
        ReportFailure();
    }
    // Clears the progress display after success and failure alike.
    Progress(u"", 0);
}

// Rethrows the exception being handled to sort it by type, so it may be called only from inside a
// catch block; elsewhere the bare throw would end the program. Types without a branch of their own
// are reported as "Unexpected error".
void CIxxBuilder::ReportFailure() {
    try {
        throw;
    } catch (const decore::Exception& e) {
        Report(kError, TextOf(e.Message()));
    } catch (const char* text) {
        Report(kError, Wide(text));
    } catch (const decore::str_t& text) {
        Report(kError, TextOf(text));
    } catch (...) {
        Report(kError, u"Unexpected error");
    }
}

// Prepares everything in the Run, then encodes and writes. Each object is stored in the Run as
// soon as it exists, so a raise at a later step still releases it.
void CIxxBuilder::RunBuild(Run& run, const WCHAR* tablePath, const WCHAR* indexPath, const GUID& indexGuid,
                           std::uint32_t flags, std::uint32_t options, const GUID& encoderId,
                           const decore::str_t& encoderText, const GUID& crackerId, const decore::str_t& crackerText) {
    run.flags = flags;
    run.options = options;
    run.indexPath = indexPath != nullptr ? indexPath : u"";
    // Both are taken from the caller's flags, before the encoder adds its own below.
    run.byRecord = (flags & kIdTypeFlag) != 0;
    run.substrings = (flags & kSubstrings) != 0;

    CXMLStorage document;
    if (!LoadXmlText(TextOf(encoderText), &document)) Raise(__LINE__, "Failed to load parameters");
    CMyUnkPtr<CXMLElement> root;
    document.GetRoot(root);

    m_driver->Open(tablePath, nullptr, nullptr);
    run.tableOpen = true;
    m_driver->GetTableInfo(&run.info);
    m_driver->LoadBlocks();

    run.writer = std::make_unique<CIxxFileWriter>();
    run.writer->Open(indexPath);
    run.writer->SetCodePage(run.info.codePage);
    run.writer->SetTableGuid(run.info.tableGuid);
    GUID reserved;
    std::memset(&reserved, 0xFF, sizeof reserved);
    run.writer->SetReservedGuid(reserved);
    // A GUID of all zeros or all ones counts as not given, and the writer's own index GUID is then
    // left alone.
    if (!AllBits(indexGuid, 0x00) && !AllBits(indexGuid, 0xFF)) run.writer->SetIndexGuid(indexGuid);

    run.encoder = CreateKeyEncoder(encoderId, run.info.codePage);
    if (run.encoder == nullptr) Raise(__LINE__, "Failed to create encoder (unknown type specified)");
    const bool formula = encoderId == kFormulaEncoderId;

    CMyUnkPtr<CXMLElement> fieldsElement;
    const bool haveFields = FindFirstElement(root, u"fields", fieldsElement);
    // Only the formula encoder can do without a field list, because its fields can be found from
    // the formula text.
    if (!haveFields && !formula) Raise(__LINE__, "Attibute does not specified");
    std::u16string parameters;
    CMyUnkPtr<CXMLElement> params;
    // The encoder gets the params element as XML text, or an empty text when there is none.
    if (FindFirstElement(root, u"params", params)) parameters = ElementXml(*params);

    int listed = 0;
    if (haveFields) {
        for (int i = 0; i < fieldsElement->GetChildCount(); ++i) {
            CMyUnkPtr<CXMLElement> field;
            if (!fieldsElement->GetChild(i, field) || !field || field->GetKind() != kXMLNodeElement ||
                std::u16string_view(field->GetName()) != u"field")
                continue;
            // Counts the field elements, not the fields selected: a list whose fields were all
            // excluded does not start the search by name below.
            ++listed;
            for (int a = 0; a < field->GetAttributeCount(); ++a) {
                CMyUnkPtr<CXMLAttribute> attribute;
                LPCWSTR value = nullptr;
                if (!field->GetAttribute(a, attribute) || !attribute) continue;
                attribute->GetValue(&value);
                const std::u16string_view name = attribute->GetName();
                if (name == u"guid") {
                    const int index = m_driver->FindLogicalField(ParseGuid(value != nullptr ? value : u""));
                    if (!Excluded(m_driver->GetLogicalFieldType(index))) SelectFieldByIndex(run, index);
                } else if (name == u"name") {
                    SelectFieldByName(run, decore::str_t(value != nullptr ? value : u""));
                }
            }
        }
    }
    // Picks each field whose name occurs anywhere in the encoder text. This is a plain,
    // case-sensitive substring search, so it can select too many: a field "ID" is also taken when
    // the text only has "WIDTH".
    if (listed == 0 && formula) {
        const std::u16string text = TextOf(encoderText);
        const int count = run.info.logicalFieldCount;
        for (int i = 0; i < count; ++i) {
            CBuildField probe;
            probe.Describe(*m_driver, i);
            const std::u16string name = TextOf(probe.Key().name);
            if (!Excluded(probe.Key().kind) && !name.empty() && text.find(name) != std::u16string::npos)
                SelectFieldByIndex(run, i);
        }
        // When no name was found, all fields except the excluded kinds are taken.
        if (run.fields.empty())
            for (int i = 0; i < count; ++i) SelectFieldByIndex(run, i);
    }

    // Same order as run.fields, which is also the order of the values that Encode passes for each
    // record.
    std::vector<FieldDescription> descriptions;
    for (const CBuildField& f : run.fields) descriptions.push_back(f.Key());
    run.encoder->Setup(run.flags, decore::str_t(parameters.c_str()), descriptions);
    // Merged before the cracker is set up, so the cracker and the index header see the encoder's
    // flags as well.
    run.flags |= run.encoder->GetFlags();

    run.cracker = CreateKeyCracker(crackerId);
    if (run.cracker == nullptr) Raise(__LINE__, "Failed to create cracker (unknown type specified)");
    // A cracker without valid parameters would split every key into
    // undefined halves.
    if (!run.cracker->Setup(run.flags, crackerText)) Raise(__LINE__, "Failed to set up the key cracker");

    // The sort's spill file beside the table: its path up to ".kvo", + ".btr".
    std::u16string table = tablePath != nullptr ? tablePath : u"";
    // The search is made in a lowered copy, but the cut in the original: "D:\maps\Roads.KVO" gives
    // "D:\maps\Roads.btr". The last ".kvo" counts, so one in a folder name does no harm when the
    // file has its own.
    const std::size_t kvo = Lower(table).rfind(u".kvo");
    run.btrPath = (kvo == std::u16string::npos ? table : table.substr(0, kvo)) + u".btr";
    // Removes what an earlier build may have left under this name before the sort starts to use
    // it.
    DeleteFileW(run.btrPath.c_str());
    run.sort = std::make_unique<KeyRecordSort>(run.btrPath);

    if (m_status != nullptr) m_status->SetRange(0, run.info.rowCount);
    Report(kInfo, u"  Encoding values...");
    // Sized only now, when no more fields are added; Encode indexes it by field number.
    run.columns.resize(run.fields.size());

    Encode(run);
    WriteIndex(run);
}

// Takes the first field that matches and stops. A name that matches none selects nothing and is
// not reported.
void CIxxBuilder::SelectFieldByName(Run& run, const decore::str_t& name) {
    const int count = run.info.logicalFieldCount;
    for (int i = 0; i < count; ++i) {
        CBuildField probe;
        probe.Describe(*m_driver, i);
        if (probe.Key().name.Compare(name, true) != 0) continue;
        if (Excluded(probe.Key().kind)) {
            Report(kInfo, u"Field " + TextOf(name) + u" excluded from compilation");
        } else {
            Report(kInfo, u"Field " + TextOf(name));
            // CBuildField cannot be copied, so the probe itself is moved into the list.
            run.fields.push_back(std::move(probe));
        }
        return;
    }
}

void CIxxBuilder::SelectFieldByIndex(Run& run, int index) {
    CBuildField field;
    field.Describe(*m_driver, index);
    if (!Excluded(field.Key().kind)) run.fields.push_back(std::move(field));
}

// Walks the records in order and loads a block's columns when its first record is reached. A
// record can give no key, one or several, and each key becomes one sort record.
void CIxxBuilder::Encode(Run& run) {
    // A negative row count is treated as an empty table.
    const int records = std::max(0, run.info.rowCount);
    const int selected = static_cast<int>(run.fields.size());
    int block = -1, limit = 0, first = 0;
    bool nullReported = false, invalidReported = false;
    const bool allowNulls = (run.options & kAllowNulls) != 0;
    const bool allowInvalid = (run.options & kAllowNotKeyable) != 0;
    std::vector<decore::gis_variant_t> values;

    int r = 0;
    for (; r < records; ++r) {
        // limit is the first record number past the loaded blocks. With blocks of 100 and 50 rows,
        // r = 0 sets limit 100 and first 0; r = 100 sets limit 150 and first 100, so that record
        // is at position 0 of its block.
        if (r == limit) {
            ++block;
            if (block >= run.info.blockCount) Raise(__LINE__, "The table holds fewer records than it counts");
            kvodb_utils::CBlockDescriptor bd;
            m_driver->GetBlock(block, &bd);
            // An empty block would leave limit equal to r, and the records after it would be read
            // from the wrong block.
            if (bd.rowCount <= 0) Raise(__LINE__, "The table holds fewer records than it counts");
            limit += bd.rowCount;
            first = r;
            for (int f = 0; f < selected; ++f) run.fields[static_cast<std::size_t>(f)].LoadBlock(*m_driver, run.info, block, bd.rowCount, &run.columns[static_cast<std::size_t>(f)]);
        }
        values.clear();
        if (selected > 0) ExtractRecordValues(run.columns.data(), r - first, selected, &values);
        if (Cancelled()) Terminated();
        if (r != 0 && r % 10000 == 0) Progress(Number(r) + u" records processed", r + 1);
        // Without byRecord all records of a block share one number, so the index leads to blocks.
        const std::uint32_t id = run.byRecord ? static_cast<std::uint32_t>(r) : static_cast<std::uint32_t>(block);

        // Cutting into pieces works on a single text value only. With several fields the flag is
        // also taken out of run.flags, so that the index file does not claim it.
        if (r == 0 && run.substrings && selected > 1) {
            run.flags &= ~static_cast<std::uint32_t>(kSubstrings);
            run.substrings = false;
            Report(kWarning, u"IndexSubstrings flag ignored");
        }
        Substringer pieces;
        bool piecewise = false;
        if (run.substrings && !values.empty() && values[0].Kind() == decore::ValueKind::String) {
            pieces.Init(values[0].GetString());
            decore::str_t piece;
            // The first piece replaces the value. If the text yields no piece at all, it is
            // encoded whole.
            if (pieces.Next(&piece)) {
                values[0] = decore::gis_variant_t::FromString(piece);
                piecewise = true;
            }
        }
        // One pass for each call of the encoder: first until it has no more keys for the current
        // value, then again for each further piece of the text.
        for (;;) {
            std::uint64_t key = 0;
            decore::str_t error;
            const int outcome = run.encoder->Encode(values.data(), static_cast<int>(values.size()), &key, &error);
            switch (outcome) {
                case kKey:
                case kKeyAndMore: {
                    std::uint64_t high = 0, low = 0;
                    run.cracker->Crack(key, &high, &low);
                    if (!run.sort->Add({high, low, id}))
                        Raise(__LINE__, "Failed to insert a key into the temporary key index");
                    // Block numbers only rise, so remembering the latest block is enough. Keys 7,
                    // 7 in block 0 and 7, 9 in block 1 clear oneKey at the 9; the same key in
                    // different blocks does not.
                    if (!run.byRecord) {
                        if (run.trackedId != static_cast<std::int64_t>(id)) {
                            run.trackedId = id;
                            run.trackedKey = key;
                        } else if (run.trackedKey != key) {
                            run.oneKey = false;
                        }
                    }
                    break;
                }
                case kNoKey:
                    // Reported for the first such record only. If the options forbid it, the build
                    // ends right there; otherwise this and all later ones are left out of the
                    // index without further messages.
                    if (!nullReported) {
                        nullReported = true;
                        Report(kWarning, error.empty() ? u"Unexpected NULL value in the input data" : TextOf(error));
                        if (!allowNulls) Raise(__LINE__, "NULL values not allowed by building options");
                    }
                    break;
                case kNotKeyable:
                    // Handled like a missing key, but with a flag and a build option of its own.
                    if (!invalidReported) {
                        invalidReported = true;
                        Report(kWarning, error.empty() ? u"Invalid (encoder-wise) value in the input data" : TextOf(error));
                        if (!allowInvalid) Raise(__LINE__, "Invalid (encoder-wise) values not allowed by building options");
                    }
                    break;
                case kReadFailed: decore::ThrowException(decore::SourcePosition(kSource, __LINE__), error);
                case kProgramStop: Raise(__LINE__, "Compiler error: unexpected value encountered");
                default: Raise(__LINE__, "Unknown EncodingOutcome code");
            }
            // The encoder has more keys for the same values, so it is called again before the next
            // piece is fetched; moving on here would lose them.
            if (outcome == kKeyAndMore) continue;
            decore::str_t piece;
            if (piecewise && pieces.Next(&piece)) {
                values[0] = decore::gis_variant_t::FromString(piece);
                continue;
            }
            break;
        }
    }
    // Has to come before the first Rewind in WriteIndex; a write error can still show up at this
    // point.
    if (!run.sort->Finish()) Raise(__LINE__, "Failed to insert a key into the temporary key index");
    Progress(Number(r) + (r == 1 ? u" record processed " : u" records processed "), records + 1);
}

// Makes two passes over the sorted records, because the number of blocks and the keys in each must
// be known before the first entry is written.
void CIxxBuilder::WriteIndex(Run& run) {
    Report(kInfo, u"  Calculating keys...");
    KeyRecordSort& sort = *run.sort;
    auto rewind = [&] {
        if (!sort.Rewind()) Raise(__LINE__, "Failed to read the temporary key index");
    };
    // Keys of each high key: the count of its distinct low keys.
    std::vector<std::uint64_t> blocks;
    KeyRecord k;
    rewind();
    // Relies on equal keys being adjacent. The (high, low) pairs (1,5), (1,5), (1,6), (2,5) give
    // the counts 2 and 1: a repeat of the same pair adds nothing.
    if (sort.Next(&k)) {
        std::uint64_t high = k.high, low = k.low;
        std::uint64_t count = 1;
        while (sort.Next(&k)) {
            if (Cancelled()) Terminated();
            if (k.high != high) {
                blocks.push_back(count);
                count = 1;
            } else if (k.low != low) {
                ++count;
            }
            high = k.high;
            low = k.low;
        }
        // The loop stores a count only when the high key changes, so the last one is added here.
        blocks.push_back(count);
    }
    // Next returns false at the end and also on a read error; without this test a broken read
    // would pass for a shorter index.
    if (sort.ReadFailed()) Raise(__LINE__, "Failed to read the temporary key index");
    const std::uint32_t n = static_cast<std::uint32_t>(blocks.size());

    // Decided only now, since it takes all records to know whether each block holds a single key.
    // A build by record leaves the flag as it was.
    if (!run.byRecord) {
        if (run.oneKey)
            run.flags |= kNumericFlag;
        else
            run.flags &= ~static_cast<std::uint32_t>(kNumericFlag);
    }

    Report(kInfo, u"  Writing keys...");
    CIxxFileWriter& w = *run.writer;
    // Flags and block count are final from here on and are set before the prefix and header are
    // written.
    w.SetFlags(run.flags, run.options);
    w.SetBlockCount(n);
    w.WritePrefix();
    w.WriteHeader(run.encoder, run.cracker);

    rewind();
    if (sort.Next(&k)) {
        if (m_status != nullptr) m_status->SetRange(0, static_cast<int>(n));
        std::uint32_t i = 0;
        bool begun = false;
        bool more = true;
        while (more) {
            if (Cancelled()) Terminated();
            if (i >= n) Raise(__LINE__, "Damaged entry in the temporary key index");
            IxxEntry e;
            e.high = k.high;
            e.low = k.low;
            e.block = i;
            // The count from the first pass, found by position: high keys come in the same order
            // in both passes.
            e.keyCount = static_cast<std::uint32_t>(blocks[i]);
            e.value = k.id;
            if (!begun) {
                w.BeginBlock(e);
                begun = true;
            }
            // A refused entry is not lost: k keeps its record, i moves to the next block, and the
            // next turn begins that block with the same record. Only an accepted entry fetches a
            // new one.
            if (w.AddEntry(e)) {
                more = sort.Next(&k);
                if (!more) w.EndBlock();
            } else {
                begun = false;
                if (++i == n) break;
            }
        }
    }
    if (sort.ReadFailed()) Raise(__LINE__, "Failed to read the temporary key index");
    w.WritePointers();
    // Closing completes the index file. With the writer gone, the Run's destructor finds no
    // unfinished file to remove.
    w.Close();
    run.writer.reset();

    // Uses the flags as they were finally written, including the encoder's. The result is not
    // looked at, so a failure here does not undo the finished index.
    WriteBuildParameterFile(run.indexPath, run.encoder, run.cracker, run.flags, run.options);
    run.sort.reset();
    run.btrPath.clear();
    Report(kInfo, u"Attribute index created");
}

}  // namespace kvo2x0ixx
