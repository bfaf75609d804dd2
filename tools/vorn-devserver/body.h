#pragma once
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "faults.h"

namespace httplib {
struct Response;
}

namespace vorn::devserver {

// Bytes of a response body, read in pieces while the answer is sent.
class BodySource {
public:
    virtual ~BodySource() = default;
    virtual uint64_t Size() const = 0;
    // Fills buf with n bytes from offset; false on a read error.
    virtual bool Read(uint64_t offset, char* buf, size_t n) = 0;
};

std::shared_ptr<BodySource> TextBody(std::string text);
// Null if the file cannot be opened.
std::shared_ptr<BodySource> FileBody(const std::filesystem::path& path);

// Puts the body into the response, with the body faults of the rule (if any): cut after N
// bytes and close, inverted bytes, no Content-Length (chunked or close-delimited), trickle.
// Without faults the answer carries its exact Content-Length and the connection stays open.
void SendBody(httplib::Response& res, std::shared_ptr<BodySource> body, const std::string& contentType,
              const FaultRule* rule);

}  // namespace vorn::devserver
