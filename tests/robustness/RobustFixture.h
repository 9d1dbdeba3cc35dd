#pragma once
// Pieces shared by the robustness cases: the layout of an answer (head
// lines, chunk framing, body bytes) and Apache-shaped answers of any size.
// Saved answers, whole files and error messages come from the test toolkit.
#include "platform/Errors.h"
#include "tests/support/TestKit.h"

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace zyn::test {

// Where the bytes of one answer lie: its head lines, and the body bytes as
// runs of the answer (one run for a length-delimited body, one per chunk).
struct TAnswerLayout {
    struct TRun {
        std::size_t Offset; // in the answer
        std::size_t Size;
    };
    std::size_t HeadEnd = 0;           // offset after the empty line
    std::vector<std::size_t> LineEnds; // offset after each LF of the head and framing
    std::vector<TRun> BodyRuns;
    std::string Body; // the body as the client stores it

    // The body bytes within the first Cut bytes of the answer.
    std::string BodyWithin(std::size_t Cut) const {
        std::string out;
        for (const TRun& r : BodyRuns) {
            if (r.Offset >= Cut)
                break;
            out.append(Body.substr(BodyBefore(r), std::min(r.Size, Cut - r.Offset)));
        }
        return out;
    }
    // Head lines (status line included) complete within the first Cut bytes.
    std::size_t HeadLinesWithin(std::size_t Cut) const {
        std::size_t n = 0;
        for (std::size_t end : LineEnds)
            if (end <= Cut && end < HeadEnd)
                ++n;
        return n;
    }

private:
    std::size_t BodyBefore(const TRun& Run) const {
        std::size_t n = 0;
        for (const TRun& r : BodyRuns) {
            if (&r == &Run)
                break;
            n += r.Size;
        }
        return n;
    }
};

// Lays out an answer with a Content-Length or a chunked body (no trailers).
inline TAnswerLayout LayOut(const std::string& Answer) {
    TAnswerLayout l;
    const std::size_t blank = Answer.find("\r\n\r\n");
    if (blank == std::string::npos)
        throw std::runtime_error("answer without a head");
    l.HeadEnd = blank + 4;
    for (std::size_t p = Answer.find('\n'); p != std::string::npos && p < l.HeadEnd;
         p = Answer.find('\n', p + 1))
        l.LineEnds.push_back(p + 1);
    const bool chunked =
        Answer.substr(0, l.HeadEnd).find("Transfer-Encoding: chunked") != std::string::npos;
    if (!chunked) {
        l.BodyRuns.push_back({l.HeadEnd, Answer.size() - l.HeadEnd});
        l.Body = Answer.substr(l.HeadEnd);
        return l;
    }
    std::size_t pos = l.HeadEnd;
    for (;;) {
        const std::size_t eol = Answer.find("\r\n", pos);
        if (eol == std::string::npos)
            throw std::runtime_error("chunk size line without its end");
        const std::size_t size = std::stoul(Answer.substr(pos, eol - pos), nullptr, 16);
        l.LineEnds.push_back(eol + 2);
        pos = eol + 2;
        if (size == 0)
            break;
        l.BodyRuns.push_back({pos, size});
        l.Body += Answer.substr(pos, size);
        pos += size + 2;
        l.LineEnds.push_back(pos);
    }
    l.LineEnds.push_back(pos + 2); // the empty line that ends the body
    return l;
}

// The head of a chunked 207 answer as Apache sends it.
inline std::string ApacheChunkedHead() {
    return "HTTP/1.1 207 Multi-Status\r\n"
           "Date: Mon, 21 Dec 2026 07:20:10 GMT\r\n"
           "Server: Apache/2.4.62 (Debian)\r\n"
           "Transfer-Encoding: chunked\r\n"
           "Content-Type: text/xml; charset=\"utf-8\"\r\n"
           "\r\n";
}

// Body in chunks the way Apache cuts them: a chunk closes at the first line
// end once it holds 8000 bytes or more.
inline std::string ApacheChunks(std::string_view Body) {
    std::string out;
    std::ostringstream hex;
    while (!Body.empty()) {
        std::size_t end = Body.find('\n', std::min<std::size_t>(Body.size(), 8000));
        end = end == std::string_view::npos ? Body.size() : end + 1;
        hex.str("");
        hex << std::hex << end;
        out += hex.str() + "\r\n";
        out.append(Body.substr(0, end));
        out += "\r\n";
        Body.remove_prefix(end);
    }
    return out + "0\r\n\r\n";
}

// Builds the 207 body of a listing of Count files below Collection from the
// response elements of a saved listing: the first element (the collection)
// once, then the file elements over and over with names made unique.
class TListingBuilder {
public:
    explicit TListingBuilder(const std::string& SavedBody) {
        const std::size_t first = SavedBody.find("<D:response");
        const std::size_t second = SavedBody.find("<D:response", first + 1);
        const std::size_t last = SavedBody.rfind("</D:response>");
        if (first == std::string::npos || second == std::string::npos || last == std::string::npos)
            throw std::runtime_error("listing without response elements");
        FPrologue = SavedBody.substr(0, second);
        const std::size_t filesEnd = last + std::string_view("</D:response>\n").size();
        std::string files = SavedBody.substr(second, filesEnd - second);
        for (std::size_t p = 0; p < files.size();) {
            std::size_t q = files.find("</D:response>\n", p);
            if (q == std::string::npos)
                break;
            q += std::string_view("</D:response>\n").size();
            FElements.push_back(files.substr(p, q - p));
            p = q;
        }
        FEpilogue = SavedBody.substr(filesEnd);
    }

    const std::string& Prologue() const { return FPrologue; }
    const std::string& Epilogue() const { return FEpilogue; }
    // File element number Index (from 0), its href made unique by a prefix.
    std::string Element(std::size_t Index) const {
        std::string e = FElements[Index % FElements.size()];
        const std::size_t href = e.find("<D:href>");
        const std::size_t name = e.rfind('/', e.find("</D:href>"));
        if (href != std::string::npos && name != std::string::npos)
            e.insert(name + 1, "c" + std::to_string(Index) + "-");
        return e;
    }
    std::string Body(std::size_t Files) const {
        std::string out = FPrologue;
        for (std::size_t i = 0; i < Files; ++i)
            out += Element(i);
        return out + FEpilogue;
    }

private:
    std::string FPrologue; // up to and with the collection's element
    std::vector<std::string> FElements;
    std::string FEpilogue;
};

} // namespace zyn::test
