#pragma once
// Reading canned answer bytes with the client's own answer reader, without a
// server: for fuzz targets and tests of answer reading. The bytes reach the
// reader through a socketpair, so the same buffered TCP reads run as on a
// real connection.
#include "platform/Export.h"
#include "webdav/ZynResManager.h"

#include <string_view>

namespace zyn {

class ZYN_API TAnswerProbe : public TZynWebDav {
public:
    // Reads Answer as the answer to the request prepared last (PrepareRequest
    // gives the request line; none is needed), its body into ResponseBody.
    // The peer closes after the last byte. Raises what reading a real answer
    // raises; the fields and buffers are left as after an exchange.
    void ReadCannedAnswer(std::string_view Answer, TStream& ResponseBody);
    void ReadCannedAnswer(std::string_view Answer) { ReadCannedAnswer(Answer, FResponseBody); }

    bool Chunked() const { return FChunked; }
    std::int64_t ContentLength() const { return FContentLength; }
};

} // namespace zyn
