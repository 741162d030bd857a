/*
 * Writes and reads directions as an angle of at most a quarter cycle between two compass letters.
 * One COM object holds two simple formats: the inner one keeps the settings, answers the property
 * calls and goes to the stream, while the angle one turns the angle into dash-separated text and
 * back. Format folds the value into one cycle, picks the quadrant and hands the angle on; Parse
 * goes the other way. Both formats must have the same precision, so put_Precision and Load write
 * it to both. Construct must succeed first, since the other methods rely on both formats being
 * there.
 */
#include "survey/uom/QuadBearingFormat.h"

#include <cmath>
#include <new>
#include <string>

#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/Category.h"
#include "survey/uom/Interfaces.h"
#include "survey/uom/SimpleFormat.h"

namespace survey {

namespace {

// Both identifiers are saved with the inner format and compared by its IsEqual, so a changed value
// no longer matches formats saved earlier.
constexpr GUID kQuadrantBearing = TessalyGuid(0xEFBACF5B, 0x8D24, 0x4088, 0xAABD06C3933F9AC8ull);
constexpr GUID kDirection = TessalyGuid(0x1DAD2395, 0x284D, 0x4C52, 0x92D579ED02374545ull);

// Owns a BSTR for one scope. Copying is deleted because two owners would free the same string
// twice.
struct Bstr {
    BSTR b = nullptr;
    explicit Bstr(std::u16string_view s) : b(SysAllocStringLen(s.data(), static_cast<UINT>(s.size()))) {}
    ~Bstr() { SysFreeString(b); }
    Bstr(const Bstr&) = delete;
    Bstr& operator=(const Bstr&) = delete;
};

class QuadBearing final : public com::Object<IUOMFormat, IUOMFormatEdit, IPersistStream> {
public:
    HRESULT Construct();

    // Interfaces this object doesn't implement are looked for on the renderer info. Other failures
    // are returned as they are, without asking it.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const HRESULT hr = Object::QueryInterface(riid, ppv);
        if (hr != E_NOINTERFACE || !info_) return hr;
        return info_->QueryInterface(riid, ppv);
    }

    HRESULT get_Name(BSTR* v) override { return inner_->get_Name(v); }
    HRESULT get_UOMType(LONG* v) override { return inner_->get_UOMType(v); }
    HRESULT get_ID(IUID** v) override { return inner_->get_ID(v); }
    HRESULT get_Category(IUOMFormatCategory** v) override { return inner_->get_Category(v); }
    HRESULT get_ScalarReference(IScalarReference** v) override { return inner_->get_ScalarReference(v); }
    HRESULT get_FieldCount(LONG* v) override { return inner_->get_FieldCount(v); }
    HRESULT get_Abbreviation(LONG i, BSTR* v) override { return inner_->get_Abbreviation(i, v); }
    HRESULT get_Precision(LONG* v) override { return inner_->get_Precision(v); }
    HRESULT get_UnitsPerMasterUnit(LONG i, double* v) override { return inner_->get_UnitsPerMasterUnit(i, v); }
    HRESULT Format(double value, LONG precision, BSTR* text) override;
    HRESULT Parse(BSTR text, VARIANT_BOOL* ok, double* value) override;
    HRESULT Reserved(VARIANT a, VARIANT b, VARIANT c) override { return inner_->Reserved(a, b, c); }
    HRESULT Clone(IUOMFormat** copy) override;
    HRESULT IsEqual(IUOMFormat* other, VARIANT_BOOL* equal) override { return inner_->IsEqual(other, equal); }

