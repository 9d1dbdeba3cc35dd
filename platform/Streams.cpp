#include "platform/Streams.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zyn {

void TMemoryStream::SetSize(std::int64_t NewSize) {
    FData.resize(static_cast<std::size_t>(NewSize < 0 ? 0 : NewSize));
    if (FPos > Size())
        FPos = Size();
}

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
    if (FPos >= Size())
        return 0;
    std::size_t n = std::min<std::size_t>(Count, static_cast<std::size_t>(Size() - FPos));
    std::memcpy(Buffer, FData.data() + FPos, n);
    FPos += static_cast<std::int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void* Buffer, std::size_t Count) {
    if (Count == 0)
        return;
    std::size_t end = static_cast<std::size_t>(FPos) + Count;
    if (end > FData.size()) {
        if (end > FData.capacity())
            FData.reserve(std::max(end, FData.capacity() * 2));
        FData.resize(end);
    }
    std::memcpy(FData.data() + FPos, Buffer, Count);
    FPos = static_cast<std::int64_t>(end);
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName) {
    if (FileName.find('\0') != std::string::npos)
        throw EFileError("Cannot open file \"" + FileName + "\": the name holds a NUL byte");
    if (Mode == fmCreate) {
        FFd = ::open(FileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        if (FFd < 0)
            throw EFileError("Cannot create file \"" + FileName + "\": " + std::strerror(errno));
    } else {
        FFd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC);
        if (FFd < 0)
            throw EFileError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
        struct stat st {};
        if (::fstat(FFd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(FFd);
            FFd = -1;
            throw EFileError("Cannot open file \"" + FileName + "\": Is a directory");
        }
        // Other readers are welcome; writers that honour locks must wait.
        (void)::flock(FFd, LOCK_SH | LOCK_NB);
    }
}

TFileStream::~TFileStream() {
    Close();
}

void TFileStream::Close() {
    if (FFd >= 0) {
        ::close(FFd);
        FFd = -1;
    }
}

void TFileStream::Fail(const char* What) const {
    throw EFileError(std::string(What) + " \"" + FFileName + "\": " + std::strerror(errno));
}

std::int64_t TFileStream::Size() const {
    struct stat st {};
    if (FFd < 0 || ::fstat(FFd, &st) != 0)
        return 0;
    return static_cast<std::int64_t>(st.st_size);
}

void TFileStream::SetSize(std::int64_t NewSize) {
    if (::ftruncate(FFd, NewSize < 0 ? 0 : NewSize) != 0)
        Fail("Cannot resize file");
    if (FPos > NewSize)
        FPos = NewSize;
}

std::size_t TFileStream::Read(void* Buffer, std::size_t Count) {
    for (;;) {
        ssize_t n = ::pread(FFd, Buffer, Count, FPos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot read file");
        FPos += n;
        return static_cast<std::size_t>(n);
    }
}

void TFileStream::Write(const void* Buffer, std::size_t Count) {
    const char* p = static_cast<const char*>(Buffer);
    while (Count > 0) {
        ssize_t n = ::pwrite(FFd, p, Count, FPos);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Fail("Cannot write file");
        p += n;
        Count -= static_cast<std::size_t>(n);
        FPos += n;
    }
}

} // namespace zyn
