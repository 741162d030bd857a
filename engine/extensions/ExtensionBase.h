// What the extensions share: the reference count and the application they
// are bound to between Initialize and Shutdown, and the extraction task an
// extension adds for a table that no task of the project extracts yet.
#pragma once

#include <string>

#include "engine/extensions/dda/DDA.h"

namespace ext {

class CExtensionBase : public dda::IDDAExtension {
public:
    void AddRef() override { ++m_refs; }
    // The last release deletes the extension.
    void Release() override;
    // Holds the application (one reference); a null one is ignored.
    void Initialize(dda::IDDAApplication* application) override;
    void Shutdown() override;
    dda::IDDATask* CreateTask() override { return nullptr; }

protected:
    ~CExtensionBase() override { Shutdown(); }
    // Adds to the project a task of the application's "ExtractorExtension"
    // that extracts source as the project's first extraction task names its
    // outputs (its folder, prefix + source's title + suffix). Throws the
    // not-supported exception on every failure.
    void AddExtractionTask(dda::IDDAProject* project, const std::u16string& source);

    dda::IDDAApplication* m_application = nullptr;

private:
    int m_refs = 0;
};

// One reference held; released when this goes.
template <class T>
struct Held {
    explicit Held(T* p = nullptr) : ptr(p) {}
    ~Held() {
        if (ptr) ptr->Release();
    }
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;
    T* operator->() const { return ptr; }
    T* ptr;
};

// The first extraction task of the project with a reference, or null.
dda::IDDAExtractionTask* FirstExtractionTask(dda::IDDAProject* project);

}  // namespace ext
