/*
 * Opens table files and hands out the readers made for them. The factory copies its settings into
 * a new CTableSource, whose Open looks at the first two words and whose Build reads the file again
 * through a fresh stream: a version word of zero leads to a bit-coded table, another value to a
 * Kvo table. A Kvo table needs Read before Open, and its lookups here answer false until Open has
 * set m_opened. Reading code throws, and the Guarded calls of the source and the factory turn that
 * into false with a filled CIMErrorInfo.
 */
#include "engine/network/model/SourceTables.h"

#include "engine/network/model/BitTable.h"

#include <climits>
#include <cstring>

#include "engine/core/io/Paths.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"
#include "platform/win32/files.h"

namespace {

// Words of the buffer of a table's stream.
constexpr std::uint32_t kTableStreamWords = 4096;

constexpr std::uint32_t kKvoMagicV2 = 0x4B564F32u;
constexpr std::uint32_t kKvoMagicV9 = 0x43444632u;
// A table path as long as the host takes one (the desktop's was 260).
constexpr int kMaxPath = PATH_MAX;

bool IsKvoHeader(std::uint32_t magic, std::uint32_t version) {
    // Each magic goes with its own major version, held in bits 8 to 15. The low byte is free, so
    // version 0x0205 passes with the first magic and 0x0905 only with the second.
    return (magic == kKvoMagicV2 && (version & 0xFF00) == 0x200) || (magic == kKvoMagicV9 && (version & 0xFF00) == 0x900);
}

}  // namespace

bool CreateBoundFieldView(int field, const CMyUnkPtr<CPerFieldObject>& object, CMyUnkPtr<CBoundFieldView>& out) {
    if (object.IsEmpty() || !object->HasField(field)) return false;
    CreateCounted<CBoundFieldView>(out, field, object);
    return true;
}

// ---- the Kvo table reader --------------------------------------------------

void CRoutingKvoTable::Read(CMyUnkPtr<CBitStream> stream, const WCHAR* name, const CFieldSourceMaker& sources) {
    m_stream = std::move(stream);
    m_blockMaker = sources.GetBlockMaker();
    m_blockLayout.Reset();
    m_queryMaker = sources.GetQueryMaker();
    CBitStream& s = *m_stream;
    s.Seek(0);
    const std::uint32_t magic = s.ReadUInt32();
    m_version = s.ReadUInt32();
    if (!IsKvoHeader(magic, m_version)) AfxThrowNotSupportedException();
    CreateCounted<CTableIdentity>(m_identity);
    BYTE id[16];
    s.ReadBits(id, 128);
    m_identity->SetFirst(id);
    m_codePage = s.ReadUInt32();
    const std::uint64_t dir = ReadVarUInt(s, 15);
    // Compared in 64 bits before the cast below; a cast first would turn 0x100000010 into 0x10 and
    // let a bad position pass as a good one.
    if (dir >= s.GetFileLength()) AfxThrowNotSupportedException();
    s.Seek(static_cast<std::uint32_t>(dir));
    m_sections.Read(s);
    m_dictionary.Load(s, m_sections, m_codePage, m_version, name, sources);
    m_blocks.Load(s, m_sections, m_dictionary);
    m_fields.clear();
    m_fieldMap.clear();
    for (int i = 0; i < m_dictionary.GetLogicalFieldCount(); ++i) {
        CMyUnkPtr<CFieldEntry> entry;
        CreateCounted<CFieldEntry>(entry, m_dictionary.GetName(i), i, m_dictionary.LogicalAt(i).kind);
        m_fields.push_back(entry);
        // The map starts as the identity: with three fields it holds 0, 1, 2, so GetField, which
        // goes through it, and GetFieldEntry, which does not, give the same entry.
        m_fieldMap.push_back(i);
    }
}

