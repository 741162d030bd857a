// XFDef: the host's saves of a shown dialog and the default output XML.
#include "forms/engine/DefaultXml.h"
#include "forms/engine/DialogEnd.h"
#include "forms/engine/XFDef.h"
#include "forms/windows/ContentWindow.h"

namespace forms {

bool XFDef::Save(const std::u16string& destination) {
    BeginOperation();
    if (!xmlWin_) return false;
    const std::u16string path = SaveDestination(destination, szOutputXml_, inputFile_);
    xmlWin_->setUpdates();
    // An embedded dialog's values go back to its host only.
    clssGlobals_& g = Globals();
    if (g.mb_Parent) return false;
    return WriteXmlFile(g, g.xml.GetInterfacePtr(), path);
}

bool XFDef::SynchronizeUI() { return Save(u""); }

std::u16string XFDef::CreateDefaultXml() {
    BeginOperation();
    return forms::CreateDefaultXml(Globals());
}

}  // namespace forms
