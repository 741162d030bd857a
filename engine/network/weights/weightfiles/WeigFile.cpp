/*
 * Serves a weights file of two or four per-edge attributes, one float at a time. CWeigFile::Open
 * checks the header and the block table once; OpenBlock then makes small CWeigBlock objects that
 * just note their byte range and record count. The first valid query of a block decodes the whole
 * block into a table of records, and later queries index that table. The blocks decode through the
 * one stream their file owns, so each holds a counted pointer to the file, and a decode moves a
 * read position they share.
 */
#include "engine/network/weights/weightfiles/WeigFile.h"

#include <cstring>

#include "engine/core/text/CaseCompare.h"
#include "engine/network/weights/coding/CoderFactory.h"
#include "platform/mfc/exceptions.h"

namespace netweights {

namespace {

// The order is the attribute number that GetValueEx switches on. Without sectors GetAttributeCount
// is 2, so the last two names are not found.
const char16_t* const kNames[] = {u"Direction", u"BlockID", u"FromAzimuth", u"ToAzimuth"};

}  // namespace

class CWeigBlock final : public CWeightsBlockI {
public:
    CWeigBlock(CWeigFile& file, std::uint32_t block);
    bool GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) override;
    bool GetValue(std::uint32_t slot, std::uint32_t attribute, float* value) override {
        int null = 0;
        float v = 0;
        if (!GetValueEx(slot, attribute, &v, &null) || null) return false;
        *value = v;
        return true;
    }
    CMyUnknownI* GetCountedMember() override { return &m_member; }

private:
    // high and low together make the "Direction" value. from and to keep their default when the
    // file stores no sectors.
    struct SRecord {
        BYTE high = 0, low = 0;
        std::uint16_t blockId = 0;
        BYTE from = kWeigNoSector, to = kWeigNoSector;
    };
    bool Decode();

    CMyUnkMember<CWeigBlock> m_member{this, FALSE};
    // Keeps the file, and with it the stream, alive for as long as m_file is used.
    CMyUnkPtr<CWeightsFileI> m_hold;
    CWeigFile& m_file;
    std::uint32_t m_position = 0, m_end = 0, m_records = 0;
    bool m_decoded = false;
    std::vector<SRecord> m_table;
};

// The block index must be below the block count, or the subtraction would wrap. With 250 records
// at 100 a block, block 2 starts at record 200 and holds min(100, 50) = 50.
CWeigBlock::CWeigBlock(CWeigFile& file, std::uint32_t block) : m_hold(&file), m_file(file) {
    m_position = file.m_offsets[block];
    m_end = file.m_offsets[block + 1];
    const std::uint64_t first = std::uint64_t{block} * file.m_perBlock;
    m_records = static_cast<std::uint32_t>(std::min<std::uint64_t>(file.m_perBlock, file.m_total - first));
}

// Only success is remembered, so a block that failed is tried again at its next query. The size
// check also bounds the table allocated below: 1000 records need at least 125 bytes.
bool CWeigBlock::Decode() {
    if (m_decoded) return true;
    CBitStream& s = *m_file.m_stream;
    // The block lies in the file with a raw bit for every record.
    if (m_end < m_position || m_end > s.GetFileLength() || (std::uint64_t{m_end} - m_position) * 8 < m_records)
        return false;
    try {
        s.Seek(m_position);
        auto values = netcoders::CreateFieldCoderByCode(11, nullptr);
        auto codes = netcoders::CreateFieldCoderByCode(13, nullptr);
        std::unique_ptr<netcoders::CFieldCoder> sectors;
        if (m_file.m_azimuths) sectors = netcoders::CreateFieldCoderByCode(1, nullptr);
        values->SetStream(&s);
        codes->SetStream(&s);
        if (sectors) sectors->SetStream(&s);
        // The coders share one stream, so they must begin in the order their columns are stored.
        values->Begin();
        codes->Begin();
        if (sectors) sectors->Begin();
        auto next = [](netcoders::CFieldCoder& c) {
            // The buffer starts zeroed, so a coder that writes fewer than four bytes still gives a
            // defined number.
            BYTE decoded[16] = {};
            netcoders::CCodedValue v;
            v.dest = decoded;
            c.Read(v);
            std::uint32_t x;
            std::memcpy(&x, decoded, 4);
            return x;
        };
        std::vector<SRecord> table(m_records);
        for (SRecord& r : table) {
            // The values of a record are interleaved in the stream and must be read in this order.
            // The cast keeps the low 16 bits: 70000 becomes 4464.
            r.blockId = static_cast<std::uint16_t>(next(*values));
            r.low = static_cast<BYTE>(next(*codes));
            if (sectors) {
                r.from = static_cast<BYTE>(next(*sectors));
                r.to = static_cast<BYTE>(next(*sectors));
            }
            r.high = static_cast<BYTE>(s.ReadBitValue());
        }
        values->End();
        codes->End();
        if (sectors) sectors->End();
        // The table is kept only once every record and the End calls have gone through, so a
        // partial one is never queried.
        m_table = std::move(table);
        m_decoded = true;
    } catch (CException* e) {
        e->Delete();
        m_table.clear();
    }
    return m_decoded;
}

