// Animation files are XML read by ArrayMaker: any bytes give a tree (or nothing) that can be
// walked and freed, never a crash, however deep the nesting.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "engine/base/autorelease_pool.h"
#include "engine/base/value_objects.h"
#include "engine/files/sax_parser.h"
#include "vfx/array_maker.h"

namespace {

size_t walk(const ve::Ref* r, size_t depth) {
    if (depth > ArrayMaker::kMaxDepth + 1) std::abort();  // the maker cuts deeper trees
    if (auto* s = dynamic_cast<const ve::StringObject*>(r)) return s->str().size() + (s->intValue() & 1);
    size_t n = 1;
    if (auto* a = dynamic_cast<const ve::ArrayObject*>(r))
        for (size_t i = 0; i < a->count(); ++i) n += walk(a->objectAt(i), depth + 1);
    if (auto* d = dynamic_cast<const ve::DictObject*>(r))
        for (const auto& key : d->keys()) n += walk(d->objectForKey(key), depth + 1);
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    {
        ArrayMaker maker;
        ve::SaxParser parser(maker);
        parser.parse(reinterpret_cast<const char*>(data), size);
        if (maker.getRootArray()) walk(maker.getRootArray(), 1);
        if (maker.getRootDict()) walk(maker.getRootDict(), 1);
    }
    ve::AutoreleasePool::current().drain();
    return 0;
}
