// Byte streams with a position: the memory stream of the bodies and the file
// stream of downloads and uploads, with the errors a file can raise.
#include "platform/Streams.h"
#include "platform/Errors.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace zyn {
namespace {

namespace fs = std::filesystem;

class TempDir {
public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "zyn-streams-XXXXXX").string();
        Path = ::mkdtemp(tmpl.data());
    }
    ~TempDir() { fs::remove_all(Path); }
    fs::path Path;
};

// Both kinds behave alike: write, seek, read back, cut, grow.
template <typename Make> void ExerciseStream(Make make) {
    auto s = make();
    TStream& st = *s;
    EXPECT_EQ(st.Size(), 0);
    st.Write(std::string_view("hello world"));
    EXPECT_EQ(st.Position(), 11);
    EXPECT_EQ(st.Size(), 11);
    st.SetPosition(6);
    st.Write(std::string_view("WORLD!"));
    EXPECT_EQ(st.Size(), 12);
    st.SetPosition(0);
    char buf[32] = {};
    EXPECT_EQ(st.Read(buf, sizeof buf), 12u);
    EXPECT_EQ(std::string(buf, 12), "hello WORLD!");
    EXPECT_EQ(st.Read(buf, sizeof buf), 0u);
    st.SetSize(5);
    EXPECT_EQ(st.Size(), 5);
    EXPECT_EQ(st.Position(), 5);
    st.SetPosition(8); // past the end: the gap is filled by the next write
    st.Write(std::string_view("x"));
    EXPECT_EQ(st.Size(), 9);
    st.SetPosition(0);
    EXPECT_EQ(st.Read(buf, sizeof buf), 9u);
    EXPECT_EQ(std::string(buf, 9), std::string("hello\0\0\0x", 9));
}

TEST(Streams, MemoryStreamReadsWritesSeeksAndCuts) {
    ExerciseStream([] { return std::make_unique<TMemoryStream>(); });
}

TEST(Streams, SharedBytesStayAsTheyWereWhateverTheStreamDoes) {
    // Each change of the stream after a share: the share keeps the bytes it
    // was given, the stream goes on from its own content.
    struct TCase {
        const char* What;
        void (*Change)(TMemoryStream&);
        const char* After;
    };
    const TCase cases[] = {
        {"emptied", [](TMemoryStream& S) { S.Clear(); }, ""},
        {"written over",
         [](TMemoryStream& S) {
             S.SetPosition(0);
             S.Write("XY");
         },
         "XYcdef"},
        {"appended to",
         [](TMemoryStream& S) {
             S.SetPosition(6);
             S.Write(std::string(100000, 'g'));
         },
         nullptr},
        {"cut", [](TMemoryStream& S) { S.SetSize(2); }, "ab"},
        {"shrunk", [](TMemoryStream& S) { S.ShrinkToFit(); }, "abcdef"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        TMemoryStream stream("abcdef");
        const TSharedBytes shared = stream.Share();
        EXPECT_EQ(shared.Bytes.data(), stream.Memory()); // no copy
        c.Change(stream);
        EXPECT_EQ(shared.Bytes, "abcdef");
        if (c.After)
            EXPECT_EQ(stream.View(), c.After);
        else
            EXPECT_EQ(stream.View(), "abcdef" + std::string(100000, 'g'));
    }
    // The last holder frees the block, the stream or a share (the sanitizer
    // build tells a leak or a double free).
    TSharedBytes kept;
    {
        TMemoryStream stream("gone");
        kept = stream.Share();
        const TSharedBytes again = stream.Share();
        EXPECT_EQ(again.Bytes.data(), kept.Bytes.data());
    }
    EXPECT_EQ(kept.Bytes, "gone");
    // A share dropped before the change: the stream goes on with its content.
    TMemoryStream stream("mine");
    stream.Share() = {};
    stream.SetPosition(0);
    stream.Write("M");
    EXPECT_EQ(stream.View(), "Mine");
    EXPECT_EQ(TMemoryStream().Share().Bytes.size(), 0u);
}

TEST(Streams, FileStreamReadsWritesSeeksAndCuts) {
    TempDir dir;
    ExerciseStream([&] {
        return std::make_unique<TFileStream>((dir.Path / "f.bin").string(), TFileStream::fmCreate);
    });
}

TEST(Streams, FileStreamCreateReplacesAndOpenReadReads) {
    TempDir dir;
    std::string name = (dir.Path / "a.txt").string();
    {
        TFileStream f(name, TFileStream::fmCreate);
        f.Write(std::string_view("first content"));
    }
    {
        TFileStream f(name, TFileStream::fmCreate);
        EXPECT_EQ(f.Size(), 0);
        f.Write(std::string_view("new"));
    }
    TFileStream r(name, TFileStream::fmOpenRead);
    EXPECT_EQ(r.Size(), 3);
    char buf[8];
    EXPECT_EQ(r.Read(buf, 8), 3u);
    EXPECT_THROW(r.Write("x", 1), EFileError);
}

TEST(Streams, FileStreamErrorsNameTheFile) {
    TempDir dir;
    struct Case {
        std::string Name;
        TFileStream::TMode Mode;
        std::string Start;
    };
    const Case cases[] = {
        {(dir.Path / "missing.txt").string(), TFileStream::fmOpenRead, "Cannot open file"},
        {(dir.Path / "no" / "such" / "dir.txt").string(), TFileStream::fmCreate,
         "Cannot create file"},
        {dir.Path.string(), TFileStream::fmOpenRead, "Cannot open file"},
        {std::string("bad\0name", 8), TFileStream::fmCreate, "Cannot open file"},
    };
    for (const auto& c : cases) {
        try {
            TFileStream f(c.Name, c.Mode);
            ADD_FAILURE() << "no error for " << c.Name;
        } catch (const EFileError& e) {
            std::string msg = e.what();
            EXPECT_EQ(msg.rfind(c.Start, 0), 0u) << msg;
            EXPECT_NE(msg.find(c.Name.substr(0, c.Name.find('\0'))), std::string::npos) << msg;
        }
    }
}

} // namespace
} // namespace zyn
