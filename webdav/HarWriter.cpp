/*
 * Streams recorded exchanges to Out as JSON, piece by piece, with no document tree held in memory.
 * WriteHar writes the frame and calls Entry for each record. Entry works out the timings before it
 * writes anything, then writes the request, the response, the timings and the comment in that
 * order. Text taken from an exchange goes through Json, which quotes it and keeps the output valid
 * UTF-8. The helpers share no state, and -1 stands for a size or time that is not known.
 */
#include "webdav/HarWriter.h"

#include "platform/TextUtils.h"
#include "webdav/DAVresources.h"
#include "webdav/ExchangeLog.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace zyn {

namespace {

// The length of the UTF-8 sequence at Text[At], 0 when none starts there.
std::size_t Utf8Length(std::string_view Text, std::size_t At) {
    // Text[At] is read without a check, so At must be below Text.size().
    const auto b = static_cast<unsigned char>(Text[At]);
    // The high bits of the lead byte give the length: 0xc3 >> 5 is 6, so two bytes. A continuation
    // byte such as 0xa9 fits no pattern and gives 0.
    std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    if (n == 0 || At + n > Text.size())
        return 0;
    for (std::size_t i = 1; i < n; ++i)
        if ((static_cast<unsigned char>(Text[At + i]) >> 6) != 2)
            return 0;
    const auto b1 = static_cast<unsigned char>(n > 1 ? Text[At + 1] : 0);
    // Overlong forms, surrogates and values past U+10FFFF are no UTF-8.
    if ((n == 2 && b < 0xc2) || (n == 3 && b == 0xe0 && b1 < 0xa0) ||
        (n == 3 && b == 0xed && b1 >= 0xa0) || (n == 4 && b == 0xf0 && b1 < 0x90) ||
        (n == 4 && (b > 0xf4 || (b == 0xf4 && b1 >= 0x90))))
        return 0;
    return n;
}

// Walks from sequence to sequence and stops at the first bad one. Empty text counts as UTF-8.
bool IsUtf8(std::string_view Text) {
    for (std::size_t i = 0; i < Text.size();) {
        const std::size_t n = Utf8Length(Text, i);
        if (n == 0)
            return false;
        i += n;
    }
    return true;
}

// A JSON string of Text. Bytes that are no UTF-8 (a header of a confused
// server) are taken as Latin-1, so the document stays valid.
std::string Json(std::string_view Text) {
    std::string out = "\"";
    for (std::size_t i = 0; i < Text.size();) {
        const char c = Text[i];
        const auto b = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (c == '\n') {
            out += "\\n";
        } else if (c == '\r') {
            out += "\\r";
        } else if (c == '\t') {
            out += "\\t";
        } else if (b < 0x20 || b == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", b);
            out += buf;
        } else if (b >= 0x80) {
            // A valid sequence is copied whole, and the continue skips the ++i below, which would
            // otherwise drop the byte after it.
            if (const std::size_t n = Utf8Length(Text, i); n > 0) {
                out.append(Text.substr(i, n));
                i += n;
                continue;
            }
            // One Latin-1 byte becomes two bytes of UTF-8: 0xe9 gives 0xc0 | 3 = 0xc3 and 0x80 |
            // 0x29 = 0xa9. Only this byte is used up, so the next one is again tried as the start
            // of a sequence.
            out += static_cast<char>(0xc0 | (b >> 6));
            out += static_cast<char>(0x80 | (b & 0x3f));
        } else {
            out += c;
        }
        ++i;
    }
    return out + "\"";
}

std::string Number(double Ms) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.3f", Ms);
    return buf;
}

// "2026-12-21T17:24:29.123Z".
std::string IsoTime(std::chrono::system_clock::time_point T) {
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(T.time_since_epoch()).count();
    const std::time_t secs = static_cast<std::time_t>(ms / 1000);
    std::tm tm{};
    // Broken down as UTC, because the text ends in "Z".
    gmtime_r(&secs, &tm);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<int>(ms % 1000));
    return buf;
}

// The size of a head as sent: the lines are held without their CR LF, so each counts two more.
// "GET / HTTP/1.1" and "Host: a" give 2 + 16 + 9 = 27. No lines at all means no head, hence -1 and
// not 2.
std::int64_t HeadSize(const std::vector<std::string>& Lines) {
    if (Lines.empty())
        return -1;
    std::int64_t n = 2; // the empty line
    for (const auto& l : Lines)
        n += static_cast<std::int64_t>(l.size()) + 2;
    return n;
}