void CRoutingKvoTable::Open(std::uint32_t option, CMyUnkPtr<CBitStream> spatialIndex, const WCHAR* descriptorPath,
                            const WCHAR* path) {
    m_option = option;
    m_descriptorPath = descriptorPath ? descriptorPath : u"";
    // A table without shape fields has no use for its index.
    if (!m_dictionary.HasFixedRange()) spatialIndex.Reset();
    m_hasSpatialIndex = !spatialIndex.IsEmpty();
    // The reader is made even without an index stream. It then maps table blocks one to one and
    // has no field indexes, and GetBoundField still has an object to bind.
    CreateCounted<CSpatialIndexReader>(m_spatial);
    m_spatial->Open(m_dictionary, m_blocks, *m_identity, spatialIndex);
    m_records.Build(m_blocks);
    m_path = path ? path : u"";
    m_identity->SetDictionary(&m_dictionary);
    // Set last, so that an exception in a step above leaves the lookups of a new table answering
    // false.
    m_opened = true;
}

bool CRoutingKvoTable::GetIdentity(CMyUnkPtr<CTableIdentity>& out) {
    if (!m_opened) return false;
    out = m_identity;
    return true;
}

bool CRoutingKvoTable::GetRecordNumbers(CMyUnkPtr<CRecordNumberView>& out) {
    if (!m_opened) return false;
    out.Reset();
    out.Attach(&m_numberView, m_numberView.GetCountedMember());
    return true;
}

bool CRoutingKvoTable::GetField(int index, CMyUnkPtr<CFieldEntry>& out) {
    if (!m_opened || index < 0 || index >= GetFieldCount()) return false;
    out = m_fields[static_cast<std::size_t>(m_fieldMap[static_cast<std::size_t>(index)])];
    return true;
}

bool CRoutingKvoTable::GetBoundField(int field, CMyUnkPtr<CBoundFieldView>& out) {
    if (!m_opened || field < 0 || field >= m_dictionary.GetLogicalFieldCount() || !m_dictionary.IsFixedPoint(field))
        return false;
    CMyUnkPtr<CPerFieldObject> object;
    object.AssignFrom(m_spatial);
    return Guarded([&] { return CreateBoundFieldView(field, object, out); }, [] { return false; });
}

bool CRoutingKvoTable::CreateSelection(CMyUnkPtr<CBitSetSelection>& out) {
    if (!m_opened) return false;
    CBitSetSelection* s = CreateCounted<CBitSetSelection>(out);
    s->Bits().Reset(m_records.GetTotal());
    s->SetAll();
    return true;
}

bool CRoutingKvoTable::CreateNumbering(CMyUnkPtr<CBlockRecordIndex>& out) {
    if (!m_opened) return false;
    return Guarded(
        [&] {
            CMyUnkPtr<CBlockRecordIndex> made;
            // Built from the blocks apart from m_records and moved to out only when complete, so a
            // failing Build leaves the caller's pointer as it was.
            CreateCounted<CBlockRecordIndex>(made)->Build(m_blocks);
            out = std::move(made);
            return true;
        },
        [](CException*) { return false; });
}

bool CRoutingKvoTable::GetQueryEvaluator(CMyUnkPtr<CQueryEvaluator>& out) {
    if (!m_opened || m_queryMaker == nullptr) return false;
    CMyUnkPtr<CRoutingTableBase> self(static_cast<CRoutingTableBase*>(this));
    return m_queryMaker->CreateEvaluator(self, out);
}

bool CRoutingKvoTable::CreateQueryCache(CMyUnkPtr<CQueryCache>& out) {
    if (!m_opened || m_queryMaker == nullptr) return false;
    CMyUnkPtr<CAttributeIndexCatalog> catalog;
    // The answer is not tested: without a readable descriptor the catalog stays empty, and the
    // query maker is still asked for a cache.
    GetIndexCatalog(catalog);
    return m_queryMaker->CreateQueryCache(catalog, out);
}

bool CRoutingKvoTable::GetIndexCatalog(CMyUnkPtr<CAttributeIndexCatalog>& out) {
    if (!m_opened || m_queryMaker == nullptr) return false;
    if (!m_catalogTried) {
        // Marked before the load, so a missing or unreadable descriptor is looked for once; later
        // calls go by m_catalog alone.
        m_catalogTried = true;
        if (!m_descriptorPath.IsEmpty() && GetFileAttributesW(m_descriptorPath.GetString()) != INVALID_FILE_ATTRIBUTES)
            m_queryMaker->LoadIndexes(*this, m_descriptorPath.GetString(), m_catalog, &m_indexError);
    }
    if (m_catalog.IsEmpty()) return false;
    out = m_catalog;
    return true;
}

