// A recordset component for the data-source tests: fixed fields and
// records, made through the class table under a programmatic identifier
// for as long as a RecordsetClass lives.
#pragma once

#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/dispatch.h"

namespace formstest {

// The two interface identifiers go into the dispatch tables below; the class identifier is the one
// RecordsetClass registers and later removes.
inline constexpr IID IID_IFakeField = {0x7A1C0E11, 0x52D4, 0x4B9E, {0x91, 0x0A, 0x3C, 0x5D, 0x6E, 0x7F, 0x80, 0x11}};
inline constexpr IID IID_IFakeRecordset = {0x7A1C0E12, 0x52D4, 0x4B9E, {0x91, 0x0A, 0x3C, 0x5D, 0x6E, 0x7F, 0x80, 0x12}};
inline constexpr CLSID CLSID_FakeRecordset = {0x7A1C0E13, 0x52D4, 0x4B9E, {0x91, 0x0A, 0x3C, 0x5D, 0x6E, 0x7F, 0x80, 0x13}};

// The contents and the log of the fake, owned by the test. Recordsets refer to it and do not copy
// it, so a change made by the test is seen at once and the data must outlive them. Values are
// looked up as records[row][field], so a record needs a value for each entry of fields.
struct RecordsetData {
    std::vector<std::u16string> fields;
    std::vector<std::vector<std::u16string>> records;
    std::u16string openable;   // the one path OpenTPD initialises
    long major = 1;
    std::vector<std::u16string> opened;  // the paths OpenTPD was given
};

// Stores a newly allocated BSTR, which whoever receives the VARIANT has to free. The length is
// passed along, so an empty string or one with a null inside is kept as it is.
inline void PutText(VARIANT* r, const std::u16string& s) {
    r->vt = VT_BSTR;
    r->bstrVal = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
}
inline std::u16string TextOf(const VARIANT& v) { return std::u16string(v.bstrVal, SysStringLen(v.bstrVal)); }

class FakeField final : public com::Dispatch<FakeField> {
public:
    static const com::DispatchTable& Table();
    std::u16string name;
};

inline const com::Member kFakeFieldMembers[] = {
    {u"Name", 1, com::MemberKind::Get, {}, VT_BSTR,
     [](void* self, VARIANT*, VARIANT* r) {
         PutText(r, static_cast<FakeField*>(self)->name);
         return S_OK;
     }},
};
inline const com::DispatchTable& FakeField::Table() {
    // Built on the first call and then shared by all objects of the class; the table has to stay
    // alive as long as any of them.
    static const com::DispatchTable t(kFakeFieldMembers, u"IFakeField", IID_IFakeField);
    return t;
}

// One cursor over the shared data. open and at belong to the single object, so two recordsets made
// from the same data move independently. Only IsInitialised looks at open: the other members
// answer whether or not a path was accepted.
class FakeRecordset final : public com::Dispatch<FakeRecordset> {
public:
    static const com::DispatchTable& Table();
    explicit FakeRecordset(RecordsetData& d) : data(d) {}
    RecordsetData& data;
    bool open = false;
    long at = 0;
};

// The shared failure result for a bad index, an unknown field name or a position outside the
// records.
inline HRESULT Refuse() { return DISP_E_EXCEPTION; }

inline const com::Member kFakeRecordsetMembers[] = {
    {u"MajorVER", 1, com::MemberKind::Get, {}, VT_I4,
     [](void* self, VARIANT*, VARIANT* r) {
         r->vt = VT_I4;
         r->lVal = static_cast<FakeRecordset*>(self)->data.major;
         return S_OK;
     }},
    {u"OpenTPD", 2, com::MemberKind::Method, {{u"path", VT_BSTR, com::kByRef}, {u"other", VT_BSTR}}, VT_EMPTY,
     [](void* self, VARIANT* a, VARIANT*) {
         auto* rs = static_cast<FakeRecordset*>(self);
         // Logged before the path is judged, so that refused paths can be found in the list as
         // well.
         rs->data.opened.push_back(TextOf(a[0]));
         // A wrong path is not an error result: the call succeeds and the caller has to ask
         // IsInitialised. The second argument must be empty, and a later call with another path
         // sets open back to false.
         rs->open = TextOf(a[0]) == rs->data.openable && TextOf(a[1]).empty();
         return S_OK;
     }},
    {u"IsInitialised", 3, com::MemberKind::Get, {}, VT_BOOL,
     [](void* self, VARIANT*, VARIANT* r) {
         r->vt = VT_BOOL;
         r->boolVal = static_cast<FakeRecordset*>(self)->open ? VARIANT_TRUE : VARIANT_FALSE;
         return S_OK;
     }},
    {u"fieldcount", 4, com::MemberKind::Get, {}, VT_I4,
     [](void* self, VARIANT*, VARIANT* r) {
         r->vt = VT_I4;
         r->lVal = static_cast<long>(static_cast<FakeRecordset*>(self)->data.fields.size());
         return S_OK;
     }},
    {u"Field", 5, com::MemberKind::Get, {{u"index", VT_I4}}, VT_DISPATCH,
     [](void* self, VARIANT* a, VARIANT* r) {
         auto* rs = static_cast<FakeRecordset*>(self);
         // Indexes start at zero: with three fields 0 to 2 are accepted, while -1 and 3 are
         // refused.
         if (a[0].lVal < 0 || a[0].lVal >= static_cast<long>(rs->data.fields.size())) return Refuse();
         auto* f = new FakeField;
         f->name = rs->data.fields[static_cast<std::size_t>(a[0].lVal)];
         r->vt = VT_DISPATCH;
         // No AddRef is made here; the receiver of the VARIANT takes over the new object.
         r->pdispVal = f;
         return S_OK;
     }},
    {u"GetFieldValue", 6, com::MemberKind::Method, {{u"name", VT_BSTR, com::kByRef}}, VT_BSTR,
     [](void* self, VARIANT* a, VARIANT* r) {
         auto* rs = static_cast<FakeRecordset*>(self);
         const std::u16string name = TextOf(a[0]);
         // The name must match exactly, letter case included, and the first field of that name is
         // used. The position is checked only after that, so an unknown name is refused at any
         // position.
         for (std::size_t f = 0; f < rs->data.fields.size(); ++f)
             if (rs->data.fields[f] == name) {
                 if (rs->at < 0 || rs->at >= static_cast<long>(rs->data.records.size())) return Refuse();
                 PutText(r, rs->data.records[static_cast<std::size_t>(rs->at)][f]);
                 return S_OK;
             }
         return Refuse();
     }},
    {u"RecordCount", 7, com::MemberKind::Get, {}, VT_I4,
     [](void* self, VARIANT*, VARIANT* r) {
         r->vt = VT_I4;
         r->lVal = static_cast<long>(static_cast<FakeRecordset*>(self)->data.records.size());
         return S_OK;
     }},
    {u"MoveFirst", 8, com::MemberKind::Method, {}, VT_EMPTY,
     [](void* self, VARIANT*, VARIANT*) {
         static_cast<FakeRecordset*>(self)->at = 0;
         return S_OK;
     }},
    {u"MoveNext", 9, com::MemberKind::Method, {}, VT_EMPTY,
     [](void* self, VARIANT*, VARIANT*) {
         // Goes on past the last record without complaint. With three records the third step
         // leaves at on 3, where GetFieldValue refuses, so a caller has to count with RecordCount.
         ++static_cast<FakeRecordset*>(self)->at;
         return S_OK;
     }},
};
inline const com::DispatchTable& FakeRecordset::Table() {
    static const com::DispatchTable t(kFakeRecordsetMembers, u"IFakeRecordset", IID_IFakeRecordset);
    return t;
}

// The component installed under "MATgridDAO<digit>.mgRecordset" while it
// lives.
class RecordsetClass {
public:
    RecordsetClass(RecordsetData& data, char16_t digit = u'5') {
        const std::u16string progId = std::u16string(u"MATgridDAO") + digit + u".mgRecordset";
        // The factory holds a reference to data, and each object it makes does so too; the data
        // must therefore be declared before this object. With the default digit the name is
        // "MATgridDAO5.mgRecordset".
        registered_ = com::RegisterClass(CLSID_FakeRecordset, progId, [&data](IUnknown** out) {
            *out = static_cast<IDispatch*>(new FakeRecordset(data));
            return S_OK;
        });
    }
    ~RecordsetClass() {
        // Only an object whose own registration succeeded removes the class.
        if (registered_) com::UnregisterClass(CLSID_FakeRecordset);
    }
    // A copy would unregister the class a second time when destroyed.
    RecordsetClass(const RecordsetClass&) = delete;
    RecordsetClass& operator=(const RecordsetClass&) = delete;
    bool registered() const { return registered_; }

private:
    bool registered_ = false;
};

}  // namespace formstest
