// Field descriptions of the extracted rows and their list.
#pragma once

#include <vector>

#include "engine/core/text/str_t.h"
#include "extractor/dda/DDAObject.h"

namespace dda {

class DDAFieldBase : public IDDAFieldEdit, public IDDAClone {
public:
    const WCHAR* GetName() override { return m_name.w_str(); }
    int GetType() override { return m_type; }
    int GetLength() override { return m_length; }
    int GetPrecision() override { return m_precision; }
    int GetScale() override { return m_scale; }
    IDDAGeometryDef* GetGeometryDef() override { return m_geometryDef.AddRefGet(); }

    void SetName(const WCHAR* name) override { m_name = name ? name : u""; }
    int SetType(int type) override { return m_type = type; }
    int SetLength(int length) override { return m_length = length; }
    int SetPrecision(int precision) override { return m_precision = precision; }
    int SetScale(int scale) override { return m_scale = scale; }
    void SetGeometryDef(IDDAGeometryDef* def) override { m_geometryDef = def; }

    void Clone(IDDAClone* source) override;

private:
    decore::str_t m_name;
    int m_type = 0;
    int m_length = 0;
    int m_precision = 0;
    int m_scale = 0;
    DDAPtr<IDDAGeometryDef> m_geometryDef;
};

class DDAFields : public IDDAFieldsAdmin {
public:
    static IDDAFieldsAdmin* Create() { return NewDDA<DDAFields>(); }

    int GetFieldCount() override { return static_cast<int>(m_fields.size()); }
    void AddField(IDDAField* field) override { m_fields.emplace_back(field); }
    IDDAField* GetField(int index) override;
    int FindField(const WCHAR* name, bool caseSensitive) override;
    // Reserved names OBJECTID and FID get a "_n" suffix, dots become '_',
    // and every name is made unique (compared without regard to case).
    void NormalizeNames() override;

private:
    std::vector<DDAPtr<IDDAField>> m_fields;
};

}  // namespace dda
