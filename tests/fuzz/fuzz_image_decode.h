/*
 * Decodes one fuzz input in the format its caller names and traps when the outcome is
 * inconsistent: a success must have positive sizes and exactly width × height × bytes per pixel of
 * data, a failure must hold none.
 */
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/base/log.h"
#include "engine/textures/image.h"

// Decodes one input and checks what a successful decode promises about the pixel buffer.
inline int fuzzImageDecode(const uint8_t* data, size_t size, ve::Image::Format format) {
    static const bool quiet = [] {
        ve::setLogSink([](const std::string&) {});
        return true;
    }();
    (void)quiet;
    ve::Image* image = new ve::Image();
    if (image->initWithImageData(data, size, format)) {
        const size_t expected =
            static_cast<size_t>(image->getWidth()) * static_cast<size_t>(image->getHeight()) * image->bytesPerPixel();
        if (image->getWidth() <= 0 || image->getHeight() <= 0 || image->getDataLength() != expected) __builtin_trap();
        // Reads one byte in every 4096 to touch the whole span of the buffer; volatile keeps the
        // compiler from dropping the reads.
        volatile uint8_t sink = 0;
        for (size_t i = 0; i < image->getDataLength(); i += 4096)
            sink = static_cast<uint8_t>(sink ^ image->getData()[i]);
    } else if (image->getDataLength() != 0) {
        __builtin_trap();
    }
    image->release();
    return 0;
}
