#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include "engine/base/geometry.h"

struct lua_State;

// A layer whose picture is handed over by the scripts at run time, and where it goes in an
// atlas: `offset` atlas pixels from the top-left corner of the effect layer `canvas`.
struct VornCharacterAdhocLayer {
    std::string name;
    std::string canvas;
    ve::Vec2 offset;
    bool rotated = false;
};

// The ad hoc layer list: a Lua chunk run in a bare interpreter (no standard library) whose
// only global is `layer`; each call `layer{name=, canvas=, offset={x, y}, rotated=}` adds
// one entry. Any error fails the whole description: it is logged and the list is emptied.
// Precompiled chunks are refused: the loader does not verify bytecode, and crafted
// bytecode can corrupt the interpreter.
class VornCharacterAdhocLayerList {
public:
    // False at once, the list unchanged, when `data` is null or `length` is 0.
    bool load(const char* data, size_t length, const std::string& chunkName);
    // The path is used as it is.
    bool load(const std::string& path);

    const std::vector<VornCharacterAdhocLayer>& layers() const { return m_layers; }

private:
    bool run(const char* data, size_t length, const std::string& chunkName, const std::string* path);
    static int layerFunction(lua_State* L);

    std::vector<VornCharacterAdhocLayer> m_layers;
};
