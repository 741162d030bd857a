// The query side of a loaded lookup-index model: filter lookups over the
// filter dictionary, feature lookups over the feature indexes, and the
// multi-field search over the feature indexes that the model's current
// filter values select.
//
// Every lookup reads through the model's file reader and storages: the
// model outlives the lookups it makes, and all of them are used from one
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/geocode/model/LookupIndexModel.h"
#include "engine/geocode/search/FieldLookup.h"
#include "engine/geocode/search/MultiFieldLookup.h"

namespace geocode {

// A field lookup over the filter index of the entry whose key is the field
// numbers of names (no names: the first entry); with walk, the first entry
// from there on that has postings. Candidates carry the values of the
// known fields. Throws on a failure: an unknown field, no such entry, an
// empty index map, a damaged tree.
void OpenFilterLookup(LookupIndexModel& model, const std::vector<std::u16string>& names,
                      const std::vector<std::u16string>& known, bool walk, CMyUnkPtr<CFieldLookup>& out,
                      std::uint32_t* postingPosition, std::uint32_t* featurePosition);
// A field lookup over the feature index at position; withPrefixTree false
// leaves its prefix tree unused. Throws on a failure.
void OpenFeatureLookup(LookupIndexModel& model, std::uint32_t position, CMyUnkPtr<CFieldLookup>& out,
                       bool withPrefixTree = true);

// A lookup over the values of field, listed with the known fields' values
// (field first when known also names it). False on any failure.
bool CreateFilterLookup(LookupIndexModel& model, const std::u16string& field, const std::vector<std::u16string>& known,
                        CMyUnkPtr<CFieldLookup>& out);
// The same, behind the non-empty values of the named fields.
bool CreateFilterLookupWithValues(LookupIndexModel& model, const std::u16string& field,
                                  const std::vector<std::u16string>& names, const std::vector<std::u16string>& values,
                                  const std::vector<std::u16string>& known, CMyUnkPtr<CFieldLookup>& out);
// The multi-field search under the model's filter values. False when the
// model is not loaded, a required filter value is empty, no filter text
// begins with the values, or the index is damaged.
bool CreateSearch(LookupIndexModel& model, CMyUnkPtr<CMultiFieldLookup>& out);

// The record ids of an object-id set, ascending. Throws when a block and
// row do not make an id.
std::vector<std::uint32_t> RecordIdsOf(CBlockIdBrowser& set, const CIdCrackerI& cracker);

}  // namespace geocode