void Headers(std::ostream& Out, const std::vector<std::string>& Lines, bool Mask) {
    Out << "[";
    bool first = true;
    for (std::size_t i = 1; i < Lines.size(); ++i) {
        // Masked before the split, so name and value both come from the masked text. The views
        // below point into this copy.
        const std::string line = Mask ? MaskedCredentials(Lines[i]) : Lines[i];
        const std::size_t colon = line.find(':');
        // A line without a colon has no name to list, though HeadSize still counts its bytes.
        if (colon == std::string::npos)
            continue;
        Out << (first ? "" : ",")
            << "{\"name\":" << Json(TrimView(std::string_view(line).substr(0, colon)))
            << ",\"value\":" << Json(TrimView(std::string_view(line).substr(colon + 1))) << "}";
        first = false;
    }
    Out << "]";
}

// "HTTP/1.1" of a request or status line, "" when it has none.
std::string VersionOf(const std::vector<std::string>& Lines, bool Request) {
    if (Lines.empty())
        return "";
    const std::string& line = Lines.front();
    if (Request) {
        // The version follows the last blank; the method and target stand before it.
        const std::size_t space = line.rfind(' ');
        return space == std::string::npos ? "" : line.substr(space + 1);
    }
    // With no blank in the line, find gives npos and the whole line is taken as the version.
    return line.rfind("HTTP/", 0) == 0 ? line.substr(0, line.find(' ')) : "";
}

// Splits the part after "?" into pairs and leaves them encoded as they were sent. "?a=1&b" gives a
// with "1" and b with an empty value.
void QueryString(std::ostream& Out, const std::string& Target) {
    Out << "[";
    const std::size_t q = Target.find('?');
    if (q != std::string::npos) {
        std::string_view rest = std::string_view(Target).substr(q + 1);
        bool first = true;
        while (!rest.empty()) {
            const std::string_view pair = rest.substr(0, rest.find('&'));
            const std::size_t eq = pair.find('=');
            Out << (first ? "" : ",") << "{\"name\":" << Json(pair.substr(0, eq)) << ",\"value\":"
                << Json(eq == std::string_view::npos ? std::string_view() : pair.substr(eq + 1))
                << "}";
            first = false;
            // Drops the pair and the "&" after it. The last pair has no "&", and the min keeps the
            // prefix within the text, so the loop ends on an empty rest.
            rest.remove_prefix(std::min(rest.size(), pair.size() + 1));
        }
    }
    Out << "]";
}

// "text" (and "encoding") members of a body: UTF-8 as it is, else base64.
std::string BodyMembers(std::string_view Bytes, const char* EncodingName) {
    // Kept bytes that end in the middle of a character fail this test, so such a text body is
    // written as base64.
    if (IsUtf8(Bytes))
        return ",\"text\":" + Json(Bytes);
    return ",\"text\":" + Json(EncodeText(1, Bytes)) + ",\"" + EncodingName + "\":\"base64\"";
}

// Empty when the whole body was kept; 100 bytes of 250 give "first 100 of 250 bytes kept".
std::string KeptComment(std::size_t Kept, std::int64_t Size) {
    if (static_cast<std::int64_t>(Kept) >= Size)
        return "";
    return ",\"comment\":" +
           Json("first " + std::to_string(Kept) + " of " + std::to_string(Size) + " bytes kept");
}

