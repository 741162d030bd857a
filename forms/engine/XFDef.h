// XFDef: the form engine object a host creates. It keeps the dialog's
// sources, geometry and options, its settings object and status; this part
// holds its properties, construction, reset and destruction, and the small
// shared procedures of the engine.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "forms/engine/DialogEvents.h"
#include "forms/engine/Definitions.h"
#include "forms/engine/HostNotifications.h"
#include "forms/model/Settings.h"

namespace forms {

// The view kinds of a form definition.
enum eViewType : std::int32_t { vDefault = 0, vListView = 1, vUserDefined = 2 };

// Status codes the engine reports through StatusId.
inline constexpr std::int32_t kStatusLoadFailed = 1;
// A script rule refused the value or could not be run.
inline constexpr std::int32_t kStatusScriptRuleFailed = 413;
// Preparing a reload: no attribute definition named, one that does not
// load, a form definition without its header (the preparation goes on).
inline constexpr std::int32_t kStatusXadNotSet = 5;
inline constexpr std::int32_t kStatusXadUnloadable = 410;
inline constexpr std::int32_t kStatusNoHeader = 414;
// Required elements or attributes of the attribute definition are missing.
inline constexpr std::int32_t kStatusRequiredMissing = 411;

// A value Validate refused: its status, the record's path ("/@name" for an
// attribute), the value checked and the status text.
struct ValueRefusal {
    std::int32_t status = 0;
    std::u16string path, value, text;
};

// The kinds of a document load.
enum LoadKind : std::int32_t {
    kLoadInput = 0,
    kLoadAttributeDefinition = 1,
    kLoadFormDefinition = 2,
    kLoadCompanionInput = 3,  // the input found next to an attribute definition file
};

// A file's folder and its name up to and including the first "." (the
// whole name and a "." when it has none): the companions' common part.
std::u16string CompanionBase(const std::u16string& path);

// The bracket keywords of the definition lookups, in their order.
inline constexpr std::array<const char16_t*, 9> kBracketKeywords = {
    u"COLOR", u"FILE", u"DIR", u"FONT", u"DATE", u"SLIDER", u"USERINPUT", u"TPDef", u"PRJ"};

class clsxmlMain;
class xmlWin;
class FormDialog;
struct ScriptSite;
struct ScriptHost;

class XFDef {
public:
    XFDef();
    ~XFDef();
    XFDef(const XFDef&) = delete;
    XFDef& operator=(const XFDef&) = delete;

    // ---- Properties (the host's interface)
    WindowHandle Parent() const;
    void SetParent(WindowHandle h);
    void SetXMLXPath(const std::u16string& path);
    const std::u16string& XMLXPath() const { return szXMLXPath_; }
    bool Enabled() const { return !bDisabled_; }
    void SetEnabled(bool on);
    bool Visible() const { return bVisible_; }
    void SetVisible(bool on);
    const std::u16string& Caption() const { return szCaption_; }
    void SetCaption(const std::u16string& caption) { szCaption_ = caption; }
    std::int32_t width() const { return nWidth_; }
    void Setwidth(std::int32_t v);
    std::int32_t Height() const { return nHeight_; }
    void SetHeight(std::int32_t v);
    std::int32_t Left() const { return nLeft_; }
    void SetLeft(std::int32_t v);
    std::int32_t Top() const { return nTop_; }
    void SetTop(std::int32_t v);
    // Fits the shown dialog, in its own frame or embedded, to a new width
    // (pixels; below 0: the current one) for content `height` pixels high,
    // the button row at buttonTop (twips; below 0: at the bottom of the
    // room), adding an Apply button asked for; keepFrame leaves the frame's
    // width alone. False without a shown dialog.
    bool ResizeDialog(std::int32_t width, std::int32_t buttonTop, std::int32_t height, bool keepFrame);
    bool ApplyButton() const { return bApplyButton_; }
    void SetApplyButton(bool on) { bApplyButton_ = on; }
    const std::u16string& OutputXml() const { return szOutputXml_; }
    void SetOutputXml(const std::u16string& text) { szOutputXml_ = text; }
    std::u16string InputXml();
    // A file path or XML text; a failed load reports status 1 and keeps the
    // document held. A file brings its companions.
    void SetInputXml(const std::u16string& source);
    std::u16string XADef();
    void SetXADef(const std::u16string& source);
    // The text last given (nothing else keeps it; the definition itself is
    // the loaded document).
    const std::u16string& XFDefSource() const { return szXFDef_; }
    void SetXFDef(const std::u16string& source);
    const std::u16string& OKButtonCaption() const { return szOKButtonCaption_; }
    void SetOKButtonCaption(const std::u16string& caption) { szOKButtonCaption_ = caption; }
    bool Modeless() const { return bModeless_; }
    void SetModeless(bool on) { bModeless_ = on; }
    bool SaveOnOK() const { return bSaveOnOK_; }
    void SetSaveOnOK(bool on) { bSaveOnOK_ = on; }
    bool AllowPopups();
    void SetAllowPopups(bool on);
    std::int32_t StatusId();
    std::u16string StatusString();
    std::u16string UpdatedXml();
    // Whether the input's values under XMLXPath satisfy the attribute
    // definition: its required elements and every value's keywords. The
    // status always tells the outcome: 0 and no text when valid, else 200,
    // 411, 403-407 or 413 with the reason. The documents are not changed.
    bool Validate();
    // Validate that goes on past refused values, listing each (the
    // required elements missing, else every refused value); the status is
    // the first refusal's.
    bool ValidateAll(std::vector<ValueRefusal>& refused);