    HRESULT put_Name(BSTR v) override { return innerEdit_->put_Name(v); }
    HRESULT put_UOMType(LONG v) override { return innerEdit_->put_UOMType(v); }
    HRESULT putref_ID(IUID* v) override { return innerEdit_->putref_ID(v); }
    HRESULT putref_Category(IUOMFormatCategory* v) override { return innerEdit_->putref_Category(v); }
    HRESULT putref_ScalarReference(IScalarReference* v) override { return innerEdit_->putref_ScalarReference(v); }
    HRESULT put_FieldCount(LONG v) override { return innerEdit_->put_FieldCount(v); }
    HRESULT put_Abbreviation(LONG i, BSTR v) override { return innerEdit_->put_Abbreviation(i, v); }
    // The angle format writes the digits and the inner one reports and saves the setting, so the
    // value goes to both.
    HRESULT put_Precision(LONG v) override {
        _com_ptr_t<IUOMFormatEdit> angle(angle_);
        if (!angle) return E_FAIL;
        angle->put_Precision(v);
        return innerEdit_->put_Precision(v);
    }
    HRESULT put_UnitsPerMasterUnit(LONG i, double v) override { return innerEdit_->put_UnitsPerMasterUnit(i, v); }

    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_QuadBearingUOMFmt;
        return S_OK;
    }
    // The saved settings live in the inner format, so its dirty state stands for the whole object.
    HRESULT IsDirty() override {
        _com_ptr_t<IPersistStream> p(inner_);
        return p ? p->IsDirty() : S_FALSE;
    }
    HRESULT Load(IStream* stream) override;
    // Only the version and the inner format are written. The angle format has fixed dashes and
    // factors from Construct, and Load gives it the precision again.
    HRESULT Save(IStream* stream, BOOL clearDirty) override {
        if (!stream) return E_INVALIDARG;
        const HRESULT hr = WriteVersion(stream, 1);
        if (FAILED(hr)) return hr;
        return WriteObjectToStream(stream, clearDirty, inner_);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override {
        if (!size) return E_INVALIDARG;
        if (FAILED(GetObjectPersistSize(inner_, size))) return E_FAIL;
        size->QuadPart += 2;
        return S_OK;
    }

private:
    HRESULT Cycle(double* cycle);
    // The two pointers must lead to the same object, so they are replaced together. innerEdit_ is
    // null when the new format has no edit interface.
    void Take(_com_ptr_t<IUOMFormat> inner) {
        inner_ = std::move(inner);
        innerEdit_ = inner_;
    }

    _com_ptr_t<IUOMFormat> inner_;
    _com_ptr_t<IUOMFormatEdit> innerEdit_;
    _com_ptr_t<IUOMFormat> angle_;
    _com_ptr_t<IUOMFormatRendererInfo> info_;
    ModuleObjectCount count_;
};

// Builds the renderer info and both simple formats. They get the same name, type, category,
// reference and precision; the ID goes to the inner one alone, as the angle format is never handed
// out.
HRESULT QuadBearing::Construct() {
    IUOMFormatRendererInfo* info = nullptr;
    if (FAILED(CreateRendererInfo(11086, 11088, &info))) return E_FAIL;
    info_.Attach(info);
    IUnknown* made = nullptr;
    HRESULT hr = CreateSimpleFormat(&made);
    if (FAILED(hr)) return hr;
    // The false takes over the reference that CreateSimpleFormat returned, without adding another.
    _com_ptr_t<IUnknown> inner(made, false);
    Take(_com_ptr_t<IUOMFormat>(inner));
    if (!inner_ || !innerEdit_) return E_FAIL;

    _com_ptr_t<IScalarReferenceEnvironment> units;
    if (FAILED(hr = units.CreateInstance(CLSID_ScalarReferenceEnvironment))) return hr;
    _com_ptr_t<IScalarReference> degree;
    units->ReferenceForUnit(14, &degree);
    _com_ptr_t<IUOMFormatCategory> category;
    if (FAILED(hr = CreateCategory(kDirection, ModuleText(11069), &category))) return hr;
    _com_ptr_t<IUID> id;
    if (FAILED(hr = id.CreateInstance(CLSID_UID))) return hr;
    if (FAILED(hr = PutGuidIntoUID(id, kQuadrantBearing))) return hr;

    made = nullptr;
    if (FAILED(hr = CreateSimpleFormat(&made))) return hr;
    _com_ptr_t<IUnknown> angleUnknown(made, false);
    angle_ = angleUnknown;
    _com_ptr_t<IUOMFormatEdit> angle(angleUnknown);
    if (!angle_ || !angle) return E_FAIL;

    const Bstr name(ModuleText(11058));
    for (IUOMFormatEdit* e : {innerEdit_.GetInterfacePtr(), angle.GetInterfacePtr()}) {
        e->put_Name(name.b);
        e->put_UOMType(3);
        e->putref_Category(category);
        e->putref_ScalarReference(degree);
        e->put_Precision(0);
    }
    innerEdit_->putref_ID(id);
    innerEdit_->put_FieldCount(1);
    const Bstr degreeSign(u"\u00B0");
    innerEdit_->put_Abbreviation(0, degreeSign.b);
    innerEdit_->put_UnitsPerMasterUnit(0, 1.0);
    angle->put_FieldCount(3);
    // The third field ends in a dash too. Format cuts that last dash off and Parse puts it back,
    // so a change here must be matched in both.
    const Bstr dash(u"-");
    // Units per degree for degrees, minutes and seconds: 45.5 splits into 45, 30 and 0.
    const double factors[3] = {1.0, 60.0, 3600.0};
    for (LONG i = 0; i < 3; ++i) {
        angle->put_Abbreviation(i, dash.b);
        angle->put_UnitsPerMasterUnit(i, factors[i]);
    }
    return S_OK;
}

// Length of a full circle in the format's unit, from the base's cycle length divided by the base
// units per unit. With a cycle of 400 base units and 2 base units per unit, the result is 200. It
// fails for a base without cycles.
HRESULT QuadBearing::Cycle(double* cycle) {
    _com_ptr_t<IScalarReference> reference;
    if (FAILED(inner_->get_ScalarReference(&reference)) || !reference) return E_FAIL;
    _com_ptr_t<IScalarReferenceBase> base;
    if (FAILED(reference->get_Base(&base)) || !base) return E_UNEXPECTED;
    VARIANT_BOOL cycles = VARIANT_FALSE;
    if (FAILED(base->get_HasCycles(&cycles)) || !cycles) return E_FAIL;
    double length = 0, perUnit = 0;
    HRESULT hr = base->get_CycleLength(&length);
    if (FAILED(hr)) return hr;
    if (FAILED(hr = reference->get_BaseUnitsPerUnit(&perUnit))) return hr;
    // Written as negated comparisons so that NaN fails as well.
    if (!(perUnit > 0) || !std::isfinite(length / perUnit) || !(length > 0)) return E_FAIL;
    *cycle = length / perUnit;
    return S_OK;
}

// For a cycle of 360, 134.5 lies between 90 and 180, so the angle is 180 - 134.5 = 45.5 and the
// text is S45-30-00E and the degree sign. A negative precision reaches the angle format, which
// then uses its stored one.
HRESULT QuadBearing::Format(double value, LONG precision, BSTR* text) {
    if (!text) return E_POINTER;
    *text = nullptr;
    double cycle = 0;
    HRESULT hr = Cycle(&cycle);
    if (FAILED(hr)) return hr;
    const double q = cycle / 4;
    double u = std::fmod(value, cycle);
    // fmod keeps the sign of value: -45 becomes 315, which is written as N45-00-00W.
    if (u < 0) u += cycle;
    char16_t first, second;
    double angle;
    // The limits decide how the axes are written. For a cycle of 360, 0 and 90 are north-east, 180
    // is south-west with angle 0, and 270 is north-west with angle 90. NaN matches no branch and
    // fails.
    if (u >= 0 && u <= q) {
        first = u'N', second = u'E', angle = u;
    } else if (u >= 3 * q && u <= cycle) {
        first = u'N', second = u'W', angle = cycle - u;
    } else if (u >= 2 * q && u < 3 * q) {
        first = u'S', second = u'W', angle = u - 2 * q;
    } else if (u > q && u < 2 * q) {
        first = u'S', second = u'E', angle = 2 * q - u;
    } else {
        return E_FAIL;
    }
    BSTR angleText = nullptr;
    if (FAILED(hr = angle_->Format(angle, precision, &angleText))) return hr;
    std::u16string s(1, first);
    const UINT n = SysStringLen(angleText);
    // Drops the dash after the last field: 45-30-00- becomes 45-30-00.
    s.append(angleText, n > 0 ? n - 1 : 0);
    SysFreeString(angleText);
    s.push_back(second);
    LONG fields = 0;
    inner_->get_FieldCount(&fields);
    for (LONG i = 0; i < fields; ++i) {
        BSTR a = nullptr;
        if (SUCCEEDED(inner_->get_Abbreviation(i, &a)) && a) s.append(a, SysStringLen(a));
        SysFreeString(a);
    }
    *text = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *text ? S_OK : E_OUTOFMEMORY;
}

// Expects the first letter at the very start and the second directly before the inner format's
// first abbreviation; what follows that mark is not looked at. An empty abbreviation fails,
// because the end of the bearing can't be found.
HRESULT QuadBearing::Parse(BSTR text, VARIANT_BOOL* ok, double* value) {
    if (!ok || !value) return E_POINTER;
    *value = 0;
    *ok = VARIANT_FALSE;
    BSTR mark = nullptr;
    if (FAILED(inner_->get_Abbreviation(0, &mark))) return E_FAIL;
    const std::u16string degree(mark ? mark : u"", mark ? SysStringLen(mark) : 0);
    SysFreeString(mark);
    const std::u16string_view t(text ? text : u"", text ? SysStringLen(text) : 0);
    const std::size_t k = degree.empty() ? std::u16string_view::npos : t.find(degree);
    if (k == std::u16string_view::npos) return E_FAIL;
    // Text that begins with the mark has no bearing before it and reads as 0.
    if (k == 0) {
        *ok = VARIANT_TRUE;
        return S_OK;
    }
    // One unit before the mark can't hold two letters, and k - 2 below would wrap around.
    if (k == 1) return E_FAIL;
    const char16_t first = t[0], second = t[k - 1];
    std::u16string middle(t.substr(1, k - 2));
    std::size_t dashes = 0;
    for (char16_t c : middle) dashes += c == u'-';
    // Missing minutes and seconds count as 0. From N45E the middle is 45, which becomes 45-0-0-
    // and so fills the three fields of the angle format.
    for (; dashes < 2; ++dashes) middle += u"-0";
    middle += u"-";
    const Bstr angleText(middle);
    VARIANT_BOOL read = VARIANT_FALSE;
    double angle = 0;
    HRESULT hr = angle_->Parse(angleText.b, &read, &angle);
    if (FAILED(hr)) return hr;
    // A success code with ok still false tells the caller that the angle could not be read.
    if (!read) return hr;
    double cycle = 0;
    if (FAILED(hr = Cycle(&cycle))) return hr;
    const double q = cycle / 4;
    // A bearing counts from north or south to at most a quarter cycle, so N100E is refused when
    // the cycle is 360.
    if (angle > q) return E_FAIL;
    const auto upper = [](char16_t c) { return c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - 32) : c; };
    const char16_t a = upper(first), b = upper(second);
    double v;
    if (a == u'N' && b == u'E')
        v = angle;
    else if (a == u'N' && b == u'W')
        v = cycle - angle;
    else if (a == u'S' && b == u'W')
        v = angle + 2 * q;
    else if (a == u'S' && b == u'E')
        v = 2 * q - angle;
    else
        return E_FAIL;
    *ok = VARIANT_TRUE;
    *value = v;
    return S_OK;
}

