/*
 * Loads a table's field dictionary from a bit stream and answers look-ups on it. A directory maps
 * section GUIDs to byte positions; section 21 gives the physical fields (id, compression, size)
 * and section 22 the logical ones (link, type, parameters). The physical fields must be read
 * first, because each logical field is tied to one of them by the GUID in its parameters. Damaged
 * counts, lengths or positions raise the archive exception. The look-ups at the end work on the
 * lists Load has built, while ScanFixedRange goes through section 22 by itself and fills none of
 * them.
 */
#include "engine/network/model/FieldDictionary.h"

#include <cstring>

#include "engine/core/text/CaseCompare.h"
#include "engine/table/Formatters.h"
#include "engine/table/LogicalTypes.h"
#include "platform/mfc/exceptions.h"

namespace {

// The last eight bytes are taken from d with the highest first, so a literal reads in the order of
// the stored bytes: 0x8F8CAB0C96795C94 gives 8F 8C AB 0C 96 79 5C 94.
constexpr GUID Guid(std::uint32_t a, std::uint16_t b, std::uint16_t c, std::uint64_t d) {
    return GUID{a, b, c, {static_cast<BYTE>(d >> 56), static_cast<BYTE>(d >> 48), static_cast<BYTE>(d >> 40),
                          static_cast<BYTE>(d >> 32), static_cast<BYTE>(d >> 24), static_cast<BYTE>(d >> 16),
                          static_cast<BYTE>(d >> 8), static_cast<BYTE>(d)}};
}

// A GUID's 16 bytes have no padding, so comparing the bytes is comparing the values.
bool Same(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }

struct KindRow {
    GUID type;
    int kind;
};

// FILE FORMAT: logical-type GUIDs as the tables store them, with the value
// source each is read by. The other types of the format are kept by their
// parameters only (ValueKindOfType).

constexpr KindRow kKinds[] = {
    {Guid(0x311007F4, 0x40B6, 0x418C, 0x8F8CAB0C96795C94ull), kValueKindText},
    {Guid(0x83C74306, 0xB871, 0x433E, 0xAFE09F904D44C555ull), kValueKindInt},
    {Guid(0x850B72FE, 0x5423, 0x4BA1, 0x8353F36F7182AFA7ull), kValueKindDouble},
    {Guid(0x452B340D, 0xAFE1, 0x4FA7, 0xAB2E38D0D9CADE05ull), kValueKindTextInt},
    {Guid(0x61C94F03, 0x60A1, 0x46A5, 0xA04E4D2646B45185ull), kValueKindTextDecimal},
    {Guid(0x846CDCA3, 0x4144, 0x4160, 0xA6D3E1C8D3C343CFull), kValueKindFixedPoint},
    {Guid(0x9E6499A2, 0xAADE, 0x4AED, 0xB9C0F83D7B743B86ull), kValueKindDate},
};

// FILE FORMAT: compressions whose integers are 64 bits wide.
constexpr GUID kWide1 = Guid(0x9710052E, 0x4565, 0x493D, 0xBDCB5273C15C0C4Cull);
constexpr GUID kWide2 = Guid(0xCF0843E2, 0x572B, 0x4934, 0x98EF365150272882ull);

[[noreturn]] void Corrupt() { AfxThrowArchiveException(CArchiveException::badIndex); }

// Sections are named by GUIDs that hold the section number in Data1 and zeros elsewhere.
GUID SectionGuid(std::uint32_t n) {
    GUID g{};
    g.Data1 = n;
    return g;
}

// A count read from the file, checked against the bytes each item needs.
std::uint32_t Count(CBitStream& stream, std::uint64_t bytesPerItem) {
    const std::uint64_t n = ReadVarUInt(stream, 7);
    // A position already past the end leaves 0 bytes, so that the subtraction cannot wrap; only a
    // count of 0 then passes.
    const std::uint64_t left = stream.GetFileLength() > stream.GetBytePosition() ? stream.GetFileLength() - stream.GetBytePosition() : 0;
    // The cap is tested first and keeps the product from overflowing. With 100 bytes left and 17
    // an item, 5 items (85 bytes) pass and 6 (102) are refused, so callers can size their vectors
    // by the result.
    if (n > 0xFFFFFFF || n * bytesPerItem > left) Corrupt();
    return static_cast<std::uint32_t>(n);
}

// The box of a fixed-point source's parameters is not empty.
bool HasValidRange(const CFieldSource& source) {
    const std::int32_t* w = source.FixedWords();
    // Words 0 and 1 are the low corner, 2 and 3 the high one. Equal corners pass: the high corner
    // belongs to the box.
    return w[0] <= w[2] && w[1] <= w[3];
}

}  // namespace

