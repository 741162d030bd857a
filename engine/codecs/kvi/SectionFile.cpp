/*
 * Builds, writes and reads back a container of sections, which the section factory makes on first
 * request and a map keeps in file order. Write runs front to back: a header with an empty
 * directory slot, each section's payload and descriptor, then the directory; last it returns to
 * fill the slot, as the directory's position is known only by then. The two readers decode header
 * and directory from a bit reader.
 */
#include "engine/codecs/kvi/SectionFile.h"

#include "engine/codecs/object/CodecFactory.h"
#include "engine/codecs/object/RawFile.h"
#include "engine/core/io/Coding.h"

namespace kvcodec {

std::uint64_t ReadSectionHeader(CBitReader& in, SSectionHeader& out) {
    // The directory position takes only as many v15 units as it needs, so the answer can fall
    // short of the 36-byte header: with one unit the read ends at byte 30, after 240 bits.
    const std::uint64_t start = in.Position();
    out.magic = in.ReadWord();
    out.version = in.ReadWord();
    out.fileId = in.ReadGuid();
    out.encoding = in.ReadWord();
    out.directory = in.ReadVU15();
    return in.Position() - start;
}

std::uint64_t ReadSectionDirectory(CBitReader& in, std::vector<std::pair<GUID, std::uint64_t>>& out) {
    const std::uint64_t start = in.Position();
    const std::uint64_t n = in.ReadVU7();
    // An entry needs at least 128 bits of id and one 16-bit unit, so with 300 bits left a count of
    // 3 throws, since only 2 fit.
    if (n > in.Available() / (128 + 16)) WKVO::ThrowKvo(u"section directory: count beyond the input");
    out.clear();
    for (std::uint64_t i = 0; i < n; ++i) {
        const GUID id = in.ReadGuid();
        out.push_back({id, in.ReadVU15()});
    }
    return in.Position() - start;
}

bool CSectionFile::SIdLess::operator()(const GUID& a, const GUID& b) const { return CompareGuidFile(a, b) < 0; }

CSectionFile::CSectionFile(std::uint32_t version, std::uint32_t magic)
    : m_version(version), m_magic(magic), m_fileId(NewCodecGuid()) {}

CSection* CSectionFile::Section(const GUID& id) {
    auto it = m_sections.find(id);
    if (it != m_sections.end()) return it->second.get();
    std::unique_ptr<CCodecObject> made = CreateSectionFromGlobalFactory(m_version, id);
    auto* section = dynamic_cast<CSection*>(made.get());
    if (!section) return nullptr;
    // The cast points at the same object, so made must let go before the map owns it; after a
    // failed cast made still frees it.
    made.release();
    m_sections.emplace(id, std::unique_ptr<CSection>(section));
    return section;
}

namespace {

void Put(COutputStream& out, const std::vector<BYTE>& bytes) {
    std::size_t written = 0;
    if (!out.Write(bytes.data(), bytes.size(), &written) || written != bytes.size()) WKVO::ThrowKvo(u"write failed");
}

}  // namespace

void CSectionFile::Write(COutputStream& out) {
    if (MajorOf(m_version) != 2) WKVO::ThrowKvo(WKVO::kNoRealization);
    std::vector<BYTE> header(36, 0);
    decore::StoreUInt32(header.data(), m_magic);
    decore::StoreUInt32(header.data() + 4, m_version);
    WriteGuidLE(m_fileId, header.data() + 8);
    decore::StoreUInt32(header.data() + 24, m_encoding);
    if (!out.Seek(0)) WKVO::ThrowKvo(u"seek failed");
    Put(out, header);
    if (m_streamedEnd && !out.Seek(m_streamedEnd)) WKVO::ThrowKvo(u"seek failed");
    std::vector<std::pair<GUID, std::uint64_t>> directory;
    for (auto& [id, section] : m_sections) {
        section->WritePayload(out);
        directory.push_back({id, out.Tell()});
        section->Write(out);
    }
    const std::uint64_t at = out.Tell();
    std::vector<BYTE> dir;
    CBitWriter w(dir);
    w.WriteVU7(directory.size());
    for (const auto& [id, pos] : directory) {
        w.WriteGuid(id);
        w.WriteVU15(pos);
    }
    Put(out, dir);
    std::vector<BYTE> slot;
    CBitWriter s(slot);
    s.WriteVU15(at);
    // The slot is bytes 28 to 35; a longer encoding would run into the first section at 36.
    if (slot.size() > 8) WKVO::ThrowKvo(u"directory position beyond the header's slot");
    if (!out.Seek(28)) WKVO::ThrowKvo(u"seek failed");
    Put(out, slot);
    out.Seek(at + dir.size());
}

bool CSectionFile::WriteTo(const std::string& path) {
    // Tested before Open, because opening replaces an existing file and Write would throw too late
    // to keep it.
    if (MajorOf(m_version) != 2) WKVO::ThrowKvo(WKVO::kNoRealization);
    CRawFile f;
    if (!f.Open(path, "w")) return false;
    Write(f);
    return f.Close();
}

}  // namespace kvcodec
