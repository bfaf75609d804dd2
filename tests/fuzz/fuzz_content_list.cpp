// Content lists from the server, gzip or plain, read as a stream: any bytes read without
// undefined behaviour and within the caps; every line handed on fits the line limit and holds
// no newline; a name taken as usable is a safe relative path whose segments fit the file system.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/base/log.h"
#include "engine/files/safe_path.h"
#include "patch/content_list.h"
#include "patch/patch_run.h"

namespace {
// Small, so inputs that inflate far reach the cap quickly.
constexpr long long kCap = 1 << 20;
constexpr size_t kNameMax = 255;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool quiet = (ve::setLogSink([](const std::string&) {}), true);
    (void)quiet;
    const int fd = memfd_create("list", MFD_CLOEXEC);
    if (fd < 0) return 0;
    if (size && write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        return 0;
    }
    lseek(fd, 0, SEEK_SET);
    long long handed = 0;
    vorn::patch::ReadContentList(fd, kCap, [&](const std::string& line) {
        if (line.size() > vorn::patch::kListLineBytes || line.find('\n') != std::string::npos) std::abort();
        handed += static_cast<long long>(line.size()) + 1;
        if (handed > kCap + 1) std::abort();  // never more than the cap inflated
        const vorn::patch::ContentListLine l = vorn::patch::ParseContentListLine(line);
        if (l.name.find(',') != std::string::npos) std::abort();
        if (vorn::patch::IsUsableListName(l.name, kNameMax)) {
            if (!ve::isSafeRelativePath(l.name)) std::abort();
            for (size_t begin = 0, end; begin <= l.name.size(); begin = end + 1) {
                end = l.name.find('/', begin);
                if (end == std::string::npos) end = l.name.size();
                if (end - begin > kNameMax) std::abort();
            }
        }
        return true;
    });
    return 0;
}
