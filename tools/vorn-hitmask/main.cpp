// vorn-hitmask: writes a hit-test sprite's mask into its PNG, made from the picture's alpha.
//
//   vorn-hitmask IN.png OUT.png [--threshold N]    (OUT may be IN)
//   vorn-hitmask --show IN.png                     the mask IN carries, as text
//
// The mask has one cell per 4 x 4 pixels: cell (cx, cy) covers the pixels x from 4cx - 2 to
// 4cx + 1 and y from 4cy - 2 to 4cy + 1 (cut at the picture's edges), exactly the pixels the
// game's hit test maps to it, and is solid when one of them has an alpha of at least N
// (default 128). The grid is (width + 1) / 4 by (height + 1) / 4 cells (rounded down). The
// mask goes into the text chunk "VORN_HitTest": seven cells per byte, lowest bit first, row
// after row, with the top bit set so that no byte is zero. Every other chunk of the file is
// copied unchanged; an older "VORN_HitTest" is replaced. Bad input is explained in one line
// on standard error with exit status 1; a usage error exits with 2.

#include <png.h>
#include <zlib.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "tools/common/tool_support.h"

namespace {

constexpr const char* kKey = "VORN_HitTest";
constexpr const char* kUsageText = "vorn-hitmask IN.png OUT.png [--threshold N] | vorn-hitmask --show IN.png";
const unsigned char kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};

int usage() { return vorn::tools::reportUsage(kUsageText); }

int fail(const std::string& message) { return vorn::tools::reportBadInput("vorn-hitmask", message); }
int fail(const std::string& file, const std::string& why) { return fail(file + ": " + why); }

struct Chunk {
    std::string type;
    std::string data;
};

uint32_t bigEndian(const unsigned char* p) {
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | uint32_t{p[3]};
}

// The file's chunks up to and with IEND; false with a reason for anything that is not a PNG.
bool splitChunks(const std::string& file, std::vector<Chunk>& out, std::string& why) {
    if (file.size() < 8 || std::memcmp(file.data(), kSignature, 8) != 0) {
        why = "not a PNG file";
        return false;
    }
    for (size_t pos = 8; pos + 12 <= file.size();) {
        const auto* p = reinterpret_cast<const unsigned char*>(file.data() + pos);
        const uint32_t length = bigEndian(p);
        if (length > file.size() - pos - 12) break;
        Chunk c{file.substr(pos + 4, 4), file.substr(pos + 8, length)};
        pos += 12 + length;
        out.push_back(std::move(c));
        if (out.back().type == "IEND") return true;
    }
    why = "truncated PNG file";
    return false;
}

bool isHitTestText(const Chunk& c) {
    if (c.type != "tEXt" && c.type != "zTXt" && c.type != "iTXt") return false;
    return c.data.compare(0, std::strlen(kKey) + 1, std::string(kKey) + '\0') == 0;
}

void appendChunk(std::string& out, const Chunk& c) {
    const auto length = static_cast<uint32_t>(c.data.size());
    const unsigned char header[4] = {static_cast<unsigned char>(length >> 24), static_cast<unsigned char>(length >> 16),
                                     static_cast<unsigned char>(length >> 8), static_cast<unsigned char>(length)};
    out.append(reinterpret_cast<const char*>(header), 4);
    out += c.type;
    out += c.data;
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(c.type.data()), 4);
    crc = crc32(crc, reinterpret_cast<const Bytef*>(c.data.data()), static_cast<uInt>(c.data.size()));
    const unsigned char tail[4] = {static_cast<unsigned char>(crc >> 24), static_cast<unsigned char>(crc >> 16),
                                   static_cast<unsigned char>(crc >> 8), static_cast<unsigned char>(crc)};
    out.append(reinterpret_cast<const char*>(tail), 4);
}

struct Picture {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
};

bool decode(const std::string& file, Picture& pic, std::string& why) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&image, file.data(), file.size())) {
        why = std::string("cannot decode: ") + image.message;
        return false;
    }
    image.format = PNG_FORMAT_RGBA;
    pic.width = static_cast<int>(image.width);
    pic.height = static_cast<int>(image.height);
    pic.rgba.resize(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pic.rgba.data(), 0, nullptr)) {
        why = std::string("cannot decode: ") + image.message;
        png_image_free(&image);
        return false;
    }
    return true;
}

int cellsAlong(int pixels) { return (pixels + 1) >> 2; }