void RequireInside(CBitStream& stream) {
    // Standing exactly at the end is allowed, as after a last section that fills the file.
    if (stream.GetBytePosition() > stream.GetFileLength()) Corrupt();
}

// Looks in kKinds first, so a type listed there never falls back to the kept kind. On false, kind
// is left as it was; the readers here treat that as damage.
bool ValueKindOfType(const GUID& type, int* kind) {
    for (const KindRow& r : kKinds) {
        if (Same(r.type, type)) {
            *kind = r.kind;
            return true;
        }
    }
    // The other logical types of the table format are kept by their
    // parameters only.
    if (kvodb_utils::FindLogicalType(type) >= 0) {
        *kind = kValueKindKept;
        return true;
    }
    return false;
}

void CSectionDirectory::Read(CBitStream& stream) {
    // An entry is counted as 17 bytes: 16 for the GUID and one for the position.
    const std::uint32_t n = Count(stream, 17);
    m_entries.clear();
    m_entries.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i) {
        CSectionEntry e;
        stream.ReadGuid(&e.id);
        e.position = ReadVarUInt(stream, 15);
        // The position must also fit 32 bits, because SeekTo narrows it to that.
        if (e.position >= stream.GetFileLength() || e.position > 0xFFFFFFFFu) Corrupt();
        m_entries.push_back(e);
    }
    RequireInside(stream);
}

bool CSectionDirectory::Find(std::uint32_t n, std::uint64_t* position) const {
    const GUID id = SectionGuid(n);
    // With duplicate ids the first entry wins.
    for (const CSectionEntry& e : m_entries) {
        if (Same(e.id, id)) {
            *position = e.position;
            return true;
        }
    }
    return false;
}

bool CSectionDirectory::SeekTo(CBitStream& stream, std::uint32_t n) const {
    std::uint64_t position = 0;
    // A section that is not listed leaves the stream where it stood; callers take that as an
    // absent section, not as damage.
    if (!Find(n, &position)) return false;
    stream.Seek(static_cast<std::uint32_t>(position));
    return true;
}

void CFieldDictionary::Load(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t loadValue,
                            std::uint32_t version, const WCHAR* name, const CFieldSourceMaker& sources) {
    m_loadValue = loadValue;
    m_name = name ? name : u"";
    try {
        ReadPhysical(stream, sections);
        ReadLogical(stream, sections, version, name, sources);
    } catch (...) {
        // A failure in either section drops the lists of both, so no half-linked fields stay
        // behind, and the exception goes on to the caller.
        m_physical.clear();
        m_selectedPhysical.clear();
        m_logical.clear();
        m_enabled.clear();
        m_nameField = -1;
        throw;
    }
    m_loaded = true;
}

void CFieldDictionary::ReadPhysical(CBitStream& stream, const CSectionDirectory& sections) {
    // No section 21 means no physical fields are added here, which is no error in itself; a
    // logical field that then finds no partner raises the not-supported exception.
    if (!sections.SeekTo(stream, 21)) return;
    const std::uint32_t p = Count(stream, 33);
    m_physical.resize(p);
    for (std::uint32_t i = 0; i < p; ++i) {
        Physical& f = m_physical[i];
        stream.ReadGuid(&f.id);
        stream.ReadGuid(&f.compression);
        f.compressionSet = !Same(f.compression, GUID{});
        f.size = static_cast<std::uint32_t>(ReadVarUInt(stream, 7));
        // The list holds indexes into m_physical, and FindPhysicalField searches by way of it.
        m_selectedPhysical.push_back(static_cast<int>(i));
    }
    RequireInside(stream);
}

