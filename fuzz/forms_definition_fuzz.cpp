// The form engine's definition readers: the input bytes as an attribute
// definition (its includes expanded, an input completed from it, its
// default XML and its models), as a form definition (an input completed
// from it, its models) and as a folder list (the definition search and the
// profile calls). Every refusal is a status; nothing may crash or hang.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/Completion.h"
#include "forms/engine/DefaultXml.h"
#include "forms/engine/Definitions.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Includes.h"
#include "forms/engine/Instances.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/files.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

constexpr const char16_t* kInput = u"<Data><Layer><Name>n</Name></Layer><Layer/><Width>1</Width></Data>";
constexpr const char16_t* kInputBody = u"<Layer><Name>n</Name></Layer><Layer/><Width>1</Width>";

void Settings(forms::clssGlobals_& g) {
    g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xml = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xfd = std::make_shared<forms::clsGrpNames>();
    g.colNodes_ = std::make_shared<forms::InstanceCollection>();
}

void AsAttributeDefinition(const std::u16string& text, const forms::DefinitionPlaces& places,
                           const std::u16string& file) {
    forms::clssGlobals_ g;
    Settings(g);
    g.xad_ = forms::dom::NewDocument();
    if (!forms::dom::LoadText(g.xad_, text)) return;
    forms::XDefExpander expander(g, places, file);
    std::int16_t level = 0;
    const bool expanded = expander.ExpandXDefIncludes(g.xad_, g.xad_, level);
    if (level != 0 || (!expanded && g.gnStatusCode == 0)) std::abort();
    forms::CreateDefaultXml(g);
    g.xml = forms::dom::NewDocument();
    forms::dom::LoadText(g.xml, kInput);
    const std::u16string before = forms::dom::XmlOf(g.xml);
    forms::clsRptError errors;
    std::vector<std::u16string> notes;
    std::u16string error;
    forms::WalkDefsFromRoot(g.xml, g.xad_, &errors, notes, error);
    if (forms::dom::XmlOf(g.xml) != before) std::abort();  // report mode changes nothing
    forms::WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
    forms::InstanceCollection models;
    forms::InstanceBuilder builder(g, nullptr);
    builder.BuildInstances(u"/*", models, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
    builder.BuildInputInstances(u"/*");
}

void AsFormDefinition(const std::u16string& text) {
    forms::clssGlobals_ g;
    Settings(g);
    const _com_ptr_t<IXMLDOMDocument> form = forms::dom::NewDocument();
    if (!forms::dom::LoadText(form, text)) return;
    // The input's root bears the form's root name: an attribute is looked
    // up under the form's root name while elements go under the input's
    // root, so with two names an attribute of the form's root may land on
    // an element the first run made, and a second run differ.
    _com_ptr_t<IXMLDOMElement> root;
    form->get_documentElement(&root);
    const std::u16string name = root ? forms::dom::NameOf(root) : u"";
    g.xml = forms::dom::NewDocument();
    const bool named =
        !name.empty() && forms::dom::LoadText(g.xml, u"<" + name + u">" + kInputBody + u"</" + name + u">");
    if (!named) forms::dom::LoadText(g.xml, kInput);
    std::u16string error;
    if (forms::WalkFormFromRoot(g.xml, form, error) && named) {
        const std::u16string once = forms::dom::XmlOf(g.xml);
        forms::WalkFormFromRoot(g.xml, form, error);
        if (forms::dom::XmlOf(g.xml) != once) std::abort();  // a second run adds nothing
    }
    forms::InstanceCollection models;
    forms::InstanceBuilder builder(g, form);
    builder.BuildInstances(u"/*", models, form, *g.colGrps_xfd, forms::kModeFormDefinition);
    builder.BuildInputInstances(u"/*");
}

void AsFolderList(const std::uint8_t* data, std::size_t size, const forms::DefinitionPlaces& places) {
    const std::string folder = fuzz::ScratchFolder() + "/forms-definition";
    const std::string list = fuzz::PutFile("forms-definition/XAD.LOC", data, size);
    const std::u16string win = win32::FromHostPath(list);
    forms::DefinitionSearch search;
    if (!forms::SearchDefinitionFile(places, win32::FromHostPath(folder), u"Missing.XADef", u"XADef", search) &&
        search.status == 0)
        std::abort();
    char16_t buffer[64];
    GetPrivateProfileStringW(u"loc", u"XADef", u"d", buffer, 64, win.c_str());
    GetPrivateProfileStringW(nullptr, nullptr, u"", buffer, 64, win.c_str());
    GetPrivateProfileSectionW(u"loc", buffer, 64, win.c_str());
    std::vector<win32::ProfileSection> sections;
    std::u16string error;
    win32::ReadProfileFile(win, sections, error);
}

}  // namespace

QUILLON_FUZZ_TARGET(forms_definition) {
    std::error_code ec;
    const std::string folder = fuzz::ScratchFolder() + "/forms-definition";
    fs::create_directories(folder, ec);
    forms::DefinitionPlaces places;
    places.root = win32::FromHostPath(folder);
    const std::u16string text = win32::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // An include of the file itself or of the folder list must be caught too.
    fuzz::PutFile("forms-definition/self.XADef", data, size);
    AsAttributeDefinition(text, places, places.root + u"\\self.XADef");
    AsFormDefinition(text);
    AsFolderList(data, size, places);
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_definition) {
    for (const auto& e : fs::recursive_directory_iterator(std::string(QUILLON_TEST_DATA_DIR) + "/forms")) {
        if (!e.is_regular_file()) continue;
        std::ifstream in(e.path(), std::ios::binary);
        w.Put("forms_definition", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {}));
    }
    w.PutText("forms_definition",
              "<Root><G><X_DEF><XADEF_PATH>self.XADef</XADEF_PATH><XADEF_XPATH>//G</XADEF_XPATH></X_DEF></G></Root>");
    w.PutText("forms_definition", "[loc]\nXADef=.;sub;\\abs\n");
}
