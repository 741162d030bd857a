// BMP, ICO and PNG readers and the PNG writer.
#include "platform/gdi/image_files.h"

#include <png.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/gdi/detail/objects.h"
#include "platform/win32/bytes.h"
#include "platform/win32/resource_layouts.h"

#include "platform/gdi/detail/outside_on_demand.h"

using namespace gdi::detail;

namespace {

// libpng refuses a header wider or taller than this, so a row of 4-byte pixels never needs more
// than 16384 * 4 = 65536 bytes.
constexpr png_uint_32 kMaxPngSide = 16384;
// An interlaced image needs all its rows at once: no more pixels than this.
constexpr std::uint64_t kMaxInterlacedPixels = 1u << 24;

// A read cursor over bytes the caller keeps alive. The invariant is at <= count: PngRead checks
// before it advances. ReadPng compares the two afterwards to find trailing bytes.
struct PngSource {
    const std::uint8_t* bytes;
    std::size_t count;
    std::size_t at = 0;
};

// Lives in the caller of the setjmp frame, so the text survives the jump out of libpng. If it is
// still empty after a failure, the callers report "out of memory".
struct PngState {
    std::string message;
};

// libpng requires that an error handler never return. The message is copied before the jump, which
// lands at the setjmp in DecodePng or EncodeRows and makes them return false.
[[noreturn]] void PngFailed(png_structp png, png_const_charp message) {
    if (auto* state = static_cast<PngState*>(png_get_error_ptr(png))) state->message = message;
    png_longjmp(png, 1);
    __builtin_unreachable();  // png_longjmp does not return; the bound pointer's type cannot say so
}
void PngIgnored(png_structp, png_const_charp) {}

void PngRead(png_structp png, png_bytep out, png_size_t n) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // Written as a subtraction so that a huge n cannot wrap a sum. With count 100 and at 90, a
    // request for 20 exceeds the 10 left and fails.
    if (n > source->count - source->at) png_error(png, "image cut short");
    std::memcpy(out, source->bytes + source->at, n);
    source->at += n;
}

// Reads to IEND; rows grow with the data (never allocated from the header
// alone). No object with a destructor lives in this frame.
bool DecodePng(png_structp png, png_infop info, std::vector<std::uint8_t>& row, std::vector<std::uint32_t>* pixels,
               png_uint_32& width, png_uint_32& height) {
    // Any libpng error below comes back here with a nonzero value. row and pixels belong to
    // ReadPng, so they outlive the jump and are freed there.
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    // By default libpng only warns about a bad checksum in an ancillary chunk and drops the chunk;
    // this makes it fail the image as well.
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, kMaxPngSide, kMaxPngSide);
    png_read_info(png, info);
    width = png_get_image_width(png, info);
    height = png_get_image_height(png, info);
    const int interlace = png_get_interlace_type(png, info);
    // These conversions bring every colour type to four bytes B, G, R, A, which a little-endian
    // uint32 reads as 0xAARRGGBB: 30 20 10 FF becomes 0xFF102030. Without pixels the rows keep the
    // file's own layout and are decoded only as a check.
    if (pixels) {
        png_set_expand(png);
        png_set_strip_16(png);
        png_set_gray_to_rgb(png);
        png_set_bgr(png);
        png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    }
    // Gives 7 passes for an interlaced image and 1 otherwise. It has to come before
    // png_read_update_info, and the row size is right only after that call.
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::size_t rowBytes = png_get_rowbytes(png, info);
    if (interlace != PNG_INTERLACE_NONE && pixels) {
        // The product is taken in 64 bits. 4096 x 4096 is exactly the limit and passes; 4097 x
        // 4096 is refused before the allocation below.
        if (static_cast<std::uint64_t>(width) * height > kMaxInterlacedPixels) png_error(png, "interlaced image too large");
        pixels->assign(static_cast<std::size_t>(width) * height, 0);
    }
    row.resize(rowBytes);
    for (int pass = 0; pass < passes; ++pass)
        for (png_uint_32 y = 0; y < height; ++y) {
            if (pixels && interlace != PNG_INTERLACE_NONE) {
                // Each pass fills in only some pixels of a row, so the row buffer must first hold
                // what earlier passes decoded. The conversions above make rowBytes equal to width
                // * 4.
                std::memcpy(row.data(), pixels->data() + static_cast<std::size_t>(y) * width, rowBytes);
                png_read_row(png, row.data(), nullptr);
                std::memcpy(pixels->data() + static_cast<std::size_t>(y) * width, row.data(), rowBytes);
            } else {
                png_read_row(png, row.data(), nullptr);
                if (pixels) {
                    // Growing by one row after each successful read means a header claiming a huge
                    // image costs no more memory than the rows its data really yields.
                    const std::size_t at = pixels->size();
                    pixels->resize(at + width);
                    std::memcpy(pixels->data() + at, row.data(), static_cast<std::size_t>(width) * 4);
                }
            }
        }
    // Reads and checks the chunks after the pixels up to IEND, which leaves the source cursor just
    // past it for ReadPng's trailing-byte test.
    png_read_end(png, nullptr);
    return true;
}