void CFieldDictionary::ReadLogical(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t version,
                                   const WCHAR* name, const CFieldSourceMaker& sources) {
    // Without section 22 the method ends here, so even a given name adds no field.
    if (!sections.SeekTo(stream, 22)) return;
    const std::uint32_t l = Count(stream, 34);
    const bool named = name && *name;
    // A given name takes one more slot, at index l after the file's own fields.
    m_logical.resize(l + (named ? 1 : 0));
    for (std::uint32_t i = 0; i < l; ++i) {
        Logical& f = m_logical[i];
        CFieldLink link;
        sources.ReadFieldLink(m_loadValue, stream, &link);
        f.id = link.id;
        f.name = link.name;
        stream.ReadGuid(&f.type);
        const std::uint64_t n = ReadVarUInt(stream, 7);
        // n is the byte length of the field's parameters. Bounding it by the file's length also
        // keeps the bit count of the skip below from overflowing.
        if (n > stream.GetFileLength()) Corrupt();
        if (!ValueKindOfType(f.type, &f.kind)) Corrupt();
        f.source = sources.Create(f.kind, m_loadValue);
        const std::uint32_t used = f.source->ReadParams(stream, version);
        // The source may read less than n but not more, or the subtraction below would wrap. With
        // n = 60 and 52 bytes used, 64 bits are skipped and the next field starts in its place.
        if (used > n) Corrupt();
        stream.SkipBits(8 * (n - used));
        RequireInside(stream);
        // Link to the physical field named by the parameters.
        GUID physicalId{};
        f.source->GetParamsId(&physicalId);
        int p = -1;
        // The parameters were readable but name an unknown physical field, so this raises
        // not-supported instead of the archive exception.
        if (!FindPhysicalField(physicalId, &p)) AfxThrowNotSupportedException();
        f.physical = p;
        Physical& ph = m_physical[static_cast<std::size_t>(p)];
        // Several logical fields may share one physical field; this counts them.
        ++ph.linked;
        if (f.kind == kValueKindInt) {
            // The logical type does not tell the integer's width; the physical field's compression
            // does: 8 bytes for these two, else 4.
            const bool wide = Same(ph.compression, kWide1) || Same(ph.compression, kWide2);
            f.width = wide ? 8 : 4;
            f.valueSize = f.width;
        } else if (f.kind == kValueKindText) {
            f.noValueTable = true;
        } else if (f.kind == kValueKindFixedPoint) {
            f.hasRange = HasValidRange(*f.source);
        }
        // Only a width still at 0 takes the physical size; integer fields have theirs from above.
        if (f.width == 0) f.width = ph.size;
        f.enabled = true;
    }
    if (named) {
        Logical& v = m_logical[l];
        v.kind = kValueKindText;
        v.valueSize = 10;
        v.width = 4;
        bool clash = false;
        // The added name must differ from the file's field names by more than case: "Name" clashes
        // with "NAME". On a clash the slot stays in m_logical, but m_name is emptied and
        // m_nameField is not set.
        for (std::uint32_t i = 0; i < l && !clash; ++i) clash = WideStrCompareNoCase(m_logical[i].name.GetString(), name) == 0;
        if (clash) {
            m_name.Empty();
        } else {
            v.name = name;
            v.enabled = true;
            m_nameField = static_cast<int>(l);
        }
    }
    for (std::size_t i = 0; i < m_logical.size(); ++i) {
        if (!m_logical[i].enabled) continue;
        m_enabled.push_back(static_cast<int>(i));
        // One enabled field with a box that is not empty is enough to set this.
        if (m_logical[i].hasRange) m_fixedRange = true;
    }
}

bool CFieldDictionary::ScanFixedRange(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t codePage,
                                      std::uint32_t version, const CFieldSourceMaker& sources) {
    // Answers whether section 22 has a fixed-point field with a box that is not empty, without
    // linking physical fields. It stops at the first one found, leaving the stream inside the
    // section.
    if (!sections.SeekTo(stream, 22)) return false;
    const std::uint32_t l = Count(stream, 34);
    for (std::uint32_t i = 0; i < l; ++i) {
        sources.SkipFieldLink(stream);
        GUID type;
        stream.ReadGuid(&type);
        const std::uint64_t n = ReadVarUInt(stream, 7);
        int kind = kValueKindKept;
        if (n > stream.GetFileLength() || !ValueKindOfType(type, &kind)) Corrupt();
        if (kind != kValueKindFixedPoint) {
            // Other kinds are passed by their length alone, with no source made for them.
            stream.SkipBits(8 * n);
            continue;
        }
        std::unique_ptr<CFieldSource> source = sources.Create(kind, codePage);
        if (source->ReadParams(stream, version) > n) Corrupt();
        if (HasValidRange(*source)) return true;
    }
    return false;
}

