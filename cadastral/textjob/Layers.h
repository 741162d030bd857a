// The job's layers, the [LAYERS] section, the LAYER attribute and extended
// attribute lists.
#pragma once

#include "cadastral/store/Job.h"
#include "cadastral/textjob/Reader.h"

namespace cadastral {

struct Mstr;

void InitLayerRecord(LayerRecord& layer);
void FreeLayerRecord(LayerRecord* layer);
LayerRecord* FindLayer(const char16_t* name);
// "group~name" or "name" (an ungrouped layer only).
LayerRecord* FindLayerByFullName(const char16_t* fullName);
bool LayerExists(const char16_t* fullName);
LayerRecord* FindOrMakeLayerInJob(CadastralJob* job, const char16_t* name);
LayerRecord* FindOrMakeLayer(const char16_t* name);
LayerRecord* AddLayer(const LayerRecord& layer);
int RemoveLayer(LayerRecord* layer);
LayerRecord* CurrentLayer(CadastralJob* job);
void SetCurrentLayer(CadastralJob* job, LayerRecord* layer);
LayerRecord* FirstLayer();
LayerRecord* NextLayer();
void FreeAllLayers();
// Appends ,Layer="group~name" (quoted) to the buffer.
void AppendLayerReference(Mstr* buffer, const LayerRecord* layer);
int ReadLayerAttribute(SectionReader& r, LayerRecord*& out, const Attribute& a, LayerRecord* defaultValue);
// The attribute of that name set to value (see the type rules), or null.
ExtAttribute* SetExtendedAttribute(ExtAttribute*& list, const char16_t* name, const char16_t* value,
                                   const char16_t* typeText);

int ReadLayerRecord(CadastralJob* job, SectionReader& r);
// Writes the section into the buffer; false when memory is short.
bool WriteLayersSection(Mstr* out, int markedOnly);

}  // namespace cadastral
