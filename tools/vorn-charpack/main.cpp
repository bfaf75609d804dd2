// vorn-charpack: builds a character part image from a readable description.
//
//   vorn-charpack IN.json OUT.png
//
// Description (paths relative to the description's folder):
//   {"slot": 0, "layerList": "layers.txt", "padding": 1, "canvas": "content",
//    "pieces": [{"layer": "hair/front", "image": "hair_front.png", "x": 40, "y": 12},
//               {"id": 7, "image": "ear.png", "x": 20, "y": 30}]}
// The pieces are packed into the slot's area of the atlas layout; the PNG carries the cut list
// ("VORN_Atlas") in absolute atlas coordinates and asks to be decoded as RGBA4444.
// Bad input is explained in one line on standard error and the exit status is 1; a usage
// error exits with 2; --help prints the usage on standard output and exits 0.

#include <json/json.h>
#include <png.h>

#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "character/atlas_layout.h"
#include "character/layer_list.h"
#include "character/part_builder.h"
#include "tools/common/tool_support.h"

namespace {

constexpr int kMaxPadding = 16;

constexpr char kUsage[] = "vorn-charpack IN.json OUT.png";
constexpr char kHelpText[] =
    "Packs the pieces a description lists into a character part image (OUT.png) carrying its cut\n"
    "list; the description format is in docs/character-formats.md.\n";

int usage() { return vorn::tools::reportUsage(kUsage); }

// Returns the exit status, so main can report and leave in one statement.
int fail(const std::string& message) { return vorn::tools::reportBadInput("vorn-charpack", message); }

int fail(const std::string& file, const std::string& why) { return fail(file + ": " + why); }

// Keeps the trailing slash so that resolve can simply join: "a/b/in.json" gives "a/b/", while
// "in.json" gives "", which leaves paths relative to the working directory.
std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// A path that begins with '/' stands as it is; others are appended to base, which must be empty or
// end in '/'.
std::string resolve(const std::string& base, const std::string& path) {
    return !path.empty() && path[0] == '/' ? path : base + path;
}

// 8-bit RGBA with straight alpha, whatever the source's colour type.
bool readPng(const std::string& path, PartPiece& piece, std::string& error) {
    // libpng's simplified API wants the struct zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) {
        error = image.message[0] ? image.message : "not a PNG file";
        return false;
    }
    // Set between the two read calls: the header is known by now, and libpng converts the pixels
    // to this format while finishing. PNG_IMAGE_SIZE depends on it too, so it must come before the
    // buffer is sized; 10 x 6 pixels take 240 bytes.
    image.format = PNG_FORMAT_RGBA;
    piece.rgba.assign(PNG_IMAGE_SIZE(image), 0);
    // A row stride of 0 means tightly packed rows from the top down. No background colour is
    // passed because the alpha channel is kept.
    if (!png_image_finish_read(&image, nullptr, piece.rgba.data(), 0, nullptr)) {
        error = image.message[0] ? image.message : "the PNG data is damaged";
        png_image_free(&image);
        return false;
    }
    piece.width = static_cast<int>(image.width);
    piece.height = static_cast<int>(image.height);
    return true;
}

// Keys outside these sets are errors, so a misspelt optional key such as "pading" is reported
// instead of silently leaving the default in force. A new key must be added here as well as read
// in describe.
const std::set<std::string> kTopKeys = {"slot", "layerList", "padding", "canvas", "pieces"};
const std::set<std::string> kPieceKeys = {"layer", "id", "image", "x", "y"};

// The object must already be known to be a JSON object, since getMemberNames does not accept other
// kinds of value. With where "pieces[1]" a stray key "w" is reported as "pieces[1].w: unknown
// key"; at the top level where is empty and the key stands alone.
bool checkKeys(const Json::Value& object, const std::set<std::string>& allowed, const std::string& where,
               std::string& error) {
    for (const std::string& key : object.getMemberNames())
        if (!allowed.count(key)) {
            error = (where.empty() ? "" : where + ".") + key + ": unknown key";
            return false;
        }
    return true;
}

// The checked form of the JSON. Options keep the defaults of PartLayoutOptions where the
// description leaves their keys out.
struct Description {
    int slot = 0;
    PartLayoutOptions options;
    std::vector<PartPiece> pieces;
};

