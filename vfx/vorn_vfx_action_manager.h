#pragma once
#include <map>
#include <string>

#include "engine/base/ref.h"
#include "engine/base/value_objects.h"

namespace ve {
class FiniteTimeAction;
}

// Turns an action file (an effect file's format, one layer) into a fresh action that scripts
// run on nodes of their own. Parsed files stay cached, by the path as given, until purge().
// An action file without a usable "FPS" (a positive number), without layers or that does not
// read gives null.
class VornVfxActionManager {
public:
    static VornVfxActionManager* sharedManager();
    static void purgeSharedManager();

    // A new autoreleased action on each call, or null.
    ve::FiniteTimeAction* actionWithFile(const std::string& path);
    void purge();
    size_t cachedFileCount() const { return m_files.size(); }

private:
    VornVfxActionManager() = default;
    std::map<std::string, ve::RefPtr<ve::DictObject>> m_files;
};