// One of bytes or file must be set; bytes wins if both are. A failed file write is only noted
// here, and Encode turns it into an error once coding is over.
struct PngSink {
    std::vector<std::uint8_t>* bytes = nullptr;
    std::FILE* file = nullptr;
    bool failed = false;
};

void PngWrite(png_structp png, png_bytep data, png_size_t n) {
    auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
    if (sink->bytes) sink->bytes->insert(sink->bytes->end(), data, data + n);
    else if (std::fwrite(data, 1, n, sink->file) != n) sink->failed = true;
}
void PngFlush(png_structp) {}

// Takes rows of 4-byte pixels B, G, R, unused. On writing, the filler setting drops the fourth
// byte and the BGR setting swaps the rest, so 0x00102030, in memory 30 20 10 00, is stored as 10
// 20 30. Both settings follow png_write_info, which needs only the header fields.
bool EncodeRows(png_structp png, png_infop info, int width, int height, png_bytep* rows) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_set_bgr(png);
    png_set_filler(png, 0, PNG_FILLER_AFTER);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    return true;
}

bool Encode(int width, int height, std::vector<png_bytep>& rows, PngSink& sink, std::string& why) {
    PngState state;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, PngFailed, PngIgnored);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    bool ok = false;
    if (info) {
        png_set_write_fn(png, &sink, PngWrite, PngFlush);
        ok = EncodeRows(png, info, width, height, rows.data());
    }
    // Reached on success and failure alike. Either pointer may still be null if creation failed,
    // and libpng accepts that.
    png_destroy_write_struct(&png, info ? &info : nullptr);
    if (!ok) why = "PNG coding failed: " + (state.message.empty() ? std::string("out of memory") : state.message);
    // Checked last because libpng does not learn of a short write: coding may have succeeded while
    // the file is incomplete.
    if (sink.failed) {
        why = "cannot write the PNG";
        ok = false;
    }
    return ok;
}

}  // namespace

namespace gdi {

// Changes out only on full success. The signature test does not advance the source, so libpng
// reads those 8 bytes again itself.
bool ReadPng(const std::uint8_t* data, std::size_t size, Image* out, std::string& why) {
    if (size < 8 || png_sig_cmp(data, 0, 8) != 0) {
        why = "not a PNG image";
        return false;
    }
    PngState state;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, PngFailed, PngIgnored);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    PngSource source{data, size};
    std::vector<std::uint8_t> row;
    std::vector<std::uint32_t> pixels;
    png_uint_32 w = 0, h = 0;
    bool ok = false;
    if (info) {
        png_set_read_fn(png, &source, PngRead);
        ok = DecodePng(png, info, row, out ? &pixels : nullptr, w, h);
    }
    png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
    if (!ok) {
        why = "PNG image refused: " + (state.message.empty() ? std::string("out of memory") : state.message);
        return false;
    }
    if (source.at != source.count) {
        why = "PNG image followed by " + std::to_string(source.count - source.at) + " more bytes";
        return false;
    }
    if (out) {
        out->width = static_cast<int>(w);
        out->height = static_cast<int>(h);
        out->argb = std::move(pixels);
    }
    return true;
}

