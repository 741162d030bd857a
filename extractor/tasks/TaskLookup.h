// Finding the extraction task made for a data source.
#pragma once

#include <map>
#include <string>

#include "extractor/dda/DDAObject.h"

namespace dda {

// True when the task was made for the source: its source path equals the
// key ignoring case and, with genShapes, its SHAPEFIELD equals index.
bool IsTaskForSource(IDDAExtractionTask* task, const WCHAR* sourceKey, int index, bool genShapes);

// Depth-first search; the first match, with a reference, or null.
IDDAExtractionTask* FindExtractionTask(IDDAProject* project, const WCHAR* sourceKey, int index, bool genShapes);
IDDAExtractionTask* FindExtractionTask(IDDAGroupTask* group, const WCHAR* sourceKey, int index, bool genShapes);

// The builder's tasks by source key (ordinal), several per key in insertion
// order.
using TaskMultimap = std::multimap<std::u16string, DDAPtr<IDDAExtractionTask>>;
IDDAExtractionTask* FindExtractionTask(const TaskMultimap& tasks, const WCHAR* sourceKey, int index, bool genShapes);

}  // namespace dda
