/*
 * Hands out units as COM scalar references, each with an identifier, a unit code and a factor to
 * its base unit. References and their base objects point into one constant table of units and own
 * nothing of it. ReferenceForUnit looks a code up there, searches the registered references by
 * identifier and, when none fits, makes one and registers it, so that later requests find it. The
 * environment guards its list with a mutex that the methods using the list take themselves. A
 * reference can also be created empty through its class and filled by Load.
 */
#include "survey/editor/ScalarReferences.h"

#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "survey/common/ComUtilities.h"
#include "survey/editor/Tessaly.h"

namespace survey {

namespace {

// A value times basePerUnit is the value in base units: 2 Kilometer are 2 * 1000 = 2000 Meter, and
// 100 Gon are 100 * 0.9 = 90 Degree. The factor is a scale without an offset, so a difference of 9
// Fahrenheit is one of 5 Centigrade. Gon's cycle of 360 base units is 360 / 0.9 = 400 Gon.
struct Unit {
    LONG code;
    const char16_t* identifier;
    const char16_t* base;
    double basePerUnit;
    double cycle;  // in base units; 0 for a kind without cycles
};

// The units of the built-in formats, by the product's unit codes.
constexpr Unit kUnits[] = {
    {3, u"Meter", u"Meter", 1.0, 0},
    {4, u"Kilometer", u"Meter", 1000.0, 0},
    {6, u"Internat. Foot", u"Meter", 0.3048, 0},
    {8, u"US Mile", u"Meter", 1609.3472186944373, 0},
    {10, u"US Rod", u"Meter", 5.029210058420117, 0},
    {11, u"US Chain", u"Meter", 20.116840233680467, 0},
    {12, u"US Link", u"Meter", 0.20116840233680466, 0},
    {14, u"Degree", u"Degree", 1.0, 360.0},
    {15, u"Gon", u"Degree", 0.9, 360.0},
    {16, u"Centigrade", u"Centigrade", 1.0, 0},
    {17, u"Fahrenheit", u"Centigrade", 5.0 / 9.0, 0},
    {18, u"Hectopascal", u"Hectopascal", 1.0, 0},
    {20, u"Millibar", u"Hectopascal", 1.0, 0},
    {23, u"US Foot", u"Meter", 1200.0 / 3937.0, 0},
};

// The result points into the static table, so callers may keep it without owning it. A code
// outside the table, such as 0 or 5, gives null.
const Unit* UnitOfCode(LONG code) {
    for (const Unit& u : kUnits)
        if (u.code == code) return &u;
    return nullptr;
}

// The caller owns the new string and frees it with SysFreeString. An empty s still allocates a
// string, so it is not mistaken for a failure.
HRESULT Text(const char16_t* s, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocString(s);
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Describes the base of a unit and not the unit itself: for Kilometer, identifier and name are
// both Meter. Each successful get_Base makes a new object, so bases have to be compared by
// identifier, not by pointer.
class Base final : public com::Object<IScalarReferenceBase> {
public:
    explicit Base(const Unit& u) : unit_(u) {}
    HRESULT get_Identifier(BSTR* text) override { return Text(unit_.base, text); }
    HRESULT get_Name(BSTR* name) override { return Text(unit_.base, name); }
    HRESULT get_HasCycles(VARIANT_BOOL* cycles) override {
        if (!cycles) return E_POINTER;
        *cycles = unit_.cycle > 0 ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT get_CycleLength(double* length) override {
        if (!length) return E_POINTER;
        *length = unit_.cycle;
        return S_OK;
    }

private:
    // Holding a C++ reference is enough, because the units passed in are entries of the static
    // table.
    const Unit& unit_;
};

// Persisted as u16 version 1, i32 unit code, the identifier in the string
// form.
class Reference final : public com::Object<IScalarReference, IPersistStream> {
public:
    // Leaves no unit and an empty identifier, the state in which the class factory hands out an
    // object before Load.
    Reference() = default;
    explicit Reference(const Unit& u) : unit_(&u), identifier_(u.identifier) {}

    HRESULT get_Identifier(BSTR* text) override { return Text(identifier_.c_str(), text); }
    HRESULT get_Name(BSTR* name) override { return Text(identifier_.c_str(), name); }
    HRESULT get_Base(IScalarReferenceBase** base) override {
        if (!base) return E_POINTER;
        *base = nullptr;
        // Having no unit is not an error: the caller gets S_OK with a null base and must test the
        // pointer.
        if (!unit_) return S_OK;
        *base = new (std::nothrow) Base(*unit_);
        return *base ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT get_BaseUnitsPerUnit(double* units) override {
        if (!units) return E_POINTER;
        *units = unit_ ? unit_->basePerUnit : 1.0;
        return S_OK;
    }
    // 0 means no unit. The table has no such code, and Save writes the same 0.
    HRESULT get_UnitCode(LONG* code) override {
        if (!code) return E_POINTER;
        *code = unit_ ? unit_->code : 0;
        return S_OK;
    }
    // Only the identifiers are compared, through the interface, so other may be a different
    // implementation. Unit codes and factors play no part.
    HRESULT IsEqual(IScalarReference* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        *equal = VARIANT_FALSE;
        if (!other) return E_INVALIDARG;
        BSTR text = nullptr;
        HRESULT hr = other->get_Identifier(&text);
        if (FAILED(hr)) return hr;
        // SysStringLen gives the stored length, so embedded nulls take part in the comparison. A
        // null string counts as empty.
        const std::u16string t(text ? text : u"", text ? SysStringLen(text) : 0);
        SysFreeString(text);
        *equal = t == identifier_ ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_ScalarReference;
        return S_OK;
    }
    HRESULT IsDirty() override { return S_FALSE; }
    HRESULT Load(IStream* stream) override {
        if (!stream) return E_INVALIDARG;
        uint8_t code[4];
        HRESULT hr = ReadVersion(stream, 1);
        // The fields must be read in the order Save writes them. The first failure ends the chain,
        // before unit_ is touched.
        if (FAILED(hr) || FAILED(hr = ReadFields(stream, code, 4)) || FAILED(hr = ReadText(stream, identifier_)))
            return hr;
        win32::ByteReader r(code, 4);
        // A code the table does not have still loads with S_OK: unit_ becomes null and the
        // identifier that was read stays.
        unit_ = UnitOfCode(static_cast<LONG>(r.U32()));
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) override {
        if (!stream) return E_INVALIDARG;
        win32::ByteWriter w;
        w.U16(1);
        w.U32(unit_ ? static_cast<uint32_t>(unit_->code) : 0);
        const HRESULT hr = WriteFields(stream, w);
        return FAILED(hr) ? hr : WriteText(stream, identifier_);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_POINTER;
        // The first 6 bytes are the version (2) and the unit code (4); the rest bounds the string
        // form at two bytes per character. Meter gives 6 + 10 + 6 = 22.
        size->QuadPart = 6 + 2 * identifier_.size() + 6;
        return S_OK;
    }

private:
    const Unit* unit_ = nullptr;
    std::u16string identifier_;
};

// The list only grows, so an index that was once valid stays valid and keeps naming the same
// reference.
class Environment final : public com::Object<IScalarReferenceEnvironment> {
public:
    HRESULT get_Count(LONG* count) override {
        if (!count) return E_POINTER;
        const std::lock_guard<std::mutex> hold(lock_);
        *count = static_cast<LONG>(registered_.size());
        return S_OK;
    }
    HRESULT get_Item(LONG index, IScalarReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        const std::lock_guard<std::mutex> hold(lock_);
        // The sign is tested before the cast, which would turn a negative index into a huge
        // unsigned one.
        if (index < 0 || static_cast<std::size_t>(index) >= registered_.size()) return E_INVALIDARG;
        *reference = registered_[static_cast<std::size_t>(index)];
        (*reference)->AddRef();
        return S_OK;
    }
    HRESULT Reserved5() override { return E_NOTIMPL; }
    HRESULT Reserved6() override { return E_NOTIMPL; }
    HRESULT Reserved7() override { return E_NOTIMPL; }
    // Finding nothing is S_OK with a null reference, so callers must test the pointer as well as
    // the result.
    HRESULT FindByIdentifier(BSTR text, IScalarReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        const std::u16string wanted(text ? text : u"", text ? SysStringLen(text) : 0);
        // The mutex is not recursive and stays held during the get_Identifier calls below, so a
        // registered reference must not call back into the environment from there.
        const std::lock_guard<std::mutex> hold(lock_);
        for (const auto& r : registered_) {
            BSTR id = nullptr;
            if (FAILED(r->get_Identifier(&id))) continue;
            const bool same = wanted == std::u16string(id ? id : u"", id ? SysStringLen(id) : 0);
            SysFreeString(id);
            if (same) {
                *reference = r;
                r->AddRef();
                return S_OK;
            }
        }
        return S_OK;
    }
    HRESULT Reserved9() override { return E_NOTIMPL; }
    HRESULT Reserved10() override { return E_NOTIMPL; }
    HRESULT Reserved11() override { return E_NOTIMPL; }
    // The number is ignored and duplicates are accepted; FindByIdentifier then answers the one
    // registered first. The list holds a reference of its own.
    HRESULT Register(LONG, IScalarReference* reference) override {
        if (!reference) return E_INVALIDARG;
        const std::lock_guard<std::mutex> hold(lock_);
        registered_.emplace_back(reference);
        return S_OK;
    }
    HRESULT ReferenceForUnit(LONG unitCode, IScalarReference** reference) override {
        if (!reference) return E_POINTER;
        *reference = nullptr;
        const Unit* unit = UnitOfCode(unitCode);
        if (!unit) return E_INVALIDARG;
        BSTR id = SysAllocString(unit->identifier);
        // Called without holding lock_, since FindByIdentifier and Register each lock it and a
        // second lock on the same thread would deadlock.
        HRESULT hr = FindByIdentifier(id, reference);
        SysFreeString(id);
        if (FAILED(hr) || *reference) return hr;
        // The false makes the pointer take over the new object's first reference instead of adding
        // one. The list adds its own in Register, and Detach passes the first on to the caller.
        _com_ptr_t<IScalarReference> made(new (std::nothrow) Reference(*unit), false);
        if (!made) return E_OUTOFMEMORY;
        Register(0, made);
        *reference = made.Detach();
        return S_OK;
    }

private:
    std::mutex lock_;
    std::vector<_com_ptr_t<IScalarReference>> registered_;
};

}  // namespace

void RegisterScalarReferenceClasses() {
    static std::once_flag once;
    std::call_once(once, [] {
        com::RegisterClass(CLSID_ScalarReferenceEnvironment, u"", [](IUnknown** out) -> HRESULT {
            // One environment per process, as the product keeps it.
            static IScalarReferenceEnvironment* shared = new Environment;
            // Each caller gets a reference of its own; the one from creation stays with the static
            // pointer, so the environment is not destroyed when callers release theirs.
            shared->AddRef();
            *out = shared;
            return S_OK;
        });
        // Reference has two COM interfaces as bases, so the cast must name the one whose IUnknown
        // is handed out.
        com::RegisterClass(CLSID_ScalarReference, u"", [](IUnknown** out) -> HRESULT {
            *out = static_cast<IScalarReference*>(new (std::nothrow) Reference);
            return *out ? S_OK : E_OUTOFMEMORY;
        });
    });
}

}  // namespace survey
