// Check-out log entries for the dialog and command tests: a source data set
// "roads" of a workspace path, an output data set of a folder, no ids.
#pragma once

#include <string>

#include "handheld/log/VzTransLog.h"
#include "handheld/transfer/ComText.h"
#include "tests/support/DatasetNameStandIn.h"

namespace dialogtest {

inline VARIANT Date(double d) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DATE;
    v.date = d;
    return v;
}

// version null: the entry has none.
inline HRESULT AddCheckout(IUnknown* log, const char16_t* name, const std::u16string& sourcePath,
                           const char16_t* version, const std::u16string& output, const std::u16string& folder,
                           double date = 45000.5) {
    VARIANT ids;
    VariantInit(&ids);
    handheld::transfer::Bstr n(name), empty(u""), oid(u"__OID"), chg(u"__ChgCode");
    BSTR v = version ? SysAllocString(version) : nullptr;
    const HRESULT hr = _com_ptr_t<IVzTransLog>(log)->AddEntry(n, testsupport::DatasetName(u"roads", sourcePath), v,
                                                              testsupport::DatasetName(output, folder), ids, empty,
                                                              oid, chg, Date(date));
    SysFreeString(v);
    return hr;
}

// A new log on a file (nothing read), with the data set names' class registered.
inline _com_ptr_t<IUnknown> NewLog(const std::u16string& path) {
    testsupport::RegisterDatasetNameStandIn();
    IUnknown* raw = nullptr;
    handheld::CreateCheckoutLog(path, &raw);
    return _com_ptr_t<IUnknown>(raw, false);
}

}  // namespace dialogtest