bool ReadBmp(const std::uint8_t* data, std::size_t size, win32::DibImage& dib, std::string& why) {
    win32::ByteReader r(data, size);
    const std::uint16_t magic = r.U16();
    r.U32();
    r.U32();
    const std::uint32_t offBits = r.U32();
    if (!r.Ok() || magic != 0x4D42) {
        why = "not a BMP file";
        return false;
    }
    // The rows cannot start before the 14-byte file header and a 40-byte info header, so 54 is the
    // least offset. Passing this test also proves size >= 54, which keeps size - 14 below from
    // wrapping.
    if (offBits < 14 + 40 || offBits > size) {
        why = "BMP rows at " + std::to_string(offBits) + " outside the " + std::to_string(size) + " bytes";
        return false;
    }
    // The DIB begins after the 14-byte file header, so the row offset is rebased: 54 in the file
    // becomes 40 in the DIB.
    return win32::ReadDib(data + 14, size - 14, false, dib, why, offBits - 14);
}

bool ImageOfDib(const win32::DibImage& dib, Image& out) {
    Picture pic;
    if (!PictureOf(dib, pic)) return false;
    out.width = pic.width;
    out.height = pic.height;
    out.argb.resize(pic.argb.size());
    // Stored alpha counts only for a 32-bit DIB that also has a mask. Otherwise pixels become
    // opaque, except that masked ones keep their colour with alpha 0: 0xFF102030 becomes
    // 0x00102030.
    const bool alpha = dib.bitCount == 32 && pic.alpha && !dib.mask.empty();
    for (std::size_t i = 0; i < pic.argb.size(); ++i) {
        std::uint32_t v = alpha ? pic.argb[i] : (pic.argb[i] | 0xFF000000u);
        if (!alpha && pic.transparent[i]) v &= 0x00FFFFFFu;
        out.argb[i] = v;
    }
    return true;
}

// ICONDIR: uint16 0 | uint16 type 1 | uint16 count; then count entries of
// uint8 width | uint8 height | uint8 colours | uint8 0 | uint16 planes |
// uint16 bits | uint32 bytes | uint32 offset.
bool ReadIco(const std::uint8_t* data, std::size_t size, std::vector<Image>& images, std::string& why) {
    win32::ByteReader r(data, size);
    const std::uint16_t reserved = r.U16(), type = r.U16(), count = r.U16();
    if (!r.Ok() || reserved != 0 || type != 1) {
        why = "not an ICO file";
        return false;
    }
    // Three entries need 6 + 16 * 3 = 54 bytes. Refusing a count of 0 also lets ReadImageFile take
    // the first image without a test.
    if (count == 0 || 6 + 16 * static_cast<std::size_t>(count) > size) {
        why = "ICO directory of " + std::to_string(count) + " entries does not fit the " + std::to_string(size) +
              " bytes";
        return false;
    }
    images.clear();
    for (std::uint16_t i = 0; i < count; ++i) {
        win32::IconGroupEntry head;
        win32::GetIconEntryHead(r, head);
        const std::uint32_t bytes = head.bytesInRes, offset = r.U32();
        // The sum is made in 64 bits: offset 0xFFFFFFF0 plus 0x20 bytes would wrap to 0x10 in 32
        // bits and pass.
        if (static_cast<std::uint64_t>(offset) + bytes > size || bytes == 0) {
            why = "ICO entry " + std::to_string(i) + " at " + std::to_string(offset) + " (" + std::to_string(bytes) +
                  " bytes) beyond the file's " + std::to_string(size) + " bytes";
            return false;
        }
        Image image;
        const std::uint8_t* p = data + offset;
        // An entry holds either a whole PNG or a bare DIB, and the signature decides which. A
        // failure in one entry fails the file, though images may already hold the earlier ones.
        if (bytes >= 8 && png_sig_cmp(p, 0, 8) == 0) {
            if (!ReadPng(p, bytes, &image, why)) {
                why = "ICO entry " + std::to_string(i) + ": " + why;
                return false;
            }
        } else {
            win32::DibImage dib;
            if (!win32::ReadDib(p, bytes, true, dib, why) || !ImageOfDib(dib, image)) {
                why = "ICO entry " + std::to_string(i) + ": " + why;
                return false;
            }
        }
        images.push_back(std::move(image));
    }
    return true;
}

