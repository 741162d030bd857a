/*
 * Turns the in-memory turn objects into flat binary files and reads them back. The turn file is
 * laid out in columns: a header, the segment count of each turn, the street records of all turns,
 * then their direction bytes, so a reader must size every turn before it can fill one.
 * Participation marks are collected in a builder, merged on saving into one entry per record, and
 * written through the map class, which later loads them for lookup by record. File operations
 * answer false on failure, and the engine errors raised inside them are caught and deleted there.
 */
#include "engine/network/build/turns/TurnFiles.h"

#include <algorithm>
#include <memory>

#include "engine/core/io/Coding.h"
#include "engine/core/runtime/Exceptions.h"
#include "platform/mfc/exceptions.h"
#include "platform/mfc/file.h"

namespace netbuild {

namespace {

using decore::LoadInt32;
using decore::LoadUInt32;
using decore::StoreInt32;
using decore::StoreUInt32;

// A file written in one piece: created (or truncated) for reading and
// writing; false, the file closed, when anything fails.
bool WriteAll(const std::u16string& path, const std::vector<BYTE>& bytes) {
    // The whole content is assembled in memory first, so a failure while building it never touches
    // the file on disk.
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeCreate | CFile::modeReadWrite | CFile::typeBinary, &error)) return false;
    try {
        file.Write(bytes.data(), static_cast<UINT>(bytes.size()));
        file.Close();
        return true;
    } catch (CException* e) {
        // The caught exception must be released with Delete, and Abort closes the handle without
        // raising another error, which a second Close could do.
        e->Delete();
        file.Abort();
        return false;
    }
}

// Grows the buffer by four bytes and stores the value there. The offset is taken before the resize
// and the pointer after it, because the resize may move the buffer.
void Put32(std::vector<BYTE>& out, std::uint32_t v) {
    const std::size_t at = out.size();
    out.resize(at + 4);
    StoreUInt32(out.data() + at, v);
}

// Reads exactly n bytes or raises the engine error -16.
void ReadExactly(CFile& file, BYTE* to, std::size_t n) {
    // A zero-length read is skipped, since an empty vector may hand over a null pointer. A short
    // read counts as damage.
    if (n > 0 && file.Read(to, static_cast<UINT>(n)) != n) ThrowIMException(-16);
}

}  // namespace