// Copies the settings through the edit interface of a new object. Its put_Precision also sets the
// precision of the copy's own angle format.
HRESULT QuadBearing::Clone(IUOMFormat** copy) {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    _com_ptr_t<IUOMFormatEdit> edit;
    if (FAILED(edit.CreateInstance(CLSID_QuadBearingUOMFmt)) || !edit) return E_UNEXPECTED;
    BSTR name = nullptr;
    inner_->get_Name(&name);
    edit->put_Name(name);
    SysFreeString(name);
    LONG type = 0, precision = 0, fields = 0;
    inner_->get_UOMType(&type);
    edit->put_UOMType(type);
    _com_ptr_t<IUID> id;
    inner_->get_ID(&id);
    edit->putref_ID(id);
    _com_ptr_t<IUOMFormatCategory> category;
    inner_->get_Category(&category);
    edit->putref_Category(category);
    _com_ptr_t<IScalarReference> reference;
    inner_->get_ScalarReference(&reference);
    edit->putref_ScalarReference(reference);
    inner_->get_Precision(&precision);
    edit->put_Precision(precision);
    inner_->get_FieldCount(&fields);
    // The count must come before the indexed calls, since an index outside the current fields is
    // refused.
    edit->put_FieldCount(fields);
    for (LONG i = 0; i < fields; ++i) {
        BSTR a = nullptr;
        double f = 1;
        inner_->get_Abbreviation(i, &a);
        edit->put_Abbreviation(i, a);
        SysFreeString(a);
        inner_->get_UnitsPerMasterUnit(i, &f);
        edit->put_UnitsPerMasterUnit(i, f);
    }
    return edit->QueryInterface(IID_IUOMFormat, reinterpret_cast<void**>(copy));
}

