// The parameter kinds: boolean, enumeration, data frame, extent, dataset
// base and folder, map document, layer list, custom.
#pragma once

#include <utility>

#include "gptools/GpUtils/GpParameterDef.h"
#include "platform/host/carto/interfaces.h"

namespace gputils {

class GpBoolean : public GpSimpleDirectionParameter {
public:
    GpBoolean(const str_t& name, const str_t& displayName, int type, const str_t& trueText = str_t(),
              const str_t& falseText = str_t())
        : GpSimpleDirectionParameter(name, displayName, type), m_trueText(trueText), m_falseText(falseText) {}
    Ref<hostgp::DataType> CreateDataType() override;
    // The two words as coded values, true first; none when both are empty.
    Ref<hostgp::Domain> CreateDomain() override;
    Ref<hostgp::Value> CreateDefaultValue() override;
    // The value, or the default for a missing, empty or foreign value.
    bool GetBoolValue(GpValueContext& context);

private:
    str_t m_trueText, m_falseText;
    bool m_default = false;
};

class GpCustomizableEnum : public GpSimpleDirectionParameter {
public:
    GpCustomizableEnum(const str_t& name, const str_t& displayName, int type)
        : GpSimpleDirectionParameter(name, displayName, type) {}
    Ref<hostgp::DataType> CreateDataType() override;
    Ref<hostgp::Domain> CreateDomain() override;
    Ref<hostgp::Value> CreateDefaultValue() override;
    virtual std::vector<str_t> GetChoiceValues();

    void AddChoice(const str_t& text, const str_t& value) { m_choices.emplace_back(text, value); }
    // The value of the host's current text, or the default value.
    str_t GetEnumValue(GpValueContext& context);
    str_t GetDefaultValue() const { return m_default; }
    void SetDefaultValue(const str_t& v) { m_default = v; }
    str_t TextOfValue(const str_t& value) const;
    bool ValueOfText(const str_t& text, str_t& value) const;
    void ClearChoices() { m_choices.clear(); }
    int ChoiceCount() const { return static_cast<int>(m_choices.size()); }
    const std::pair<str_t, str_t>& ChoiceAt(int i) const { return m_choices[static_cast<std::size_t>(i)]; }

private:
    std::vector<std::pair<str_t, str_t>> m_choices;
    str_t m_default;
};

class GpMapDocument : public GpSimpleDirectionParameter {
public:
    GpMapDocument(const str_t& name, const str_t& displayName, int type)
        : GpSimpleDirectionParameter(name, displayName, type) {}
    Ref<hostgp::DataType> CreateDataType() override;
    // 20011 (711) for an existing file that is no map document, 20002 (110)
    // for a missing path; both texts filled with the path.
    void Validate(GpValidationContext& context, hostgp::Message* message) override;
    str_t GetPath(GpValueContext& context);
    // A new open document for the value's path, or none.
    Ref<hostcarto::IMapDocument> GetDocument(GpValueContext& context);
};

// The map of the named frame; the active view's map for an empty name.
Ref<hostcarto::IMap> FindFrameMap(const Ref<hostcarto::IMapDocument>& document, const str_t& name);

class GpMapDataframe : public GpCustomizableEnum {
public:
    GpMapDataframe(const str_t& name, const str_t& displayName, int type);
    void Validate(GpValidationContext&, hostgp::Message*) override {}
    void RefreshFrames(GpValidationContext& context, hostgp::Message* message);
    void SetHostText(GpValueContext& context, const str_t& text);

private:
    str_t m_documentPath;
};

class GpExtent : public GpSimpleDirectionParameter {
public:
    GpExtent(const str_t& name, const str_t& displayName, int type);
    Ref<hostgp::DataType> CreateDataType() override;
    str_t GetControlId() override { return str_t(u"GeoprocessingUI.MdExtent2Ctrl"); }
    // The envelope of the value (an envelope, a dataset's or a layer's
    // extent); false for none.
    bool GetEnvelope(GpValueContext& context, hostgp::Envelope& out);
    void SetEnvelope(GpValueContext& context, const hostgp::Envelope& e);
    void RefreshExtent(GpValidationContext& context, hostgp::Message* message);

private:
    str_t m_documentPath, m_frameName;
};

class GpDatasetBase : public GpParameterDef {
public:
    GpDatasetBase(const str_t& name, const str_t& displayName, int type, int direction)
        : GpParameterDef(name, displayName, type, direction) {}
    // An output that exists: an error (20004, text of 12) unless overwriting
    // is allowed, else a warning; nothing for inputs.
    void Validate(GpValidationContext& context, hostgp::Message* message) override;
    bool warnWhenExists = true;
    bool existingAllowed = false;
};

class GpFolder : public GpDatasetBase {
public:
    GpFolder(const str_t& name, const str_t& displayName, int type, int direction)
        : GpDatasetBase(name, displayName, type, direction) {}
    Ref<hostgp::DataType> CreateDataType() override;
    Ref<hostgp::Value> CreateDefaultValue() override;
    Ref<hostgp::PathValue> GetFolderValue(GpValueContext& context);
    str_t GetPath(GpValueContext& context);
};

// Path functions over any path-valued host value at an index.
Ref<hostgp::PathValue> PathValueAt(GpValueContext& context, int index);
str_t PathTextAt(GpValueContext& context, int index);

class GpLayerList : public GpSimpleDirectionParameter {
public:
    GpLayerList(const str_t& name, const str_t& displayName, int type);
    bool UsesDomainCheck() override { return false; }
    Ref<hostgp::DataType> CreateDataType() override;
    str_t GetControlId() override { return str_t(u"GeoprocessingUI.MdListCtrl"); }
    void Validate(GpValidationContext& context, hostgp::Message* message) override;
    void RefreshLayers(GpValidationContext& context, hostgp::Message* message);
    void SetVisibleOnly(bool b) { m_visibleOnly = b; }
    bool IsVisibleOnly() const { return m_visibleOnly; }
    // An empty format gets a text of its own (see Validate).
    void SetFailureMessage(const str_t& format, int number) {
        m_failureFormat = format;
        m_failureNumber = number;
    }

private:
    void FillDomain(const Ref<hostcarto::IMap>& map, hostgp::CodedValueDomain& domain);
    void AddLayer(const Ref<hostcarto::ILayer>& layer, hostgp::CodedValueDomain& domain, const str_t& prefix);
    bool Eligible(const hostcarto::ILayer& layer) const;

    str_t m_documentPath, m_frameName;
    str_t m_failureFormat;
    bool m_visibleOnly = true;
    int m_failureNumber = 0;
};

class GpCustomParameterDef : public GpParameterDef {
public:
    using GpParameterDef::GpParameterDef;
    Ref<hostgp::DataType> CreateDataType() override { return dataType; }
    str_t GetControlId() override { return controlId; }
    Ref<hostgp::Domain> CreateDomain() override { return domain; }
    // A new clone of the prototype, else the base's default.
    Ref<hostgp::Value> CreateDefaultValue() override;

    Ref<hostgp::DataType> dataType;
    str_t controlId;
    Ref<hostgp::Domain> domain;
    Ref<hostgp::Value> defaultPrototype;
};

}  // namespace gputils
