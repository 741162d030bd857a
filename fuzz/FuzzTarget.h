// One fuzz target per reader of untrusted input.
//
//   QUILLON_FUZZ_TARGET(name) { ... data, size ... return 0; }
//
// Every target registers itself by name: the replay program runs each over
// its seeds and its kept regression inputs, and the libFuzzer program
// (fuzz_libfuzzer, run through its link fuzz_<name>) fuzzes the one its
// name selects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace fuzz {

using Entry = int (*)(const std::uint8_t* data, std::size_t size);
bool Register(const char* name, Entry entry);
// The registered targets by name.
std::map<std::string, Entry>& Targets();

// A zero-terminated text as the UTF-16LE bytes Input::Text reads back.
inline std::vector<std::uint8_t> WideBytes(const char16_t* text) {
    std::vector<std::uint8_t> out;
    for (const char16_t* c = text; *c; ++c)
        out.insert(out.end(), {static_cast<std::uint8_t>(*c & 0xFF), static_cast<std::uint8_t>(*c >> 8)});
    return out;
}

// Writes seed inputs into <folder>/<target>/seed-<n>.
struct SeedWriter {
    std::string folder;
    int count = 0;
    void Put(const std::string& target, const std::vector<std::uint8_t>& bytes);
    void PutText(const std::string& target, const std::string& bytes) {
        Put(target, std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
    }
};
using SeedMaker = void (*)(SeedWriter& w);
bool RegisterSeeds(const char* name, SeedMaker maker);

// A private scratch folder of this process (made on first use).
const std::string& ScratchFolder();
// Writes bytes to a file of the scratch folder; its path.
std::string PutFile(const std::string& name, const std::uint8_t* data, std::size_t size);
// The bytes of a file (none when it cannot be read).
std::vector<std::uint8_t> FileBytes(const std::string& path);

// Reads little-endian fields off the front of the input.
struct Input {
    const std::uint8_t* data;
    std::size_t size;
    std::uint32_t U8() { return size ? (--size, *data++) : 0u; }
    std::uint32_t U16() { return U8() | U8() << 8; }
    std::uint32_t U32() { return U16() | U16() << 16; }
    // Up to n bytes.
    std::vector<std::uint8_t> Bytes(std::size_t n) {
        n = n < size ? n : size;
        std::vector<std::uint8_t> out(data, data + n);
        data += n;
        size -= n;
        return out;
    }
    // The rest as UTF-16 text (pairs of bytes), zero-terminated.
    std::u16string Text() {
        std::u16string t;
        while (size >= 2) {
            const char16_t c = static_cast<char16_t>(U16());
            if (c) t += c;
        }
        return t;
    }
};

// The rest of the input as a shapefile (u32 length of the .shp, u32 length
// of the .shx, the .shp, the .shx, the .dbf) written to the scratch folder
// as <name>.shp, .shx and .dbf; its base path.
std::string PutShapefile(Input& in, const std::string& name);

}  // namespace fuzz

// Seeds of a target, made by the replay program from the test data
// (QUILLON_TEST_DATA_DIR):
//
//   QUILLON_FUZZ_SEEDS(name) { w.Put("name", bytes); }
#define QUILLON_FUZZ_SEEDS(name)                                                \
    static void name##_Seeds(fuzz::SeedWriter& w);                             \
    [[maybe_unused]] static const bool name##_seeds_registered = fuzz::RegisterSeeds(#name, name##_Seeds); \
    static void name##_Seeds(fuzz::SeedWriter& w)
#define QUILLON_FUZZ_TARGET(name)                                           \
    static int name##_One(const std::uint8_t* data, std::size_t size);     \
    [[maybe_unused]] static const bool name##_registered = fuzz::Register(#name, name##_One); \
    static int name##_One(const std::uint8_t* data, std::size_t size)