// Drops earlier content: each segment starts with record -1 and direction 255 (undetermined) until
// it is set. Both arrays get the same length, which the unchecked index accessors rely on.
bool CTurnPath::SetSegmentCount(std::size_t n) {
    try {
        m_records.assign(n, -1);
        m_directions.assign(n, 255);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

bool CTurnPathList::Add(const CMyUnkPtr<CTurnPath>& turn) {
    try {
        // A page is added only when all existing ones are full. Turn 2500 goes to page 2, slot 452
        // (2500 - 2 * 1024).
        if (m_count == m_pages.size() * kPage) m_pages.emplace_back(kPage);
        m_pages[m_count / kPage][m_count % kPage] = turn;
        // Counted only after the handle is stored, so an allocation failure leaves the list with
        // its former count.
        ++m_count;
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void CTurnPathList::GetAt(std::size_t i, CMyUnkPtr<CTurnPath>& out) const {
    if (i >= m_count) ThrowIMException(-16);
    out = m_pages[i / kPage][i % kPage];
}

bool CTurnFileIO::WriteTurns(const std::u16string& path, const CTurnPathList& list) {
    try {
        const std::size_t t = list.GetCount();
        // The handles are fetched once, so the three passes below run over the same turns in the
        // same order; the reader matches the columns by that order alone.
        std::vector<CMyUnkPtr<CTurnPath>> turns(t);
        std::uint64_t s = 0;
        for (std::size_t i = 0; i < t; ++i) {
            list.GetAt(i, turns[i]);
            s += turns[i]->GetSegmentCount();
        }
        std::vector<BYTE> out;
        // A header of 16 bytes, 4 per turn for its count, and 5 per segment (4 for the record, 1
        // for the direction). Two turns of 2 and 3 segments take 16 + 8 + 25 = 49 bytes.
        out.reserve(16 + 4 * t + 5 * s);
        Put32(out, kTurnFileTag);
        Put32(out, kTurnFileVersion);
        Put32(out, static_cast<std::uint32_t>(t));
        Put32(out, static_cast<std::uint32_t>(s));
        for (const auto& turn : turns) Put32(out, static_cast<std::uint32_t>(turn->GetSegmentCount()));
        for (const auto& turn : turns)
            for (std::size_t k = 0; k < turn->GetSegmentCount(); ++k) Put32(out, static_cast<std::uint32_t>(turn->GetRecord(k)));
        for (const auto& turn : turns)
            for (std::size_t k = 0; k < turn->GetSegmentCount(); ++k) out.push_back(turn->GetDirection(k));
        return WriteAll(path, out);
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

// Rebuilds the list column by column. The caller's handle is replaced only after the last byte was
// read and the file closed, so a failed read leaves it as it was.
bool CTurnFileIO::ReadTurns(const std::u16string& path, CMyUnkPtr<CTurnPathList>& out) {
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) return false;
    try {
        BYTE h[16];
        if (file.Read(h, 16) != 16 || LoadUInt32(h) != kTurnFileTag || LoadUInt32(h + 4) != kTurnFileVersion) {
            file.Abort();
            return false;
        }
        const std::uint32_t t = LoadUInt32(h + 8);
        // A count larger than the file cannot hold is damage, not a size.
        if (std::uint64_t{t} * 4 > file.GetLength()) ThrowIMException(-16);
        CMyUnkPtr<CTurnPathList> list(new CTurnPathList);
        // These handles and those in the list refer to the same turn objects, so filling the
        // records and directions through them fills the list's turns too.
        std::vector<CMyUnkPtr<CTurnPath>> turns(t);
        std::vector<BYTE> word(4);
        std::uint64_t segments = 0;
        for (auto& turn : turns) {
            ReadExactly(file, word.data(), 4);
            const std::uint32_t n = LoadUInt32(word.data());
            segments += n;
            // Checked on the running sum before the turn is sized, so a damaged count cannot cause
            // an allocation larger than the file justifies. The sum is 64 bits wide and does not
            // wrap.
            if (segments * 5 > file.GetLength()) ThrowIMException(-16);
            turn = CMyUnkPtr<CTurnPath>(new CTurnPath);
            if (!turn->SetSegmentCount(n) || !list->Add(turn)) ThrowIMException(-16);
        }
        for (auto& turn : turns) {
            std::vector<BYTE> bytes(4 * turn->GetSegmentCount());
            ReadExactly(file, bytes.data(), bytes.size());
            for (std::size_t k = 0; k < turn->GetSegmentCount(); ++k) turn->SetRecord(k, LoadInt32(bytes.data() + 4 * k));
        }
        for (auto& turn : turns) {
            std::vector<BYTE> bytes(turn->GetSegmentCount());
            ReadExactly(file, bytes.data(), bytes.size());
            for (std::size_t k = 0; k < bytes.size(); ++k) turn->SetDirection(k, bytes[k]);
        }
        file.Close();
        out = list;
        return true;
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        return false;
    }
}

bool CTurnFileIO::WriteSimpleTurns(const std::u16string& path, const CTurnPathList& list) {
    try {
        // Room for the three header words. Tag and pair count are stored at the end, when the
        // number of pairs that passed the test is known.
        std::vector<BYTE> out(12, 0);
        std::uint32_t pairs = 0;
        for (std::size_t i = 0; i < list.GetCount(); ++i) {
            CMyUnkPtr<CTurnPath> turn;
            list.GetAt(i, turn);
            if (turn->GetSegmentCount() != 2 || turn->GetRecord(0) == turn->GetRecord(1)) continue;
            Put32(out, static_cast<std::uint32_t>(turn->GetRecord(0)));
            Put32(out, static_cast<std::uint32_t>(turn->GetRecord(1)));
            ++pairs;
        }
        StoreUInt32(out.data(), kTurnPairFileTag);
        StoreUInt32(out.data() + 4, pairs);
        return WriteAll(path, out);  // sorted flag 0: the pairs stand in turn order
    } catch (CException* e) {
        e->Delete();
        return false;
    }
}

bool CTurnParticipationBuilder::Add(std::int32_t record, std::uint8_t direction, std::int32_t kind) {
    try {
        m_marks.push_back({record, direction, kind});
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

// Sorts the marks, then folds them into one entry per record. The marks stay in the builder, so
// more can be added and the file saved again.
bool CTurnParticipationBuilder::Save(const std::u16string& path) {
    m_entries.clear();
    std::sort(m_marks.begin(), m_marks.end(), [](const SMark& a, const SMark& b) {
        // Records are compared unsigned because the file stores them that way and loading demands
        // strictly ascending unsigned numbers.
        const auto ra = static_cast<std::uint32_t>(a.record), rb = static_cast<std::uint32_t>(b.record);
        if (ra != rb) return ra < rb;
        if (a.direction != b.direction) return a.direction < b.direction;
        return a.kind < b.kind;
    });
    auto merge = [&](const SMark& m) {
        // Each kind has two bits, so it must lie in 0 to 3. Kind 2 in direction 0 gives 8, kind 1
        // in direction 1 gives 1, and the merged byte is 9.
        const auto bits = static_cast<std::uint8_t>(m.direction == 0 ? m.kind << 2 : m.kind);
        const auto record = static_cast<std::uint32_t>(m.record);
        if (!m_entries.empty() && m_entries.back().record == record)
            m_entries.back().bits = static_cast<std::uint8_t>(m_entries.back().bits | bits);
        else
            m_entries.push_back({record, bits});
    };
    // A placeholder: its kind 0 keeps it from being merged when the first real mark arrives.
    SMark previous{-1, 255, 0};
    for (const SMark& m : m_marks) {
        // Kinds ascend within a record and direction, so the last mark of such a group carries the
        // largest one. It is merged when the next group begins.
        if (previous.kind != 0 && (m.record != previous.record || m.direction != previous.direction)) merge(previous);
        previous = m;
    }
    // The last group has no successor to trigger its merge.
    if (!m_marks.empty()) merge(previous);
    return CTurnParticipationMap::Write(path, m_entries);
}

bool CTurnParticipationMap::Write(const std::u16string& path, const std::vector<STurnParticipation>& entries) {
    std::vector<BYTE> out;
    out.reserve(12 + 5 * entries.size());
    Put32(out, kTurnParticipationTag);
    Put32(out, kTurnFileVersion);
    Put32(out, static_cast<std::uint32_t>(entries.size()));
    for (const STurnParticipation& e : entries) {
        Put32(out, e.record);
        out.push_back(e.bits);
    }
    return WriteAll(path, out);
}

// The map is emptied first and filled only after the whole file has passed its checks, so a failed
// load leaves it empty and lookups answer 0.
bool CTurnParticipationMap::Load(const std::u16string& path) {
    m_entries.clear();
    CFile file;
    CFileException error;
    if (!file.Open(path.c_str(), CFile::modeRead | CFile::shareDenyWrite | CFile::typeBinary, &error)) return false;
    try {
        BYTE h[12];
        ReadExactly(file, h, 12);
        if (LoadUInt32(h) != kTurnParticipationTag || LoadUInt32(h + 4) != kTurnFileVersion) ThrowIMException(-16);
        const std::uint32_t n = LoadUInt32(h + 8);
        // An entry takes 5 bytes after the 12-byte header. The test comes before the allocation,
        // in 64 bits so that a large count cannot wrap.
        if (std::uint64_t{n} * 5 + 12 > file.GetLength()) ThrowIMException(-16);
        std::vector<BYTE> bytes(std::size_t{n} * 5);
        ReadExactly(file, bytes.data(), bytes.size());
        std::vector<STurnParticipation> entries(n);
        for (std::uint32_t i = 0; i < n; ++i) {
            entries[i] = {LoadUInt32(bytes.data() + 5 * i), bytes[5 * i + 4]};
            // Lookup by key depends on this order, and a repeated record would make its answer
            // ambiguous. The exception ends in the handler below like the other failures.
            if (i > 0 && entries[i].record <= entries[i - 1].record) AfxThrowPlainException();
        }
        file.Close();
        m_entries = std::move(entries);
        return true;
    } catch (CException* e) {
        e->Delete();
        file.Abort();
        m_entries.clear();
        return false;
    }
}

std::uint8_t CTurnParticipationMap::Lookup(std::uint32_t record) const {
    const int i = FindFirst(record);
    return i < 0 ? 0 : m_entries[static_cast<std::size_t>(i)].bits;
}

}  // namespace netbuild
