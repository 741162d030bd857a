/*
 * Splits a value into fields such as degrees, minutes and seconds, writes them with their
 * abbreviations, and reads such text back. A COM object keeps the settings and the list of fields;
 * its Format and Parse pass them to FormatFields and ParseFields, which work on plain data.
 * Factors are units per master unit, and the first field counts whole master units. The setters
 * check counts, indexes and factors before the arithmetic uses them, and Load sends the fields'
 * counts and factors through the same checks. Save, Load and GetSizeMax must agree on one stream
 * layout.
 */
#include "survey/uom/SimpleFormat.h"

#include <cmath>
#include <new>

#include "platform/com/ptr.h"
#include "survey/common/ComUtilities.h"
#include "survey/common/Module.h"
#include "survey/uom/NumberText.h"

namespace survey {

namespace {

// The caller frees the string. An empty text still gives a non-null BSTR, so null means that
// memory ran out.
HRESULT CopyText(const std::u16string& s, BSTR* out) {
    *out = SysAllocStringLen(s.data(), static_cast<UINT>(s.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// A null BSTR counts as empty text. The stored length is used, so null characters inside the
// string are kept.
std::u16string TextOf(BSTR b) { return b ? std::u16string(b, SysStringLen(b)) : std::u16string(); }

// Getter for a held object: the caller receives its own reference and must release it. When
// nothing is held, the result is S_OK with a null pointer.
template <class I>
HRESULT Hand(const _com_ptr_t<I>& held, I** out) {
    if (!out) return E_POINTER;
    *out = held.GetInterfacePtr();
    if (*out) (*out)->AddRef();
    return S_OK;
}

// SplitValue and ParseFields divide by factors and DigitCount scales them down, so just finite
// values above 0 are let in.
bool UsableFactor(double f) { return std::isfinite(f) && f > 0; }

// Name and description of a renderer, fixed at construction. Format objects hold one and pass
// unknown interface requests to it.
class RendererInfo final : public com::Object<IUOMFormatRendererInfo> {
public:
    RendererInfo(std::u16string name, std::u16string description)
        : name_(std::move(name)), description_(std::move(description)) {}
    HRESULT get_Name(BSTR* name) override { return name ? CopyText(name_, name) : E_POINTER; }
    HRESULT get_Description(BSTR* d) override { return d ? CopyText(description_, d) : E_POINTER; }

private:
    std::u16string name_, description_;
    ModuleObjectCount count_;
};

// A new object has no fields, and Format fails until put_FieldCount has been called. The indexed
// setters also need the count first.
class SimpleFormat final : public com::Object<IUOMFormat, IUOMFormatEdit, IPersistStream> {
public:
    explicit SimpleFormat(_com_ptr_t<IUOMFormatRendererInfo> info) : info_(std::move(info)) {}

    // Answers for the renderer info as well: an interface not found here is asked of info_.
    HRESULT QueryInterface(REFIID riid, void** ppv) override {
        const HRESULT hr = Object::QueryInterface(riid, ppv);
        if (hr != E_NOINTERFACE || !info_) return hr;
        return info_->QueryInterface(riid, ppv);
    }

    // IUOMFormat
    HRESULT get_Name(BSTR* name) override { return name ? CopyText(name_, name) : E_POINTER; }
    HRESULT get_UOMType(LONG* type) override {
        if (!type) return E_POINTER;
        *type = type_;
        return S_OK;
    }
    HRESULT get_ID(IUID** id) override { return Hand(id_, id); }
    HRESULT get_Category(IUOMFormatCategory** c) override { return Hand(category_, c); }
    HRESULT get_ScalarReference(IScalarReference** r) override { return Hand(reference_, r); }
    HRESULT get_FieldCount(LONG* count) override {
        if (!count) return E_POINTER;
        *count = static_cast<LONG>(fields_.size());
        return S_OK;
    }
    HRESULT get_Abbreviation(LONG index, BSTR* a) override {
        if (!a) return E_POINTER;
        if (!InRange(index)) return E_INVALIDARG;
        return CopyText(fields_[static_cast<std::size_t>(index)].abbreviation, a);
    }
    HRESULT get_Precision(LONG* p) override {
        if (!p) return E_POINTER;
        *p = precision_;
        return S_OK;
    }
    HRESULT get_UnitsPerMasterUnit(LONG index, double* units) override {
        if (!units) return E_POINTER;
        if (!InRange(index)) return E_INVALIDARG;
        *units = fields_[static_cast<std::size_t>(index)].unitsPerMasterUnit;
        return S_OK;
    }
    HRESULT Format(double value, LONG precision, BSTR* text) override {
        if (!text) return E_POINTER;
        *text = nullptr;
        std::u16string s;
        // A negative precision stands for the stored one.
        const HRESULT hr = FormatFields(fields_, value, precision < 0 ? precision_ : precision, s);
        if (hr != S_OK) return FAILED(hr) ? hr : E_INVALIDARG;
        return CopyText(s, text);
    }
    // Text that doesn't fit the fields gives S_FALSE with ok false and value 0, as null text does,
    // so callers must look at ok and not just for failure codes.
    HRESULT Parse(BSTR text, VARIANT_BOOL* ok, double* value) override {
        if (!ok || !value) return E_POINTER;
        *ok = VARIANT_FALSE;
        *value = 0;
        if (!text) return S_FALSE;
        double v = 0;
        const HRESULT hr = ParseFields(fields_, std::u16string_view(text, SysStringLen(text)), &v);
        if (hr != S_OK) return hr;
        *ok = VARIANT_TRUE;
        *value = v;
        return S_OK;
    }
    HRESULT Reserved(VARIANT, VARIANT, VARIANT) override { return E_NOTIMPL; }
    // The copy is given the same ID, category and reference objects, while texts and numbers are
    // passed by value. The field count goes before the fields because the indexed setters check
    // against it.
    HRESULT Clone(IUOMFormat** copy) override {
        if (!copy) return E_POINTER;
        *copy = nullptr;
        _com_ptr_t<IUOMFormatEdit> edit;
        if (FAILED(edit.CreateInstance(CLSID_SimpleUOMFormat)) || !edit) return E_UNEXPECTED;
        BSTR name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
        edit->put_Name(name);
        SysFreeString(name);
        edit->put_UOMType(type_);
        edit->putref_ID(id_);
        edit->putref_Category(category_);
        edit->putref_ScalarReference(reference_);
        edit->put_Precision(precision_);
        edit->put_FieldCount(static_cast<LONG>(fields_.size()));
        for (std::size_t i = 0; i < fields_.size(); ++i) {
            BSTR a = SysAllocStringLen(fields_[i].abbreviation.data(),
                                       static_cast<UINT>(fields_[i].abbreviation.size()));
            edit->put_Abbreviation(static_cast<LONG>(i), a);
            SysFreeString(a);
            edit->put_UnitsPerMasterUnit(static_cast<LONG>(i), fields_[i].unitsPerMasterUnit);
        }
        return edit->QueryInterface(IID_IUOMFormat, reinterpret_cast<void**>(copy));
    }
    HRESULT IsEqual(IUOMFormat* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        *equal = VARIANT_FALSE;
        if (!other) return E_INVALIDARG;
        if (SameAs(other)) *equal = VARIANT_TRUE;
        return S_OK;
    }

    // IUOMFormatEdit
    HRESULT put_Name(BSTR name) override {
        name_ = TextOf(name);
        return Changed();
    }
    HRESULT put_UOMType(LONG type) override {
        type_ = type;
        return Changed();
    }
    HRESULT putref_ID(IUID* id) override {
        id_ = id;
        return Changed();
    }
    HRESULT putref_Category(IUOMFormatCategory* c) override {
        category_ = c;
        return Changed();
    }
    HRESULT putref_ScalarReference(IScalarReference* r) override {
        reference_ = r;
        return Changed();
    }
    // Fields below the new count keep their contents and added ones start with default values. A
    // refused count or a lack of memory leaves the list as it was.
    HRESULT put_FieldCount(LONG n) override {
        if (n <= 0 || n > kMaxFormatFields) return E_INVALIDARG;
        try {
            fields_.resize(static_cast<std::size_t>(n));
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
        return Changed();
    }
    HRESULT put_Abbreviation(LONG index, BSTR a) override {
        if (!InRange(index)) return E_INVALIDARG;
        fields_[static_cast<std::size_t>(index)].abbreviation = TextOf(a);
        return Changed();
    }
    // Negative values are refused because Format reads a negative precision as a request for this
    // stored one.
    HRESULT put_Precision(LONG p) override {
        if (p < 0) return E_INVALIDARG;
        precision_ = p;
        return Changed();
    }
    HRESULT put_UnitsPerMasterUnit(LONG index, double units) override {
        // A factor of 0, below 0, NaN or infinite has no digit count.
        if (!InRange(index) || !UsableFactor(units)) return E_INVALIDARG;
        fields_[static_cast<std::size_t>(index)].unitsPerMasterUnit = units;
        return Changed();
    }

    // IPersistStream
    HRESULT GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_SimpleUOMFormat;
        return S_OK;
    }
    HRESULT IsDirty() override { return dirty_ ? S_OK : S_FALSE; }
    HRESULT Load(IStream* stream) override;
    HRESULT Save(IStream* stream, BOOL clearDirty) override;
    HRESULT GetSizeMax(ULARGE_INTEGER* size) override;

private:
    // The sign is tested before the cast, which would turn a negative index into a large unsigned
    // one.
    bool InRange(LONG index) const { return index >= 0 && static_cast<std::size_t>(index) < fields_.size(); }
    // Common end of the setters, so that an accepted change marks the object for saving.
    HRESULT Changed() {
        dirty_ = true;
        return S_OK;
    }
    bool SameAs(IUOMFormat* other);

    bool dirty_ = false;
    std::u16string name_;
    LONG type_ = 1;
    _com_ptr_t<IUID> id_;
    _com_ptr_t<IUOMFormatCategory> category_;
    _com_ptr_t<IScalarReference> reference_;
    LONG precision_ = 0;
    std::vector<FormatField> fields_;
    // Shown to callers through QueryInterface; it is neither saved nor compared.
    _com_ptr_t<IUOMFormatRendererInfo> info_;
    ModuleObjectCount count_;
};

// Compares ID, category ID, reference, precision and fields, but not name or type. A format that
// lacks an ID, category or reference equals nothing, itself included. Factors must match exactly,
// without a tolerance.
bool SimpleFormat::SameAs(IUOMFormat* other) {
    VARIANT_BOOL same = VARIANT_FALSE;
    _com_ptr_t<IUID> otherId;
    if (FAILED(other->get_ID(&otherId)) || !otherId || !id_) return false;
    if (FAILED(otherId->Compare(id_, &same)) || !same) return false;

    _com_ptr_t<IUOMFormatCategory> otherCategory;
    other->get_Category(&otherCategory);
    _com_ptr_t<IUID> mine, theirs;
    if (!category_ || FAILED(category_->get_ID(&mine)) || !mine) return false;
    if (otherCategory) otherCategory->get_ID(&theirs);
    if (!theirs || FAILED(mine->Compare(theirs, &same)) || !same) return false;

    _com_ptr_t<IScalarReference> otherReference;
    other->get_ScalarReference(&otherReference);
    if (!reference_ || !otherReference || FAILED(reference_->IsEqual(otherReference, &same)) || !same) return false;

    LONG p = 0, n = 0;
    if (FAILED(other->get_Precision(&p)) || p != precision_) return false;
    if (FAILED(other->get_FieldCount(&n)) || n != static_cast<LONG>(fields_.size())) return false;
    for (LONG i = 0; i < n; ++i) {
        BSTR a = nullptr;
        double f = 0;
        // The other object may be any implementation, so its fields are read through the interface
        // and each string is freed before the next exit.
        if (FAILED(other->get_Abbreviation(i, &a))) return false;
        const bool sameText = TextOf(a) == fields_[static_cast<std::size_t>(i)].abbreviation;
        SysFreeString(a);
        if (!sameText) return false;
        if (FAILED(other->get_UnitsPerMasterUnit(i, &f)) || f != fields_[static_cast<std::size_t>(i)].unitsPerMasterUnit)
            return false;
    }
    return true;
}

// Layout: version, name, type, precision, ID, category, reference, field count, then factor and
// abbreviation for each field. Load reads in this order and GetSizeMax adds up the same parts, so
// a change here concerns all three.
HRESULT SimpleFormat::Save(IStream* stream, BOOL clearDirty) {
    if (!stream) return E_INVALIDARG;
    HRESULT hr = WriteVersion(stream, 1);
    if (FAILED(hr) || FAILED(hr = WriteText(stream, name_))) return hr;
    win32::ByteWriter numbers;
    numbers.U32(static_cast<uint32_t>(type_));
    numbers.U32(static_cast<uint32_t>(precision_));
    if (FAILED(hr = WriteFields(stream, numbers))) return hr;
    if (FAILED(hr = WriteObjectToStream(stream, clearDirty, id_))) return hr;
    if (FAILED(hr = WriteObjectToStream(stream, clearDirty, category_))) return hr;
    if (FAILED(hr = WriteObjectToStream(stream, clearDirty, reference_))) return hr;
    win32::ByteWriter count;
    count.U32(static_cast<uint32_t>(fields_.size()));
    if (FAILED(hr = WriteFields(stream, count))) return hr;
    for (const FormatField& f : fields_) {
        win32::ByteWriter factor;
        PutDouble(factor, f.unitsPerMasterUnit);
        if (FAILED(hr = WriteFields(stream, factor)) || FAILED(hr = WriteText(stream, f.abbreviation))) return hr;
    }
    return S_OK;
}

// Reads what Save wrote. The three objects may be of the classes in FormatPartClasses, and the
// field data passes through the setters' checks.
HRESULT SimpleFormat::Load(IStream* stream) {
    if (!stream) return E_INVALIDARG;
    uint8_t b[8];
    HRESULT hr = ReadVersion(stream, 1);
    if (FAILED(hr) || FAILED(hr = ReadText(stream, name_))) return hr;
    if (FAILED(hr = ReadFields(stream, b, 8))) return hr;
    win32::ByteReader r(b, 8);
    type_ = static_cast<LONG>(r.U32());
    precision_ = static_cast<LONG>(r.U32());
    const std::u16string source = u"unit format stream";
    IUID* id = nullptr;
    if (FAILED(hr = ReadObjectFromStream(stream, IID_IUID, reinterpret_cast<void**>(&id), FormatPartClasses(), source)))
        return hr;
    // Attach takes over the reference just read and releases the object held before.
    id_.Attach(id);
    IUOMFormatCategory* category = nullptr;
    if (FAILED(hr = ReadObjectFromStream(stream, IID_IUOMFormatCategory, reinterpret_cast<void**>(&category),
                                         FormatPartClasses(), source)))
        return hr;
    category_.Attach(category);
    IScalarReference* reference = nullptr;
    if (FAILED(hr = ReadObjectFromStream(stream, IID_IScalarReference, reinterpret_cast<void**>(&reference),
                                         FormatPartClasses(), source)))
        return hr;
    reference_.Attach(reference);
    // The environment's registered reference of the same identifier, so that
    // all formats share one instance.
    _com_ptr_t<IScalarReferenceEnvironment> units;
    if (reference_ && SUCCEEDED(units.CreateInstance(CLSID_ScalarReferenceEnvironment)) && units) {
        BSTR text = nullptr;
        if (SUCCEEDED(reference_->get_Identifier(&text))) {
            _com_ptr_t<IScalarReference> shared;
            // If one of these steps fails, the reference from the stream stays in use.
            if (SUCCEEDED(units->FindByIdentifier(text, &shared)) && shared) reference_ = shared;
        }
        SysFreeString(text);
    }
    // Without this, put_FieldCount would keep old fields below the new count.
    fields_.clear();
    if (FAILED(hr = ReadFields(stream, b, 4))) return hr;
    // The count is stored with its lowest byte first: 3, 0, 0, 0 gives 3.
    const LONG n = static_cast<LONG>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
    // Refuses 0, negative counts and counts above kMaxFormatFields before the loop trusts n.
    if (FAILED(hr = put_FieldCount(n))) return hr;
    for (LONG i = 0; i < n; ++i) {
        if (FAILED(hr = ReadFields(stream, b, 8))) return hr;
        win32::ByteReader f(b, 8);
        // The setter refuses a factor that is not finite or not above 0, which ends the load.
        if (FAILED(hr = put_UnitsPerMasterUnit(i, GetDouble(f)))) return hr;
        std::u16string a;
        if (FAILED(hr = ReadText(stream, a))) return hr;
        fields_[static_cast<std::size_t>(i)].abbreviation = std::move(a);
        dirty_ = true;
    }
    return S_OK;
}

HRESULT SimpleFormat::GetSizeMax(ULARGE_INTEGER* size) {
    if (!size) return E_INVALIDARG;
    ULARGE_INTEGER part{};
    // Version, type, precision and field count, in bytes.
    uint64_t total = 2 + 4 + 4 + 4;
    BSTR name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    const HRESULT hr = GetStringPersistSize(name, &part);
    SysFreeString(name);
    if (FAILED(hr)) return E_FAIL;
    total += part.QuadPart;
    for (IUnknown* o : {static_cast<IUnknown*>(id_.GetInterfacePtr()), static_cast<IUnknown*>(category_.GetInterfacePtr()),
                        static_cast<IUnknown*>(reference_.GetInterfacePtr())}) {
        if (FAILED(GetObjectPersistSize(o, &part))) return E_FAIL;
        total += part.QuadPart;
    }
    // 8 bytes for the factor, then 6 bytes and 2 for each unit of text: a field with a one-unit
    // abbreviation takes 16.
    for (const FormatField& f : fields_) total += 8 + (f.abbreviation.empty() ? 6 : 2 * f.abbreviation.size() + 6);
    size->QuadPart = total;
    return S_OK;
}

}  // namespace

// Digits needed for the whole numbers below factor: 60 goes to 6 and 0.6, which gives 2; 3600
// gives 4 and 1 gives 0. The limit of 400 ends the loop for an infinite factor.
int DigitCount(double factor) {
    int d = 0;
    while (factor > 1 && d < 400) {
        factor /= 10;
        ++d;
    }
    return d;
}

double RoundValue(double x, int p) {
    const double s = std::pow(10.0, p);
    x *= s;
    if (std::fmod(x, 1.0) >= 0.5) x += 0.5;
    double whole = 0;
    std::modf(x, &whole);
    return whole / s;
}

HRESULT SplitValue(const std::vector<FormatField>& fields, double value, int precision, std::vector<double>& values) {
    values.clear();
    if (fields.empty()) return S_FALSE;
    try {
        values.resize(fields.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    const std::size_t n = fields.size();
    if (n == 1) {
        values[0] = RoundValue(std::fabs(value), precision);
        return S_OK;
    }
    double rest = std::fabs(value);
    values[0] = std::floor(rest);
    double prev = 1;
    for (std::size_t i = 1; i < n; ++i) {
        // Removes the part already taken, goes back to master units and scales to the next field.
        rest = (rest - values[i - 1]) / prev * fields[i].unitsPerMasterUnit;
        prev = fields[i].unitsPerMasterUnit;
        values[i] = i + 1 < n ? std::floor(rest) : RoundValue(rest, precision);
    }
    // Carries what rounding has filled up, from the last field to the first so that one carry can
    // cause the next. With precision 0, 45.99999 splits into 45, 59 and 60; the seconds become 0
    // and the minutes 60, then the minutes become 0 and the degrees 46.
    for (std::size_t i = n - 1; i >= 1; --i) {
        if (fields[i - 1].unitsPerMasterUnit == 0) return E_FAIL;
        const double limit = fields[i].unitsPerMasterUnit / fields[i - 1].unitsPerMasterUnit;
        if (values[i] >= limit) {
            values[i] = std::fmod(values[i], limit);
            values[i - 1] += 1;
        }
    }
    return S_OK;
}

HRESULT FormatFields(const std::vector<FormatField>& fields, double value, int precision, std::u16string& text) {
    text.clear();
    std::vector<double> values;
    const HRESULT hr = SplitValue(fields, value, precision, values);
    if (FAILED(hr)) return hr;
    if (fields.empty()) return E_INVALIDARG;
    bool nonZero = false;
    for (double v : values) nonZero = nonZero || v != 0;
    // The sign depends on the rounded fields, so -0.2 with precision 0 is written as 0 and not as
    // -0.
    if (value < 0 && nonZero) text.push_back(u'-');
    const std::size_t n = fields.size();
    int offset = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = DigitCount(fields[i].unitsPerMasterUnit);
        if (n == 1) {
            AppendFixed(text, values[i], 0, precision, false);
        } else if (i + 1 == n) {
            // offset holds the digits covered by the middle field. For seconds after minutes, 4 -
            // 2 leaves two places; with precision 2, the decimals and the separator make it 5, and
            // 7.5 is written as 07.50.
            AppendFixed(text, values[i], d + precision + (precision > 0 ? 1 : 0) - offset, precision, true);
        } else if (i == 0) {
            // The first field has no upper limit, so it is not padded.
            AppendFixed(text, values[i], 0, 0, false);
        } else {
            AppendFixed(text, values[i], d - offset, 0, true);
            offset += d;
        }
        text += fields[i].abbreviation;
    }
    return S_OK;
}

// Takes the fields in order: each number must end exactly where its abbreviation begins. White
// space is skipped before a number, but between number and abbreviation it gives S_FALSE. Text
// after the last abbreviation is not looked at.
HRESULT ParseFields(const std::vector<FormatField>& fields, std::u16string_view text, double* value) {
    *value = 0;
    std::vector<double> read;
    try {
        read.reserve(fields.size());
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
    bool negative = false;
    std::size_t at = 0;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const std::u16string& a = fields[i].abbreviation;
        const std::size_t found = text.find(a, at);
        if (found == std::u16string_view::npos) return S_FALSE;
        std::size_t end = at;
        // The text is cut at the abbreviation, whose first unit could otherwise be read as part of
        // the number, as with a sign or an e.
        const double v = ReadNumber(text.substr(0, found), at, &end);
        if (end != found) return S_FALSE;
        if (i == 0) {
            std::size_t s = at;
            while (s < found && (text[s] == u' ' || (text[s] >= u'\t' && text[s] <= u'\r'))) ++s;
            // The sign is taken from the text because a first field of -0 has no size to carry it:
            // with factors 1 and 60, -0 and 30 must give -0.5.
            negative = s < found && text[s] == u'-';
        }
        read.push_back(v);
        at = found + a.size();
    }
    double total = std::fabs(read.empty() ? 0.0 : read[0]);
    // A factor counts units per master unit, so each later field is divided by its own: 45 + 30 /
    // 60 + 0 / 3600 = 45.5.
    for (std::size_t i = 1; i < read.size(); ++i) total += read[i] / fields[i].unitsPerMasterUnit;
    *value = negative ? -total : total;
    return S_OK;
}

// The caller owns the one reference to the new object. The quadrant-bearing format gets its
// renderer info here too.
HRESULT CreateRendererInfo(unsigned nameId, unsigned descriptionId, IUOMFormatRendererInfo** out) {
    *out = new (std::nothrow) RendererInfo(ModuleText(nameId), ModuleText(descriptionId));
    return *out ? S_OK : E_FAIL;
}

HRESULT CreateSimpleFormat(IUnknown** out) {
    *out = nullptr;
    IUOMFormatRendererInfo* info = nullptr;
    if (FAILED(CreateRendererInfo(11090, 11092, &info))) return E_FAIL;
    // The false hands the info's reference to the format without adding another.
    auto* format = new (std::nothrow) SimpleFormat(_com_ptr_t<IUOMFormatRendererInfo>(info, false));
    if (!format) return E_OUTOFMEMORY;
    *out = format->Identity();
    return S_OK;
}

// Classes that Load accepts for the ID, category and reference in a stream. A new kind of part
// must be added here before it can be loaded.
const com::AllowedClasses& FormatPartClasses() {
    static const com::AllowedClasses classes = {CLSID_UID, CLSID_UOMFormatCategory, CLSID_ScalarReference};
    return classes;
}

}  // namespace survey
