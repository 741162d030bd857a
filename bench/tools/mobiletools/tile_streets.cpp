// tile_streets SOURCE TARGET COPIES: the shapefile SOURCE (base name) tiled
// into TARGET (base name), COPIES x COPIES translated copies side by side
// (bench/support/TiledStreets.h); prints the records written. For the
// benchmark scripts, which have no tiler of their own.
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/support/TiledStreets.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: tile_streets SOURCE TARGET COPIES (base names, no .shp)\n");
        return 2;
    }
    const int copies = std::atoi(argv[3]);
    if (copies < 1 || copies > 100) {
        std::fprintf(stderr, "tile_streets: COPIES from 1 to 100, not %s\n", argv[3]);
        return 2;
    }
    if (!quillon_bench::TileShapefile(argv[1], argv[2], copies)) {
        std::fprintf(stderr, "tile_streets: %s cannot be tiled into %s\n", argv[1], argv[2]);
        return 1;
    }
    DBFHandle d = DBFOpen(argv[2], "rb");
    std::printf("%d\n", d ? DBFGetRecordCount(d) : 0);
    if (d) DBFClose(d);
    return 0;
}
