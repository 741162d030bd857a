// The field dictionary of a compressed table: physical fields (section 21:
// identifier, compression id, size number) and logical fields (section 22:
// identifier, name, value type and the parameters of its value source),
// each logical field linked to the physical field that holds its data.
//
// Section ids are 16-byte values whose first dword is the section number and
// whose other bytes are zero. The directory is a 7-bit-group entry count,
// then per entry the id and a 15-bit-group byte position.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/text/WideString.h"
#include "engine/network/model/BitStream.h"
#include "engine/network/model/FieldSource.h"
#include "platform/win32/types.h"

struct CSectionEntry {
    GUID id{};
    std::uint64_t position = 0;
};

class CSectionDirectory {
public:
    // Reads the directory at the stream's position; every position must lie
    // inside the file (archive exception, cause 5, otherwise).
    void Read(CBitStream& stream);
    // Position of section n; false when absent.
    bool Find(std::uint32_t n, std::uint64_t* position) const;
    // Seeks the stream to section n; false when absent.
    bool SeekTo(CBitStream& stream, std::uint32_t n) const;
    const std::vector<CSectionEntry>& Entries() const { return m_entries; }

private:
    std::vector<CSectionEntry> m_entries;
};

// Raises the archive exception (cause 5) when the stream has read past the
// end of its file (the zero bytes that complete a partial last word).
void RequireInside(CBitStream& stream);

// Value type kinds of the logical fields.
enum : int {
    kValueKindText = 0,
    kValueKindInt = 1,
    kValueKindDouble = 2,
    kValueKindTextInt = 3,
    kValueKindTextDecimal = 4,
    kValueKindFixedPoint = 7,
    kValueKindDate = 8,
    kValueKindKept = -1,
};

// Kind of a type GUID; false for a type that no table carries.
bool ValueKindOfType(const GUID& type, int* kind);

class CFieldDictionary {
public:
    struct Physical {
        GUID id{};
        GUID compression{};
        bool compressionSet = false;
        std::uint32_t size = 0;
        std::uint32_t linked = 0;
        bool selected = true;
    };
    struct Logical {
        GUID id{};
        std::int32_t physical = -1;
        bool enabled = false;
        CWideString name;
        GUID type{};
        int kind = kValueKindKept;
        std::unique_ptr<CFieldSource> source;
        std::uint32_t valueSize = 0;
        std::uint32_t width = 0;
        bool hasRange = false;
        bool noValueTable = false;
    };

    CFieldDictionary() = default;

    // Reads sections 21 and 22. loadValue is the header word after the
    // identity (the code-page id of names and texts); version the header's
    // version word; name, when not empty, becomes a virtual text field.
    // The logical fields' sources come from sources.
    void Load(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t loadValue,
              std::uint32_t version, const WCHAR* name, const CFieldSourceMaker& sources);

    int GetPhysicalFieldCount() const { return static_cast<int>(m_selectedPhysical.size()); }
    const Physical& PhysicalAt(int i) const { return m_physical[static_cast<std::size_t>(m_selectedPhysical[static_cast<std::size_t>(i)])]; }
    int GetPhysicalFieldSize(int i) const { return static_cast<int>(PhysicalAt(i).size); }
    bool GetCompressionId(int i, GUID* out) const {
        *out = PhysicalAt(i).compression;
        return true;
    }
    bool HasCompressionId(int i) const { return PhysicalAt(i).compressionSet; }

    // Enabled logical fields.
    int GetLogicalFieldCount() const { return static_cast<int>(m_enabled.size()); }
    const Logical& LogicalAt(int i) const { return m_logical[static_cast<std::size_t>(m_enabled[static_cast<std::size_t>(i)])]; }
    const CWideString& GetName(int i) const { return LogicalAt(i).name; }
    CFieldSource* GetValueSource(int i) const { return LogicalAt(i).source.get(); }
    int GetPhysicalFieldOf(int i) const { return LogicalAt(i).physical; }
    std::uint32_t GetValueWidth(int i) const { return LogicalAt(i).width; }
    std::uint32_t GetValueSize(int i) const { return LogicalAt(i).valueSize; }
    // A loaded field whose source links a selected physical field.
    bool IsLinkedField(int i) const;
    bool GetLogicalFieldId(int i, GUID* out) const;
    bool FindLogicalField(const GUID& id, int* out) const;
    bool FindPhysicalField(const GUID& id, int* out) const;
    bool FindFieldByName(const WCHAR* name, int* out) const;
    std::uint32_t GetLoadValue() const { return m_loadValue; }
    bool HasFixedRange() const { return m_fixedRange; }
    // Without loading: whether section 22 holds a fixed-point field with a
    // valid range.
    static bool ScanFixedRange(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t codePage,
                               std::uint32_t version, const CFieldSourceMaker& sources);

    // Fixed-point (shape) fields.
    bool IsFixedPoint(int i) const { return LogicalAt(i).kind == kValueKindFixedPoint; }
    // Factor (the grid size) of fixed-point field i.
    bool GetFixedFactor(int i, double* factor) const;
    // Offset (x, y origin) and factor.
    bool GetFixedScale(int i, double* offset, double* factor) const;
    // The box of the field (x-min, y-min, x-max + 1, y-max + 1).
    bool GetFixedRange(int i, std::int32_t out[4]) const;
    bool GetNameFieldIndex(int* out) const;
    // The first logical field of an object-id type (its values are the
    // record ids); false when the table has none.
    bool GetObjectIdField(int* out) const;
    bool IsLoaded() const { return m_loaded; }

private:
    void ReadPhysical(CBitStream& stream, const CSectionDirectory& sections);
    void ReadLogical(CBitStream& stream, const CSectionDirectory& sections, std::uint32_t version, const WCHAR* name,
                     const CFieldSourceMaker& sources);
    const CFieldSource* FixedSource(int i) const;

    std::vector<Physical> m_physical;
    std::vector<int> m_selectedPhysical;
    std::vector<Logical> m_logical;
    std::vector<int> m_enabled;
    bool m_fixedRange = false;
    std::uint32_t m_loadValue = 0;
    CWideString m_name;
    int m_nameField = -1;
    bool m_loaded = false;
};
