#include "survey/explorer/SurveyEventsSink.h"

#include <new>

#include "survey/common/ComUtilities.h"
#include "survey/common/ErrorInfo.h"
#include "survey/common/Module.h"

namespace survey {

namespace {

constexpr UINT kUpdateGeometryCaption = 11127;

template <class I>
HRESULT As(IUnknown* object, _com_ptr_t<I>& out) {
    out = nullptr;
    if (!object) return S_OK;
    return object->QueryInterface(I::iid, reinterpret_cast<void**>(&out));
}

}  // namespace

SurveyEventsSink::~SurveyEventsSink() {
    // Ending a connection holds the sink for the call; the reference taken
    // here keeps that from destroying the sink a second time.
    if (!connections_.empty()) AddRef();
    UnadviseAll();
}

HRESULT SurveyEventsSink::Init(BOOL connectNow, ISurveyDataset* dataset, RowStateChanged owner) {
    if (!dataset) return E_INVALIDARG;
    dataset_ = dataset;
    owner_ = std::move(owner);
    HRESULT hr = dataset_->get_PartA(&partA_);
    if (FAILED(hr)) return hr;
    hr = dataset_->get_PartB(&partB_);
    if (FAILED(hr)) return hr;
    return connectNow ? Connect() : S_OK;
}

HRESULT SurveyEventsSink::FetchEditTarget() {
    _com_ptr_t<IUnknown> target;
    HRESULT hr = dataset_->get_EditTarget(-1, &target);
    if (FAILED(hr)) return hr;
    return As(target, editTarget_);
}

HRESULT SurveyEventsSink::Connect() {
    if (connected_) return S_OK;
    if (!dataset_) return E_FAIL;
    HRESULT hr = AdviseAll();
    if (FAILED(hr)) return hr;
    _com_ptr_t<IUnknown> tracker;
    hr = dataset_->get_ChangeTracker(&tracker);
    if (FAILED(hr)) return hr;
    hr = As(tracker, tracker_);
    if (FAILED(hr)) return hr;
    hr = FetchEditTarget();
    if (FAILED(hr)) return hr;
    connected_ = true;
    return S_OK;
}

HRESULT SurveyEventsSink::AdviseAll() {
    _com_ptr_t<ISurveyEventSources> sources;
    if (FAILED(As(dataset_, sources)) || !sources) return E_FAIL;
    _com_ptr_t<ISurveyEventSourceEnum> items;
    HRESULT hr = sources->get_Sources(kSurveyEventSourceKind, &items);
    if (FAILED(hr)) return hr;
    if (!items) return E_FAIL;
    for (;;) {
        _com_ptr_t<IUnknown> item;
        if (items->Next(&item) != S_OK || !item) break;
        if (connections_.count(item)) continue;
        DWORD cookie = 0;
        hr = AdviseEvents(item, static_cast<ISurveyEvents*>(this), IID_ISurveyEvents, &cookie);
        if (FAILED(hr)) return hr;
        try {
            connections_.emplace(item.GetInterfacePtr(), cookie);
        } catch (const std::bad_alloc&) {
            UnadviseEvents(item, static_cast<ISurveyEvents*>(this), IID_ISurveyEvents, &cookie);
            UnadviseAll();
            return E_OUTOFMEMORY;
        }
        item.Detach();  // the map's reference
    }
    return S_OK;
}

HRESULT SurveyEventsSink::UnadviseAll() {
    for (auto& [source, cookie] : connections_) {
        DWORD c = cookie;
        UnadviseEvents(source, static_cast<ISurveyEvents*>(this), IID_ISurveyEvents, &c);
        source->Release();
    }
    connections_.clear();
    return S_OK;
}

HRESULT SurveyEventsSink::Disconnect() {
    if (!connected_) return S_OK;
    if (operationOpen_) AbortOperation();
    UnadviseAll();
    tracker_ = nullptr;
    if (editTarget_) editTarget_->Close();
    editTarget_ = nullptr;
    connected_ = false;
    return S_OK;
}

HRESULT SurveyEventsSink::BeginOperation() {
    if (operationOpen_) return E_FAIL;
    operationOpen_ = true;
    return S_OK;
}

HRESULT SurveyEventsSink::AbortOperation() {
    editTarget_ = nullptr;
    if (!dataset_ || FAILED(FetchEditTarget())) return E_UNEXPECTED;
    if (!operationOpen_) return E_FAIL;
    operationOpen_ = false;
    return S_OK;
}

HRESULT SurveyEventsSink::StopOperation(IUnknown* object) {
    if (!operationOpen_) return E_FAIL;
    if (!tracker_) return E_FAIL;
    const HRESULT result = tracker_->UpdateGeometry(object);
    if (result == kGeometryUpdateRefused) ShowMessageBoxById(ResourceInstance(), 0, kUpdateGeometryCaption, TRUE, nullptr);
    tracker_->Flush();
    if (SUCCEEDED(result)) operationOpen_ = false;
    return result;
}

HRESULT SurveyEventsSink::PassToEditTarget(IUnknown* object) {
    if (!editTarget_ || !operationOpen_) return E_FAIL;
    return editTarget_->Pass(object);
}

HRESULT SurveyEventsSink::MarkChanged(IUnknown* object) {
    if (!tracker_ || !operationOpen_) return E_FAIL;
    return tracker_->MarkChanged(object);
}

HRESULT SurveyEventsSink::UpdateGeometry(IUnknown* object) {
    if (!operationOpen_ || !tracker_) return E_FAIL;
    HRESULT hr = tracker_->UpdateGeometry(object);
    if (FAILED(hr)) return hr;
    hr = tracker_->Flush();
    if (FAILED(hr)) return hr;
    return S_OK;
}

HRESULT SurveyEventsSink::OnRowStateChanged(IUnknown* object) {
    if (tracker_) tracker_->MarkChanged(object);
    if (owner_) owner_(object);
    return S_OK;
}

HRESULT SurveyEventsSink::OnRowChanged(IUnknown* object) {
    if (tracker_) tracker_->MarkChanged(object);
    return S_OK;
}

}  // namespace survey
