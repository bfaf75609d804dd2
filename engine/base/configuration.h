#pragma once
#include <string>

namespace ve {

// Facts about the GL implementation, read once from the first context.
class Configuration {
public:
    static Configuration* getInstance();
    // The extension string of the GL implementation (empty before a context exists).
    const std::string& getGLExtensions();
    bool supportsExtension(const std::string& name);

private:
    std::string m_extensions;
    bool m_loaded = false;
};

}  // namespace ve
