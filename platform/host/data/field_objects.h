// The field objects every workspace of the stand-in hands out: a geometry
// definition, a field over one description, and the field list with its
// case-insensitive lookup.
#pragma once

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "platform/com/classes.h"
#include "platform/com/ptr.h"
#include "platform/host/data/interfaces.h"

namespace host::fields {

using com::OutHeld;
using com::OutName;
using host::FieldDescription;

class GeometryDef final : public com::Object<IHostGeometryDef> {
public:
    GeometryDef(LONG type, IHostSpatialReference* sr, bool z = false, bool m = false) : type_(type), sr_(sr), z_(z), m_(m) {}
    HRESULT GetGeometryType(LONG* type) override { return type ? (*type = type_, S_OK) : E_POINTER; }
    HRESULT GetSpatialReference(IHostSpatialReference** r) override { return OutHeld(r, sr_); }
    HRESULT HasZ(VARIANT_BOOL* z) override { return z ? (*z = z_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK) : E_POINTER; }
    HRESULT HasM(VARIANT_BOOL* m) override { return m ? (*m = m_ ? VARIANT_TRUE : VARIANT_FALSE, S_OK) : E_POINTER; }

private:
    LONG type_;
    _com_ptr_t<IHostSpatialReference> sr_;
    bool z_, m_;
};

class Field final : public com::Object<IHostField> {
public:
    Field(FieldDescription d, IHostGeometryDef* def) : d_(std::move(d)), def_(def) {}
    HRESULT GetName(BSTR* name) override { return OutName(name, d_.name); }
    HRESULT GetAliasName(BSTR* name) override { return OutName(name, d_.name); }
    HRESULT GetType(LONG* t) override { return t ? (*t = d_.type, S_OK) : E_POINTER; }
    HRESULT GetLength(LONG* v) override { return v ? (*v = d_.length, S_OK) : E_POINTER; }
    HRESULT GetPrecision(LONG* v) override { return v ? (*v = d_.precision, S_OK) : E_POINTER; }
    HRESULT GetScale(LONG* v) override { return v ? (*v = d_.scale, S_OK) : E_POINTER; }
    HRESULT GetGeometryDef(IHostGeometryDef** def) override { return OutHeld(def, def_); }

private:
    FieldDescription d_;
    _com_ptr_t<IHostGeometryDef> def_;
};

// Info derives from FieldDescription and adds how the workspace reads the field.
template <class Info>
class Fields final : public com::Object<IHostFields> {
public:
    std::vector<Info> info;
    std::vector<_com_ptr_t<IHostField>> fields;

    // Appends a field and its description (def: the geometry definition of a shape field).
    void Add(Info i, IHostGeometryDef* def = nullptr) {
        fields.push_back(_com_ptr_t<IHostField>(new Field(i, def), false));
        info.push_back(std::move(i));
    }

    HRESULT GetFieldCount(LONG* n) override { return n ? (*n = static_cast<LONG>(fields.size()), S_OK) : E_POINTER; }
    HRESULT GetField(LONG i, IHostField** field) override {
        if (!field) return E_POINTER;
        *field = nullptr;
        if (i < 0 || static_cast<std::size_t>(i) >= fields.size()) return E_INVALIDARG;
        return OutHeld(field, fields[static_cast<std::size_t>(i)]);
    }
    HRESULT FindField(BSTR name, LONG* index) override {
        if (!index) return E_POINTER;
        *index = -1;
        const std::u16string n = name ? std::u16string(name, SysStringLen(name)) : std::u16string();
        auto lower = [](char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
        for (std::size_t i = 0; i < info.size(); ++i) {
            const std::u16string& f = info[i].name;
            if (f.size() == n.size() &&
                std::equal(f.begin(), f.end(), n.begin(), [&](char16_t a, char16_t b) { return lower(a) == lower(b); })) {
                *index = static_cast<LONG>(i);
                break;
            }
        }
        return S_OK;
    }
};

}  // namespace host::fields