    // Writes the shown dialog's values into the input and saves it: to the
    // destination, else OutputXml, else the input's file. False, nothing
    // written, without a dialog or for an embedded one (its values are
    // written all the same); status 700 when the file cannot be written.
    bool Save(const std::u16string& destination);
    // Save with no destination.
    bool SynchronizeUI();
    // The attribute definition without its definition keywords; empty
    // with status 412 without one.
    std::u16string CreateDefaultXml();
    // ---- Showing the dialog
    // Builds the dialog from the definitions (the input without its X_DEF
    // settings when no form definition is loaded; the default XML when no
    // input is), fills it, runs the start-up script and shows the frame:
    // modal unless Modeless or embedded (a Parent window). Modal: the
    // dialog is gone when it returns, true when it ended with OK or
    // Save-and-exit. Modeless: true when values were written by the time
    // the frame was shown. A second dialog of the object is refused with
    // status 500 before anything is touched.
    bool show();
    // The host hears these from the dialogs this object shows.
    DialogHostEvents dialogEvents;

    // ---- The dialog's windows: the frame wrapper and the content window,
    // held from show until the dialog is disposed. While both are held,
    // Enabled, Visible, the sizes (own frame only), Left, Top and Parent 0
    // act on them at once.
    void AttachDialog(std::unique_ptr<clsxmlMain> frame, std::unique_ptr<xmlWin> content);
    // A built dialog, which holds both windows.
    void AttachDialog(std::unique_ptr<FormDialog> dialog);
    clsxmlMain* FrameWrapper() const;
    xmlWin* ContentWindow() const;
    FormDialog* Dialog() const { return dialog_.get(); }
    // The frame is asked to unload (an embedded one tells its host), the
    // content window is disposed; both are dropped. Asked from inside one
    // of the dialog's own events, the dialog is dropped at the next show,
    // dispose or the object's end.
    void DisposeDialog();

    // ---- Settings, controls and scripts of the dialog
    bool setProperty(const std::u16string& aName, const std::u16string& aVal);
    std::u16string getProperty(const std::u16string& aName);
    // A new wrapper of the control under "@id" (one reference), or null.
    IDispatch* GetControl(const std::u16string& szID);
    // What the scripts reach: the settings and the content window.
    ScriptSite Site();
    // The script host over the form definition (ScriptHost's calls).
    void doScript(const std::u16string& head, const std::u16string& argv, std::int32_t& lResult,
                  std::int32_t& lReturn);
    void doScriptEvent(const std::u16string& proc, std::u16string& value, std::u16string& argv,
                       std::int32_t& lResult, std::int32_t& lReturn);
    // "Ptq_Initialize" after a build, "Ptq_Load" after a dynamic reload.
    void RunStartupScript(bool reloaded);
    // A dialog this engine builds runs the form definition's scripts: its
    // start-up, command and control procedures through the engine with
    // "ptq" over the content window, and the control events they let
    // through reach hostEvents.Notify. The engine outlives the dialog.
    void BindScripts(DialogHostEvents& host, xmlWin& content);
    // The host's Notify (a control's event, the list view's clicks) and
    // SetClientCtrlFocus.
    HostEvents hostEvents;

