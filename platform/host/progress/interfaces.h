// The host's progress-and-cancel object of a long run and its step
// progressor. Slots are counted from 0 with IUnknown's three.
#pragma once

#pragma GCC visibility push(default)

#include <functional>

#include "platform/com/ptr.h"
#include "platform/com/variant.h"
#include "platform/host/iids.h"

inline constexpr IID IID_IHostTrackCancel = {0xAA2A1D8E, 0xC782, 0x41EB, {0xA4, 0x35, 0x23, 0x37, 0xC6, 0x82, 0x03, 0x6B}};

struct IHostStepProgressor : IUnknown {
    static constexpr const IID& iid = IID_IHostStepProgressor;
    virtual HRESULT SetMessage(BSTR message) = 0;    // 3
    virtual HRESULT GetMessage(BSTR* message) = 0;   // 4
    virtual HRESULT Show() = 0;                      // 5
    virtual HRESULT Hide() = 0;                      // 6
    virtual HRESULT GetMinRange(LONG* value) = 0;    // 7
    virtual HRESULT PutMinRange(LONG value) = 0;     // 8
    virtual HRESULT GetMaxRange(LONG* value) = 0;    // 9
    virtual HRESULT PutMaxRange(LONG value) = 0;     // 10
    virtual HRESULT GetStepValue(LONG* value) = 0;   // 11
    virtual HRESULT PutStepValue(LONG value) = 0;    // 12
    virtual HRESULT GetPosition(LONG* value) = 0;    // 13
    virtual HRESULT PutPosition(LONG value) = 0;     // 14
    virtual HRESULT Step() = 0;                      // 15
};

struct IHostTrackCancel : IUnknown {
    static constexpr const IID& iid = IID_IHostTrackCancel;
    virtual HRESULT Cancel() = 0;                                       // 3
    virtual HRESULT Reset() = 0;                                        // 4
    virtual HRESULT GetProgressor(IHostStepProgressor** progressor) = 0;  // 5
    virtual HRESULT PutProgressor(IHostStepProgressor* progressor) = 0;   // 6
    virtual HRESULT GetCheckTime(LONG* milliseconds) = 0;               // 7
    virtual HRESULT PutCheckTime(LONG milliseconds) = 0;                // 8
    // VARIANT_TRUE while the run may go on, VARIANT_FALSE once cancelled.
    virtual HRESULT Continue(VARIANT_BOOL* goOn) = 0;                   // 9
};

namespace host {

// A progress-and-cancel object with its own step progressor; every change of
// the position is passed to the observer (minimum, maximum, position).
// Cancel() makes Continue answer VARIANT_FALSE until Reset().
_com_ptr_t<IHostTrackCancel> MakeTrackCancel(std::function<void(LONG, LONG, LONG)> observer = {});

}  // namespace host

#pragma GCC visibility pop
