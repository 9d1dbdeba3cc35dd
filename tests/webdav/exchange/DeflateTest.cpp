// Answers sent with the deflate or gzip coding are decoded as they arrive,
// deflate in the zlib format and as raw deflate, whatever their framing;
// other codings stay as received.
#include "ExchangeFixture.h"

#include "platform/Streams.h"
#include "tests/support/Compressed.h"

#include <cstdlib>
#include <filesystem>
#include <unistd.h>

namespace zyn::test {
namespace {

// A listing-like text big enough to span several decoding blocks.
std::string Text() {
    // Both 7919 and 10007 are prime, so the 3000 values of i give 3000 different file numbers in
    // scattered order: 0, 7919, 5831 and so on. The text looks repetitive to a compressor without
    // being one line copied over and over.
    std::string responses;
    for (int i = 0; i < 3000; ++i)
        responses += "<D:response><D:href>/dav/file" + std::to_string(i * 7919 % 10007) +
                     ".txt</D:href></D:response>\n";
    return MultiStatus(responses);
}

// Frames Data in the chunked transfer coding and closes it with the zero-size chunk and no
// trailers. Empty Data gives just that closing chunk.
std::string Chunks(std::string_view Data) {
    // A first chunk of one byte: the format is told from two bytes that
    // arrive in different writes.
    std::string out;
    // The size is 1 for the first round and 997 from then on, so 2000 bytes go out as chunks of 1,
    // 997, 997 and 5. The odd size keeps chunk borders from lining up with round buffer sizes.
    std::size_t pos = 0, size = 1;
    while (pos < Data.size()) {
        std::size_t n = std::min(size, Data.size() - pos);
        char hex[32];
        // Chunk sizes are written in hexadecimal, as the coding demands: 997 becomes 3e5.
        std::snprintf(hex, sizeof hex, "%zx\r\n", n);
        out += hex;
        out.append(Data.substr(pos, n));
        out += "\r\n";
        pos += n;
        size = 997;
    }
    return out + "0\r\n\r\n";
}

TEST_F(ExchangeTest, DeflateAndGzipAnswersAreDecodedOtherCodingsKept) {
    const std::string text = Text();
    // The number follows zlib's window-bits convention: 15 writes the zlib header and checksum,
    // -15 leaves both out, and 31 (15 + 16) writes a gzip wrapper.
    const std::string zlib = Compress(text, 15);
    const std::string raw = Compress(text, -15);
    const std::string gzip = Compress(text, 31);
    // Guards the test data: 0x78 is the usual first byte of a zlib stream with a 32 KB window.
    // Without the zlib wrapper, the zlib rows would merely repeat the raw ones.
    ASSERT_EQ(static_cast<unsigned char>(zlib[0]), 0x78);
    struct Case {
        const char* Name;
        std::string Bytes;
        // What the server does after the last byte. The answer with neither a length nor chunks
        // needs enClose, since the close is what marks its end.
        TAnswerEnd End;
        std::string Body;
    };
    // In the row with mixed case, replace(17, 16) relies on the extra header standing right after
    // the status line: "HTTP/1.1 200 OK" and its line break take 17 characters, and
    // "Content-Encoding" is 16 long. A different status text would shift the offset.
    const Case cases[] = {
        {"zlib, length", Http("200 OK", zlib, "Content-Encoding: deflate\r\n"), enKeepOpen, text},
        {"raw, length", Http("200 OK", raw, "Content-Encoding: deflate\r\n"), enKeepOpen, text},
        {"zlib, chunked",
         "HTTP/1.1 207 Multi-Status\r\nContent-Encoding: deflate\r\nTransfer-Encoding: "
         "chunked\r\n\r\n" +
             Chunks(zlib),
         enKeepOpen, text},
        {"raw, chunked",
         "HTTP/1.1 207 Multi-Status\r\nContent-Encoding: deflate\r\nTransfer-Encoding: "
         "chunked\r\n\r\n" +
             Chunks(raw),
         enKeepOpen, text},
        {"zlib, until close", "HTTP/1.1 200 OK\r\nContent-Encoding: deflate\r\n\r\n" + zlib,
         enClose, text},
        {"name and value in any case",
         Http("200 OK", zlib, "Content-Encoding: DEFLATE\r\n").replace(17, 16, "content-encoding"),
         enKeepOpen, text},
        {"empty body", Http("200 OK", "", "Content-Encoding: deflate\r\n"), enKeepOpen, ""},
        {"gzip", Http("200 OK", gzip, "Content-Encoding: gzip\r\n"), enKeepOpen, text},
        // A gzip file may hold several members one after another (made by
        // joining .gz files); each is decoded in turn.
        {"gzip of two members",
         Http("200 OK", gzip + Compress("second", 31), "Content-Encoding: gzip\r\n"), enKeepOpen,
         text + "second"},
        {"gzip of two members, chunked",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" +
             Chunks(gzip + Compress("second", 31)),
         enKeepOpen, text + "second"},
        {"gzip, then bytes that are no member",
         Http("200 OK", gzip + "JUNK", "Content-Encoding: gzip\r\n"), enKeepOpen, text},
        {"zlib data named gzip", Http("200 OK", zlib, "Content-Encoding: gzip\r\n"), enKeepOpen,
         text},
        {"another coding stays as received", Http("200 OK", zlib, "Content-Encoding: br\r\n"),
         enKeepOpen, zlib},
        {"no coding: as received", Http("200 OK", zlib), enKeepOpen, zlib},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer(c.Bytes).Then(c.End), Answer(OkAnswer)});
        EXPECT_EQ(TryRun(), "");
        // Compared inside EXPECT_TRUE so that a failure prints two sizes and not the whole text or
        // binary data.
        EXPECT_TRUE(Dav.FResponseBody.DataString() == c.Body)
            << Dav.FResponseBody.Size() << " bytes instead of " << c.Body.size();
        // The body must be left rewound, so that a caller can read it from the start without
        // seeking.
        EXPECT_EQ(Dav.FResponseBody.Position(), 0);
        ExpectFollowUpWorks();
        ExpectGetRequests(2);
    }
}

