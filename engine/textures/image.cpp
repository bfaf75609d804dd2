/*
 * Turns PNG and JPEG bytes, or raw pixels, into one tightly packed buffer with its size and
 * layout. initWithImageData() resets the image, picks a decoder by the given format or the
 * signature, and the decoder runs its library on a job struct. Both libraries report fatal errors
 * by longjmp to the setjmp in runPng() or runJpeg(), so whatever needs a destructor sits in the
 * job, one frame up. Results move into the image after the run has succeeded, so a failed decode
 * leaves it empty. PNG pictures with alpha end up premultiplied, and some of their text chunks are
 * kept.
 */
#include "engine/textures/image.h"

#include <png.h>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
#include <cstdio>

#include <algorithm>
#include <csetjmp>
#include <cstring>

#include "engine/base/log.h"
#include "engine/files/file_utils.h"

namespace ve {

namespace {

// Pictures come from outside (content server, web sprites): a forged header must not
// make us allocate gigabytes before the data runs out. No ES 1.1 device takes more.
constexpr uint32_t kMaxSide = 8192;
// The largest ancillary chunk (texts: cut lists, hit-test masks) libpng may allocate for.
constexpr png_alloc_size_t kMaxChunkBytes = 8u << 20;
// Deflate cannot expand data more than this: a picture larger than its file allows is forged.
constexpr uint64_t kMaxDeflateRatio = 1032;

// ---- PNG -------------------------------------------------------------------------------

// Everything the libpng run touches lives here, in the caller's frame, so a longjmp out of
// libpng never skips a C++ destructor.
struct PngJob {
    // Borrowed from the caller, who keeps it alive for the whole run.
    const uint8_t* input = nullptr;
    size_t inputLength = 0;
    size_t readPos = 0;
    // Still empty after a failed run when libpng's structures could not be created; decodePng()
    // then reports "out of memory".
    char error[160] = {};

    uint32_t width = 0, height = 0;
    int channels = 0;
    std::vector<uint8_t> pixels;
    // Pointers into pixels, one per row, so pixels must not be resized once they are set.
    std::vector<png_bytep> rows;
    std::string atlas, hitTest, desiredFormat;
    bool markedPremultiplied = false;
};

// readPos never passes inputLength, so the subtraction cannot wrap; comparing with what remains
// also avoids overflow in a sum. png_error does not return, so the copy is reached with enough
// data left.
void pngRead(png_structp png, png_bytep out, png_size_t length) {
    auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
    if (length > job->inputLength - job->readPos) png_error(png, "unexpected end of data");
    std::memcpy(out, job->input + job->readPos, length);
    job->readPos += length;
}

// libpng requires that its error handler does not return. The message is copied into the job
// first, because the libpng structures are destroyed after the jump.
[[noreturn]] void pngFail(png_structp png, png_const_charp message) {
    auto* job = static_cast<PngJob*>(png_get_error_ptr(png));
    std::snprintf(job->error, sizeof job->error, "%s", message ? message : "?");
    png_longjmp(png, 1);
}

// Warnings are dropped and decoding goes on.
void pngWarn(png_structp, png_const_charp) {}

void keepGameTexts(png_structp png, png_infop info, PngJob* job) {
    png_textp texts = nullptr;
    int count = png_get_text(png, info, &texts, nullptr);
    for (int i = 0; i < count; ++i) {
        const png_text& t = texts[i];
        if (!t.key || !t.text) continue;
        // libpng keeps the length of international text (iTXt) in a separate field; the plain and
        // compressed kinds have lower compression values and use text_length.
        size_t length = t.compression >= PNG_ITXT_COMPRESSION_NONE ? t.itxt_length : t.text_length;
        // When a key occurs twice the later text wins. For the premultiplied mark the presence of
        // the key counts, not its text.
        if (std::strcmp(t.key, "VORN_Atlas") == 0)
            job->atlas.assign(t.text, length);
        else if (std::strcmp(t.key, "VORN_HitTest") == 0)
            job->hitTest.assign(t.text, length);
        else if (std::strcmp(t.key, "VORN_DesiredFormat") == 0)
            job->desiredFormat.assign(t.text, length);
        else if (std::strcmp(t.key, "VORN_PremultipliedAlpha") == 0)
            job->markedPremultiplied = true;
    }
}

// libpng allocates a chunk's declared length before reading it; a forged length must not
// reserve gigabytes for a file of a few bytes. Every chunk up to IEND has to lie inside the input.
bool chunksFitInInput(const uint8_t* data, size_t length) {
    size_t pos = 8;  // past the signature
    // A chunk is 4 bytes of length, 4 of type, the data and a 4-byte checksum; the loop needs the
    // first 8 to be there.
    while (pos + 8 <= length) {
        const uint32_t chunkLength = (uint32_t{data[pos]} << 24) | (uint32_t{data[pos + 1]} << 16) |
                                     (uint32_t{data[pos + 2]} << 8) | uint32_t{data[pos + 3]};
        // The first test keeps the second subtraction from wrapping. With 44 bytes after the
        // chunk's header, a length of 40 passes, while 41 leaves 3 bytes, too few for the
        // checksum.
        if (chunkLength > length - pos - 8 || length - pos - 8 - chunkLength < 4) return false;
        if (std::memcmp(data + pos + 4, "IEND", 4) == 0) return true;
        // The 12 bytes are length, type and checksum: a 13-byte IHDR at 8 puts the next chunk at
        // 33.
        pos += 12 + static_cast<size_t>(chunkLength);
    }
    // The data ran out before an IEND chunk.
    return false;
}

// Decodes into 8-bit RGB or RGBA. Only plain locals between setjmp and the end.
bool runPng(PngJob* job) {
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, job, pngFail, pngWarn);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return false;
    }
    // pngFail() lands here. png and info are not changed between setjmp and a possible jump, so
    // their values are still defined.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_set_read_fn(png, job, pngRead);
    // Makes png_read_info fail on a larger header, before pixel memory is reserved.
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_read_info(png, info);

