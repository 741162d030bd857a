// Collecting the colours a picture page offers from a 4096 x 4096 8-bit
// bitmap (band 1 of the Landsat scene of the tests, enlarged by GDAL) against
// a plain loop that marks each pixel's colour in a table of every colour, in
// the same run: both sides must find the same colours. Each side runs in a
// child process of its own for its peak memory. Prints both medians, the
// ratio (limit 1.5) and both peaks.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/support/InChild.h"
#include "bench/support/Median.h"
#include "platform/gdi/image_files.h"
#include "platform/win32/resource_objects.h"
#include "symbology/pages/PictureLoading.h"

namespace {

constexpr int kRounds = 7;

gdi::Image g_image;

double Seconds(std::chrono::steady_clock::time_point a) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count();
}

struct Run {
    double seconds = 0;
    std::size_t colours = 0;
    bool many = false;
};

// Ours: the picture page's collection.
Run Ours() {
    std::vector<double> times;
    Run r;
    for (int i = 0; i < kRounds; ++i) {
        std::vector<COLORREF> colours;
        bool many = false;
        const auto a = std::chrono::steady_clock::now();
        symbology::CollectPictureColors(g_image, colours, many);
        times.push_back(Seconds(a));
        r.colours = colours.size();
        r.many = many;
    }
    r.seconds = quillon_bench::Median(times);
    return r;
}

// The anchor: one bit per colour of the 2^24, set for every pixel, counted
// as met; stops past 256 as ours does.
Run Plain() {
    std::vector<double> times;
    Run r;
    for (int i = 0; i < kRounds; ++i) {
        std::vector<std::uint64_t> seen(std::size_t{1} << 18, 0);
        std::size_t count = 0;
        bool many = false;
        const auto a = std::chrono::steady_clock::now();
        for (std::uint32_t argb : g_image.argb) {
            const std::uint32_t rgb = argb & 0xFFFFFFu;
            std::uint64_t& word = seen[rgb >> 6];
            const std::uint64_t bit = std::uint64_t{1} << (rgb & 63);
            if (word & bit) continue;
            word |= bit;
            if (++count > 256) {
                many = true;
                break;
            }
        }
        times.push_back(Seconds(a));
        r.colours = many ? 0 : count;
        r.many = many;
    }
    r.seconds = quillon_bench::Median(times);
    return r;
}

}  // namespace

int main() {
    const std::string scene = std::string(QUILLON_TEST_DATA_DIR) + "/raster/L7_ETMs.tif";
    char folder[] = "/tmp/picture-colours-XXXXXX";
    if (!::mkdtemp(folder)) return 1;
    const std::string bmp = std::string(folder) + "/band1.bmp";
    const std::string make = "gdal_translate -q -of BMP -b 1 -outsize 4096 4096 '" + scene + "' '" + bmp + "'";
    if (std::system(make.c_str()) != 0) {
        std::printf("gdal_translate failed\n");
        return 1;
    }
    std::string why;
    if (!gdi::ReadImageFile(bmp, g_image, why)) {
        std::printf("%s: %s\n", bmp.c_str(), why.c_str());
        return 1;
    }
    std::remove(bmp.c_str());
    std::remove(folder);
    if (g_image.width != 4096 || g_image.height != 4096) return 1;
    const auto ours = quillon_bench::InChild(&Ours);
    const auto plain = quillon_bench::InChild(&Plain);
    if (!ours.ran || !plain.ran) {
        std::printf("a side did not finish\n");
        return 1;
    }
    if (ours.result.colours != plain.result.colours || ours.result.many != plain.result.many ||
        ours.result.colours == 0) {
        std::printf("the two sides disagree: %zu and %zu colours\n", ours.result.colours, plain.result.colours);
        return 1;
    }
    std::printf("%-52s ours %8.4f s  anchor %8.4f s  ratio %.2f (limit 1.50)  %zu colours  peaks %.1f / %.1f MiB\n",
                "colours of a 4096 x 4096 8-bit bitmap", ours.result.seconds, plain.result.seconds,
                ours.result.seconds / plain.result.seconds, ours.result.colours, ours.peakMiB, plain.peakMiB);
    return 0;
}
