// The network part of a network descriptor file (root "net:Routing",
// section "net:Network"): source tables, companion tables, hierarchy levels
// with their parameters and attribute fields, time domains.
//
// The reader is strict: the first failed check ends Load with a
// CIMExceptionEx -19 whose first text is "<file> <<element>>". Every href
// must name an existing file inside the descriptor's folder (an absolute
// path or a ".." step is refused with -19 naming the element; a missing
// file is -14 with the resolved path).
#pragma once

#include <string>
#include <vector>

#include "engine/core/runtime/MyUnknown.h"
#include "engine/network/config/descriptor/DescriptorTree.h"
#include "platform/win32/types.h"

namespace netcfg {

struct SStringPair {
    std::u16string first;
    std::u16string second;
};

enum ENetworkFieldType : LONG { kFieldGeometry = 0, kFieldString = 1, kFieldFloat = 2, kFieldBoolean = 3 };

// Usage words of a level field; 6 when absent or unknown.
enum ENetworkFieldUsage : LONG {
    kUsageCost = 0,
    kUsageHierarchy = 1,
    kUsageRestriction = 2,
    kUsageDescriptor = 3,
    kUsageRestrictionMinAllowed = 4,
    kUsageRestrictionMaxAllowed = 5,
    kUsageNone = 6,
};

struct SNetworkFieldDef {
    std::u16string name;
    std::u16string value;
    LONG type = 0;
    LONG units = 0;
    LONG usage = kUsageNone;
};

struct SNetworkLevel {
    std::u16string path;
    ULONG order = 0;
    std::vector<SStringPair> params;
    std::vector<SNetworkFieldDef> fields;
};

struct SDescriptorTimeDomain {
    std::u16string attribute;
    LONG elementType = 0;  // 0 edge, 1 junction, 2 turn
    std::u16string path;
};

// Throws CIMExceptionEx -19 unless `condition` holds: text 1 "%s <%s>" of
// the file and element (only the file: "%s"; only the element: "<%s>"),
// text 2 the detail.
void CheckDescriptorElement(bool condition, LPCWSTR file, LPCWSTR element, LPCWSTR detail = nullptr);

// `href` with '/' turned into '\\'; false for an empty, absolute or drive
// path or one with a ".." step (it would leave the folder it is taken in).
bool ToConfinedRelativePath(const std::u16string& href, std::u16string& path);

// The existing file that `href` names relative to the folder of `file`.
// -19 ("<file> <<element>>", the cause as text 2) for an empty, absolute or
// drive path or one with a ".." step; -14 with the resolved path when the
// file does not exist.
std::u16string ResolveConfinedHref(const std::u16string& href, LPCWSTR file, LPCWSTR element);

// Case-insensitive equality with full case folding (an ASCII fast path
// first).
bool EqualsNoCase(const std::u16string& a, const char16_t* b);
bool EqualsNoCase(const char16_t* a, const char16_t* b);

// The kvo:Param children of `element` as {name, value}; a child of another
// name fails naming `parent`, an empty name or value names "kvo:Param".
void ReadKeyValueList(const CDescriptorTree& tree, int element, LPCWSTR file, LPCWSTR parent,
                      std::vector<SStringPair>& out);

// Unit code of a unit name of the descriptor (0 when unknown): inches 1,
// feet 3, yards 4, miles 5, nauticalmiles 6, millimeters 7, centimeters 8,
// meters 9, kilometers 10, decimeters 12, seconds 20, minutes 21, hours 22,
// days 23.
LONG LookupDescriptorUnit(const std::u16string& name);

// The descriptor's words for a unit code, a field type and a usage code
// (unit and usage in lower case, types as "Float"); null for a code
// without a word.
const char16_t* DescriptorUnitName(LONG code);
const char16_t* DescriptorFieldTypeName(LONG type);
const char16_t* DescriptorUsageName(LONG usage);

class CNetworkDescriptor {
public:
    CNetworkDescriptor() = default;
    virtual CMyUnknownI* GetCountedMember() { return &m_member; }
    virtual ~CNetworkDescriptor() = default;
    CNetworkDescriptor(const CNetworkDescriptor&) = delete;
    CNetworkDescriptor& operator=(const CNetworkDescriptor&) = delete;

    // Reads and checks the file; CIMExceptionEx on failure (see above).
    void Load(LPCWSTR path);
    // The same over a tree already read from `path`.
    void LoadTree(const CDescriptorTree& tree, LPCWSTR path);

    LPCWSTR GetPath() const { return m_path.c_str(); }
    int GetSourceCount() const { return static_cast<int>(m_sources.size()); }
    int GetTableCount() const { return static_cast<int>(m_tables.size()); }
    int GetLevelCount() const { return static_cast<int>(m_levels.size()); }
    int GetTimeDomainCount() const { return static_cast<int>(m_timeDomains.size()); }

    bool GetSource(int i, LPCWSTR* id, LPCWSTR* path) const;
    bool GetTable(int i, LPCWSTR* id, LPCWSTR* path) const;
    bool GetLevelName(int level, LPCWSTR* path) const;
    int GetLevelParamCount(int level) const;
    bool GetLevelParam(int level, int j, LPCWSTR* name, LPCWSTR* value) const;
    int GetLevelItemCount(int level) const;
    bool GetLevelItem(int level, int j, LPCWSTR* name, LONG* type, LPCWSTR* value) const;
    bool GetLevelItemUnits(int level, int j, LONG* units) const;
    bool GetLevelItemFlags(int level, int j, LONG* usage) const;
    bool GetTimeDomain(int i, LPCWSTR* attribute, LONG* elementType, LPCWSTR* path) const;
    ULONG GetLevelOrder(int level) const { return Level(level) ? Level(level)->order : 0; }

private:
    const SNetworkLevel* Level(int i) const {
        return i >= 0 && i < GetLevelCount() ? &m_levels[static_cast<std::size_t>(i)] : nullptr;
    }
    void ReadTableDefs(const CDescriptorTree& tree, int element, LPCWSTR parent, std::vector<SStringPair>& out);
    void ReadHierarchy(const CDescriptorTree& tree, int element);
    void ReadLevel(const CDescriptorTree& tree, int element, SNetworkLevel& level);
    void ReadTimeDomains(const CDescriptorTree& tree, int network);

    CMyUnkMember<CNetworkDescriptor> m_member{this, FALSE};
    std::u16string m_path;
    std::vector<SStringPair> m_sources;
    std::vector<SStringPair> m_tables;
    std::vector<SNetworkLevel> m_levels;
    std::vector<SDescriptorTimeDomain> m_timeDomains;
};

// Reads the file into the calling thread's tree: -19 without text when the
// XML platform is not ready, -19 with the path (and the parser's message)
// when it cannot be read or parsed.
const CDescriptorTree& ReadDescriptorTree(LPCWSTR path);

}  // namespace netcfg
