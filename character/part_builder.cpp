/*
 * Packs the pictures of a part into one image and writes that image as a PNG. buildPartImage
 * checks all pieces against the slot's area, places them on shelves from the tallest down, then
 * copies the pixels and records a cut for each piece. encodePartPng stores the pixels and, as PNG
 * text, the cut list, so the image carries what is needed to take it apart again. Both report a
 * failure through error and false, and neither touches its output before its checks have passed.
 */
#include "character/part_builder.h"

#include <png.h>

#include <algorithm>
#include <cstring>
#include <numeric>

#include "character/atlas_layout.h"

namespace {

// Position within the slot's area; the area's own place in the atlas is added when the cut is
// made.
struct Placed {
    int x = 0, y = 0;
};

std::string sizeText(int w, int h) { return std::to_string(w) + "x" + std::to_string(h); }

void appendBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}
// A null flush function would make libpng fall back on one that takes the io pointer for a FILE,
// and here it is a vector.
void noFlush(png_structp) {}

// libpng requires that an error handler does not return, so this one keeps the message and jumps
// to the setjmp in encodePartPng.
void recordError(png_structp png, png_const_charp message) {
    auto* error = static_cast<std::string*>(png_get_error_ptr(png));
    if (error) *error = message;
    png_longjmp(png, 1);
}
void ignoreWarning(png_structp, png_const_charp) {}

}  // namespace

bool buildPartImage(int slot, const std::vector<PartPiece>& pieces, const PartLayoutOptions& options, PartImage& out,
                    std::string& error) {
    if (slot < 0 || slot >= kAtlasSlotCount) {
        error = "slot " + std::to_string(slot) + " is not a slot (0 ... 5)";
        return false;
    }
    if (pieces.empty()) {
        error = "no pieces";
        return false;
    }
    const AtlasArea& area = kAtlasSlotAreas[slot];
    const std::string areaText = "slot " + std::to_string(slot) + "'s area of " + sizeText(area.width, area.height);
    for (const PartPiece& p : pieces) {
        if (p.width <= 0 || p.height <= 0 || p.rgba.size() < static_cast<size_t>(p.width) * p.height * 4) {
            error = p.label + ": the picture is empty";
            return false;
        }
        // The shelf loop relies on this: a piece that starts a new shelf is known to fit its
        // width.
        if (p.width > area.width || p.height > area.height) {
            error = p.label + " (" + sizeText(p.width, p.height) + ") does not fit " + areaText;
            return false;
        }
    }

    std::vector<size_t> order(pieces.size());
    std::iota(order.begin(), order.end(), 0);
    // Sorting by height lets the first piece of a shelf set its height. Indexes are sorted, not
    // pieces, so the cuts keep the caller's order, and ties keep it too.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        if (pieces[a].height != pieces[b].height) return pieces[a].height > pieces[b].height;
        return pieces[a].width > pieces[b].width;
    });

    std::vector<Placed> placed(pieces.size());
    int shelfX = 0, shelfY = 0, shelfHeight = 0, usedWidth = 0, usedHeight = 0;
    for (size_t i : order) {
        const PartPiece& p = pieces[i];
        // In an area 100 wide with padding 1, pieces of 60x40, 50x30 and 30x20 go to (0, 0), (0,
        // 41) and (51, 41): the second would reach 61 + 50 = 111 and starts a shelf, the third
        // reaches 81. The used size is then 81x71, without padding at the right or bottom.
        if (shelfX > 0 && shelfX + p.width > area.width) {
            shelfY += shelfHeight + options.padding;
            shelfX = 0;
            shelfHeight = 0;
        }
        if (shelfY + p.height > area.height) {
            error = p.label + " (" + sizeText(p.width, p.height) + ") does not fit " + areaText +
                    " with the pieces before it";
            return false;
        }
        placed[i] = {shelfX, shelfY};
        usedWidth = std::max(usedWidth, shelfX + p.width);
        usedHeight = std::max(usedHeight, shelfY + p.height);
        shelfX += p.width + options.padding;
        shelfHeight = std::max(shelfHeight, p.height);
    }

    out = PartImage();
    out.width = options.fullArea ? area.width : usedWidth;
    out.height = options.fullArea ? area.height : usedHeight;
    // The zero fill leaves padding and unused space fully transparent.
    out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 0);
    for (size_t i = 0; i < pieces.size(); ++i) {
        const PartPiece& p = pieces[i];
        const size_t srcRow = static_cast<size_t>(p.width) * 4, dstRow = static_cast<size_t>(out.width) * 4;
        for (int y = 0; y < p.height; ++y)
            std::memcpy(
                out.rgba.data() + dstRow * static_cast<size_t>(placed[i].y + y) + static_cast<size_t>(placed[i].x) * 4,
                p.rgba.data() + srcRow * static_cast<size_t>(y), srcRow);
        // Atlas positions count from the atlas corner even when the image is cropped to the used
        // size.
        out.cuts.push_back(
            CutListEntry{p.layer, p.x, p.y, p.width, p.height, area.x + placed[i].x, area.y + placed[i].y});
    }
    return true;
}

bool encodePartPng(const PartImage& image, std::vector<uint8_t>& png, std::string& error) {
    // Everything with a destructor lives before setjmp: a longjmp must not skip one.
    std::vector<uint8_t> bytes;
    const std::string cutList = formatCutList(image.cuts);
    std::vector<png_bytep> rows(static_cast<size_t>(image.height));
    char desiredKey[] = "VORN_DesiredFormat", desiredText[] = "RGBA4444", atlasKey[] = "VORN_Atlas";
    png_text texts[2] = {};
    texts[0].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[0].key = desiredKey;
    texts[0].text = desiredText;
    texts[0].text_length = std::strlen(desiredText);
    texts[1].compression = PNG_TEXT_COMPRESSION_NONE;
    texts[1].key = atlasKey;
    texts[1].text = const_cast<char*>(cutList.c_str());
    texts[1].text_length = cutList.size();

    if (image.width <= 0 || image.height <= 0 ||
        image.rgba.size() < static_cast<size_t>(image.width) * image.height * 4) {
        error = "the part image is empty";
        return false;
    }
    png_structp writer = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, recordError, ignoreWarning);
    if (!writer) {
        error = "out of memory";
        return false;
    }
    png_infop info = png_create_info_struct(writer);
    // An error in a libpng call below resumes here with a nonzero setjmp result. writer and info
    // are not changed between setjmp and such a jump, so they still hold valid values for the
    // cleanup.
    if (!info || setjmp(png_jmpbuf(writer))) {
        png_destroy_write_struct(&writer, &info);
        if (error.empty()) error = "PNG encoding failed";
        return false;
    }
    png_set_write_fn(writer, &bytes, appendBytes, noFlush);
    png_set_IHDR(writer, info, static_cast<png_uint_32>(image.width), static_cast<png_uint_32>(image.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must come before png_write_info, which then writes the texts ahead of the pixels. The
    // RGBA4444 text does not alter the pixels, which are stored with 8 bits per channel.
    png_set_text(writer, info, texts, 2);
    png_write_info(writer, info);
    const size_t stride = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y)
        rows[static_cast<size_t>(y)] = const_cast<png_bytep>(image.rgba.data()) + stride * static_cast<size_t>(y);
    png_write_image(writer, rows.data());
    png_write_end(writer, nullptr);
    png_destroy_write_struct(&writer, &info);
    png.swap(bytes);
    return true;
}