bool ReadImageFile(const std::string& path, Image& out, std::string& why) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        why = path + ": cannot open the file";
        return false;
    }
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = false;
    // The content picks the reader, not the extension. Anything that is neither "BM" nor an ICO
    // start goes to ReadPng, whose signature test refuses unknown files.
    if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') {
        win32::DibImage dib;
        ok = ReadBmp(bytes.data(), bytes.size(), dib, why) && ImageOfDib(dib, out);
    } else if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 1 && bytes[3] == 0) {
        std::vector<Image> images;
        ok = ReadIco(bytes.data(), bytes.size(), images, why);
        if (ok) out = std::move(images.front());
    } else {
        ok = ReadPng(bytes.data(), bytes.size(), &out, why);
    }
    if (!ok) why = path + ": " + why;
    return ok;
}

// Needs argb to hold width * height pixels; at width 10, pixel (3, 2) is element 23. The caller
// owns the returned bitmap and must delete it.
HBITMAP CreateBitmapOfImage(const Image& image) {
    HBITMAP b = CreateBitmap(image.width, image.height, 1, 32, nullptr);
    std::lock_guard<std::mutex> lock(Lock());
    Bitmap* bm = b ? FindBitmap(Value(b)) : nullptr;
    if (bm == nullptr) return b;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            bm->surface.Put(x, y, image.argb[static_cast<std::size_t>(y) * image.width + x] & 0xFFFFFFu);
    return b;
}

// height must not be negative, as it sizes the pointer table. The const_cast only suits libpng's
// signature: it converts its own copy of each row. After a failure out may hold part of a PNG.
bool EncodePng(int width, int height, const std::uint8_t* rows, std::size_t stride, std::vector<std::uint8_t>& out,
               std::string& why) {
    std::vector<png_bytep> pointers(static_cast<std::size_t>(height));
    for (int y = 0; y < height; ++y) pointers[y] = const_cast<png_bytep>(rows + static_cast<std::size_t>(y) * stride);
    out.clear();
    PngSink sink;
    sink.bytes = &out;
    return Encode(width, height, pointers, sink, why);
}

bool WritePng(HBITMAP bitmap, const std::string& path, std::string& why) {
    // The pixels as 32-bit rows (a 1-bit bitmap through its colours).
    Surface copy;
    {
        // The lock covers only the copying, so the coding and file writing below do not hold up
        // other users of the bitmap.
        std::lock_guard<std::mutex> lock(Lock());
        Bitmap* bm = FindBitmap(Value(bitmap));
        if (bm == nullptr) {
            why = path + ": no bitmap to write";
            return false;
        }
        if (bm->surface.bpp == 32) {
            copy = bm->surface;
        } else {
            copy.Allocate(bm->surface.width, bm->surface.height, 32);
            for (int y = 0; y < copy.height; ++y)
                for (int x = 0; x < copy.width; ++x) copy.Put(x, y, bm->surface.Rgb(x, y));
        }
    }
    std::vector<png_bytep> rows(static_cast<std::size_t>(copy.height));
    for (int y = 0; y < copy.height; ++y) rows[y] = copy.Row(y);
    // Being in the same directory keeps the rename within one file system: "a.png" is first
    // written as "a.png.part".
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        why = temp + ": cannot create the file";
        return false;
    }
    PngSink sink;
    sink.file = f;
    bool ok = Encode(copy.width, copy.height, rows, sink, why);
    // fclose writes out the buffered bytes, so a full disk may show only here. It stands first in
    // the condition so that the file is closed even when coding failed.
    if (std::fclose(f) != 0 && ok) {
        ok = false;
        why = "cannot write the PNG";
    }
    std::error_code ec;
    if (ok) std::filesystem::rename(temp, path, ec);
    if (!ok || ec) {
        std::filesystem::remove(temp, ec);
        // ok still true here means the rename failed. ec cannot tell, because the remove above has
        // overwritten it.
        why = path + ": " + (ok ? std::string("cannot replace the file") : why);
        return false;
    }
    return true;
}

}  // namespace gdi
