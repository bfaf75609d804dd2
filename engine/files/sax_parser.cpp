/*
 * Wraps expat so that one document becomes calls on a SaxDelegate. parse() creates an expat parser
 * and feeds it the data, and expat calls back into Callbacks; character pieces collect in m_text,
 * and flushText() hands them over as one run before the next tag. stop() and m_stopped end the
 * parse from a callback or after an exception, and parse() turns that or an expat error into
 * m_error.
 */
#include "engine/files/sax_parser.h"

#include <expat.h>

#include <algorithm>
#include <climits>

#include "engine/files/file_utils.h"

namespace ve {

const std::string* findAttribute(const SaxAttributes& attributes, const std::string& name) {
    for (const auto& a : attributes)
        if (a.name == name) return &a.value;
    return nullptr;
}

// expat calls C functions: every exception stops here and ends the parse. After a stop,
// expat may still deliver an event or two (the end of an empty element): they are dropped,
// so a delegate never sees an end without its start.
struct SaxParser::Callbacks {
    static void start(void* user, const XML_Char* name, const XML_Char** attrs) {
        auto* self = static_cast<SaxParser*>(user);
        if (self->m_stopped) return;
        try {
            // Pending text goes out before the tag. The delegate may call stop() while taking it,
            // hence the second look at m_stopped.
            self->flushText();
            if (self->m_stopped) return;
            SaxAttributes attributes;
            // expat passes names and values alternating, ended by a null.
            for (const XML_Char** a = attrs; a && a[0] && a[1]; a += 2) attributes.push_back({a[0], a[1]});
            self->m_delegate.startElement(name, attributes);
        } catch (...) {
            self->stop("handler failed");
        }
    }
    static void end(void* user, const XML_Char* name) {
        auto* self = static_cast<SaxParser*>(user);
        if (self->m_stopped) return;
        try {
            self->flushText();
            if (self->m_stopped) return;
            self->m_delegate.endElement(name);
        } catch (...) {
            self->stop("handler failed");
        }
    }
    static void chars(void* user, const XML_Char* s, int len) {
        auto* self = static_cast<SaxParser*>(user);
        if (self->m_stopped) return;
        try {
            // expat may split one text into several calls, at a line break or an entity for
            // instance, so pieces are only collected here.
            self->m_text.append(s, static_cast<size_t>(len));
        } catch (...) {
            self->stop("out of memory");
        }
    }
};

SaxParser::SaxParser(SaxDelegate& delegate) : m_delegate(delegate) {}

void SaxParser::flushText() {
    if (m_text.empty()) return;
    std::string t;
    t.swap(m_text);
    m_delegate.text(t);
}

void SaxParser::stop(const std::string& reason) {
    // The first reason wins; later calls change nothing.
    if (m_stopped) return;
    m_stopped = true;
    m_stopReason = reason;
    if (m_expat) XML_StopParser(static_cast<XML_Parser>(m_expat), XML_FALSE);
}

unsigned long SaxParser::currentLine() const {
    return m_expat ? XML_GetCurrentLineNumber(static_cast<XML_Parser>(m_expat)) : 0;
}

bool SaxParser::parse(const char* data, size_t size) {
    m_text.clear();
    m_error.clear();
    m_stopReason.clear();
    m_stopped = false;
    XML_Parser p = XML_ParserCreate(nullptr);
    if (!p) {
        m_error = "cannot create XML parser";
        return false;
    }
    m_expat = p;
    XML_SetUserData(p, this);
    XML_SetElementHandler(p, &Callbacks::start, &Callbacks::end);
    XML_SetCharacterDataHandler(p, &Callbacks::chars);

    // expat takes int lengths: feed large documents in pieces.
    constexpr size_t kChunk = 1u << 24;
    bool ok = true;
    size_t offset = 0;
    // The body runs at least once, so an empty document still gets its final call and expat
    // reports that it has no element.
    do {
        size_t n = std::min(kChunk, size - offset);
        bool last = offset + n == size;
        if (XML_Parse(p, data ? data + offset : "", static_cast<int>(n), last ? XML_TRUE : XML_FALSE) !=
            XML_STATUS_OK) {
            ok = false;
            break;
        }
        offset += n;
    } while (offset < size);

    if (!ok || m_stopped) {
        // A stop also makes XML_Parse fail, with an abort code, so the delegate's own reason takes
        // precedence. Line number and code are read before p is freed.
        std::string reason = m_stopped ? m_stopReason : XML_ErrorString(XML_GetErrorCode(p));
        m_error = "line " + std::to_string(XML_GetCurrentLineNumber(p)) + ": " + reason;
        ok = false;
    }
    m_expat = nullptr;
    XML_ParserFree(p);
    m_text.clear();
    return ok;
}

bool SaxParser::parseFile(const std::string& name) {
    bool found = false;
    std::vector<uint8_t> data = FileUtils::getInstance()->getFileData(name, &found);
    if (!found) {
        m_error = "cannot read " + name;
        return false;
    }
    return parse(reinterpret_cast<const char*>(data.data()), data.size());
}

}  // namespace ve