    png_uint_32 width = 0, height = 0;
    int bitDepth = 0, colorType = 0;
    png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, nullptr, nullptr, nullptr);
    // Size of the unpacked pixels at the file's own bit depth, rounded up to bytes. 64-bit
    // arithmetic is needed: 8192 x 8192 with 4 channels of 16 bits is 2^32 bits. A 100 x 100 RGBA
    // picture has 40000 bytes, so an input of 38 bytes (at most 39216) is refused and one of 39
    // passes.
    const uint64_t storedBytes =
        (uint64_t{width} * height * png_get_channels(png, info) * static_cast<uint64_t>(bitDepth) + 7) / 8;
    if (storedBytes > uint64_t{job->inputLength} * kMaxDeflateRatio)
        png_error(png, "image data cannot fit in the file");
    // These conversions bring the colour types to 3 or 4 channels of 8 bits: a 1-bit grey picture
    // becomes RGB, a palette picture with transparency RGBA.
    if (bitDepth == 16) png_set_strip_16(png);
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_palette_to_rgb(png);
    if (colorType == PNG_COLOR_TYPE_GRAY && bitDepth < 8) png_set_expand_gray_1_2_4_to_8(png);
    if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_tRNS_to_alpha(png);
    if (colorType == PNG_COLOR_TYPE_GRAY || colorType == PNG_COLOR_TYPE_GRAY_ALPHA) png_set_gray_to_rgb(png);
    // The pass count it returns can be ignored, because png_read_image goes through the passes
    // itself.
    png_set_interlace_handling(png);
    // Applies the conversions to info; the channel count and row size read below would otherwise
    // describe the stored format.
    png_read_update_info(png, info);

    const int channels = png_get_channels(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    // Rows must be packed without gaps, as the image keeps no stride: 100 RGBA pixels are exactly
    // 400 bytes.
    if ((channels != 3 && channels != 4) || rowBytes != static_cast<size_t>(width) * static_cast<size_t>(channels))
        png_error(png, "unexpected pixel layout after conversion");
    job->width = width;
    job->height = height;
    job->channels = channels;
    // Sized before the row pointers are taken. If reading fails later, the vectors are freed with
    // the job in decodePng().
    job->pixels.resize(rowBytes * height);
    job->rows.resize(height);
    for (png_uint_32 y = 0; y < height; ++y) job->rows[y] = job->pixels.data() + rowBytes * y;
    png_read_image(png, job->rows.data());
    // Text chunks may also follow the image data: read to the end so every one is seen.
    png_read_end(png, info);
    // Copies the texts while info still owns them.
    keepGameTexts(png, info, job);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

// ---- JPEG ------------------------------------------------------------------------------

struct JpegErrors {
    jpeg_error_mgr base;  // first: libjpeg hands us a pointer to it
    std::jmp_buf jump;
    // Set by jpegMessage() in the middle of a libjpeg call and checked by runJpeg() between rows.
    bool truncated = false;
    char message[JMSG_LENGTH_MAX] = {};
};

// libjpeg does not expect its error_exit to return. The text is formatted first, while cinfo still
// holds the message code and its parameters.
[[noreturn]] void jpegFail(j_common_ptr cinfo) {
    auto* errors = reinterpret_cast<JpegErrors*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, errors->message);
    std::longjmp(errors->jump, 1);
}

