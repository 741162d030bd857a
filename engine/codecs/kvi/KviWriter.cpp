/*
 * Builds a table from blocks of rows and puts it in place together with its .kvi index. The calls
 * run in order: AddItem or Init, RegisterItem for each field, optionally SetTarget, then
 * BeginRecord, AddToIndex and EndRecord for each block, and Write once. Coded blocks wait in
 * memory, or go straight to a temporary file when a target was set. A failure goes through m_error
 * and clears m_ready, so the steps that follow are refused. Both files are written under temporary
 * names and renamed only when complete.
 */
#include "engine/codecs/kvi/KviWriter.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "engine/codecs/kvi/KviColumns.h"
#include "engine/codecs/kvi/KviEncodings.h"
#include "engine/codecs/kvi/KviShapeColumn.h"
#include "engine/codecs/object/RawFile.h"
#include "engine/codecs/text/CodePageText.h"
#include "engine/core/io/TempFiles.h"

namespace kvcodec {

namespace {

constexpr int kMessageCannotCode = 252;

std::string Dir(const std::string& path) {
    const auto slash = path.rfind('/');
    // "a.tbl" gives ".", "/a.tbl" gives "/" and "x/a.tbl" gives "x".
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash == 0 ? 1 : slash);
}
std::string Base(const std::string& path) {
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
// The .kvi beside a table: same folder and base name.
std::string IndexPath(const std::string& table) {
    const std::string base = Base(table);
    const auto dot = base.rfind('.');
    // Only the last extension goes: "a.b.tbl" gives "a.b.kvi". A name whose only dot comes first
    // is kept whole, so ".tbl" gives ".tbl.kvi".
    const std::string stem = dot == std::string::npos || dot == 0 ? base : base.substr(0, dot);
    const std::string dir = Dir(table);
    // A path without a slash stays without one, and a table in the root folder gets no second
    // slash.
    return (table.find('/') == std::string::npos ? std::string() : dir + (dir == "/" ? "" : "/")) + stem + ".kvi";
}

std::vector<BYTE> NameBytes(const std::u16string& name, std::uint32_t encoding) {
    const std::string s = ConvertFromWide(name, encoding);
    return std::vector<BYTE>(s.begin(), s.end());
}

// Writes file to temp; error names target.
bool WriteSection(CSectionFile& file, const std::string& temp, const std::string& target, std::string& error) {
    CRawFile f;
    if (!f.Open(temp, "w")) {
        error = target + ": cannot be created";
        return false;
    }
    file.Write(f);
    if (!f.Close()) {
        error = target + ": cannot be written";
        return false;
    }
    return true;
}

}  // namespace

// A hidden file beside target, removed unless kept.
class CKviTempFile {
public:
    // The file is made in the target's folder because a rename cannot cross file systems. Its
    // descriptor is closed at once, as the writers open the file again by path. On failure the
    // path stays empty, which Ok reports.
    explicit CKviTempFile(const std::string& target) {
        try {
            const decore::TempFile file = decore::CreateTempBeside(Dir(target) + "/" + Base(target));
            close(file.fd);
            m_path.assign(file.path.begin(), file.path.end());
        } catch (const std::system_error&) {
            m_path.clear();
        }
    }
    // Every early return before MoveTo thus removes the unfinished file.
    ~CKviTempFile() {
        if (!m_kept && !m_path.empty()) unlink(Path().c_str());
    }
    bool Ok() const { return !m_path.empty(); }
    std::string Path() const { return std::string(m_path.begin(), m_path.end()); }
    // The rename replaces an older file at target in one step. m_kept then stops the destructor
    // from unlinking the old name.
    bool MoveTo(const std::string& target) {
        if (std::rename(Path().c_str(), target.c_str()) != 0) return false;
        m_kept = true;
        return true;
    }

private:
    std::vector<char> m_path;
    bool m_kept = false;
};

CKviWriter::CKviWriter() = default;
// Defined here because the writer owns a CKviTempFile through a unique_ptr, whose deletion needs
// the complete class, and that is known only in this place.
CKviWriter::~CKviWriter() = default;

// Takes the text by value, so that passing m_error itself works. It returns false for callers to
// pass on, and a clear m_ready makes later calls fail, most of them with the first message again.
bool CKviWriter::Fail(std::string text) {
    m_error = std::move(text);
    m_ready = false;
    return false;
}

bool CKviWriter::AddItem(int n, IKviMessageSink* sink) {
    std::uint32_t encoding = 0;
    GetTextEncodingKey(&encoding);
    return Init(n, encoding, sink);
}

bool CKviWriter::Init(int n, std::uint32_t encoding, IKviMessageSink* sink) {
    if (n <= 0) return Fail("a table needs at least one field");
    // Tested first, as field names and texts are all converted to this encoding later.
    if (!ConverterOpens(encoding)) {
        char t[96];
        std::snprintf(t, sizeof t, "the text encoding 0x%X cannot be opened", encoding);
        return Fail(t);
    }
    m_count = n;
    m_encoding = encoding;
    m_sink = sink;
    m_columns.clear();
    // An empty slot marks a field that is not registered yet.
    m_columns.resize(static_cast<std::size_t>(n));
    m_table = std::make_unique<CSectionFile>(kCodecVersion, kTableMagic);
    m_table->SetEncoding(encoding);
    // The three sections come from the new table, so they have to be fetched again whenever
    // m_table is replaced.
    m_blocks = m_table->SectionAs<CBlockSection>(0x14);
    m_physical = m_table->SectionAs<CPhysicalFieldSection>(0x15);
    m_logical = m_table->SectionAs<CLogicalFieldSection>(0x16);
    if (!m_blocks || !m_physical || !m_logical) return Fail("the table's sections cannot be made");
    m_ready = true;
    return true;
}

// The sections get their children in the order of the calls, while WriteFiles pairs column i with
// child i, so fields have to be registered in the order 0, 1, 2 and so on.
bool CKviWriter::RegisterItem(int i, const SKviFieldDesc& desc) {
    if (!m_ready) return Fail(m_error.empty() ? "the writer is not initialised" : m_error);
    if (i < 0 || i >= m_count) return Fail("field index " + std::to_string(i) + " out of range");
    if (m_columns[static_cast<std::size_t>(i)]) return Fail("field " + std::to_string(i) + " is registered twice");
    std::unique_ptr<CKviColumn> column = CreateKviColumn(desc, m_encoding);
    if (!column) return Fail("field type " + std::to_string(desc.type) + " is not supported");
    // The resolution is the coder's scale and the step for the index boxes. The negated test
    // refuses NaN as well as 0 and negative numbers.
    if (column->IsShape() && !(desc.resolution > 0)) return Fail("a shape field needs a positive resolution");
    CPhysicalField& phys = m_physical->NewChild();
    phys.kind = column->Kind();
    // The column keeps the identifier so that its descriptor can name the physical field.
    column->physicalId = phys.id;
    CLogicalField& logical = m_logical->NewChild();
    try {
        logical.bytes = NameBytes(desc.name, m_encoding);
    } catch (const WKVO::KvoException& e) {
        return Fail(e.what());
    }
    column->logicalId = logical.id;
    m_columns[static_cast<std::size_t>(i)] = std::move(column);
    return true;
}

// A wrong index or a field without a scale is a failure like any other: it ends the writer.
bool CKviWriter::SetMaxScale(int i, std::int32_t scale) {
    if (!m_ready || i < 0 || i >= m_count || !m_columns[static_cast<std::size_t>(i)])
        return Fail("field index " + std::to_string(i) + " is not a registered field");
    if (!m_columns[static_cast<std::size_t>(i)]->RaiseScale(scale))
        return Fail("field " + std::to_string(i) + " has no decimal scale");
    return true;
}

bool CKviWriter::BeginRecord(int rows) {
    if (!m_ready || m_inBlock || m_written) return Fail(m_error.empty() ? "blocks out of order" : m_error);
    // Checked once here, so that AddToIndex and EndRecord can use the columns without testing for
    // null.
    for (const auto& c : m_columns)
        if (!c) return Fail("not every field is registered");
    if (rows <= 0) return Fail("a block needs at least one row");
    m_block = &m_blocks->NewChild();
    m_block->rows = static_cast<std::uint32_t>(rows);
    m_blockRows = rows;
    for (auto& c : m_columns) c->BeginBlock(rows);
    m_inBlock = true;
    return true;
}

bool CKviWriter::AddToIndex(int i, int row, const KviValue& value) {
    if (!m_ready || !m_inBlock) return Fail(m_error.empty() ? "no block is open" : m_error);
    if (i < 0 || i >= m_count) return Fail("field index " + std::to_string(i) + " out of range");
    if (row < 0 || row >= m_blockRows) return Fail("row " + std::to_string(row) + " out of the block");
    CKviColumn& c = *m_columns[static_cast<std::size_t>(i)];
    std::string text;
    // One refused value fails the whole table, not just its row: Fail clears m_ready, and the open
    // block can no longer be ended.
    if (!c.SetValue(row, value, text)) {
        const std::string msg = m_tableName + ": field " + c.NameUtf8() + ", row " + std::to_string(row) + ": " + text;
        if (m_sink) m_sink->Post(kMessageCannotCode, msg);
        return Fail(msg);
    }
    return true;
}

bool CKviWriter::EndRecord() {
    if (!m_ready || !m_inBlock) return Fail(m_error.empty() ? "no block is open" : m_error);
    // The columns are coded in field order, so mini block i of a block belongs to field i.
    for (auto& c : m_columns) {
        std::vector<BYTE> bytes;
        std::string text;
        if (!c->EndBlock(bytes, text)) {
            const std::string msg = m_tableName + ": field " + c->NameUtf8() + ", block " + std::to_string(m_blockCount) +
                                    ": " + text + " (data will be corrupted)";
            if (m_sink) m_sink->Post(kMessageCannotCode, msg);
            return Fail(msg);
        }
        SMiniBlock m;
        m.length = bytes.size();
        if (m_streamFile) {
            // The position is taken before the write. Behind the 36 header bytes, a first mini
            // block of 100 bytes has position 36 and the next one 136. Only position and length
            // stay in memory.
            m.position = m_streamFile->Tell();
            std::size_t written = 0;
            if (!m_streamFile->Write(bytes.data(), bytes.size(), &written) || written != bytes.size())
                return Fail(m_target + ": cannot be written");
            m.written = true;
        } else {
            // Without a target the bytes stay with the mini block until the table is written.
            m.data = std::move(bytes);
        }
        m_block->miniBlocks.push_back(std::move(m));
        // One entry per block, so the index in the list is the block number; WriteFiles counts on
        // this.
        if (const SBlockSummary* s = c->Summary()) m_summaries[c.get()].push_back(*s);
    }
    ++m_blockCount;
    m_inBlock = false;
    return true;
}

bool CKviWriter::SetTarget(const std::string& path) {
    // Once a block is held in memory the target can no longer change, so a table is either
    // streamed as a whole or not at all.
    if (!m_ready || m_blockCount > 0 || m_inBlock || m_stream) return Fail("the target is set before the first block");
    m_stream = std::make_unique<CKviTempFile>(path);
    m_streamFile = std::make_unique<CRawFile>();
    if (!m_stream->Ok() || !m_streamFile->Open(m_stream->Path(), "w")) return Fail(path + ": cannot create a file beside it");
    // Keeps the space, so that the first block starts behind the header.
    const std::vector<BYTE> header(36, 0);  // the header, written last
    std::size_t written = 0;
    if (!m_streamFile->Write(header.data(), header.size(), &written) || written != header.size())
        return Fail(path + ": cannot be written");
    m_target = path;
    return true;
}

bool CKviWriter::Write(const std::string& path) {
    if (!m_ready || m_inBlock || m_written) return Fail(m_error.empty() ? "the table cannot be written now" : m_error);
    // Set before the attempt, so neither a second Write nor a new block is accepted even if this
    // one fails.
    m_written = true;
    m_tableName = Base(path);
    try {
        if (!WriteFiles(path)) {
            // WriteFiles has already put its message in m_error, so only the state is cleared
            // here.
            m_ready = false;
            return false;
        }
    } catch (const WKVO::KvoException& e) {
        // The converters and coders report by exception; callers of Write get false and a message
        // instead.
        return Fail(m_tableName + ": " + e.what());
    }
    return true;
}

bool CKviWriter::WriteFiles(const std::string& path) {
    // The logical descriptors, and every value the .kvi quantises checked
    // before anything is written (settled: S15).
    std::vector<CKviShapeColumn*> shapes;
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        CKviColumn& c = *m_columns[i];
        CLogicalField& logical = *m_logical->Children()[i];
        // Made only now, because widths, counts and boxes are final after the last block.
        logical.descriptor = c.MakeDescriptor(kCodecVersion, m_encoding);
        CPhysicalField& phys = *m_physical->Children()[i];
        phys.parameter = c.Parameter();
        if (auto* s = dynamic_cast<CKviShapeColumn*>(&c)) {
            shapes.push_back(s);
            const auto& summaries = m_summaries[s];
            for (std::size_t b = 0; b < summaries.size(); ++b) {
                // A block without points has no box to quantise.
                if (summaries[b].kind != 2) continue;
                const auto& e = summaries[b].extent;
                try {
                    // Called for its exception alone, the result is dropped: a box that cannot be
                    // expressed in steps from the origin is reported here with its field and
                    // block.
                    QuantiseStep(e.xmin, s->Desc().originX, s->Desc().resolution);
                    QuantiseStep(e.ymin, s->Desc().originY, s->Desc().resolution);
                    QuantiseStep(e.xmax, s->Desc().originX, s->Desc().resolution);
                    QuantiseStep(e.ymax, s->Desc().originY, s->Desc().resolution);
                } catch (const WKVO::KvoException& ex) {
                    m_error = m_tableName + ": field " + s->NameUtf8() + ", block " + std::to_string(b) + ": " + ex.what();
                    return false;
                }
            }
        }
    }
    // A folder in the place of either file is no older table: it stays, and
    // the write fails before anything moves.
    for (const std::string& target : {path, IndexPath(path)}) {
        struct stat st {};
        // lstat does not follow links, so a link to a folder passes: a rename replaces the link,
        // not what it points to. A missing file passes too.
        if (lstat(target.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            m_error = target + ": is a folder";
            return false;
        }
    }
    std::unique_ptr<CKviTempFile> own;
    if (m_stream) {
        // The names are compared as written, so "./a" does not match a target given as "a".
        if (path != m_target) {
            m_error = path + ": the blocks were streamed to " + m_target;
            return false;
        }
        // The table has to know where the streamed blocks end before it writes the rest into the
        // same file.
        m_table->SetStreamedEnd(m_streamFile->Tell());
        m_table->Write(*m_streamFile);
        if (!m_streamFile->Close()) {
            m_error = path + ": cannot be written";
            return false;
        }
    } else {
        own = std::make_unique<CKviTempFile>(path);
        if (!own->Ok()) {
            m_error = path + ": cannot create a file beside it";
            return false;
        }
        if (!WriteSection(*m_table, own->Path(), path, m_error)) return false;
    }
    // From here on both ways are alike: a complete, closed file that waits for its final name.
    CKviTempFile& table = m_stream ? *m_stream : *own;
    const std::string indexPath = IndexPath(path);
    // Without shape fields there is no index. The table is moved first, so if the stale index
    // cannot be removed, the call returns false with the new table already in place.
    if (shapes.empty()) {
        if (!table.MoveTo(path)) {
            m_error = path + ": cannot be renamed into place: " + std::strerror(errno);
            return false;
        }
        // A stale index of an earlier table goes.
        if (unlink(indexPath.c_str()) != 0 && errno != ENOENT) {
            m_error = indexPath + ": the older index cannot be removed: " + std::strerror(errno);
            return false;
        }
        return true;
    }
    CSectionFile index(kCodecVersion, kIndexMagic);
    index.SetEncoding(m_encoding);
    auto* info = index.SectionAs<CInfoSection>(0x31);
    auto* extents = index.SectionAs<CExtentSection>(0x32);
    auto* positions = index.SectionAs<CPositionListSection>(0x36);
    auto* blockIds = index.SectionAs<CIdListSection>(0x34);
    auto* fieldIds = index.SectionAs<CIdListSection>(0x35);
    if (!info || !extents || !positions || !blockIds || !fieldIds) {
        m_error = indexPath + ": the index sections cannot be made";
        return false;
    }
    info->numberA = static_cast<std::uint32_t>(m_blockCount);
    info->numberB = static_cast<std::uint32_t>(shapes.size());
    extents->LinkPositions(positions);
    // The block identifiers and the entries of each extent list below are both in block order, so
    // entry b describes block b.
    for (const auto& block : m_blocks->Children()) blockIds->ids.push_back(block->id);
    for (CKviShapeColumn* s : shapes) {
        CExtentList& list = extents->NewChild();
        list.originX = s->Desc().originX;
        list.originY = s->Desc().originY;
        list.scale = s->Desc().resolution;
        // Blocks without points are added too, with kind 0; leaving them out would shift the later
        // entries.
        for (const SBlockSummary& b : m_summaries[s])
            list.entries.push_back({b.kind, b.extent.xmin, b.extent.ymin, b.extent.xmax, b.extent.ymax});
        fieldIds->ids.push_back(s->logicalId);
    }
    CKviTempFile kvi(indexPath);
    if (!kvi.Ok()) {
        m_error = indexPath + ": cannot create a file beside it";
        return false;
    }
    if (!WriteSection(index, kvi.Path(), indexPath, m_error)) return false;
    // The index goes into place before the table, and only after both are completely written, so a
    // failure up to here leaves the older table as it was.
    if (!kvi.MoveTo(indexPath)) {
        m_error = indexPath + ": cannot be renamed into place: " + std::strerror(errno);
        return false;
    }
    if (!table.MoveTo(path)) {
        // Saved first, because unlink may overwrite errno. The new index is removed so that it
        // does not stand beside a table it was not made for.
        const int cause = errno;
        unlink(indexPath.c_str());
        m_error = path + ": cannot be renamed into place: " + std::strerror(cause);
        return false;
    }
    return true;
}

}  // namespace kvcodec