HRESULT QuadBearing::Load(IStream* stream) {
    if (!stream) return E_INVALIDARG;
    HRESULT hr = ReadVersion(stream, 1);
    if (FAILED(hr)) return hr;
    // The inner format may only be a simple format.
    static const com::AllowedClasses inner = {CLSID_SimpleUOMFormat};
    IUOMFormat* read = nullptr;
    if (FAILED(hr = ReadObjectFromStream(stream, IID_IUOMFormat, reinterpret_cast<void**>(&read), inner,
                                         u"quadrant-bearing format stream")))
        return hr;
    if (!read) return E_FAIL;
    _com_ptr_t<IUOMFormat> loaded(read, false);
    _com_ptr_t<IUOMFormatEdit> loadedEdit(loaded);
    if (!loadedEdit) return E_FAIL;
    // Done once the loaded format is known to be editable, so the earlier inner format stays in
    // place when a check above fails.
    Take(loaded);
    _com_ptr_t<IUOMFormatEdit> angle(angle_);
    if (!angle) return E_FAIL;
    LONG precision = 0;
    // Brings the angle format, which is not in the stream, to the loaded precision.
    inner_->get_Precision(&precision);
    angle->put_Precision(precision);
    return S_OK;
}

}  // namespace

HRESULT CreateQuadBearingFormat(IUnknown** out) {
    *out = nullptr;
    auto* format = new (std::nothrow) QuadBearing;
    if (!format) return E_OUTOFMEMORY;
    const HRESULT hr = format->Construct();
    if (FAILED(hr)) {
        // Gives back the reference held since creation, which destroys the half-built object.
        format->Release();
        return hr;
    }
    *out = format->Identity();
    return S_OK;
}

}  // namespace survey
