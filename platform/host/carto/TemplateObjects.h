// The line template of the host object model, as a COM object: the
// repeating mark/gap pattern of a line, as (mark, gap) elements in steps of
// the interval (points).
//
// The template (CLSID_HostTemplate) answers IHostTemplate, IHostClone and
// IPersist. A new template has no elements and interval 0. Clone copies,
// IsEqual compares the interval and every element, Assign takes another
// template's (E_INVALIDARG for another class).
#pragma once

// The stand-in is a shared library: its interface keeps default visibility
// in every including target.
#pragma GCC visibility push(default)

#include "platform/com/ptr.h"
#include "platform/com/stream.h"
#include "platform/host/carto/SymbolObjects.h"
#include "platform/host/iids.h"

inline constexpr CLSID CLSID_HostTemplate = {
    0x41093A71, 0xCCE1, 0x11D0, {0xBF, 0xAA, 0x00, 0x80, 0xC7, 0xE2, 0x42, 0x80}};

struct IHostTemplate : IUnknown {
    static constexpr const IID& iid = IID_IHostTemplate;
    virtual HRESULT get_PatternElementCount(LONG* count) = 0;
    // E_INVALIDARG for an index out of range.
    virtual HRESULT QueryPatternElement(LONG index, double* mark, double* gap) = 0;
    virtual HRESULT AddPatternElement(double mark, double gap) = 0;
    virtual HRESULT ClearPatternElements() = 0;
    virtual HRESULT get_Interval(double* points) = 0;
    virtual HRESULT put_Interval(double points) = 0;
};

namespace hostcarto {

_com_ptr_t<IHostTemplate> NewTemplate();

// Registers the template class in the class table (a class already there
// is left as it is); Unregister takes it out.
void RegisterTemplateClass();
void UnregisterTemplateClass();

}  // namespace hostcarto

#pragma GCC visibility pop
