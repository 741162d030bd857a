// The Roamview extension of the extraction application and its conversion
// task. ConfigureProject adds one task of priority -100 to the project;
// the task's run builds the conversion parameters from the project's
// properties and the extraction tasks, and writes <document title>.roamview
// into the output folder.
#pragma once

#include <string>

#include "engine/extensions/Messages.h"
#include "engine/extensions/dda/DDA.h"
#include "engine/roamview/Converter.h"

namespace roamview {

class CDDAMapConvertionExtension final : public dda::IDDAExtension {
public:
    CDDAMapConvertionExtension();
    ~CDDAMapConvertionExtension() override;
    void AddRef() override { ++m_refs; }
    void Release() override;
    const WCHAR* GetName() override { return m_name.c_str(); }
    void Initialize(dda::IDDAApplication* application) override;
    void Shutdown() override {}
    dda::IDDATask* CreateTask() override;
    void ConfigureProject(dda::IDDAProject* project) override;

private:
    int m_refs = 0;
    dda::IDDAProject* m_project = nullptr;
    CMyUnkPtr<ext::CGetCodeRtImpl> m_codes;
    std::u16string m_name;
};

class CDDAROAMVIEWConvertionTask final : public dda::IDDATask, public CConverterLogI {
public:
    CDDAROAMVIEWConvertionTask(dda::IDDAProject* project, const CMyUnkPtr<ext::CGetCodeRtImpl>& codes);
    ~CDDAROAMVIEWConvertionTask() override;

    void AddRef() override { ++m_refs; }
    void Release() override;
    const WCHAR* GetTypeName() override { return m_typeName.c_str(); }
    void SetName(const WCHAR* name) override { m_taskName = name ? name : u""; }
    const WCHAR* GetName() override { return m_taskName.c_str(); }
    void Run(dda::IDDATrackCancel* tracker) override;
    int GetStatus() override { return m_status; }
    void SetEnabled(bool enabled) override { m_enabled = enabled; }
    bool IsEnabled() override { return m_enabled; }
    void SetMarked(bool marked) override { m_marked = marked; }
    bool IsMarked() override { return m_marked; }
    const WCHAR* GetStatusText() override { return m_lastMessage.c_str(); }
    int GetPriority() override { return m_priority; }
    void SetPriority(int priority) override { m_priority = priority; }

    int Post(int code, const WCHAR* text, int level) override;
    CMyUnknownI* GetCountedMember() override { return &m_logMember; }

private:
    void RunSteps(dda::IDDATrackCancel* tracker, dda::IDDAPropertySet* properties);
    void SetProgressDialog(dda::IDDAProgressDialog* dialog);

    int m_refs = 0;
    // The log's count; its last release leaves the task to the task's own.
    CMyUnkMember<CDDAROAMVIEWConvertionTask> m_logMember{this, TRUE};
    std::u16string m_lastMessage;
    std::u16string m_taskName;
    int m_status = dda::kNotRun;
    bool m_enabled = true;
    bool m_marked = false;
    int m_priority = dda::kConversionPriority;
    dda::IDDAProject* m_project = nullptr;
    dda::IDDAProgressDialog* m_dialog = nullptr;
    std::u16string m_typeName;
};

// A new extension with one reference in *out; false for a null out or
// when creation fails.
bool CreateRoamviewExtension(dda::IDDAExtension** out);

}  // namespace roamview