    // ---- Friend operations (the deliverable's own objects)
    // The settings object, created on first use.
    clssGlobals_& Globals();
    bool HasGlobals() const { return oGlobals_ != nullptr; }
    // A dynamic reload's fresh settings object, taking over the jump table.
    void ReplaceGlobals();
    // The dialog must be rebuilt from new definitions when its frame closes;
    // kept per object.
    bool ReloadDialog() const { return bReloadDialog_; }
    void SetReloadDialog(bool on) { bReloadDialog_ = on; }
    bool ListViewShown() const { return bListViewShown_; }
    void SetListViewShown(bool on) { bListViewShown_ = on; }
    const std::u16string& CommonPath() const { return szCommonPath_; }
    const _com_ptr_t<IXMLDOMDocument>& FormDefinition() const { return xfd_; }

    // Layout values of a dialog build.
    std::int16_t nLeftPos = 10, nTopPos = 10, nCtrlWidth = 150, nCtrlHeight = 20, nMaxRight = 10;
    std::int16_t nTabIndex = 0;
    std::int16_t nLvSelIndex = -1;
    std::u16string szLvHeaderXml, szLvSelPath;
    std::u16string szLastIfId;
    std::int16_t nLastIfIndex = 0;
    bool bIfModified = false, bIfAllowPopups = false, bReloadPending = false;
    // The files an If switch rebuilds from, and the tab it selects again.
    std::u16string szIfXadPath, szIfXfdPath, szIfXfdXPath, szLastTabCaption;
    std::int16_t nLastTabIndex = 0;
    // Where the frame stood (screen pixels) when a switch closed it; a
    // rebuild puts the new one back there.
    std::int32_t nFrameLeft = -1, nFrameTop = -1;
    // The input with the entered values written at a switch; it replaces
    // the held input only once the new dialog is built.
    _com_ptr_t<IXMLDOMDocument> ifPendingInput;
    // The running top (pixels) reached on each tab page, and the frame's
    // client height: the scroll ranges.
    std::vector<std::int16_t> anTabTop;
    std::int32_t nClientHeight = 0;
    // The file the input came from; empty for text.
    const std::u16string& InputFile() const { return inputFile_; }
    std::u16string szValidateXPath;
    std::int16_t nLoadStep = -1;
    // The attribute definition's value models (rebuilt on each load).
    InstanceCollection colInstances;

    // Where definitions may be read from; the root defaults to the common
    // folder's "Pictavo\XADefs".
    void SetDefinitionPlaces(DefinitionPlaces places);
    const DefinitionPlaces& Places() const { return places_; }
    // Loads a document of the kind (a file, XML text, or for an attribute
    // definition the name of a file in the definition root), with the
    // companions of a file of kind 0 or 1. The result is the document's own;
    // a companion that is missing leaves no status.
    bool LoadDefinition(const std::u16string& text, std::int32_t kind);
    // The value of `name` (its parent element at `parents`) against the
    // attribute definition's keywords for it; false with status 403-407 or
    // 413 and, when popups are allowed, the error window. The value is the
    // check's own copy.
    bool ValidateValue(const std::u16string& name, std::u16string value, const std::u16string& parents);
    // A reload: the input and form definition (files or text; an empty form
    // definition is none) replace the held ones, the attribute definition
    // is the one the input names or its companion, and the input is
    // completed. False with the status on failure (1 when nothing else
    // said why).
    bool ReloadDefinitions(const std::u16string& input, const std::u16string& form, const std::u16string& root);
    // New containers in the settings object; the layout values reset.
    void ResetSettingsContainers();

