// Layer list text and compressed buffers: any bytes give a list whose map agrees with its names.
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "character/layer_list.h"
#include "engine/base/log.h"

namespace {

void check(const VornCharacterLayerList& list) {
    // Id 0 is kept for the empty name, so even a list read from no input has one layer.
    if (list.getLayerCount() < 1 || !list.getLayerName(0).empty()) std::abort();
    for (int id = 1; id < list.getLayerCount(); ++id) {
        const std::string name = list.getLayerName(id);
        if (name.empty() || std::isspace(static_cast<unsigned char>(name.front())) ||
            std::isspace(static_cast<unsigned char>(name.back())))
            std::abort();
        // A name may repeat, and the lookup must then give its last id: with one name at 2 and 5,
        // the check at 5 rejects an answer of 2.
        if (list.getLayerName(list.getLayerIdFromName(name)) != name || list.getLayerIdFromName(name) < id)
            std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (ve::setLogSink([](const std::string&) {}), true);
    (void)quiet;

    VornCharacterLayerList list;
    list.loadBuffer(reinterpret_cast<const char*>(data), size);
    check(list);
    // Loads into the list that already holds the plain text result, so a second load over old
    // content is checked too.
    if (list.loadCompressedBuffer(data, size)) check(list);
    return 0;
}