void Entry(std::ostream& Out, const TExchangeRecord& R) {
    const bool answered = !R.ResponseHead.empty();
    const double connect = R.NewConnection ? R.ConnectMs : -1;
    // The marks count from the start of the exchange. One that was never reached is negative and
    // falls back to TotalMs, so the steps after it come out as 0.
    const double sent = R.SentMs >= 0 ? R.SentMs : R.TotalMs;
    // Connecting during the exchange is part of the time until sent, so it is taken off here. With
    // connect 30, sent 50, first byte 120 and total 200, send is 20, wait 70 and receive 80.
    const double send = std::max(0.0, sent - (R.ConnectedDuring ? R.ConnectMs : 0.0));
    const double first = R.FirstByteMs >= 0 ? R.FirstByteMs : R.TotalMs;
    const double wait = std::max(0.0, first - sent);
    const double receive = std::max(0.0, R.TotalMs - first);
    // The sum of the steps written below. A connect of -1 counts as 0, so the example gives 30 +
    // 20 + 70 + 80 = 200.
    const double time = std::max(0.0, connect) + send + wait + receive;

    Out << "{\"startedDateTime\":\"" << IsoTime(R.Start) << "\",\"time\":" << Number(time);
    // The request.
    const std::int64_t requestHead = HeadSize(R.RequestHead);
    Out << ",\"request\":{\"method\":" << Json(R.Method) << ",\"url\":" << Json(R.Url())
        << ",\"httpVersion\":" << Json(VersionOf(R.RequestHead, true)) << ",\"cookies\":[]"
        << ",\"headers\":";
    Headers(Out, R.RequestHead, true);
    Out << ",\"queryString\":";
    QueryString(Out, R.Target);
    if (R.RequestBodySize > 0) {
        const std::string type = R.RequestHeader("Content-Type");
        // The format has no encoding member for posted data, so the name gets the underscore that
        // marks a custom field.
        Out << ",\"postData\":{\"mimeType\":" << Json(type) << ",\"params\":[]"
            << BodyMembers(R.RequestBodyStart, "_encoding")
            << KeptComment(R.RequestBodyStart.size(), R.RequestBodySize) << "}";
    }
    Out << ",\"headersSize\":" << requestHead << ",\"bodySize\":" << R.RequestBodySize << "}";
    // The answer.
    const std::int64_t answerHead = HeadSize(R.ResponseHead);
    // Stays -1 without an answer; otherwise it is what was received beyond the head, never below
    // 0.
    std::int64_t answerBody = -1;
    if (answered)
        answerBody = std::max<std::int64_t>(0, R.BytesReceived - answerHead);
    std::string type = R.ResponseHeader("Content-Type");
    if (type.empty())
        type = "x-unknown";
    Out << ",\"response\":{\"status\":" << (answered ? R.StatusCode : 0)
        << ",\"statusText\":" << Json(R.StatusText())
        << ",\"httpVersion\":" << Json(VersionOf(R.ResponseHead, false))
        << ",\"cookies\":[],\"headers\":";
    Headers(Out, R.ResponseHead, false);
    Out << ",\"content\":{\"size\":" << R.ResponseBodySize << ",\"mimeType\":" << Json(type);
    if (!R.ResponseBodyStart.empty())
        Out << BodyMembers(R.ResponseBodyStart, "encoding");
    // One comment or the other, so that the content object has no duplicate member.
    if (R.ResponseBodyInFile)
        Out << ",\"comment\":\"saved into a local file\"";
    else
        Out << KeptComment(R.ResponseBodyStart.size(), R.ResponseBodySize);
    Out << "},\"redirectURL\":" << Json(R.ResponseHeader("Location"))
        << ",\"headersSize\":" << answerHead << ",\"bodySize\":" << answerBody << "}";
    Out << ",\"cache\":{},\"timings\":{\"blocked\":-1,\"dns\":-1,\"connect\":"
        << (connect >= 0 ? Number(connect) : "-1") << ",\"send\":" << Number(send)
        << ",\"wait\":" << Number(wait) << ",\"receive\":" << Number(receive) << ",\"ssl\":-1}";
    if (R.LocalPort != 0)
        Out << ",\"connection\":\"" << R.LocalPort << "\"";
    // Collects up to three remarks, joined by "; ", into the entry's single comment: the hop, the
    // error and the TLS details.
    std::string comment;
    if (R.Hop > 0)
        comment = "hop " + std::to_string(R.Hop) + " of a redirect or authentication retry";
    if (R.Outcome != roAnswered)
        comment += (comment.empty() ? "" : "; ") + R.Error;
    if (!R.TlsVersion.empty())
        comment += (comment.empty() ? "" : "; ") + R.TlsVersion + " " + R.TlsCipher +
                   ", certificate SHA-256 " + R.PeerFingerprint;
    if (!comment.empty())
        Out << ",\"comment\":" << Json(comment);
    Out << "}";
}

} // namespace

void WriteHar(const std::vector<TExchangeRecord>& Records, std::ostream& Out) {
    Out << "{\"log\":{\"version\":\"1.2\",\"creator\":{\"name\":\"ZynWebDAV\",\"version\":\"1.0\"}"
        << ",\"pages\":[],\"entries\":[";
    for (std::size_t i = 0; i < Records.size(); ++i) {
        // The comma goes before each entry but the first, so none trails the last; without records
        // the array is empty and still valid.
        Out << (i == 0 ? "\n" : ",\n");
        Entry(Out, Records[i]);
    }
    Out << "\n]}}\n";
}

void WriteHar(const TExchangeLog& Log, std::ostream& Out) {
    WriteHar(Log.Records(), Out);
}

} // namespace zyn
