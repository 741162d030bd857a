// The get-data wizard: the layers to get, the layers to check out, the
// extent and options, and the output folder, on a help property sheet in
// wizard mode. It fills the choices a TransferContext asks for.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "handheld/transfer/GetData.h"

namespace handheld {

// Dialog templates of the pages and the sheet's string texts.
inline constexpr unsigned kGetDataPage = 2074, kCheckoutPage = 2071, kOptionsPage = 2049;

// What the wizard remembers between runs (the handheld extension's
// settings); a run without them keeps the defaults and remembers nothing.
struct GetDataWizardSettings {
    long formWidth = 130, formHeight = 130;
    ExtentType extentType = ExtentType::kDisplay;
    bool useDefinitionQuery = true, visibleFieldsOnly = true, createMap = true;
    std::u16string outputFolder;
};

// Runs the wizard modally over the context's layers; false for Cancel (the
// choices then stay as they were). settings may be null.
bool RunGetDataWizard(const TransferContext& context, GetDataChoices& choices, GetDataWizardSettings* settings);
// The same over a list of candidate layers (a layer's index in it is its
// index in the choices) and their map (for its graphics; may be null).
bool RunGetDataWizard(const std::vector<hostcarto::Ref<hostcarto::ILayer>>& layers, hostcarto::IMap* map,
                      GetDataChoices& choices, GetDataWizardSettings* settings);

// The callback TransferContext::GetDataForFennic takes.
std::function<bool(const TransferContext&, GetDataChoices&)> GetDataWizardCallback(GetDataWizardSettings* settings);

namespace wizard {

// The page after / before `page` on the wizard's way (0: the default order).
unsigned NextPage(unsigned page, bool skipCheckout);
unsigned PreviousPage(unsigned page, bool skipCheckout);

// The form size field while typing: the text up to its first space (unless
// the space comes first), only digits and the first 'x' or 'X' that is not
// the first character.
std::u16string FilterFormSize(std::u16string_view text);
// The field when it loses the focus: "" for the first list item (empty
// text), a side alone becomes a square ("200" -> "200x200").
std::u16string FormSizeOnLeave(std::u16string_view text);
// Width and height of a size text ("5x300 (for ...)" -> 10, 300): each
// side read as an integer, at least 10.
void ParseFormSize(std::u16string_view text, long& width, long& height);

// The folder name with leading and trailing white space removed and each
// of \ / : * ? < > | replaced by '_'.
std::u16string CleanFolderName(std::u16string_view name);
// The place, a backslash unless the place ends with one (or is empty), and
// the cleaned name.
std::u16string OutputPath(std::u16string_view place, std::u16string_view name);
// "DataForFennic<n>" for the first n in 1..999 whose folder in place does
// not exist; empty when all do.
std::u16string DefaultFolderName(std::u16string_view place, const std::function<bool(const std::u16string&)>& exists);

// Whether a layer of reference `layer` may be checked out into a map of
// reference `map`: true when either is missing or unknown, when both are
// one object, or when the map's reference finds the other equal.
bool SameSpatialReference(IHostSpatialReference* map, IHostSpatialReference* layer);
// The same for a layer: a layer whose class gives no reference passes.
bool LayerMatchesMap(IHostSpatialReference* map, const hostcarto::ILayer& layer);

}  // namespace wizard
}  // namespace handheld
