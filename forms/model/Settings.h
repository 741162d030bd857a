// The settings object one XFDef shares with its windows and auxiliary
// objects, and the plain records of the instance model. Data only: public
// fields, texts empty, numbers 0, flags false, objects empty until set.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "forms/model/CmdBar.h"
#include "forms/model/Groups.h"
#include "forms/model/IDs.h"
#include "forms/model/SharedText.h"
#include "forms/model/VisibleCtrls.h"
#include "platform/com/ptr.h"
#include "platform/xmldom/dom.h"

namespace forms {

// Keys of the collections compare so: without regard to letter case
// (Unicode case folding, the same under every locale).
bool SameKey(const std::u16string& a, const std::u16string& b);

// A collection of texts under keys that compare without regard to letter
// case (Unicode case folding, the same under every locale); a key occurs
// once and the entries keep the order they were added in.
class TextCollection {
public:
    // False, changing nothing, when the key is present already.
    bool Add(const std::u16string& key, const std::u16string& value);
    // Adds the key or replaces its value.
    void Set(const std::u16string& key, const std::u16string& value);
    // The value of the key; null when there is none.
    const std::u16string* Find(const std::u16string& key) const;
    bool Remove(const std::u16string& key);
    std::size_t Count() const { return items_.size(); }
    void Clear() { items_.clear(); }

private:
    std::size_t IndexOf(const std::u16string& key) const;
    std::vector<std::pair<std::u16string, std::u16string>> items_;
};

// One text value of a model, or (named "__GROUP__") the place of a
// repeated group among the model's values.
struct NodeInfo {
    std::u16string szName;
    std::u16string szValue;  // line feeds stored as CR LF
    _com_ptr_t<IXMLDOMNode> xmlNode_;
    SharedText szParents;
    SharedText szTrueParent;
};

// One attribute value of a model.
struct AttribInfo {
    std::u16string szNode_;
    std::u16string szAttribute;
    std::u16string szValue;  // line feeds stored as CR LF
    bool bHasParent = false;
    _com_ptr_t<IXMLDOMNode> xmlNode_;
    std::u16string szParents;
    bool bGotCreated = false;
    std::u16string szTrueParent;
};

// Values of xmlInstance::nFlags.
inline constexpr std::int16_t kInstanceGroupEntry = 1;  // made for one entry of a repeated group
inline constexpr std::int16_t kInstanceKeyedEntry = 2;  // that entry is told apart by a key value

// The lookup index of a model's records (forms/modules/Records.cpp).
struct RecordIndex;

// One model: the values found under one selected node or one group entry.
// The collections are 1-based for their users: entry n is [n - 1].
struct xmlInstance {
    std::vector<std::shared_ptr<NodeInfo>> cNodes_;
    std::vector<std::shared_ptr<AttribInfo>> aNodes_;
    std::int32_t nChild = 0;
    std::int32_t nAttribs = 0;
    std::int16_t nFlags = 0;
    std::int32_t nEmptyNodeCnt = 0;
    std::u16string szKey;
    // Made by the record lookups on first use and made again when a count
    // changes; names and paths of records stay as they were built.
    mutable std::shared_ptr<RecordIndex> index_;
};

// The registries the windows keep in the settings object; their members
// come with the windows that fill them.
struct KeyControls {};

// The settings object of one XFDef.
struct clssGlobals_ {
    // The documents come first, so they go last: the models holding their
    // nodes are freed while the trees still keep those nodes.
    _com_ptr_t<IXMLDOMDocument> xml;
    _com_ptr_t<IXMLDOMDocument> xad_;
    std::shared_ptr<clsGrpNames> colGrps_xad;
    std::shared_ptr<clsGrpNames> colGrps_xml;
    std::shared_ptr<clsGrpNames> colGrps_xfd;
    std::shared_ptr<clsID> gclsID;
    std::shared_ptr<clsCmdBar> gclsCmdBtn;
    std::shared_ptr<TextCollection> colSP;
    std::shared_ptr<TextCollection> colJmpID;
    std::shared_ptr<InstanceCollection> colNodes_;
    std::shared_ptr<KeyControls> colKeyCtrls;
    WindowHandle gWndCancelBtn = 0;
    WindowHandle gWndSaveBtn = 0;
    std::shared_ptr<void> g_ctrlAtPrompt;
    std::shared_ptr<std::vector<std::shared_ptr<clsVisibleCtrls>>> colVisibleCtrls_;
    std::u16string g_szXmlPath;  // the folder of the input file
    std::int16_t g_nTextExtY = 0;
    bool g_bisReadOnly = false;
    bool gbAllowUI = false;
    bool gxfdVisible = false;
    std::u16string gszXMLOut;
    std::int32_t gnStatusCode = 0;
    std::u16string gszStatusString;
    bool g_bIsDirty = false;
    bool g_IsIntrnChange = false;
    std::u16string sz_dhr_xadName;
    std::u16string sz_dhr_xfdName;
    std::u16string sz_hdr_xad_xPath;
    std::u16string sz_hdr_xfd_xPath;
    std::u16string sz_hdr_hlpName;
    std::u16string sz_hdr_cmd_ok_caption;
    std::int16_t nCtrlTxt = 0;
    std::int16_t nCtrlmTxt = 0;
    std::int16_t nCtrlLbl = 0;
    std::int16_t nCtrlCb = 0;
    std::int16_t nCtrlCbNS = 0;
    std::int16_t nCtrllst = 0;
    std::int16_t nCtrlChk = 0;
    std::int16_t nCtrlBtn = 0;
    std::int16_t nCtrlMatgrid = 0;
    std::int16_t nCtrlCmdBtn = 0;
    std::int16_t nCtrlSldr = 0;
    std::int16_t nCtrlLn = 0;
    std::int16_t nCtrlFrm = 0;
    std::int16_t nCtrlPic = 0;
    bool mb_Parent = false;
    // The messages ShowMessage recorded instead of showing them while the
    // host allowed no message box, oldest first.
    std::vector<std::u16string> gszMessagesNotShown;
};

}  // namespace forms
