// DDAGeocodeExtension: the object that GetDDAGeocodeExtension hands to the
// extraction application. When the application creates its tasks, a project
// that extracts into Kvo tables and names address locators (".loc") or
// lookup-index locators (".ls") gets one geocoding rebuild task
// (CGeocodeIndexRebuilder), run after the extraction tasks; data sets that
// the locators name and no extraction task reads get extraction tasks of
// their own.
//
// Project keys read: FORMAT ("KVO", any case), ADDRESS_LOCATOR0, 1, ... up to
// the first unset one, and AUTO_SEARCH_ADDRESS_LOCATORS (exactly "TRUE",
// only when ADDRESS_LOCATOR0 is unset) for a search of "*.loc" and "*.ls"
// beside the extraction sources.
#pragma once

#include <string>
#include <vector>

#include "engine/extensions/ExtensionBase.h"

namespace geocodeext {

class CGeocodeIndexRebuilder;

class DDAGeocodeExtension final : public ext::CExtensionBase {
public:
    static constexpr const WCHAR* kName = u"DDAGeocodeExtension";

    const WCHAR* GetName() override { return kName; }
    // Every failure ends it without a change beyond the extraction tasks
    // already added; the rebuild task is added last. Refused locators
    // give a rebuild task that only warns of them when it runs.
    void ConfigureProject(dda::IDDAProject* project) override;

    // The ".loc" and ".ls" paths of the ADDRESS_LOCATOR<n> keys ("/" turned
    // into "\"); false when ADDRESS_LOCATOR0 is unset.
    static bool ReadLocatorProperties(dda::IDDAPropertySet* properties, std::vector<std::u16string>& locators,
                                      std::vector<std::u16string>& lookupLocators);

private:
    ~DDAGeocodeExtension() override = default;
    void CollectLocators(dda::IDDAProject* project, CGeocodeIndexRebuilder& task);
    void EnsureDataSetExtraction(dda::IDDAProject* project, CGeocodeIndexRebuilder& task);
};

// A new extension with one reference in *out; false (and nothing made) for
// a null out or when memory runs out.
bool CreateGeocodeExtension(dda::IDDAExtension** out);

}  // namespace geocodeext
