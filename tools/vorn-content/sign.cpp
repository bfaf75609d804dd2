// `vorn-content sign OUT`: the current list of a pack signed again, without its content folder:
// a fresh expiry before the last one runs out, or a higher release number.
#include <cstdio>

#include "commands.h"
#include "file_io.h"
#include "manifest.h"
#include "signing.h"
#include "tool_error.h"
#include "tools/content_layout.h"

namespace fs = std::filesystem;

namespace vorn::content {

void Sign(const SignOptions& o) {
    const fs::path manifestPath = o.out / kManifestFileName;
    bool existed = false;
    Manifest m = LoadManifest(manifestPath, &existed);
    if (!existed || m.listName.empty())
        throw ToolError(o.out.string() + ": no pack here (no " + kManifestFileName + "); run pack first");
    ApplySigningOptions(o.signing, &m.signing);
    if (m.signing.keyFile.empty()) throw UsageError("no signing key: give --sign-key FILE");
    const fs::path filesDir = o.out / kFilesFolder;
    // What is signed is what the manifest says, never a list that was changed on the server.
    const fs::path listPath = filesDir / ListFileName(m.listName);
    if (ReadGzipFile(listPath) != ListText(m))
        throw ToolError(listPath.string() + ": not the list " + manifestPath.string() +
                        " describes; run pack on the content");
    ReleaseSigner signer(m.signing, o.signing.release, m.listName);
    signer.Write(filesDir, &m);
    SaveManifest(manifestPath, m);
    std::printf("sign: list %s; %s\n", m.listName.c_str(), signer.Summary().c_str());
}

}  // namespace vorn::content
