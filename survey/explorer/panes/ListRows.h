// Rows and columns of the explorer's object list: the column descriptors
// and column set a row renderer offers, the default renderer (one column per
// ordinary field of a class's schema), and the row object the grid asks for
// cell texts and tooltips.
#pragma once

#include <cstddef>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/ptr.h"
#include "platform/com/uid.h"
#include "platform/com/variant.h"
#include "survey/editor/Tessaly.h"

inline constexpr IID IID_IListRowRenderer = TessalyGuid(0x6B299ED1, 0x1C3F, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr IID IID_IListColumnSet = TessalyGuid(0xE1151A61, 0x1C9F, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr IID IID_IListColumnEnum = TessalyGuid(0xD5C6ED41, 0x1C9F, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr IID IID_IListColumn = TessalyGuid(0x3B996DA1, 0x1C47, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr CLSID CLSID_SimpSvyObjListRow = TessalyGuid(0x92813795, 0x1AFE, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr CLSID CLSID_SurveyExpListCols = TessalyGuid(0x92813793, 0x1AFE, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr CATID CATID_ListRowRenderers = TessalyGuid(0xD8C75791, 0x1C40, 0x11D5, 0xBAF5CAD001000000ull);
inline constexpr IID IID_IObjectListRow = TessalyGuid(0xC8D7B3EE, 0x28FF, 0x4D7C, 0x8F7B04548C0518BCull);
inline constexpr IID IID_IObjectGridRow = TessalyGuid(0x40A024BD, 0x5273, 0x11D4, 0xBA2160D6E2000000ull);
inline constexpr IID IID_IObjectGridRowSite = TessalyGuid(0x7350A5B1, 0xB23C, 0x11D4, 0xBA7CFAD3D6000000ull);
inline constexpr IID IID_ISurveyObjectName = TessalyGuid(0x5E5EFD89, 0xC81B, 0x4DD3, 0xBD8FC5890B498D63ull);
// The host's coded-value domain of a field.
inline constexpr IID IID_IHostCodedValueDomain = TessalyGuid(0xFCB6BF33, 0x475D, 0x11D2, 0x99320000F80372B4ull);

struct IListColumn : IUnknown {
    static constexpr const IID& iid = IID_IListColumn;
    virtual HRESULT get_Name(BSTR* name) = 0;                                // 3
    virtual HRESULT get_ScalarReference(IScalarReference** reference) = 0;  // 4: S_FALSE without one
    virtual HRESULT get_UnitCategory(IUID** category) = 0;                  // 5: S_FALSE without one
    virtual HRESULT get_FieldIndex(LONG* index) = 0;                        // 6
};

struct IListColumnEnum : IUnknown {
    static constexpr const IID& iid = IID_IListColumnEnum;
    // S_OK with null past the end.
    virtual HRESULT Next(IListColumn** column) = 0;  // 3
    virtual HRESULT Reset() = 0;                     // 4
};

struct IListColumnSet : IListColumnEnum {
    using base = IListColumnEnum;
    static constexpr const IID& iid = IID_IListColumnSet;
    virtual HRESULT Add(BSTR name, IScalarReference* reference, IUID* category, LONG fieldIndex) = 0;  // 5
};

struct IListRowRenderer : IUnknown {
    static constexpr const IID& iid = IID_IListRowRenderer;
    virtual HRESULT GetColumns(ISurveyClass* cls, IListColumnEnum** columns, VARIANT_BOOL* canHandle) = 0;  // 3
    virtual HRESULT SetObject(BSTR name, ISurveyObject* object) = 0;                                        // 4
    virtual HRESULT GetText(IListColumn* column, BSTR* text) = 0;                                           // 5
    virtual HRESULT GetValue(IListColumn* column, VARIANT* value) = 0;                                      // 6
};

// What the object grid asks of one of its rows.
struct IObjectGridRow : IUnknown {
    static constexpr const IID& iid = IID_IObjectGridRow;
    virtual HRESULT get_Kind(LONG* kind) = 0;                         // 3: 2
    virtual HRESULT get_CellText(LONG column, BSTR* text) = 0;        // 4
    virtual HRESULT get_CellImage(LONG column, LONG* value) = 0;      // 5: 0
    virtual HRESULT get_CellFlags(LONG column, LONG* value) = 0;      // 6: 0
    virtual HRESULT get_CellForeColor(LONG column, LONG* value) = 0;  // 7: -1
    virtual HRESULT get_CellBackColor(LONG column, LONG* value) = 0;  // 8: -1
    virtual HRESULT get_CellTip(LONG column, BSTR* text) = 0;         // 9
};

struct IObjectGridRowSite : IUnknown {
    static constexpr const IID& iid = IID_IObjectGridRowSite;
    virtual HRESULT Attach(IUnknown* grid) = 0;  // 3
    virtual HRESULT Detach() = 0;                // 4
};

// What the list reads of its rows.
struct IObjectListRow : IUnknown {
    static constexpr const IID& iid = IID_IObjectListRow;
    virtual HRESULT get_ObjectID(LONG* id) = 0;               // 3
    virtual HRESULT get_ClassID(LONG* id) = 0;                // 4
    virtual HRESULT get_Object(ISurveyObject** object) = 0;  // 5
    virtual HRESULT get_Class(ISurveyClass** cls) = 0;       // 6
    virtual HRESULT get_IsGroup(VARIANT_BOOL* group) = 0;     // 7: FALSE
    virtual HRESULT Invalidate() = 0;                         // 8: nothing
    virtual HRESULT get_Tag(VARIANT* tag) = 0;                // 9: VT_NULL
};

struct ISurveyObjectName : IUnknown {
    static constexpr const IID& iid = IID_ISurveyObjectName;
    virtual HRESULT get_Name(BSTR* name) = 0;  // 3
};

struct IHostCodedValueDomain : IUnknown {
    static constexpr const IID& iid = IID_IHostCodedValueDomain;
    virtual HRESULT get_CodeCount(LONG* count) = 0;             // 3
    virtual HRESULT get_Name(LONG index, BSTR* name) = 0;       // 4
    virtual HRESULT get_Value(LONG index, VARIANT* value) = 0;  // 5
};

namespace survey {

// A new SurveyExpListCols (one reference).
HRESULT CreateListColumnSet(IUnknown** out);
// A new SimpSvyObjListRow (one reference).
HRESULT CreateSimpleListRow(IUnknown** out);

// Two columns are the same when their names are equal (case-sensitive),
// both or neither have a unit, equal when both do, and likewise the unit
// category.
bool SameColumn(IListColumn* a, IListColumn* b);

// The columns one survey class shows and the renderer class that offered them.
struct ListRendererEntry {
    std::vector<_com_ptr_t<IListColumn>> columns;
    CLSID renderer{};
};

// The project texts of a list, shared by its rows: (survey id, dataset
// identity) to name. A new key is added after emptying the cache when it
// holds more than 40.
class ProjectNameCache {
public:
    using Key = std::pair<LONG, std::uintptr_t>;
    static constexpr std::size_t kLimit = 40;
    bool Find(const Key& key, std::u16string& text) const;
    void Add(const Key& key, const std::u16string& text);
    std::size_t Size() const { return names_.size(); }

private:
    std::map<Key, std::u16string> names_;
};

// What a row asks of the list that made it.
class ListRowOwner {
public:
    virtual ~ListRowOwner() = default;
    // The class's entry; null when the class has none.
    virtual const ListRendererEntry* RendererEntry(ISurveyClass* cls) = 0;
    virtual ProjectNameCache& ProjectNames() = 0;
    // The value of a unit column as text (null when it cannot be formatted).
    virtual HRESULT FormatMeasure(IUnknown* survey, IScalarReference* reference, IUID* category, VARIANT* value,
                                  BSTR* text) = 0;
};

// A new row for the grid (one reference); the owner must outlive it.
HRESULT CreateObjectListRow(ListRowOwner* owner, const std::u16string& groupName, ISurveyClass* cls, LONG id,
                            ISurveyObject* object, IObjectGridRow** out);

// The longest tooltip of a row, in characters.
inline constexpr std::size_t kRowTipChars = 1023;

}  // namespace survey
