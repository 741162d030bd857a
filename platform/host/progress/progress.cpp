/*
 * Implements the progress-and-cancel object that a long run polls and reports to. The factory
 * creates a canceller that owns a step progressor; the run moves the progressor, which calls the
 * observer synchronously on the same thread, and asks Continue whether to go on. The cancel flag
 * is atomic, so Cancel may come from another thread, while the other fields are plain.
 */
#include <atomic>

#include "platform/host/progress/interfaces.h"
#include "platform/win32/bstr.h"

namespace {

class Progressor final : public com::Object<IHostStepProgressor> {
public:
    explicit Progressor(std::function<void(LONG, LONG, LONG)> observer) : observer_(std::move(observer)) {}
    ~Progressor() override { SysFreeString(message_); }

    HRESULT SetMessage(BSTR message) override {
        SysFreeString(message_);
        // Copying by stored length keeps embedded null characters. The object owns its copy, and
        // GetMessage hands out a fresh one that the caller must free.
        message_ = message ? SysAllocStringLen(message, SysStringLen(message)) : nullptr;
        return S_OK;
    }
    HRESULT GetMessage(BSTR* message) override {
        if (!message) return E_POINTER;
        *message = message_ ? SysAllocStringLen(message_, SysStringLen(message_)) : nullptr;
        return S_OK;
    }
    HRESULT Show() override { return S_OK; }
    HRESULT Hide() override { return S_OK; }
    HRESULT GetMinRange(LONG* v) override { return Get(v, min_); }
    HRESULT PutMinRange(LONG v) override { return Put(min_, v); }
    HRESULT GetMaxRange(LONG* v) override { return Get(v, max_); }
    HRESULT PutMaxRange(LONG v) override { return Put(max_, v); }
    HRESULT GetStepValue(LONG* v) override { return Get(v, step_); }
    HRESULT PutStepValue(LONG v) override {
        step_ = v;
        return S_OK;
    }
    HRESULT GetPosition(LONG* v) override { return Get(v, position_); }
    HRESULT PutPosition(LONG v) override { return Put(position_, v); }
    // The position is not held within the range: with the default 0 to 100 and a step of 25, a
    // step from 100 reports 125.
    HRESULT Step() override { return Put(position_, position_ + step_); }

private:
    static HRESULT Get(LONG* out, LONG v) {
        if (!out) return E_POINTER;
        *out = v;
        return S_OK;
    }
    HRESULT Put(LONG& field, LONG v) {
        field = v;
        // The field is stored first, so the observer sees the new value. It is also called for
        // range changes and for a value equal to the old one. The test matters because calling an
        // empty std::function throws.
        if (observer_) observer_(min_, max_, position_);
        return S_OK;
    }

    std::function<void(LONG, LONG, LONG)> observer_;
    BSTR message_ = nullptr;
    LONG min_ = 0, max_ = 100, step_ = 1, position_ = 0;
};

class TrackCancel final : public com::Object<IHostTrackCancel> {
public:
    explicit TrackCancel(std::function<void(LONG, LONG, LONG)> observer)
        : progressor_(_com_ptr_t<IHostStepProgressor>(new Progressor(std::move(observer)), false)) {}

    HRESULT Cancel() override {
        cancelled_ = true;
        return S_OK;
    }
    HRESULT Reset() override {
        cancelled_ = false;
        return S_OK;
    }
    HRESULT GetProgressor(IHostStepProgressor** p) override {
        if (!p) return E_POINTER;
        *p = progressor_.GetInterfacePtr();
        // The caller receives a reference of its own and must release it.
        if (*p) (*p)->AddRef();
        return S_OK;
    }
    HRESULT PutProgressor(IHostStepProgressor* p) override {
        // The observer belongs to the progressor created at the start, so a replacement does not
        // report to it. Null is accepted, and GetProgressor then yields null with S_OK.
        progressor_ = p;
        return S_OK;
    }
    HRESULT GetCheckTime(LONG* ms) override {
        if (!ms) return E_POINTER;
        *ms = checkTime_;
        return S_OK;
    }
    HRESULT PutCheckTime(LONG ms) override {
        checkTime_ = ms;
        return S_OK;
    }
    HRESULT Continue(VARIANT_BOOL* goOn) override {
        if (!goOn) return E_POINTER;
        *goOn = cancelled_ ? VARIANT_FALSE : VARIANT_TRUE;
        return S_OK;
    }

private:
    _com_ptr_t<IHostStepProgressor> progressor_;
    std::atomic<bool> cancelled_{false};
    LONG checkTime_ = 0;
};

}  // namespace

namespace host {

_com_ptr_t<IHostTrackCancel> MakeTrackCancel(std::function<void(LONG, LONG, LONG)> observer) {
    // The false attaches the new object's initial reference instead of adding a second one, which
    // would keep the object from ever being freed.
    return _com_ptr_t<IHostTrackCancel>(new TrackCancel(std::move(observer)), false);
}

}  // namespace host
