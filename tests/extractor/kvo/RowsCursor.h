// A cursor over the rows of a table read back: ROAD_ and the shape of each
// row as features, for the full extractions of a Kvo source.
#pragma once

#include "extractor/dda/Fields.h"
#include "extractor/dda/Geometry.h"
#include "extractor/kvo/Cursor.h"
#include "extractor/kvo/Rows.h"
#include "extractor/kvo/ValueAccessors.h"
#include "extractor/kvowriter/TableReadBack.h"

namespace dda {

// ROAD_ and the shape of every row of a table, as features.
class RowsCursor : public IDDAFeatureCursor {
public:
    // The table is borrowed and must outlive the cursor. The fields are added in a fixed order,
    // ROAD_ as 0 and Shape as 1, and NextFeature sets its values by those numbers.
    explicit RowsCursor(const shptable::ReadTableData* t) : m_table(t), m_fields(DDAFields::Create()) {
        for (std::size_t f = 0; f < t->fields.size(); ++f) {
            // If several fields match, the last one wins; without a match the index stays 0.
            if (t->fields[f].name == "ROAD_") m_road = f;
            if (t->fields[f].type == kvodb_utils::kFieldShape) m_shape = f;
        }
        auto road = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
        road->SetName(u"ROAD_");
        road->SetType(kFieldString);
        road->SetLength(15);
        m_fields->AddField(road.get());
        auto shape = DDAPtr<DDAFieldBase>::Attach(NewDDA<DDAFieldBase>());
        shape->SetName(u"Shape");
        shape->SetType(kFieldShape);
        auto def = DDAPtr<IDDAGeometryDef>::Attach(NewDDA<DDAGeometryDef>(kGeometryPolyline));
        shape->SetGeometryDef(def.get());
        m_fields->AddField(shape.get());
    }
    // Releases the reference got from Create; features and callers hold their own.
    ~RowsCursor() override { m_fields->Release(); }
    // The caller receives a reference of its own and must release it.
    IDDAFields* GetFields() override {
        m_fields->AddRef();
        return m_fields;
    }
    // Returns null once all rows are read. The object id is the zero-based row number, and setting
    // it also advances the cursor, so r is taken beforehand.
    IDDAFeature* NextFeature() override {
        if (m_row >= m_table->rows) return nullptr;
        const std::size_t r = static_cast<std::size_t>(m_row);
        auto feature = DDAPtr<DDAFeatureBase>::Attach(NewDDA<DDAFeatureBase>());
        feature->SetFields(m_fields);
        const shptable::ReadField& road = m_table->fields[m_road];
        if (road.nulls[r]) feature->SetNull(0, true);
        else feature->SetValue(0, decore::gis_variant_t::FromString(decore::str_t(road.texts[r].c_str())));
        feature->SetValue(1, ShapeValue(m_table->fields[m_shape].shapes[r]));
        feature->SetShapeFieldIndex(1);
        feature->SetOID(m_row++);
        return feature.Detach();
    }

private:
    const shptable::ReadTableData* m_table;
    IDDAFieldsAdmin* m_fields;
    // Positions in the table read back, not in m_fields.
    std::size_t m_road = 0, m_shape = 0;
    int m_row = 0;
};

}  // namespace dda
