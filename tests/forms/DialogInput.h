// The input of a generated dialog read from an XML file: the document and
// one record per element under its root (the dialog's main entry).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "forms/engine/Dom.h"
#include "forms/model/Settings.h"

namespace formstest {

struct DialogInput {
    forms::clssGlobals_ settings;
    // file: the input document (a path of this machine); root: its root
    // element's name.
    DialogInput(const std::u16string& file, const std::u16string& root) {
        using namespace forms;
        settings.colSP = std::make_shared<TextCollection>();
        settings.colNodes_ = std::make_shared<InstanceCollection>();
        settings.xml = dom::NewDocument();
        EXPECT_TRUE(dom::LoadFile(settings.xml, file));
        auto entry = std::make_shared<xmlInstance>();
        std::vector<_com_ptr_t<IXMLDOMNode>> elements;
        EXPECT_TRUE(dom::Select(settings.xml, u"/*/*", elements));
        for (const auto& element : elements) {
            auto node = std::make_shared<NodeInfo>();
            node->szName = dom::NameOf(element.GetInterfacePtr());
            node->xmlNode_ = dom::FirstChildOf(element.GetInterfacePtr());
            node->szValue = dom::ValueOf(node->xmlNode_);
            node->szParents = u"/#document/" + root + u"/" + node->szName;
            entry->cNodes_.push_back(node);
        }
        entry->nChild = static_cast<std::int32_t>(elements.size());
        settings.colNodes_->push_back(entry);
    }
};

}  // namespace formstest
