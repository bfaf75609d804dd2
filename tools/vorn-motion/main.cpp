// vorn-motion: motion files from readable descriptions and back.
//
//   vorn-motion compile IN.json OUT     JSON description -> motion file
//   vorn-motion dump IN [OUT.json]      motion file -> JSON description (standard output without OUT)
//
// Description: {"frames": [[{"layer": "body/arm", "a": 1, "b": 0, "c": 0, "d": 1, "tx": 0, "ty": 0}, ...], ...]}
// Each frame lists its layers back to front; a, b, c, d, tx, ty default to the identity placement.
// Bad input is explained in one line on standard error (with the JSON path or the byte offset)
// and the exit status is 1; a usage error exits with 2; --help prints the usage on standard
// output and exits 0.

#include <json/json.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "character/motion_writer.h"
#include "tools/common/tool_support.h"

namespace {

// Converts motion data between JSON and the binary motion format, with MotionDescription as the
// meeting point. Compiling goes from strict JSON through describe(), which checks and builds the
// description, to encodeMotionFile() and then the output file. Dumping goes from the file's bytes
// through decodeMotionFile() to toJson() and out as text. The helpers hand an error string back to
// compile() or dump(), which turns it into one message and the exit status. The order of the keys
// below is shared by describe() and toJson(), whose six-element arrays are indexed in step with
// it.
const char* const kPlacementKeys[] = {"a", "b", "c", "d", "tx", "ty"};

constexpr char kUsage[] = "vorn-motion compile IN.json OUT | vorn-motion dump IN [OUT.json]";
constexpr char kHelpText[] =
    "  compile IN.json OUT   a motion file from its JSON description\n"
    "  dump IN [OUT.json]    the JSON description of a motion file (standard output without OUT.json)\n"
    "The description format is in docs/character-formats.md.\n";

int usage() { return vorn::tools::reportUsage(kUsage); }

int fail(const std::string& message) { return vorn::tools::reportBadInput("vorn-motion", message); }

int fail(const std::string& file, const std::string& why) { return fail(file + ": " + why); }

// Turns the parsed JSON into a description; false with "path: why".
bool describe(const Json::Value& root, MotionDescription& motion, std::string& error) {
    if (!root.isObject()) {
        error = "the top level must be an object with \"frames\"";
        return false;
    }
    // Unknown keys are refused before "frames" is read, so a misspelt key is named in the message.
    // An empty object passes this loop and is caught by the array check, because a missing member
    // reads as null.
    for (const std::string& key : root.getMemberNames()) {
        if (key != "frames") {
            error = key + ": unknown key (only \"frames\" is allowed)";
            return false;
        }
    }
    const Json::Value& frames = root["frames"];
    if (!frames.isArray()) {
        error = "frames: must be an array of frames";
        return false;
    }
    for (Json::ArrayIndex f = 0; f < frames.size(); ++f) {
        // Paths are built up level by level, so an error deep inside reads like "frames[2][0].tx:
        // must be a number".
        const std::string framePath = "frames[" + std::to_string(f) + "]";
        const Json::Value& frame = frames[f];
        if (!frame.isArray()) {
            error = framePath + ": a frame must be an array of records";
            return false;
        }
        MotionFrameDescription described;
        for (Json::ArrayIndex r = 0; r < frame.size(); ++r) {
            const std::string recordPath = framePath + "[" + std::to_string(r) + "]";
            const Json::Value& record = frame[r];
            if (!record.isObject()) {
                error = recordPath + ": a record must be an object";
                return false;
            }
            for (const std::string& key : record.getMemberNames()) {
                bool known = key == "layer";
                for (const char* k : kPlacementKeys) known = known || key == k;
                if (!known) {
                    error = recordPath + "." + key + ": unknown key";
                    return false;
                }
            }
            // Reading an absent member of a const value gives null, so an absent layer and an
            // explicit null are both reported as missing.
            const Json::Value& layer = record["layer"];
            if (!layer.isString()) {
                error = recordPath + ".layer: " + (layer.isNull() ? "missing" : "must be a string");
                return false;
            }
            // The identity placement, in the order of kPlacementKeys: a and d are 1, the rest 0. A
            // key that is absent from the record keeps its default here.
            float values[6] = {1, 0, 0, 1, 0, 0};
            for (int i = 0; i < 6; ++i) {
                const char* key = kPlacementKeys[i];
                // isMember() tells an absent key from one set to null: the first keeps the
                // default, the second goes on to the number check and is refused.
                if (!record.isMember(key)) continue;
                const Json::Value& v = record[key];
                if (!v.isNumeric()) {
                    error = recordPath + "." + key + ": must be a number";
                    return false;
                }
                double d = v.asDouble();
                // The test is written as a negated "within range" so that NaN, which fails any
                // comparison, is refused as well. A value such as 1e39 or -1e39 stops here, before
                // a cast whose result would be undefined.
                if (!(std::fabs(d) <= std::numeric_limits<float>::max())) {
                    error = recordPath + "." + key + ": out of range for a 32-bit float";
                    return false;
                }
                values[i] = static_cast<float>(d);
            }
            described.push_back(
                {layer.asString(), Matrix::affine(values[0], values[1], values[2], values[3], values[4], values[5])});
        }
        motion.frames.push_back(std::move(described));
    }
    return true;
}

// The shortest decimal that reads back as the same float: 0.1f is written "0.1".
double readable(float value) {
    // NaN would never compare equal to itself in the loop below, and infinities need no digits, so
    // both are passed on for the JSON writer to spell.
    if (!std::isfinite(value)) return value;
    // With at most 8 significant digits the longest text is like "-1.2345678e-38", 14 characters
    // and the terminator, so 32 bytes are enough.
    char text[32];
    // Tries 1 to 8 digits and stops at the first text that reads back as the same float. For 0.1f
    // one digit is enough, and the double nearest to 0.1 is returned, not the widened float
    // 0.10000000149. A float that needs 9 digits falls through to the plain widening, and the
    // writer's precision of 9 then does the work.
    for (int digits = 1; digits < 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        if (std::strtof(text, nullptr) == value) return std::strtod(text, nullptr);
    }
    return value;
}

Json::Value toJson(const MotionDescription& motion) {
    // Created as arrays explicitly, so a motion without frames is written as [] and not as null,
    // which describe() would refuse.
    Json::Value frames(Json::arrayValue);
    for (const MotionFrameDescription& frame : motion.frames) {
        Json::Value records(Json::arrayValue);
        for (const MotionRecordDescription& record : frame) {
            Json::Value r(Json::objectValue);
            r["layer"] = record.layer;
            const Matrix& m = record.placement;
            const float values[6] = {m.a(), m.b(), m.c(), m.d(), m.tx(), m.ty()};
            // All six numbers are written, identity values too, so a dumped record doesn't rely on
            // the defaults.
            for (int i = 0; i < 6; ++i) r[kPlacementKeys[i]] = readable(values[i]);
            records.append(r);
        }
        frames.append(records);
    }
    Json::Value root(Json::objectValue);
    root["frames"] = frames;
    return root;
}

int compile(const std::string& inPath, const std::string& outPath) {
    Json::Value root;
    std::string error;
    // This error is passed on as it comes, while the later ones get the input path put in front.
    if (!vorn::tools::readStrictJsonFile(inPath, root, error)) return fail(error);

    MotionDescription motion;
    if (!describe(root, motion, error)) return fail(inPath, error);
    std::vector<unsigned char> bytes;
    // Encoding finishes in memory before the output is touched, so a description that is refused
    // leaves an existing output file as it was.
    if (!encodeMotionFile(motion, bytes, error)) return fail(inPath, error);
    if (!vorn::tools::writeWholeFile(outPath, bytes.data(), bytes.size()))
        return fail(outPath, "cannot write the file");
    return 0;
}

// A null outPath selects standard output.
int dump(const std::string& inPath, const std::string* outPath) {
    std::string bytes, error;
    if (!vorn::tools::readWholeFile(inPath, bytes, error)) return fail(error);
    MotionDescription motion;
    if (!decodeMotionFile(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), motion, error))
        return fail(inPath, error);

    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["precision"] = 9;  // as many digits as a float needs; readable() picks fewer where it can
    // Lets the writer spell out the NaN and infinities that readable() passes through.
    builder["useSpecialFloats"] = true;
    std::string text = Json::writeString(builder, toJson(motion)) + "\n";
    if (!outPath) {
        std::cout << text;
        // Flushed before the check, since a failed write could otherwise stay hidden in the buffer
        // until after the exit status was chosen.
        std::cout.flush();
        return std::cout.fail() ? fail("standard output", "cannot write") : 0;
    }
    if (!vorn::tools::writeWholeFile(*outPath, text.data(), text.size()))
        return fail(*outPath, "cannot write the file");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Help is recognised only as the sole argument; "compile --help" matches none of the forms
    // below and ends as a usage error.
    if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
        std::cout << "usage: " << kUsage << "\n" << kHelpText;
        return 0;
    }
    if (args.size() == 3 && args[0] == "compile") return compile(args[1], args[2]);
    if (args.size() == 2 && args[0] == "dump") return dump(args[1], nullptr);
    if (args.size() == 3 && args[0] == "dump") return dump(args[1], &args[2]);
    return usage();
}