bool CFieldDictionary::IsLinkedField(int i) const {
    // The answer is false until a Load has succeeded.
    if (!m_loaded || i < 0 || i >= GetLogicalFieldCount()) return false;
    const int p = LogicalAt(i).physical;
    return p >= 0 && m_physical[static_cast<std::size_t>(p)].selected;
}

bool CFieldDictionary::GetLogicalFieldId(int i, GUID* out) const {
    if (i < 0 || i >= GetLogicalFieldCount()) return false;
    *out = LogicalAt(i).id;
    return true;
}

bool CFieldDictionary::FindLogicalField(const GUID& id, int* out) const {
    for (int i = 0; i < GetLogicalFieldCount(); ++i) {
        if (Same(LogicalAt(i).id, id)) {
            *out = i;
            return true;
        }
    }
    return false;
}

bool CFieldDictionary::FindPhysicalField(const GUID& id, int* out) const {
    for (int i = 0; i < GetPhysicalFieldCount(); ++i) {
        // The match gives the index in m_physical, not the place in the selected list: if that
        // list is 0, 2, a match at i = 1 gives 2.
        if (Same(PhysicalAt(i).id, id)) {
            *out = m_selectedPhysical[static_cast<std::size_t>(i)];
            return true;
        }
    }
    return false;
}

bool CFieldDictionary::FindFieldByName(const WCHAR* name, int* out) const {
    for (int i = 0; i < GetLogicalFieldCount(); ++i) {
        if (WideStrCompareNoCase(GetName(i).GetString(), name) == 0) {
            *out = i;
            return true;
        }
    }
    return false;
}

// Null for a field that is not fixed-point, which the three getters below turn into false. The
// dictionary keeps ownership of the source.
const CFieldSource* CFieldDictionary::FixedSource(int i) const {
    if (!IsFixedPoint(i)) return nullptr;
    return LogicalAt(i).source.get();
}

bool CFieldDictionary::GetFixedFactor(int i, double* factor) const {
    const CFieldSource* s = FixedSource(i);
    if (!s) return false;
    *factor = s->FixedDoubles()[1];
    return true;
}

bool CFieldDictionary::GetFixedScale(int i, double* offset, double* factor) const {
    const CFieldSource* s = FixedSource(i);
    if (!s) return false;
    // The caller's offset must have room for two doubles.
    offset[0] = s->FixedDoubles()[2];
    offset[1] = s->FixedDoubles()[3];
    *factor = s->FixedDoubles()[1];
    return true;
}

bool CFieldDictionary::GetFixedRange(int i, std::int32_t out[4]) const {
    const CFieldSource* s = FixedSource(i);
    if (!s) return false;
    const std::int32_t* w = s->FixedWords();
    out[0] = w[0];
    out[1] = w[1];
    // The stored high corner is inclusive and the one given out is exclusive: words 0, 0, 99, 49
    // become 0, 0, 100, 50. An empty box is not refused here.
    out[2] = w[2] + 1;
    out[3] = w[3] + 1;
    return true;
}

bool CFieldDictionary::GetNameFieldIndex(int* out) const {
    // Negative when no name field was added: no name given, a clash, or no section 22.
    if (m_nameField < 0) return false;
    *out = m_nameField;
    return true;
}

bool CFieldDictionary::GetObjectIdField(int* out) const {
    for (int i = 0; i < GetLogicalFieldCount(); ++i) {
        const kvodb_utils::LogicalTypeInfo* row = kvodb_utils::FindLogicalTypeRow(LogicalAt(i).type);
        // The object id field is known by its type's formatter variant, not by its name; the first
        // such field wins.
        if (row && row->variant == kvodb_utils::FormatterVariant::Oid) {
            *out = i;
            return true;
        }
    }
    return false;
}