bool CRoutingKvoTable::GetFieldEntry(int number, CMyUnkPtr<CFieldEntry>& out) {
    if (!m_opened || number < 0 || number >= GetDictionaryFieldCount()) return false;
    out = m_fields[static_cast<std::size_t>(number)];
    return true;
}

bool CRoutingKvoTable::MapFieldNumber(int number, int* out) {
    if (!m_opened || number < 0 || number >= GetDictionaryFieldCount()) return false;
    *out = m_fieldMap[static_cast<std::size_t>(number)];
    return true;
}

// ---- table sources ---------------------------------------------------------

void CTableSource::ApplySettings(const CMyUnkPtr<CCountedCallback>& resolver, bool hasScale, double scale,
                                 std::uint32_t identifier, std::uint32_t option) {
    if (!resolver.IsEmpty()) m_resolver = resolver;
    if (hasScale) {
        m_scale = scale;
        m_hasScale = true;
    }
    m_identifier = identifier;
    m_option = option;
}

BOOL CTableSource::SetText(CWideString& target, const WCHAR* text) {
    return Guarded(
        [&] {
            // The copy is made first, so when it throws the target keeps its old text. Null is
            // stored as an empty text, which Build and Companion take as not given.
            CWideString copy(text ? text : u"");
            target = copy;
            return TRUE;
        },
        [] { return FALSE; });
}

CWideString CTableSource::Resolve(const WCHAR* path) {
    if (m_resolver.IsEmpty()) CreateCounted<CCountedCallback>(m_resolver, 0);
    WCHAR full[kMaxPath];
    if (!m_resolver->ResolvePath(path, full, kMaxPath)) AfxThrowNotSupportedException();
    return CWideString(full);
}

CWideString CTableSource::Companion(const CWideString& base, const WCHAR* extension) {
    if (!base.IsEmpty()) return Resolve(base.GetString());
    WCHAR out[kMaxPath];
    // Swaps the extension of the data path: for net/a.dat and .kvi the result is net/a.kvi. An
    // empty result means that there is no companion file.
    if (!PathChangeExtension(out, kMaxPath, m_dataPath.GetString(), extension)) return CWideString();
    return CWideString(out);
}

