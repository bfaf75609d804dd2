#pragma once
#include <string>

// Build settings the runner may override at start-up (vorn-host --version-url ...), and a
// program (tests, vorn-patch) may set directly. Read from any thread.
namespace vorn {

std::string GetVersionServerUrl();
void SetVersionServerUrl(const std::string& url);

// The public key content releases must be signed with, 64 hexadecimal digits (`vorn-content
// keygen`'s content.pub): the one set here, else the runner's --content-key, else the build
// setting VORN_CONTENT_PUBLIC_KEY. Empty: content is not signed and no release is asked for.
std::string GetContentPublicKey();
void SetContentPublicKey(const std::string& key);

// The upload address beside the version query: the first "version.php" and everything
// after it replaced by `script` (a URL without "version.php" is used unchanged), at most 255 bytes.
std::string DeriveReportUrl(const std::string& versionUrl, const std::string& script);

}  // namespace vorn