// Bit k = cx + width * cy of the mask, one per cell.
std::vector<bool> maskFromAlpha(const Picture& pic, int threshold) {
    const int cw = cellsAlong(pic.width), ch = cellsAlong(pic.height);
    std::vector<bool> cells(static_cast<size_t>(cw) * static_cast<size_t>(ch), false);
    for (int y = 0; y < pic.height; ++y) {
        const int cy = (y + 2) / 4;
        if (cy >= ch) break;
        for (int x = 0; x < pic.width; ++x) {
            const int cx = (x + 2) / 4;
            if (cx >= cw) break;
            const size_t alpha =
                (static_cast<size_t>(y) * static_cast<size_t>(pic.width) + static_cast<size_t>(x)) * 4 + 3;
            if (pic.rgba[alpha] >= threshold) cells[static_cast<size_t>(cx) + static_cast<size_t>(cw) * cy] = true;
        }
    }
    return cells;
}

std::string maskText(const std::vector<bool>& cells) {
    std::string text((cells.size() + 6) / 7, '\x80');
    for (size_t k = 0; k < cells.size(); ++k)
        if (cells[k]) text[k / 7] = static_cast<char>(text[k / 7] | (1 << (k % 7)));
    return text;
}

// The mask a file carries, read back as the game reads it: "" when there is none.
bool storedMask(const std::vector<Chunk>& chunks, std::string& text) {
    for (const Chunk& c : chunks) {
        if (!isHitTestText(c)) continue;
        if (c.type != "tEXt") return false;  // compressed: not written by this tool
        text = c.data.substr(std::strlen(kKey) + 1);
        return true;
    }
    text.clear();
    return true;
}

int show(const std::string& in) {
    std::string file, why, text;
    if (!vorn::tools::readWholeFile(in, file, why)) return fail(why);
    std::vector<Chunk> chunks;
    Picture pic;
    if (!splitChunks(file, chunks, why) || !decode(file, pic, why)) return fail(in, why);
    if (!storedMask(chunks, text)) return fail(in, "the mask is in a compressed chunk; write it again with this tool");
    const int cw = cellsAlong(pic.width), ch = cellsAlong(pic.height);
    std::cout << in << ": " << pic.width << "x" << pic.height << ", " << cw << "x" << ch << " cells, "
              << (text.empty() ? "no mask (solid everywhere)" : "mask of " + std::to_string(text.size()) + " bytes")
              << "\n";
    for (int cy = 0; cy < ch; ++cy) {
        std::string row;
        for (int cx = 0; cx < cw; ++cx) {
            const size_t k = static_cast<size_t>(cx) + static_cast<size_t>(cw) * cy;
            const bool solid = text.empty() || (k / 7 < text.size() && (text[k / 7] >> (k % 7)) & 1);
            row += solid ? '#' : '.';
        }
        std::cout << row << "\n";
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << "usage: " << kUsageText << "\n";
        return 0;
    }
    if (argc == 3 && std::string(argv[1]) == "--show") return show(argv[2]);
    if (argc != 3 && argc != 5) return usage();
    const std::string in = argv[1], out = argv[2];
    int threshold = 128;
    if (argc == 5) {
        if (std::string(argv[3]) != "--threshold") return usage();
        char* end = nullptr;
        const long n = std::strtol(argv[4], &end, 10);
        if (!*argv[4] || *end || n < 1 || n > 255) {
            std::cerr << "vorn-hitmask: --threshold: must be a number from 1 to 255\n";
            return vorn::tools::kExitUsage;
        }
        threshold = static_cast<int>(n);
    }

    std::string file, why;
    if (!vorn::tools::readWholeFile(in, file, why)) return fail(why);
    std::vector<Chunk> chunks;
    Picture pic;
    if (!splitChunks(file, chunks, why) || !decode(file, pic, why)) return fail(in, why);
    const std::vector<bool> cells = maskFromAlpha(pic, threshold);

    std::string result(reinterpret_cast<const char*>(kSignature), 8);
    bool written = false;
    size_t solid = 0;
    for (bool c : cells) solid += c ? 1 : 0;
    for (const Chunk& c : chunks) {
        if (isHitTestText(c)) continue;
        if (c.type == "IDAT" && !written) {  // before the image data: read with the header
            appendChunk(result, Chunk{"tEXt", std::string(kKey) + '\0' + maskText(cells)});
            written = true;
        }
        appendChunk(result, c);
    }
    if (!vorn::tools::writeWholeFile(out, result.data(), result.size())) return fail(out, "cannot write the file");
    std::cout << out << ": " << cellsAlong(pic.width) << "x" << cellsAlong(pic.height) << " cells, " << solid
              << " solid\n";
    return 0;
}
