// `vorn-content keygen DIR`: a new content signing key pair.
#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "commands.h"
#include "file_io.h"
#include "patch/content_release.h"
#include "tool_error.h"

namespace fs = std::filesystem;

namespace vorn::content {

namespace {

// Creates path for its owner alone (never replacing a file) and writes bytes into it.
void WritePrivateFile(const fs::path& path, const std::string& bytes) {
    // O_EXCL makes the creation fail if anything, even a dangling link, has appeared at path since
    // Keygen looked. The 0600 mode applies from the moment the file exists, so the key is at no
    // time readable by others.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) throw ToolError(path.string() + ": cannot create (" + std::strerror(errno) + ")");
    // The mode asked for may be narrowed by the umask, never widened; fchmod makes it exact.
    int error = ::fchmod(fd, 0600) == 0 ? 0 : errno;
    // write may take only part of the bytes, so the loop goes on from done; a call interrupted by
    // a signal is repeated. An earlier fchmod error skips the loop.
    for (size_t done = 0; !error && done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n > 0)
            done += static_cast<size_t>(n);
        else if (errno != EINTR)
            error = errno;
    }
    // Forces the key to disk before success is reported. The first error is the one kept, and
    // close runs in either case.
    if (!error && ::fsync(fd) != 0) error = errno;
    if (::close(fd) != 0 && !error) error = errno;
    if (error) {
        ::unlink(path.c_str());
        throw ToolError(path.string() + ": cannot write (" + std::strerror(error) + ")");
    }
}

}  // namespace

// Checks both paths before it makes anything, so a folder holding just one of the two files is
// refused untouched.
void Keygen(const KeygenOptions& o) {
    const fs::path privatePath = o.dir / kPrivateKeyFile;
    const fs::path publicPath = o.dir / kPublicKeyFile;
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as existing. A path whose
    // status cannot be read is refused too, since its type is not not_found.
    for (const fs::path& p : {privatePath, publicPath})
        if (fs::symlink_status(p, ec).type() != fs::file_type::not_found)
            throw ToolError(p.string() +
                            ": exists; keygen never replaces a key (games built with it would refuse "
                            "everything the new one signs)");
    if (!fs::is_directory(o.dir, ec)) {
        fs::create_directories(o.dir, ec);
        if (ec) throw ToolError(o.dir.string() + ": cannot create folder (" + ec.message() + ")");
        // Only a folder made here is narrowed to its owner; an existing one keeps its permissions.
        fs::permissions(o.dir, fs::perms::owner_all, ec);
    }

    EVP_PKEY* key = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
    if (!key) throw ToolError("cannot make an Ed25519 key");
    std::string pem;
    uint8_t raw[32];
    size_t rawLength = sizeof raw;
    BIO* bio = BIO_new(BIO_s_mem());
    // The && chain stops at the first failure, so a null bio is not written to. rawLength goes in
    // as the buffer size and must come back as 32.
    const bool made = bio && PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 &&
                      EVP_PKEY_get_raw_public_key(key, raw, &rawLength) == 1 && rawLength == sizeof raw;
    if (made) {
        char* data = nullptr;
        const long n = BIO_get_mem_data(bio, &data);
        // data points into memory owned by bio, so it is copied before BIO_free.
        pem.assign(data, static_cast<size_t>(n));
    }
    BIO_free(bio);
    EVP_PKEY_free(key);
    if (!made) throw ToolError("cannot write the new key");

    // 32 key bytes become 64 hexadecimal digits, the same text that goes into the public key file
    // and the printed build setting.
    const std::string publicText = patch::HexOf(raw, sizeof raw);
    // The private key goes first: if it cannot be created, no public key without a partner is left
    // behind.
    WritePrivateFile(privatePath, pem);
    WriteFileAtomically(publicPath, publicText + "\n");
    std::printf(
        "keygen: private key %s (owner only; keep it secret and out of version control), public key %s; "
        "build the game with -DVORN_CONTENT_PUBLIC_KEY=%s\n",
        privatePath.c_str(), publicPath.c_str(), publicText.c_str());
}

}  // namespace vorn::content
