/*
 * Holds the one shared RandomSource, built on first use.
 */
#include "engine/base/random.h"

namespace ve {

RandomSource& RandomSource::shared() {
    static RandomSource source;
    return source;
}

}  // namespace ve
