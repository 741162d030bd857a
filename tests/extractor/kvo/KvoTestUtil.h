// Field descriptions for the Kvo writer and field map tests.
#pragma once

#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"

namespace dda {

inline DDAPtr<IDDAField> Field(const char16_t* name, int type, int length = 0, int precision = 0, int scale = 0,
                               int shapeType = 0) {
    auto* f = NewDDA<DDAFieldBase>();
    f->SetName(name);
    f->SetType(type);
    f->SetLength(length);
    f->SetPrecision(precision);
    f->SetScale(scale);
    if (shapeType) {
        auto* def = NewDDA<DDAGeometryDef>(shapeType);
        f->SetGeometryDef(def);
        def->Release();
    }
    return DDAPtr<IDDAField>::Attach(f);
}

}  // namespace dda
