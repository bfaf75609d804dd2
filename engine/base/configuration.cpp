/*
 * Asks GL for its extension string, keeps it once GL has answered, and looks up whole names in it.
 */
#include "engine/base/configuration.h"

#include <GLES/gl.h>

namespace ve {

Configuration* Configuration::getInstance() {
    static Configuration c;
    return &c;
}

const std::string& Configuration::getGLExtensions() {
    if (!m_loaded) {
        const char* ext = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
        // Null means GL could not answer yet; m_loaded stays false so that the next call asks
        // again.
        if (ext) {
            m_extensions = ext;
            m_loaded = true;
        }
    }
    return m_extensions;
}

bool Configuration::supportsExtension(const std::string& name) {
    const std::string& all = getGLExtensions();
    size_t at = 0;
    while ((at = all.find(name, at)) != std::string::npos) {
        // Only a whole word counts: in "GL_foo_bar GL_foo" the search for "GL_foo" rejects the hit
        // at 0, which '_' follows, and accepts the one at 11.
        bool startOk = at == 0 || all[at - 1] == ' ';
        size_t end = at + name.size();
        if (startOk && (end == all.size() || all[end] == ' ')) return true;
        at = end;
    }
    return false;
}

}  // namespace ve
