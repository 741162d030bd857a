// The sink the extension keeps per survey dataset in use: it listens to the
// dataset's event sources, passes their notifications to the dataset's
// change tracker and to the extension, and carries the dataset side of a
// survey edit operation (begin, abort, stop).
#pragma once

#include <functional>
#include <map>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "survey/editor/Tessaly.h"

inline constexpr IID IID_ISurveyEvents = TessalyGuid(0x05CA93F1, 0x2D06, 0x11D4, 0xBC1E204C4F4F5020ull);
inline constexpr IID IID_ISurveyEventSources = TessalyGuid(0x1B333880, 0xAE40, 0x11D3, 0xBBA7204C4F4F5020ull);
// No identifiers are given for these three; these are made up.
inline constexpr IID IID_ISurveyEventSourceEnum = TessalyGuid(0x1B333881, 0xAE40, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyEditTarget = TessalyGuid(0x1B333882, 0xAE40, 0x11D3, 0xBBA7204C4F4F5020ull);
inline constexpr IID IID_ISurveyChangeTracker = TessalyGuid(0x1B333883, 0xAE40, 0x11D3, 0xBBA7204C4F4F5020ull);
// The change tracker's answer when an object's geometry cannot be updated.
inline constexpr HRESULT kGeometryUpdateRefused = static_cast<HRESULT>(0x80040238);

#define SURVEY_EVENTS_RESERVED(n) \
    virtual HRESULT Reserved##n() { return E_NOTIMPL; }

struct ISurveyEvents : IUnknown {
    static constexpr const IID& iid = IID_ISurveyEvents;
    virtual HRESULT OnRowStateChanged(IUnknown* object) = 0;  // 3
    virtual HRESULT OnRowChanged(IUnknown* object) = 0;       // 4
    virtual HRESULT OnRowDeleted(IUnknown* object) = 0;       // 5
};

struct ISurveyEventSourceEnum : IUnknown {
    static constexpr const IID& iid = IID_ISurveyEventSourceEnum;
    // S_OK and a source while sources remain.
    virtual HRESULT Next(IUnknown** source) = 0;  // 3
};

struct ISurveyEventSources : IUnknown {
    static constexpr const IID& iid = IID_ISurveyEventSources;
    SURVEY_EVENTS_RESERVED(3) SURVEY_EVENTS_RESERVED(4) SURVEY_EVENTS_RESERVED(5) SURVEY_EVENTS_RESERVED(6)
    virtual HRESULT get_Sources(LONG kind, ISurveyEventSourceEnum** sources) = 0;  // 7
};

struct ISurveyEditTarget : IUnknown {
    static constexpr const IID& iid = IID_ISurveyEditTarget;
    SURVEY_EVENTS_RESERVED(3)
    virtual HRESULT Pass(IUnknown* object) = 0;  // 4
    virtual HRESULT Close() = 0;                 // 5
};

struct ISurveyChangeTracker : IUnknown {
    static constexpr const IID& iid = IID_ISurveyChangeTracker;
    SURVEY_EVENTS_RESERVED(3) SURVEY_EVENTS_RESERVED(4) SURVEY_EVENTS_RESERVED(5)
    virtual HRESULT MarkChanged(IUnknown* object) = 0;  // 6
    SURVEY_EVENTS_RESERVED(7)
    virtual HRESULT Flush() = 0;                        // 8
    SURVEY_EVENTS_RESERVED(9)
    virtual HRESULT UpdateGeometry(IUnknown* object) = 0;  // 10
};

#undef SURVEY_EVENTS_RESERVED

namespace survey {

// The event-source kind the sink listens to.
inline constexpr LONG kSurveyEventSourceKind = 5;

class SurveyEventsSink final : public com::Object<ISurveyEvents> {
public:
    // What the sink tells its extension of a row whose state changed.
    using RowStateChanged = std::function<void(IUnknown* object)>;

    SurveyEventsSink() = default;
    ~SurveyEventsSink() override;

    HRESULT Init(BOOL connectNow, ISurveyDataset* dataset, RowStateChanged owner);
    HRESULT Connect();
    HRESULT Disconnect();
    LONG AddUser() { return ++users_; }
    LONG ReleaseUser() { return users_ > 0 ? --users_ : 0; }
    HRESULT BeginOperation();
    HRESULT AbortOperation();
    HRESULT StopOperation(IUnknown* object);
    HRESULT PassToEditTarget(IUnknown* object);
    HRESULT MarkChanged(IUnknown* object);
    HRESULT UpdateGeometry(IUnknown* object);

    bool Connected() const { return connected_; }
    bool OperationOpen() const { return operationOpen_; }
    std::size_t Connections() const { return connections_.size(); }

    HRESULT OnRowStateChanged(IUnknown* object) override;
    HRESULT OnRowChanged(IUnknown* object) override;
    HRESULT OnRowDeleted(IUnknown* object) override { return OnRowChanged(object); }

private:
    HRESULT AdviseAll();
    HRESULT UnadviseAll();
    HRESULT FetchEditTarget();

    LONG users_ = 0;
    bool connected_ = false, operationOpen_ = false;
    std::map<IUnknown*, DWORD> connections_;  // each source holds one reference
    RowStateChanged owner_;
    _com_ptr_t<ISurveyDataset> dataset_;
    _com_ptr_t<IUnknown> partA_, partB_;
    _com_ptr_t<ISurveyEditTarget> editTarget_;
    _com_ptr_t<ISurveyChangeTracker> tracker_;
};

}  // namespace survey
