// The signed-release steps of the patch run. With a content public key (the build setting, or
// the runner's), the run fetches the release published beside the list and checks it before
// the list is read: signed with the key, naming the announced list, not older than the release
// the last good run installed, not expired. Then the list and every file it installs must have
// the SHA-256 the release gives them. Without a key these steps do nothing.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <ctime>

#include "engine/base/log.h"
#include "engine/base/printable_name.h"
#include "patch/dir_beneath.h"
#include "patch/patch_run.h"
#include "platform/app_settings.h"

using namespace vorn::patch;

namespace {

// The SHA-256 of a file in the patch directory, none when it cannot be read.
std::optional<Sha256Digest> Sha256OfFile(const DirBeneath& dir, const std::string& name) {
    const int fd = dir.Open(name, O_RDONLY);
    if (fd < 0) return std::nullopt;
    Sha256 sha;
    char buf[64 * 1024];
    ssize_t n;
    while ((n = ::read(fd, buf, sizeof buf)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) sha.Update(buf, static_cast<size_t>(n));
    ::close(fd);
    if (n < 0) return std::nullopt;
    return sha.Final();
}

}  // namespace

std::optional<Sha256Digest> PatchRun::ReleaseHash(const std::string& name) const {
    if (!release) return std::nullopt;
    const auto it = release->files.find(name);
    if (it == release->files.end()) return std::nullopt;
    return it->second;
}

PatchResult VornPatcher::RefuseRelease(PatchRun& run, PatchResult result, const char* check, const std::string& url,
                                       const std::string& why) {
    // The check's name first: the log and the server's report say which check failed.
    ve::log("[VornPatcher] release refused (%s): %s: %s", check, why.c_str(), url.c_str());
    Report(run, "RELEASE ERROR", url + "," + check + ": " + why);
    return result;
}

PatchResult VornPatcher::FetchRelease(PatchRun& run) {
    const std::string keyText = vorn::GetContentPublicKey();
    if (keyText.empty()) return PatchResult::kOk;  // unsigned content, checked by its CRC-32 alone
    const std::string url = run.baseUrl + ReleaseFileName(run.listFileName);
    ContentKey key;
    if (!key.Parse(keyText))
        return RefuseRelease(run, PatchResult::kReleaseRefused, "key", url,
                             "the content key is not 64 hexadecimal digits of an Ed25519 public key");
    std::string text, failure;
    if (!FetchShortAnswer(url, kReleaseBytes, &text, &failure)) {
        if (m_abort) return PatchResult::kStopped;
        return RefuseRelease(run, PatchResult::kReleaseUnavailable, "missing", url, failure);
    }
    ContentRelease release;
    std::string why;
    switch (ReadSignedRelease(text, key, &release, &why)) {
        case ReleaseReadResult::kOk: break;
        case ReleaseReadResult::kNoSignature:
        case ReleaseReadResult::kBadSignature:
            return RefuseRelease(run, PatchResult::kReleaseRefused, "signature", url, why);
        case ReleaseReadResult::kMalformed: return RefuseRelease(run, PatchResult::kReleaseRefused, "format", url, why);
    }
    if (release.listFile != run.listFileName)
        return RefuseRelease(
            run, PatchResult::kReleaseListMismatch, "list", url,
            "it names the list " + ve::printableName(release.listFile) + ", the server announced " + run.listFileName);
    const int64_t installed = ReadStoredRelease();
    if (release.number < installed)
        return RefuseRelease(run, PatchResult::kReleaseRolledBack, "rollback", url,
                             "release " + std::to_string(release.number) + " is older than release " +
                                 std::to_string(installed) + ", installed before");
    const int64_t now = static_cast<int64_t>(std::time(nullptr));
    if (now >= release.expires)
        return RefuseRelease(run, PatchResult::kReleaseExpired, "expiry", url,
                             "release " + std::to_string(release.number) + " expired at " +
                                 FormatUtcTime(release.expires) + ", now is " + FormatUtcTime(now));
    ve::log("[VornPatcher] release %" PRId64 " of %s verified, expires %s", release.number, run.listFileName.c_str(),
            FormatUtcTime(release.expires).c_str());
    run.release = std::move(release);
    return PatchResult::kOk;
}

PatchResult VornPatcher::DropListNotInRelease(PatchRun& run) {
    // A list kept from an earlier run (one without a key, or one whose fetch was tampered with)
    // is fetched again when its bytes are not the release's.
    if (!run.release || !PatchDir().IsFile(run.listFileName)) return PatchResult::kOk;
    if (Sha256OfFile(PatchDir(), run.listFileName) == run.release->listSha256) return PatchResult::kOk;
    ve::log("[VornPatcher] list file %s is not the release's: fetched again", run.listFileName.c_str());
    PatchDir().Remove(run.listFileName);
    return PatchResult::kOk;
}

PatchResult VornPatcher::CheckQueueInRelease(PatchRun& run) {
    if (!run.release) return PatchResult::kOk;
    for (const auto& [name, crc] : run.queue)
        if (!run.ReleaseHash(name))
            return RefuseRelease(run, PatchResult::kReleaseIncomplete, "hash", run.baseUrl + name,
                                 "the release gives no SHA-256 for " + ve::printableName(name));
    return PatchResult::kOk;
}

PatchResult VornPatcher::StoreRelease(PatchRun& run) {
    if (!run.release || run.release->number <= ReadStoredRelease()) return PatchResult::kOk;
    // Not a reason to fail a run whose files are all in place; the next good run tries again.
    if (!WriteStoredRelease(run.release->number))
        ve::log("[VornPatcher] cannot store the release number in %s%s (%d)", m_basePath.c_str(), kStoredReleaseFile,
                errno);
    return PatchResult::kOk;
}

bool VornPatcher::MatchesRelease(const std::string& name) const {
    const auto it = m_release->files.find(name);
    return it != m_release->files.end() && Sha256OfFile(PatchDir(), name) == it->second;
}

int64_t VornPatcher::ReadStoredRelease() const {
    FILE* f = std::fopen((m_basePath + kStoredReleaseFile).c_str(), "rb");
    if (!f) return 0;
    char text[32] = {};
    const size_t n = std::fread(text, 1, sizeof text - 1, f);
    std::fclose(f);
    int64_t number = 0;
    for (size_t i = 0; i < n && text[i] != '\n'; ++i) {
        if (text[i] < '0' || text[i] > '9' || number > kMaxReleaseNumber / 10) {
            ve::log("[VornPatcher] %s is damaged: read as no release", kStoredReleaseFile);
            return 0;
        }
        number = number * 10 + (text[i] - '0');
    }
    return number;
}

bool VornPatcher::WriteStoredRelease(int64_t number) const {
    // Through a temporary file renamed into place: a power cut leaves the old number or the new.
    const std::string path = m_basePath + kStoredReleaseFile;
    const std::string temp = path + ".new";
    FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f) return false;
    const bool written = std::fprintf(f, "%" PRId64 "\n", number) > 0;
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}
