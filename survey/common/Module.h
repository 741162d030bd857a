// The Bramwick module: its resource instances, its object map of fourteen
// classes with their registry scripts, the six component categories and
// the server's entry points.
#pragma once

#include <string>

#include "platform/com/server.h"

namespace survey {

inline constexpr const char16_t* kModuleName = u"Bramwick.dll";
inline constexpr const char16_t* kLanguageModuleName = u"ResBramwick.dll";
// The product's registry path below SOFTWARE.
inline constexpr const char16_t* kProductRoot = u"Vosk\\Tessaly";
inline constexpr const char16_t* kConfigurationKey = u"Software\\Vosk\\Tessaly\\Bramwick\\Configuration\\1.0";

// The module's own instance: its registry scripts and English texts.
HINSTANCE ModuleInstance();
// The instance every text, dialog and bitmap is loaded from: the language
// module when the user's language is not English and it loads, else the
// module's own.
HINSTANCE ResourceInstance();
// The choice above for a user language and a language module name.
HINSTANCE ChooseResourceInstance(HINSTANCE own, LANGID language, const char16_t* languageModule);
// A string-table text of the resource instance (empty when there is none).
std::u16string ModuleText(unsigned id);
// Registers the language module, as the deliverable ships it.
void RegisterLanguageModule();
// The module's start when its process loads it, after the resource
// instance is chosen: the control-hosting window class registered and the
// module instance given to the modeless-dialog support. Its end when the
// process lets it go: the language module freed, that instance taken back.
void ProcessAttach();
void ProcessDetach();

com::Server& BramwickServer();
// Counts a live object of the module (a member of each class): the module
// cannot unload while one lives. The environment, which the factory keeps,
// does not count.
struct ModuleObjectCount {
    ModuleObjectCount() { BramwickServer().ObjectMade(); }
    ~ModuleObjectCount() { BramwickServer().ObjectGone(); }
    ModuleObjectCount(const ModuleObjectCount&) = delete;
    ModuleObjectCount& operator=(const ModuleObjectCount&) = delete;
};

// Component category registration for the product: the category's
// description (when not empty) and HKLM "SOFTWARE\<root>\RegisteredCategories\{catid}".
class CCategoryRegistrar {
public:
    static HRESULT Register(const std::u16string& root, const CATID& catid);
    static HRESULT Register(const std::u16string& root, const std::u16string& description, const CATID& catid);
    static HRESULT Unregister(const std::u16string& root, const CATID& catid, bool removeCategory);
};

// The configuration value "DefaultBramwickTool": HKCU first, then HKLM;
// empty when neither has it.
std::u16string DefaultBramwickTool();

}  // namespace survey

extern "C" {
HRESULT BramwickGetClassObject(REFCLSID clsid, REFIID riid, void** ppv);
HRESULT BramwickCanUnloadNow();
HRESULT BramwickRegisterServer();
HRESULT BramwickUnregisterServer();
}
