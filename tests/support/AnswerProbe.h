#pragma once
// Reading canned answer bytes with the client's own answer reader, without a
// server: the bytes reach the reader through a socketpair, so the same
// buffered TCP reads run as on a real connection. The tests of answer
// reading and the exchange fuzz target use it.
#include "webdav/ZynResManager.h"

#include <string_view>
#include <thread>

namespace zyn::test {

class TAnswerProbe : public TZynWebDav {
public:
    TAnswerProbe() = default;
    ~TAnswerProbe() override;
    TAnswerProbe(const TAnswerProbe&) = delete;
    TAnswerProbe& operator=(const TAnswerProbe&) = delete;

    // Reads Answer as the answer to the request prepared last (PrepareRequest
    // gives the request line; none is needed), its body into ResponseBody.
    // The peer closes after the last byte. Raises what reading a real answer
    // raises; the fields and buffers are left as after an exchange.
    void ReadCannedAnswer(std::string_view Answer, TStream& ResponseBody);
    void ReadCannedAnswer(std::string_view Answer) { ReadCannedAnswer(Answer, FResponseBody); }

    // The same in steps, for several answers on one connection. Feed makes
    // Bytes what the server sends, then closes (Bytes must outlive Finish);
    // ReadNext reads one answer to the request prepared last; Finish drops
    // the connection and ends the feeding.
    void Feed(std::string_view Bytes);
    void ReadNext(TStream& ResponseBody) { ReadAnswer(ResponseBody); }
    void Finish();

    bool Chunked() const { return FChunked; }
    std::int64_t ContentLength() const { return FContentLength; }

private:
    std::thread FFeeder;
};

} // namespace zyn::test
