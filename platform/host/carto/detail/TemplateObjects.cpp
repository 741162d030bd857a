#include "platform/host/carto/TemplateObjects.h"

#include <utility>
#include <vector>

#include "platform/com/classes.h"
#include "platform/host/carto/detail/ObjectFields.h"

namespace hostcarto {

namespace {

using namespace objectfields;

struct TemplateFields {
    std::vector<std::pair<double, double>> elements;  // (mark, gap)
    double interval = 0;
    bool operator==(const TemplateFields&) const = default;
};

class TemplateObject final : public com::Object<IHostTemplate, IHostClone, IPersist> {
public:
    TemplateObject() = default;
    explicit TemplateObject(TemplateFields f) : f_(std::move(f)) {}

    HRESULT get_PatternElementCount(LONG* count) override { return Get(static_cast<LONG>(f_.elements.size()), count); }
    HRESULT QueryPatternElement(LONG index, double* mark, double* gap) override {
        if (!mark || !gap) return E_POINTER;
        if (index < 0 || static_cast<std::size_t>(index) >= f_.elements.size()) return E_INVALIDARG;
        *mark = f_.elements[static_cast<std::size_t>(index)].first;
        *gap = f_.elements[static_cast<std::size_t>(index)].second;
        return S_OK;
    }
    HRESULT AddPatternElement(double mark, double gap) override {
        f_.elements.emplace_back(mark, gap);
        return S_OK;
    }
    HRESULT ClearPatternElements() override {
        f_.elements.clear();
        return S_OK;
    }
    HRESULT get_Interval(double* v) override { return Get(f_.interval, v); }
    HRESULT put_Interval(double v) override { return Put(f_.interval, v); }

    // IHostClone
    HRESULT Clone(IHostClone** copy) override {
        if (!copy) return E_POINTER;
        *copy = new TemplateObject(f_);
        return S_OK;
    }
    HRESULT Assign(IHostClone* other) override {
        if (!other) return E_POINTER;
        const TemplateObject* from = Of(other);
        if (!from) return E_INVALIDARG;
        f_ = from->f_;
        return S_OK;
    }
    HRESULT IsEqual(IHostClone* other, VARIANT_BOOL* equal) override {
        if (!equal) return E_POINTER;
        const TemplateObject* b = Of(other);
        *equal = Bool(b && f_ == b->f_);
        return S_OK;
    }
    HRESULT IsIdentical(IHostClone* other, VARIANT_BOOL* identical) override {
        if (!identical) return E_POINTER;
        *identical = Bool(Of(other) == this);
        return S_OK;
    }

    // IPersist
    HRESULT GetClassID(CLSID* clsid) override { return Get(CLSID_HostTemplate, clsid); }

private:
    static const TemplateObject* Of(IUnknown* object) {
        _com_ptr_t<IHostTemplate> t = Ask<IHostTemplate>(object);
        return dynamic_cast<const TemplateObject*>(t.GetInterfacePtr());
    }

    TemplateFields f_;
};

}  // namespace

_com_ptr_t<IHostTemplate> NewTemplate() {
    return _com_ptr_t<IHostTemplate>(static_cast<IHostTemplate*>(new TemplateObject), false);
}

void RegisterTemplateClass() {
    com::RegisterClass(CLSID_HostTemplate, u"", [](IUnknown** out) {
        *out = static_cast<IHostTemplate*>(new TemplateObject);
        return S_OK;
    });
}

void UnregisterTemplateClass() { com::UnregisterClass(CLSID_HostTemplate); }

}  // namespace hostcarto
