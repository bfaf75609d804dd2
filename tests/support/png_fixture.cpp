/*
 * Encodes test pictures in memory with libpng and libjpeg, and writes byte buffers to disk. A
 * PngSpec is turned into chunks in the order PNG requires: header, palette, transparency and early
 * texts, then the image data, then the late texts. encodeRgbaPng fills in such a spec and hands it
 * to the same encoder, while JPEG has its own path.
 */
#include "tests/support/png_fixture.h"

#include <jpeglib.h>

#include <cstdio>
#include <cstdlib>

namespace vorn::test {

namespace {
// libpng hands over its output piece by piece; the io pointer is the vector that encodePng
// registered.
void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// Passed explicitly because libpng would otherwise use its default flush, which treats the io
// pointer as a FILE*.
void noFlush(png_structp) {}

// Picks the texts for one side of the image data. The entries point into the strings of spec, so
// spec must outlive them; the casts are needed because libpng's fields are not const.
std::vector<png_text> textsOf(const PngSpec& spec, bool afterImage) {
    std::vector<png_text> out;
    for (const PngText& t : spec.texts) {
        if (t.afterImage != afterImage) continue;
        png_text p{};
        p.compression = t.compression;
        p.key = const_cast<char*>(t.key.c_str());
        p.text = const_cast<char*>(t.text.c_str());
        p.text_length = t.text.size();
        out.push_back(p);
    }
    return out;
}
}  // namespace

std::vector<uint8_t> encodePng(const PngSpec& spec) {
    // Everything with a destructor lives before setjmp: a longjmp must not skip one.
    std::vector<uint8_t> out;
    std::vector<png_text> before = textsOf(spec, false), after = textsOf(spec, true);
    std::vector<png_bytep> rows(static_cast<size_t>(spec.height));
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_infop endInfo = png_create_info_struct(png);
    // A libpng error, such as a bit depth the colour type does not allow, jumps back here, and the
    // caller gets an empty vector.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        png_destroy_info_struct(png, &endInfo);
        return {};
    }
    png_set_write_fn(png, &out, appendBytes, noFlush);
    png_set_IHDR(png, info, static_cast<png_uint_32>(spec.width), static_cast<png_uint_32>(spec.height), spec.bitDepth,
                 spec.colorType, spec.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (!spec.palette.empty()) png_set_PLTE(png, info, spec.palette.data(), static_cast<int>(spec.palette.size()));
    if (!spec.paletteAlpha.empty())
        png_set_tRNS(png, info, spec.paletteAlpha.data(), static_cast<int>(spec.paletteAlpha.size()), nullptr);
    if (spec.hasTransparentColor) {
        png_color_16 c = spec.transparentColor;
        png_set_tRNS(png, info, nullptr, 0, &c);
    }
    if (!before.empty()) png_set_text(png, info, before.data(), static_cast<int>(before.size()));
    png_write_info(png, info);
    // Bytes per packed row, from the header set above: 3 pixels of 16-bit RGBA take 24 bytes, 10
    // pixels of 1-bit grey take 2. spec.rows must hold height times this many bytes.
    const size_t stride = png_get_rowbytes(png, info);
    for (int y = 0; y < spec.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(spec.rows.data()) + stride * static_cast<size_t>(y);
    // Takes the full picture even when interlaced, as libpng makes the Adam7 passes itself.
    png_write_image(png, rows.data());
    // Texts in the separate end info are written by png_write_end, which puts them behind the
    // image data.
    if (!after.empty()) png_set_text(png, endInfo, after.data(), static_cast<int>(after.size()));
    png_write_end(png, endInfo);
    png_destroy_info_struct(png, &endInfo);
    png_destroy_write_struct(&png, &info);
    return out;
}

std::vector<uint8_t> encodeRgbaPng(int width, int height, const std::vector<uint8_t>& rgba,
                                   const std::vector<PngText>& texts) {
    PngSpec spec;
    spec.width = width;
    spec.height = height;
    spec.rows = rgba;
    spec.texts = texts;
    return encodePng(spec);
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that it runs even after a short write, and its result counts because
    // buffered bytes may fail only then.
    return std::fclose(f) == 0 && ok;
}

std::vector<uint8_t> encodeJpeg(int width, int height, int components, const std::vector<uint8_t>& samples) {
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    // The error manager must be in place before jpeg_create_compress, which may already report
    // through it.
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // With out null, libjpeg allocates and grows the buffer itself; the caller frees it.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = components;
    // Must be set before jpeg_set_defaults, which chooses the file's colour space from it.
    cinfo.in_color_space = components == 3 ? JCS_RGB : JCS_GRAYSCALE;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    const size_t stride = static_cast<size_t>(width) * static_cast<size_t>(components);
    // jpeg_write_scanlines advances next_scanline, which ends the loop and also selects the source
    // row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(samples.data() + stride * cinfo.next_scanline);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> bytes(out, out + size);
    std::free(out);
    return bytes;
}

}  // namespace vorn::test
