// The form engine over input XML: the bytes as the input against a fixed
// attribute definition and form definition, completed from each, checked
// in report mode (which must not change it) and modelled.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "forms/engine/Completion.h"
#include "forms/engine/Dom.h"
#include "forms/engine/Instances.h"
#include "fuzz/FuzzTarget.h"
#include "platform/win32/paths.h"

namespace {

namespace fs = std::filesystem;

// Takes one input document through the engine in a fixed order, with the settings object g
// carrying the documents and group collections between the calls. The definition's models are
// built first, then the input is checked, completed from the attribute definition, completed from
// the form definition, and modelled last. An input that does not parse ends the run quietly, while
// a change made by the check aborts.
constexpr const char16_t* kXad =
    u"<Data><Title Title_REQUIRED_='1'>t</Title><Layer Layer_GROUP_='1' Layer_KEY_='id'><id id_TYPE_='INT'>1</id>"
    u"<Name Name_REQUIRED_='true' Scale_REQUIRED_='yes' Scale='2'>x</Name></Layer>"
    u"<List><tag>a</tag><tag>b</tag></List></Data>";
// Shares Data, Layer and Name with the attribute definition, while Hidden and Extra occur only
// here, so the form walk has something of its own to add.
constexpr const char16_t* kXfd =
    u"<Data><xfd_header><view_type>0</view_type></xfd_header><__TAB__ INDEX='1'><Layer><Name unit='m'/></Layer>"
    u"</__TAB__><__FRAME__ ID='2'><Hidden/></__FRAME__><Extra a='1' Extra_WIDTH_='3'/></Data>";

}  // namespace

QUILLON_FUZZ_TARGET(forms_input) {
    const std::u16string text = win32::Utf16FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    forms::clssGlobals_ g;
    g.colGrps_xad = std::make_shared<forms::clsGrpNames>();
    g.colGrps_xml = std::make_shared<forms::clsGrpNames>();
    g.colNodes_ = std::make_shared<forms::InstanceCollection>();
    g.xad_ = forms::dom::NewDocument();
    const _com_ptr_t<IXMLDOMDocument> form = forms::dom::NewDocument();
    // These texts are constants, so a failure to parse them is an error in the target and not a
    // refused input.
    if (!forms::dom::LoadText(g.xad_, kXad) || !forms::dom::LoadText(form, kXfd)) std::abort();
    g.xml = forms::dom::NewDocument();
    if (!forms::dom::LoadText(g.xml, text)) return 0;
    forms::InstanceCollection definitionModels;
    forms::InstanceBuilder builder(g, form);
    builder.BuildInstances(u"/*", definitionModels, g.xad_, *g.colGrps_xad, forms::kModeAttributeDefinition);
    // Taken right before the report call, so that a difference can only come from that call.
    const std::u16string before = forms::dom::XmlOf(g.xml);
    forms::clsRptError errors;
    std::vector<std::u16string> notes;
    std::u16string error;
    forms::WalkDefsFromRoot(g.xml, g.xad_, &errors, notes, error);
    if (forms::dom::XmlOf(g.xml) != before) std::abort();
    // The null error collector is what turns the same walk from reporting into completing.
    forms::WalkDefsFromRoot(g.xml, g.xad_, nullptr, notes, error);
    forms::WalkFormFromRoot(g.xml, form, error);
    // Comes after both walks so that the models cover the elements they added.
    builder.BuildInputInstances(u"/*");
    return 0;
}

QUILLON_FUZZ_SEEDS(forms_input) {
    for (const char* name : {"order.xml", "groups.xml", "width/group.xml", "width/width.xml"}) {
        std::ifstream in(std::string(QUILLON_TEST_DATA_DIR) + "/forms/" + name, std::ios::binary);
        w.Put("forms_input", std::vector<std::uint8_t>((std::istreambuf_iterator<char>(in)), {}));
    }
    // The first Layer has no Name and Title holds only a space, though the definition marks both
    // as required.
    w.PutText("forms_input", "<Data><Layer><id>1</id></Layer><Layer><id>2</id><Name>n</Name></Layer><Title> </Title></Data>");
    w.PutText("forms_input", "<Other><Layer/></Other>");
}