bool CTableSource::Open(const WCHAR* path, CIMErrorInfo* error) {
    return Guarded(
        [&] {
            // A source opens once; m_open is set only at the end, so an open that failed can be
            // tried again.
            if (m_open) ThrowIMException(-5);
            m_dataPath = Resolve(path ? path : u"");
            CMyUnkPtr<CBitStream> stream;
            CreateCounted<CBitStream>(stream, 1);
            stream->Open(m_dataPath.GetString(), 1024);
            m_headerWords[0] = stream->ReadUInt32();
            m_headerWords[1] = stream->ReadUInt32();
            // A Kvo table is read here only for its identity and record count and then dropped;
            // Build makes the lasting one. The two words already taken do no harm, as Read seeks
            // to the start. A bit-coded table waits for Build.
            if (m_headerWords[1] != 0) {
                CMyUnkPtr<CRoutingKvoTable> table;
                CreateCounted<CRoutingKvoTable>(table);
                table->Read(stream, m_name.IsEmpty() ? nullptr : m_name.GetString(), *m_sources);
                m_hasIdentity = table->Identity().GetFirst(m_identityValue);
                m_recordCount = 0;
                // The table's own numbering is filled only by its Open, which is not called here,
                // so a local one counts the records.
                CBlockRecordIndex numbers;
                numbers.Build(table->Blocks());
                m_recordCount = numbers.GetTotal();
            }
            m_open = true;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CTableSource::Build(CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error) {
    return Guarded(
        [&] {
            if (!m_open) ThrowIMException(-5);
            CMyUnkPtr<CBitStream> stream;
            CreateCounted<CBitStream>(stream, 1);
            // Room for several blocks' columns: a block's column reads
            // start at its first column (ColumnBlocks.cpp).
            stream->Open(m_dataPath.GetString(), kTableStreamWords);
            const std::uint32_t identifier = stream->ReadUInt32();
            const std::uint32_t version = stream->ReadUInt32();
            const CWideString spatialPath = Companion(m_spatialBase, u".kvi");
            const CWideString descriptorPath = Companion(m_descriptorBase, u".idi");
            CMyUnkPtr<CBitStream> spatial;
            // The spatial index is optional: without the file the stream stays empty, which the
            // Kvo table's Open accepts.
            if (!spatialPath.IsEmpty() && GetFileAttributesW(spatialPath.GetString()) != INVALID_FILE_ATTRIBUTES) {
                CreateCounted<CBitStream>(spatial, 1);
                spatial->Open(spatialPath.GetString(), 1024);
            }
            const WCHAR* name = m_name.IsEmpty() ? nullptr : m_name.GetString();
            if (version == 0) {
                // Only bit-coded tables are held to the configured identifier; a Kvo table's first
                // word is checked in Read.
                if (identifier != m_identifier) AfxThrowNotSupportedException();
                CMyUnkPtr<CRoutingBitTable> table;
                CreateCounted<CRoutingBitTable>(table);
                table->Open(stream, spatial, m_hasScale ? m_scale : 1.0, name, *m_sources);
                m_recordCount = table->GetRecordCount();
                m_built = true;
                out.AssignFrom(table);
                return true;
            }
            CMyUnkPtr<CRoutingKvoTable> table;
            CreateCounted<CRoutingKvoTable>(table);
            table->Read(stream, name, *m_sources);
            table->Open(m_option, spatial, descriptorPath.GetString(), m_dataPath.GetString());
            m_recordCount = table->GetRecordCount();
            m_built = true;
            out.AssignFrom(table);
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

std::uint32_t CTableSource::GetRecordCount() {
    // Builds a table that is released on return, for its count alone. A failure leaves m_built
    // false, so the next call tries again.
    if (m_open && !m_built && m_headerWords[1] == 0) {
        CMyUnkPtr<CRoutingTableBase> table;
        CIMErrorInfo error;
        Build(table, &error);
    }
    return m_recordCount;
}

bool CTableSource::GetIdentity(BYTE out[16]) const {
    // False for a bit-coded table and for a Kvo table whose identity is sixteen FF bytes, which
    // CTableIdentity takes as not set.
    if (!m_hasIdentity) return false;
    std::memcpy(out, m_identityValue, 16);
    return true;
}

// ---- the factory -------------------------------------------------------------

bool CSourceTableFactory::Open(const WCHAR* path, CMyUnkPtr<CTableSource>& out, CIMErrorInfo* error) {
    return Guarded(
        [&] {
            CMyUnkPtr<CTableSource> source;
            CreateCounted<CTableSource>(source, *m_sources);
            source->ApplySettings(m_resolver, m_hasScale, m_scale, m_identifier, m_option);
            CIMErrorInfo inner;
            // The inner error is thrown on with its code and texts, so the handler below fills the
            // caller's error in the same way for each failure.
            if (!source->Open(path, &inner)) ThrowIMException(inner.Code(), inner.Text1(), inner.Text2());
            out = source;
            return true;
        },
        [&](CException* e) {
            CIMExceptionEx::ReportTo(e, error);
            return false;
        });
}

bool CSourceTableFactory::OpenAndRun(const WCHAR* path, CMyUnkPtr<CRoutingTableBase>& out, CIMErrorInfo* error) {
    CMyUnkPtr<CTableSource> source;
    if (!Open(path, source, error)) return false;
    return source->Build(out, error);
}

bool CreateSourceTableFactory(const CFieldSourceMaker& sources, CMyUnkPtr<CCountedSourceTableFactory>& out) {
    return Guarded(
        [&] {
            CreateCounted<CCountedSourceTableFactory>(out, sources);
            return true;
        },
        [] { return false; });
}
