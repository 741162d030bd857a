#include "gptools/GpUtils/StringTable.h"

#include "gptools/GpUtils/GpUtils.h"

namespace gputils {

namespace {

struct Row {
    int number;
    const char16_t* text;
};

// The tools, their parameters and categories.
constexpr Row kRows[] = {
    {100, u"Mobile Tools"},
    {202, u"Create Mobile Basemap"},
    {204, u"Creates vector basemap data optimized and ready for use with Teldra Mobile applications"},
    {205, u"Extraction Layers"},
    {206, u"Map document"},
    {207, u"in_map_document"},
    {208, u"in_data_frame"},
    {209, u"Data frame"},
    {210, u"out_folder"},
    {211, u"Output folder"},
    {214, u"extract_extent"},
    {215, u"Extract extent"},
    {216, u"extract_boundary"},
    {217, u"Extract boundary"},
    {228, u"in_layer"},
    {229, u"Layers to extract"},
    {231, u"Extraction Options"},
    {260, u"CreateMobileBasemap"},
    {303, u"Generate Mobile Service Cache"},
    {305, u"Generates a mobile service cache ready for use with Teldra Mobile applications"},
    {310, u"override_extract_extent"},
    {311, u"Override default extract extent"},
    {313, u"out_mobile_data_folder"},
    {314, u"Output mobile data folder"},
    {316, u"Can't connect to map service"},
    {317, u"Extracting layer \"%s\"..."},
    {324, u"in_version"},
    {325, u"Version"},
    {326, u"in_erase_output"},
    {327, u"Clear output folder before processing"},
    {328, u"ERASE"},
    {329, u"NO_ERASE"},
    {330, u"map_service"},
    {331, u"Map service"},
    // The messages the extraction application and its tasks post.
    {10000, u"Successful"},
    {10001, u"Task %s of %s"},
    {10002, u"Executing -> %s..."},
    {10100, u"Writing layer: %s"},
    {10101, u"Writing DYX..."},
    {10103, u"Preparing map..."},
    {10105, u"Creating layer files (.lyr)"},
    {10107, u"Creating DYX file"},
    {10110, u"Extracting from raster layer '%s'"},
    {10200, u"Analyzing data..."},
    {10201, u"Extracting to %s"},
    {10202, u"%s feature(s) extracted"},
    {10203, u"%s feature(s) processed"},
    {10204, u"Nothing to extract"},
    {10205, u"Extracting raster to mobile raster layer..."},
    {10206, u"Building '%s' index..."},
    {10301, u"Extraction from: "},
    {10302, u"Extraction from: \"%s\""},
    {10303, u"Extraction tasks"},
    {11000, u"Completed with errors"},
    {11001, u"Execution cancelled by user"},
    {12000, u"Internal error: %s"},
    {12100, u"No visible layers contained in map document"},
    {12101, u"Spatial reference is not defined on data frame or on map layer"},
    {12201, u"Can't create output kvo file"},
    {15105, u"Successful"},
    {15106, u"Failed"},
    {15107, u"Execution cancelled by user"},
    {15108, u"Extracting Signposts..."},
    {15109, u"Extracting Time Zones..."},
    {15110, u"Extracting Complex Turns..."},
    {15111, u"Extracting Simple Turns..."},
    {15112, u"Extracting Oneways Time Domains..."},
    {15113, u"Building '%s' index"},
    {15114, u"Attribute index created"},
    {15115, u"%d index created"},
    {15116, u"Building level Map"},
    {15117, u"Writing layer '%s'."},
    {15118, u"Writing scale for shape field '%s'."},
    {15119, u"<not defined>"},
    {15120, u"Unable to generate label renderer format string. Label renderer will be skipped."},
    {15121, u"ROAMVIEW file was created successfully."},
    {15122, u"Character marker symbol was converted to roamview symbol renderer."},
    {15123, u"Character marker symbol was converted to roamview point renderer."},
    {15124, u"Writing classification for layer '%s'."},
    {15125, u"Writing class renderers for layer '%s'."},
    {15126, u"Writing label and/or shield renderers."},
    {15127, u"DYX to ROAMVIEW Converter Task"},
    {15128, u"Creating ROAMVIEW file"},
    {15129, u"DYX to ROAMVIEW Converter Extension"},
    {15130, u"Opening DYX file."},
    {15131, u"Geocode Index Extractor"},
    {15132, u"Routing Index Extractor"},
    // The framework's own messages.
    {kMsgTrue, u"true"},
    {kMsgFalse, u"false"},
    {kMsgCancelled, u"Cancelled function"},
    {kMsgGroupLayer, u"[*Group Layer*]"},
};

}  // namespace

const char16_t* TableText(int number) {
    for (const Row& row : kRows)
        if (row.number == number) return row.text;
    return nullptr;
}

}  // namespace gputils