TEST_F(ExchangeTest, BrokenDeflateDataEndsInAClearError) {
    const std::string zlib = Compress(Text(), 15);
    std::string corrupt = zlib;
    // Bytes 10 to 59 are overwritten while the start of the stream stays intact. It still opens
    // like zlib data, so the failure has to come from the compressed data itself.
    for (std::size_t i = 10; i < 60; ++i)
        corrupt[i] = static_cast<char>(0xff);
    struct Case {
        const char* Name;
        std::string Body;
        std::string Error; // the start of the message
    };
    // The corrupt row stops at the opening parenthesis because a detail follows it in the message.
    // A single byte is too short to tell the format from, and must still be reported as
    // incomplete, not taken for an empty body.
    const Case cases[] = {
        {"corrupt", corrupt, "Invalid deflate data in the answer ("},
        {"cut in half", zlib.substr(0, zlib.size() / 2), "Incomplete deflate data in the answer"},
        {"one byte", zlib.substr(0, 1), "Incomplete deflate data in the answer"},
    };
    const std::string gzip = Compress(Text(), 31);
    const std::string second = Compress("second", 31);
    // The first member is whole, so the error can only stem from the second. Bytes that start no
    // member are ignored after a complete one, but a member that has begun must also end.
    const Case gzipCases[] = {
        {"second gzip member cut", gzip + second.substr(0, second.size() / 2),
         "Incomplete gzip data in the answer"},
    };
    for (const auto& c : gzipCases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer(Http("200 OK", c.Body, "Content-Encoding: gzip\r\n")), Answer(OkAnswer)});
        std::string error = TryRun();
        // rfind with position 0 matches at the very start or not at all, which makes this a prefix
        // test.
        EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
        ExpectGetRequests(2);
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        Serve({Answer(Http("200 OK", c.Body, "Content-Encoding: deflate\r\n")), Answer(OkAnswer)});
        std::string error = TryRun();
        EXPECT_EQ(error.rfind(c.Error, 0), 0u) << error;
        // The framing of the answer was complete, yet the connection is dropped after a decoding
        // error, and the follow-up has to open a new one.
        EXPECT_FALSE(Dav.Client().Connected());
        ExpectFollowUpWorks();
        ExpectGetRequests(2);
    }
}

TEST_F(ExchangeTest, DeflateDownloadLandsDecodedInTheFile) {
    namespace fs = std::filesystem;
    std::string tmpl = (fs::temp_directory_path() / "zyn-deflate-XXXXXX").string();
    // mkdtemp replaces the six X in place, so it needs the writable buffer of tmpl and not a
    // constant string.
    const fs::path dir = ::mkdtemp(tmpl.data());
    // Forty copies come to about 7 MB. One copy is longer than deflate's 32 KB window, so a later
    // copy cannot be packed as a reference to the one before.
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += Text();
    Serve({Answer(Http("200 OK", Compress(text, 15), "Content-Encoding: deflate\r\n"))
               .Slowly(65536, std::chrono::milliseconds(0))});
    {
        // The inner scope closes the stream before the file is opened again for reading.
        TFileStream file((dir / "got.xml").string(), TFileStream::fmCreate);
        Dav.PrepareRequest(dmGET, "/dav/big.xml");
        Dav.Execute(Dav.FRequestBody, file);
        EXPECT_EQ(file.Position(), 0);
    }
    TFileStream back((dir / "got.xml").string(), TFileStream::fmOpenRead);
    std::string got(static_cast<std::size_t>(back.Size()), '\0');
    back.Read(got.data(), got.size());
    EXPECT_TRUE(got == text) << got.size() << " bytes instead of " << text.size();
    // The decoded body went to the file alone; nothing may be left in the client's own response
    // body.
    EXPECT_EQ(Dav.FResponseBody.Size(), 0);
    fs::remove_all(dir);
}

} // namespace
} // namespace zyn::test
