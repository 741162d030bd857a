// CGeocodeIndexRebuilder: the task that the geocoding extension adds to the
// project. Run after the extraction tasks, it rebuilds for the extracted
// street tables what their sources had beside them: the attribute indexes
// of each extracted table, copies of the address locators naming the
// extracted tables, and each lookup index with a copy of its locator.
//
// The street data sets lie beside the locators: every locator must lie in
// one folder (the first one added), and the sources are read from there.
#pragma once

#include <string>
#include <vector>

#include "engine/extensions/Messages.h"
#include "engine/extensions/TaskBase.h"
#include "engine/extensions/TaskBreaker.h"
#include "engine/extensions/dda/DDA.h"
#include "engine/extensions/geocode/AddressLocators.h"
#include "engine/extensions/geocode/LookupIndexLocator.h"

namespace geocodeext {

class CGeocodeIndexRebuilder final : public ext::CTaskBase {
public:
    static constexpr const WCHAR* kTypeName = u"GeocodeIXXExtractor";
    static constexpr int kPriority = -10;

    // The display name is the lookup's text of code 3038 when it has one.
    explicit CGeocodeIndexRebuilder(const CMyUnkPtr<ext::CGetCodeRtImpl>& lookup);
    ~CGeocodeIndexRebuilder() override;
    CGeocodeIndexRebuilder(const CGeocodeIndexRebuilder&) = delete;
    CGeocodeIndexRebuilder& operator=(const CGeocodeIndexRebuilder&) = delete;

    const WCHAR* GetTypeName() override { return kTypeName; }
    void Run(dda::IDDATrackCancel* tracker) override;

    bool SetProject(dda::IDDAProject* project);
    // Where the extraction writes ("/" turned into "\") and how it names
    // its outputs.
    bool SetOutput(const std::u16string& folder, const std::u16string& prefix, const std::u16string& suffix);
    int GetDataSetCount() const { return static_cast<int>(m_dataSets.size()); }
    const WCHAR* GetDataSet(int i) const;
    // Appends the name unless an equal one (ignoring case) is there.
    bool AddDataSet(const std::u16string& name);
    // False for a locator outside the locators' folder, or one that is no
    // known locator (a composite: also when a member is refused); *cause
    // then says why.
    bool AddAddressLocator(const std::u16string& path, std::u16string* cause = nullptr);
    bool AddLookupIndexLocator(const std::u16string& path, std::u16string* cause = nullptr);
    // A locator the extension could not hand over. A task holding one
    // rebuilds nothing: its run posts each as a warning and ends completed
    // with errors, so that the tasks after it still run.
    void AddRefusal(const std::u16string& warning) { m_refusals.push_back(warning); }
    bool HasRefusals() const { return !m_refusals.empty(); }
    const std::u16string& LocatorsFolder() const { return m_locatorsFolder; }
    int AddressLocatorCount() const { return static_cast<int>(m_addressLocators.size()); }
    const std::u16string& AddressLocatorName(int i) const { return m_addressLocatorNames.at(static_cast<size_t>(i)); }

private:
    // The folder rule; why says what refused the path.
    bool AcceptFolder(const std::u16string& path, std::u16string& why);
    bool Rebuild(dda::IDDATrackCancel* tracker);
    bool CountAttributeIndexes(int* count);
    void SetupProgress(dda::IDDATrackCancel* tracker, int n);
    bool RebuildLookupIndexes(dda::IDDATrackCancel* tracker, std::u16string& missing, bool& anyMissing);
    void PostMessage(int level, int code);
    void PostMessageFormatted(int level, int code, const std::u16string& argument);
    // Posts m_statusText, when there is one, through the breaker.
    void PostStatus(int level, int code);
    // A message of the run's own (no code), in the status text too.
    void PostNote(int level, const std::u16string& text);
    std::u16string CodeText(int code) const;
    std::u16string OutputPath(const std::u16string& dataSet) const;

    dda::IDDAProject* m_project = nullptr;
    std::vector<std::u16string> m_dataSets;
    std::vector<CMyUnkPtr<CGCRAddressLocatorI>> m_addressLocators;
    std::vector<std::u16string> m_addressLocatorNames;
    std::u16string m_locatorsFolder;
    std::vector<CMyUnkPtr<CGCRSMLookupIndexLocator>> m_lookupLocators;
    std::u16string m_outputFolder, m_prefix, m_suffix;
    CMyUnkPtr<ext::CGetCodeRtImpl> m_lookup;
    std::vector<std::u16string> m_rebuiltLookupIndexes;
    std::vector<std::u16string> m_refusals;
    ext::CTaskBreaker m_breaker;
};

// The text with its first "%s" or "%d" replaced by argument.
std::u16string FormatOne(const std::u16string& format, const std::u16string& argument);

}  // namespace geocodeext