    // ---- Shared procedures
    // FIELD1_TYPE_ gives FIELD1 and TYPE (the last two underscores count);
    // false, writing nothing, with fewer than two underscores.
    static bool SplitKeyword(std::u16string& elementName, const std::u16string& attributeName,
                             std::u16string& keyword);
    // The value of the instance's first attribute named exactly so.
    static bool FindInstanceAttribute(const xmlInstance& instance, const std::u16string& name, std::u16string& value);
    // The name under which a file is shown (GetDisplayFileName).
    static std::u16string GetFileDisplayName(const std::u16string& path);

private:
    // Initialises the containers of the settings object and the layout values.
    bool InitSettingsContainers();
    void ResetState();
    // A shown dialog in a frame of its own follows the size properties.
    bool ResizesShownDialog() const;
    // Clears the status on entry of an operation that reports one.
    void BeginOperation();
    bool LoadDefinition(const std::u16string& text, std::int32_t kind, bool companions);
    bool LoadCompanion(const std::u16string& path, std::int32_t kind);
    void LoadCompanions(IXMLDOMDocument* document, const std::u16string& file, std::int32_t kind);
    void StoreAttributeDefinition(const _com_ptr_t<IXMLDOMDocument>& document, const std::u16string& file);
    void ShowError(const std::u16string& title, const std::u16string& description);
    bool Refuse(std::int32_t code, const std::u16string& name, const std::u16string& detail = {});
    bool Keyword(const std::u16string& name, const char16_t* keyword, const std::u16string& parents,
                 std::u16string& value);
    // While a group entry's value is checked: its true parent path, and the
    // keywords come from the definition's group.
    const std::u16string* groupTrueParent_ = nullptr;
    // While Check runs the definitions stay as they are: the lookups of each
    // place (name, parent and true parent), keyword by keyword, and the
    // place last asked for.
    struct KeywordsOfPlace {
        std::u16string name, parents, trueParent;
        bool member = false;
        std::vector<std::pair<std::u16string, std::pair<bool, std::u16string>>> found;  // keyword -> (found, value)
    };
    struct KeywordsSeen {
        std::unordered_map<std::u16string, KeywordsOfPlace> places;
        KeywordsOfPlace* last = nullptr;
        std::u16string key;  // the text looked up, kept to save its allocation
        std::array<KeywordsOfPlace*, 16> recent{};  // the places last looked up, in turn
        std::size_t next = 0;
    };
    KeywordsSeen* keywordsSeen_ = nullptr;
    bool Check(std::vector<ValueRefusal>* all);
    bool PrepareDefinitions(const std::u16string& root);
    bool RunScriptRule(const std::u16string& rule, const std::u16string& language, const std::u16string& procedure);
    ScriptHost Scripts();
    // Completes the input from the form definition, else the attribute
    // definition.
    void CompleteInput();

    WindowHandle hParent_ = 0;
    bool bVisible_ = true;
    bool bDisabled_ = false;
    std::unique_ptr<clssGlobals_> oGlobals_;
    std::u16string szXMLXPath_ = u"/";
    std::u16string szCommonPath_;
    bool bSaveOnOK_ = true;
    bool bApplyButton_ = false;
    std::u16string szInputXml_, szXADef_, szXFDef_, szOutputXml_;
    std::u16string szOKButtonCaption_;
    std::int32_t nWidth_ = -1, nHeight_ = -1, nLeft_ = -1, nTop_ = -1;
    std::u16string szCaption_;
    bool bModeless_ = false;
    bool bReloadDialog_ = false;
    bool bListViewShown_ = false;
    _com_ptr_t<IXMLDOMDocument> xfd_;
    std::unique_ptr<clsxmlMain> xmlMain_;
    std::unique_ptr<xmlWin> xmlWin_;
    std::unique_ptr<FormDialog> dialog_;
    // A dialog disposed while its own code ran, and how deep the object is
    // inside the dialog's calls.
    std::unique_ptr<FormDialog> retired_;
    int dialogCalls_ = 0;
    void PrepareShow();
    // The rebuild after an If include's switch closed the frame: the show
    // of the new definitions, whose input is adopted once it is built.
    bool SwitchDefinitions();
    // Keeps where the frame stands for the rebuild after a switch.
    void RememberFramePlace();
    bool lastShowBuilt_ = false;
    DefinitionPlaces places_;
    std::u16string inputFile_, formFile_;  // the files the documents came from, if any
};

}  // namespace forms
