#include "platform/host/data/field_objects.h"

namespace host {

_com_ptr_t<IHostGeometryDef> NewGeometryDef(LONG type, IHostSpatialReference* reference, bool z, bool m) {
    return _com_ptr_t<IHostGeometryDef>(new fields::GeometryDef(type, reference, z, m), false);
}

_com_ptr_t<IHostFields> NewFields(const std::vector<FieldDescription>& fields, IHostGeometryDef* shapeDef) {
    auto* list = new fields::Fields<FieldDescription>;
    _com_ptr_t<IHostFields> held(list, false);
    for (const FieldDescription& f : fields) list->Add(f, f.type == kGeometryField ? shapeDef : nullptr);
    return held;
}

}  // namespace host