// Checks and converts in one pass, stopping at the first fault. Messages name the key but not the
// description file, which main puts in front. After a failure out may be partly filled and must
// not be used.
bool describe(const Json::Value& root, const std::string& base, Description& out, std::string& error) {
    if (!root.isObject()) {
        error = "the top level must be an object with \"slot\" and \"pieces\"";
        return false;
    }
    if (!checkKeys(root, kTopKeys, "", error)) return false;
    // On a const value, operator[] answers null for a missing key instead of adding it, so the
    // type test below also catches an absent "slot". The "pieces" and "image" lookups rely on the
    // same thing.
    const Json::Value& slot = root["slot"];
    if (!slot.isInt() || slot.asInt() < 0 || slot.asInt() >= kAtlasSlotCount) {
        error = "slot: must be an integer from 0 to 5";
        return false;
    }
    out.slot = slot.asInt();
    if (root.isMember("padding")) {
        const Json::Value& padding = root["padding"];
        if (!padding.isInt() || padding.asInt() < 0 || padding.asInt() > kMaxPadding) {
            error = "padding: must be an integer from 0 to " + std::to_string(kMaxPadding);
            return false;
        }
        out.options.padding = padding.asInt();
    }
    if (root.isMember("canvas")) {
        const Json::Value& canvas = root["canvas"];
        if (!canvas.isString() || (canvas.asString() != "content" && canvas.asString() != "area")) {
            error = "canvas: must be \"content\" (the placed pieces) or \"area\" (the slot's whole area)";
            return false;
        }
        out.options.fullArea = canvas.asString() == "area";
    }

    // Without a list, pieces can be given only by id, and those ids have no upper limit checked
    // here.
    bool haveList = false;
    VornCharacterLayerList layers;
    if (root.isMember("layerList")) {
        const Json::Value& list = root["layerList"];
        if (!list.isString() || list.asString().empty()) {
            error = "layerList: must be the path of a layer list file";
            return false;
        }
        const std::string path = resolve(base, list.asString());
        // Opened only to test that the list can be read, so the message can show the resolved
        // path; load then opens it by the same path.
        if (!std::ifstream(path)) {
            error = "layerList: cannot read " + path;
            return false;
        }
        layers.load(path);
        haveList = true;
    }

    const Json::Value& pieces = root["pieces"];
    if (!pieces.isArray() || pieces.empty()) {
        error = "pieces: must be a non-empty array";
        return false;
    }
    // Maps a layer id to the piece that first used it. Since names are turned into ids before the
    // lookup, a name and an id that mean the same layer clash too.
    std::map<int, std::string> placedLayers;
    for (Json::ArrayIndex i = 0; i < pieces.size(); ++i) {
        const std::string where = "pieces[" + std::to_string(i) + "]";
        const Json::Value& p = pieces[i];
        if (!p.isObject()) {
            error = where + ": must be an object";
            return false;
        }
        if (!checkKeys(p, kPieceKeys, where, error)) return false;
        PartPiece piece;
        // The two flags are equal when both keys are present and when neither is, so one test
        // demands exactly one of them.
        if (p.isMember("layer") == p.isMember("id")) {
            error = where + ": give the layer by \"layer\" (a name) or by \"id\", not both";
            return false;
        }
        if (p.isMember("layer")) {
            if (!p["layer"].isString() || p["layer"].asString().empty()) {
                error = where + ".layer: must be a layer name";
                return false;
            }
            const std::string name = p["layer"].asString();
            if (!haveList) {
                error = where + ".layer: naming layers needs \"layerList\"";
                return false;
            }
            // An id of 0 means the name was not found, which is why ids given directly must start
            // at 1.
            piece.layer = layers.getLayerIdFromName(name);
            if (piece.layer == 0) {
                error = where + ".layer: \"" + name + "\" is not in the layer list";
                return false;
            }
            piece.label = where + " \"" + name + "\"";
        } else {
            const Json::Value& id = p["id"];
            if (!id.isInt() || id.asInt() < 1) {
                error = where + ".id: must be a layer id of 1 or more";
                return false;
            }
            piece.layer = id.asInt();
            // Ids must lie below the count: with a count of 10, 9 passes and 10 is refused.
            if (haveList && piece.layer >= layers.getLayerCount()) {
                error = where + ".id: " + std::to_string(piece.layer) + " is not in the layer list";
                return false;
            }
            piece.label = where + " layer " + std::to_string(piece.layer);
        }
        auto earlier = placedLayers.find(piece.layer);
        if (earlier != placedLayers.end()) {
            error = where + ": layer " + std::to_string(piece.layer) + " is already placed by " + earlier->second;
            return false;
        }
        placedLayers.emplace(piece.layer, where);

        // Effect pieces are centred on the character's origin, so their place is optional.
        for (const char* key : {"x", "y"}) {
            // In the effect slot a missing or null coordinate leaves the piece's default in place,
            // but one that is given must still be an integer.
            const Json::Value& v = p[key];
            if (v.isNull() && out.slot == kEffectSlot) continue;
            if (!v.isInt()) {
                error = where + "." + key + ": must be an integer (the piece's place in the picture)";
                return false;
            }
            (key[0] == 'x' ? piece.x : piece.y) = v.asInt();
        }
        if (!p["image"].isString() || p["image"].asString().empty()) {
            error = where + ".image: must be the path of a PNG file";
            return false;
        }
        // The image is decoded last, once the piece's other keys have passed. readPng adds pixels
        // and size to the piece that already holds its layer and place.
        const std::string imagePath = resolve(base, p["image"].asString());
        std::string why;
        if (!readPng(imagePath, piece, why)) {
            error = where + ".image: cannot read " + imagePath + ": " + why;
            return false;
        }
        // Moved so that the pixel buffer is not copied; the pieces keep the description's order.
        out.pieces.push_back(std::move(piece));
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
        std::cout << "usage: " << kUsage << "\n" << kHelpText;
        return 0;
    }
    if (argc != 3) return usage();
    const std::string in = argv[1], out = argv[2];
    Json::Value root;
    std::string error;
    // This message already begins with the path, so it goes out as it is; the errors of the next
    // two stages need the file name added.
    if (!vorn::tools::readStrictJsonFile(in, root, error)) return fail(error);

    Description description;
    if (!describe(root, folderOf(in), description, error)) return fail(in, error);
    PartImage image;
    if (!buildPartImage(description.slot, description.pieces, description.options, image, error))
        return fail(in, error);
    std::vector<uint8_t> png;
    // From here on the failures concern the result, so they name the output file.
    if (!encodePartPng(image, png, error)) return fail(out, error);
    if (!vorn::tools::writeWholeFile(out, png.data(), png.size())) return fail(out, "cannot write the file");
    std::cout << out << ": " << image.width << "x" << image.height << ", " << image.cuts.size() << " pieces for slot "
              << description.slot << "\n";
    return 0;
}