bool CWeigBlock::GetValueEx(std::uint32_t slot, std::uint32_t attribute, float* value, int* isNull) {
    // The range tests come first, so a bad index costs no decode and the slot always lies inside
    // the table.
    if (slot >= m_records || attribute > 3 || !Decode()) return false;
    const SRecord& r = m_table[slot];
    int null = 0;
    float v = 0;
    switch (attribute) {
    // A set high bit adds 4: high 1 with low 2 gives 6.
    case 0: v = static_cast<float>((r.high ? 4 : 0) | r.low); break;
    case 1: v = static_cast<float>(r.blockId); break;
    default: {
        const BYTE sector = attribute == 2 ? r.from : r.to;
        // Sector 0 is a null with value 0. Sector 3 gives 0 degrees and sector 4 gives 330.
        if (sector == 0)
            null = 1;
        else
            v = WeigSectorDegrees(sector);
    }
    }
    *value = v;
    *isNull = null;
    return true;
}

CWeigFile::~CWeigFile() = default;

void CWeigFile::Open(const std::u16string& path) {
    // Set before the first read, so that an exception from the stream itself already has a text;
    // refuse replaces it and success clears it.
    m_fault = u"the file does not read";
    m_stream = std::make_unique<CBitStream>(1);
    CBitStream& s = *m_stream;
    s.Open(path.c_str(), 1024);
    auto refuse = [&](const char16_t* why) {
        m_fault = why;
        netcoders::ThrowDamaged(s);
    };
    // Five header words take 20 bytes, and even a file of no records has one block position of 4.
    if (s.GetFileLength() < 24) refuse(u"the file ends inside its header");
    if (s.ReadUInt32() != kWeigTag) refuse(u"not a WEIG weights file");
    m_total = s.ReadUInt32();
    m_word8 = s.ReadUInt32();
    m_perBlock = s.ReadUInt32();
    m_azimuths = s.ReadUInt32() != 0;
    if (m_perBlock == 0) refuse(u"no records per block");
    // Rounds up in 64 bits so the sum cannot wrap: 250 records at 100 a block give 3 blocks.
    const std::uint64_t blocks = (std::uint64_t{m_total} + m_perBlock - 1) / m_perBlock;
    // Tested before the resize, so a damaged count cannot ask for a huge table.
    if ((blocks + 1) * 4 > s.GetFileLength() - 20) refuse(u"the block table runs past the end of the file");
    m_offsets.resize(static_cast<std::size_t>(blocks) + 1);
    for (std::uint32_t& o : m_offsets) o = s.ReadUInt32();
    if (const char16_t* fault = BlockTableFault(m_offsets, 20 + 4 * (blocks + 1), s.GetFileLength(), m_perBlock, m_total))
        refuse(fault);
    m_fault = nullptr;
}

bool CWeigFile::FindAttribute(const char16_t* name, std::uint32_t* index) const {
    for (std::uint32_t i = 0; i < GetAttributeCount(); ++i)
        if (WideStrCompareNoCase(kNames[i], name) == 0) {
            *index = i;
            return true;
        }
    return false;
}

bool CWeigFile::GetAttributeKind(std::uint32_t index, BYTE* kind) const {
    if (index >= GetAttributeCount()) return false;
    *kind = 99;
    return true;
}

bool CWeigFile::GetAttributeName(std::uint32_t index, const char16_t** name) const {
    if (index >= GetAttributeCount()) return false;
    *name = kNames[index];
    return true;
}

bool CWeigFile::GetAttributeFlag(std::uint32_t index, int* flag) const {
    if (index >= GetAttributeCount()) return false;
    *flag = 0;
    return true;
}

bool CWeigFile::GetAttributeScale(std::uint32_t index, float* scale) const {
    if (index >= GetAttributeCount()) return false;
    *scale = index >= 2 ? 30.0f : 1.0f;
    return true;
}

// Does no range check. A record past the end gets a block that OpenBlock refuses or a slot that
// GetValueEx refuses.
bool CWeigFile::SplitRecord(std::uint32_t record, std::uint32_t* block, std::uint32_t* slot) const {
    *block = record / m_perBlock;
    *slot = record % m_perBlock;
    return true;
}

void CWeigFile::OpenBlock(std::uint32_t block, CMyUnkPtr<CWeightsBlockI>& out) {
    if (block >= GetBlockCount()) AfxThrowArchiveException(CArchiveException::badIndex, m_stream->GetPath());
    // Built aside, so out is unchanged when construction throws.
    CMyUnkPtr<CWeightsBlockI> fresh;
    CreateCounted<CWeigBlock>(fresh, *this, block);
    out = std::move(fresh);
}

}  // namespace netweights