// libjpeg pads a cut-off file with grey and calls it a warning; for us it is a broken file.
void jpegMessage(j_common_ptr cinfo, int level) {
    // Negative levels are warnings, the others trace output. This replaces libjpeg's own
    // emit_message, so warnings other than the early end are ignored and nothing is printed.
    if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) reinterpret_cast<JpegErrors*>(cinfo->err)->truncated = true;
}

struct JpegJob {
    const uint8_t* input = nullptr;
    size_t inputLength = 0;
    JpegErrors errors;
    uint32_t width = 0, height = 0;
    std::vector<uint8_t> pixels;
};

bool runJpeg(JpegJob* job) {
    jpeg_decompress_struct cinfo;
    // Set before jpeg_create_decompress, which may already report an error. jpeg_std_error fills
    // in the whole table, so the two replacements have to follow it.
    cinfo.err = jpeg_std_error(&job->errors.base);
    job->errors.base.error_exit = jpegFail;
    job->errors.base.emit_message = jpegMessage;
    if (setjmp(job->errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, job->input, static_cast<unsigned long>(job->inputLength));
    jpeg_read_header(&cinfo, TRUE);
    // Checked before jpeg_start_decompress, which allocates the working buffers for the picture's
    // size.
    if (cinfo.image_width > kMaxSide || cinfo.image_height > kMaxSide) {
        std::snprintf(job->errors.message, sizeof job->errors.message, "image too large (%ux%u)", cinfo.image_width,
                      cinfo.image_height);
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    // Has to be set between reading the header and starting. Grey pictures are widened to RGB;
    // libjpeg has no conversion from CMYK, so such a file ends in jpegFail().
    cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&cinfo);
    if (cinfo.output_components != 3) {
        std::snprintf(job->errors.message, sizeof job->errors.message, "no RGB output");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    job->width = cinfo.output_width;
    job->height = cinfo.output_height;
    const size_t stride = static_cast<size_t>(cinfo.output_width) * 3;
    // Reserved (not touched), filled row by row and stopped at the first sign of a cut-off
    // file: a forged header over a few bytes costs a row, not the whole picture's decoding.
    job->pixels.reserve(stride * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height && !job->errors.truncated) {
        // Stays within the reserved capacity, so adding a row does not move the earlier ones.
        // output_scanline is advanced by jpeg_read_scanlines.
        job->pixels.resize(stride * (cinfo.output_scanline + 1));
        JSAMPROW row = job->pixels.data() + stride * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    // The picture is abandoned midway, so the decompressor is destroyed without being finished.
    if (job->errors.truncated) {
        std::snprintf(job->errors.message, sizeof job->errors.message, "data ends early");
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    // Finishing reads on to the end marker and can still run out of data, hence the second look at
    // the flag. No message is set in that case, and decodeJpeg() logs "?".
    return !job->errors.truncated;
}

// Folds ASCII letters by hand, independent of the locale; the suffix must be in lower case.
bool endsWithNoCase(const std::string& s, const char* suffix) {
    size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (size_t i = 0; i < n; ++i) {
        char c = s[s.size() - n + i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != suffix[i]) return false;
    }
    return true;
}

}  // namespace

Image* Image::create() {
    Image* image = new Image();
    image->autorelease();
    return image;
}

// Goes by the extension alone. An unknown one makes initWithImageData() look at the signature
// instead.
Image::Format Image::formatFromName(const std::string& name) {
    if (endsWithNoCase(name, ".png")) return Format::kPng;
    if (endsWithNoCase(name, ".jpg") || endsWithNoCase(name, ".jpeg")) return Format::kJpeg;
    return Format::kUnknown;
}

Image::Format Image::formatFromSignature(const uint8_t* data, size_t length) {
    static const uint8_t kPngSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (length >= 8 && std::memcmp(data, kPngSignature, 8) == 0) return Format::kPng;
    if (length >= 3 && data[0] == 0xff && data[1] == 0xd8 && data[2] == 0xff) return Format::kJpeg;
    return Format::kUnknown;
}

size_t Image::bytesPerPixel(Layout layout) {
    switch (layout) {
        case Layout::kRGB888: return 3;
        case Layout::kRGBA8888: return 4;
        case Layout::kRGBA4444: return 2;
        case Layout::kA8: return 1;
    }
    return 4;
}

// Every init method goes through this, so nothing of an earlier picture remains after a failure.
void Image::reset() {
    m_width = m_height = 0;
    m_layout = Layout::kRGBA8888;
    m_premultiplied = false;
    m_data.clear();
    m_atlasText.clear();
    m_hitTestText.clear();
    m_desiredFormat.clear();
    m_markedPremultiplied = false;
}

// A missing file is not logged here. A decoding failure gets a second log line with the file's
// name, as the decoders know only the bytes.
bool Image::initWithImageFile(const std::string& name) {
    bool found = false;
    std::vector<uint8_t> bytes = FileUtils::getInstance()->getFileData(name, &found);
    if (!found) {
        reset();
        return false;
    }
    if (!initWithImageData(bytes, formatFromName(name))) {
        log("image: cannot decode %s", name.c_str());
        return false;
    }
    return true;
}

bool Image::initWithImageData(const uint8_t* data, size_t length, Format format) {
    reset();
    if (!data || length == 0) return false;
    // The signature is consulted only when the caller gives no format; a known format is taken at
    // its word.
    if (format == Format::kUnknown) format = formatFromSignature(data, length);
    switch (format) {
        case Format::kPng: return decodePng(data, length);
        case Format::kJpeg: return decodeJpeg(data, length);
        case Format::kUnknown: break;
    }
    log("image: unknown image format");
    return false;
}

// Copies the pixels; bytes beyond the needed size are ignored, so a 2 x 2 RGBA4444 picture takes
// 8. The source must not lie in this image's own buffer, which reset() empties first.
bool Image::initWithRawData(const uint8_t* pixels, size_t length, int width, int height, Layout layout,
                            bool premultiplied) {
    reset();
    if (!pixels || width <= 0 || height <= 0) return false;
    size_t needed = static_cast<size_t>(width) * static_cast<size_t>(height) * bytesPerPixel(layout);
    if (length < needed) return false;
    m_data.assign(pixels, pixels + needed);
    m_width = width;
    m_height = height;
    m_layout = layout;
    // RGB888 has no alpha, so the flag would mean nothing there.
    m_premultiplied = premultiplied && layout != Layout::kRGB888;
    return true;
}

bool Image::decodePng(const uint8_t* data, size_t length) {
    PngJob job;
    job.input = data;
    job.inputLength = length;
    // Input of 8 bytes or less has no chunk to check and is left for libpng to refuse.
    if (length > 8 && !chunksFitInInput(data, length)) {
        log("image: PNG decoding failed: a chunk runs past the end of the data");
        return false;
    }
    if (!runPng(&job)) {
        log("image: PNG decoding failed: %s", job.error[0] ? job.error : "out of memory");
        return false;
    }
    m_width = static_cast<int>(job.width);
    m_height = static_cast<int>(job.height);
    m_atlasText = std::move(job.atlas);
    m_hitTestText = std::move(job.hitTest);
    m_desiredFormat = std::move(job.desiredFormat);
    m_markedPremultiplied = job.markedPremultiplied;
    m_data = std::move(job.pixels);

    // Opaque pictures stay RGB888 whatever format the file asks for, and m_premultiplied keeps the
    // false from reset().
    if (job.channels == 3) {
        m_layout = Layout::kRGB888;
        return true;
    }
    const size_t count = static_cast<size_t>(m_width) * static_cast<size_t>(m_height);
    uint8_t* p = m_data.data();
    // Pixels marked as premultiplied in the file must not be multiplied a second time; the image
    // counts as premultiplied either way.
    const bool premultiply = !m_markedPremultiplied;
    m_premultiplied = true;
    if (m_desiredFormat == "RGBA4444") {
        // In place: each 2-byte result lands at or before the 4 bytes it came from.
        for (size_t i = 0; i < count; ++i) {
            const unsigned r = p[4 * i], g = p[4 * i + 1], b = p[4 * i + 2], a = p[4 * i + 3];
            uint16_t px;
            if (premultiply) {
                // Multiplying by a + 1 and dividing by 256 leaves opaque pixels unchanged; 4 more
                // bits of shift reduce the result to 4 bits. With r = 200 and a = 127, 25600 >> 12
                // is 6. Red takes the top four bits, alpha the lowest.
                px = static_cast<uint16_t>((((r * (a + 1)) >> 12) << 12) | (((g * (a + 1)) >> 12) << 8) |
                                           (((b * (a + 1)) >> 12) << 4) | (a >> 4));
            } else {
                px = static_cast<uint16_t>(((r >> 4) << 12) | ((g >> 4) << 8) | ((b >> 4) << 4) | (a >> 4));
            }
            // The four source bytes were read into locals first, because for i = 0 this overwrites
            // two of them.
            std::memcpy(p + 2 * i, &px, 2);
        }
        m_data.resize(count * 2);
        m_data.shrink_to_fit();
        m_layout = Layout::kRGBA4444;
        return true;
    }
    m_layout = Layout::kRGBA8888;
    if (premultiply) {
        for (size_t i = 0; i < count; ++i) {
            uint8_t* px = p + 4 * i;
            // The same scaling at 8 bits: 200 with alpha 127 gives 25600 >> 8 = 100, alpha 255
            // changes nothing and alpha 0 gives 0. The alpha byte itself stays as it is.
            const unsigned a1 = px[3] + 1u;
            px[0] = static_cast<uint8_t>((px[0] * a1) >> 8);
            px[1] = static_cast<uint8_t>((px[1] * a1) >> 8);
            px[2] = static_cast<uint8_t>((px[2] * a1) >> 8);
        }
    }
    return true;
}

// JPEG has no alpha, so the premultiplied flag stays false and the layout is fixed; runJpeg() has
// already made sure of three bytes per pixel.
bool Image::decodeJpeg(const uint8_t* data, size_t length) {
    JpegJob job;
    job.input = data;
    job.inputLength = length;
    if (!runJpeg(&job)) {
        log("image: JPEG decoding failed: %s", job.errors.message[0] ? job.errors.message : "?");
        return false;
    }
    m_width = static_cast<int>(job.width);
    m_height = static_cast<int>(job.height);
    m_layout = Layout::kRGB888;
    m_data = std::move(job.pixels);
    return true;
}

}  // namespace ve
