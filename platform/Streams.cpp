#include "platform/Streams.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <linux/magic.h>
#include <sys/vfs.h>
#endif

namespace zyn {

namespace {

// Why the open file Fd cannot be read as a file whose size is its content
// (what an upload announces before it sends), or nullptr when it can:
// directories, FIFOs, devices and sockets, and the files of the kernel's
// pseudo file systems, whose sizes say nothing of what a read gives.
const char* NotARegularFile(int Fd) {
    struct stat st {};
    if (::fstat(Fd, &st) != 0)
        return std::strerror(errno);
    if (S_ISDIR(st.st_mode))
        return "Is a directory";
    if (!S_ISREG(st.st_mode))
        return "Not a regular file";
#if defined(__linux__)
    struct statfs fs {};
    if (::fstatfs(Fd, &fs) == 0 && (fs.f_type == PROC_SUPER_MAGIC || fs.f_type == SYSFS_MAGIC))
        return "Not a regular file (its size is not that of its content)";
#endif
    // Elsewhere too, a file of size 0 must give nothing when read.
    char probe;
    if (st.st_size == 0 && ::pread(Fd, &probe, 1, 0) > 0)
        return "Not a regular file (its size is not that of its content)";
    return nullptr;
}

} // namespace

// A shared block: freed when its last holder lets go.
struct TMemoryStream::THeld {
    THeld() = default;
    THeld(const THeld&) = delete;
    THeld& operator=(const THeld&) = delete;
    ~THeld() { std::free(Data); }
    char* Data = nullptr;
};

TMemoryStream::~TMemoryStream() {
    if (FHeld)
        FHeld.reset(); // the holders free it, or this did
    else
        std::free(FData);
}

TSharedBytes TMemoryStream::Share() {
    if (FSize == 0)
        return {};
    if (!FHeld) {
        FHeld = std::make_shared<THeld>();
        FHeld->Data = FData;
    }
    return {FHeld, View()};
}

void TMemoryStream::Unshare(std::size_t Keep) {
    if (!FHeld)
        return;
    // Copied before letting go: a holder on another thread may let go
    // meanwhile, and the last one frees the block. (Taking the block back
    // when no one else seems to hold it would race with such a holder's
    // last reads.)
    char* data = nullptr;
    Keep = std::min(Keep, FSize);
    if (Keep > 0) {
        data = static_cast<char*>(std::malloc(Keep));
        if (data == nullptr)
            throw std::bad_alloc();
        std::memcpy(data, FData, Keep);
    }
    FHeld.reset();
    FData = data;
    FCapacity = Keep;
    FPresent = Keep;
}

void TMemoryStream::Reserve(std::size_t Needed) {
    Unshare(FSize);
    if (Needed <= FCapacity)
        return;
    // Doubling keeps the number of reallocations small for a body that
    // arrives in many pieces; capacity not yet written takes no memory.
    const std::size_t capacity = std::max({Needed, FCapacity * 2, std::size_t(256)});
    void* data = std::realloc(FData, capacity);
    if (data == nullptr)
        throw std::bad_alloc();
    FData = static_cast<char*>(data);
    FCapacity = capacity;
    FPresent = FSize; // what a moved block is known to hold
}

void TMemoryStream::MakePresent(std::size_t End) {
#if defined(__linux__) && defined(MADV_POPULATE_WRITE)
    constexpr std::size_t Step = 1024 * 1024;
    constexpr std::size_t Page = 4096;
    if (End <= FPresent || FCapacity < Step)
        return;
    std::size_t upTo = End + Step;
    if (upTo > FCapacity)
        upTo = FCapacity;
    // Whole pages inside the block only, at most one step of them.
    const auto from =
        (reinterpret_cast<std::uintptr_t>(FData + FPresent) + Page - 1) & ~std::uintptr_t(Page - 1);
    auto to = reinterpret_cast<std::uintptr_t>(FData + upTo) & ~std::uintptr_t(Page - 1);
    if (to > from + Step)
        to = from + Step;
    if (to <= from)
        return;
    FPresent = to - reinterpret_cast<std::uintptr_t>(FData);
    // Pages that the heap hands back from an earlier use mostly are present
    // already, and asking for present pages costs nearly as much as asking
    // for new ones. A failure only means that the pages come by page faults.
    unsigned char resident[Step / Page];
    if (::mincore(reinterpret_cast<void*>(from), to - from, resident) == 0) {
        bool all = true;
        for (std::size_t i = 0; i < (to - from) / Page && all; ++i)
            all = (resident[i] & 1) != 0;
        if (all)
            return;
    }
    (void)::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
#else
    (void)End;
#endif
}

void TMemoryStream::SetSize(std::int64_t NewSize) {
    const auto size = static_cast<std::size_t>(NewSize < 0 ? 0 : NewSize);
    Unshare(size);
    if (size > FSize) {
        Reserve(size);
        std::memset(FData + FSize, 0, size - FSize);
    }
    FSize = size;
    if (FPos > Size())
        FPos = Size();
}

void TMemoryStream::ShrinkToFit() {
    Unshare(FSize);
    if (FSize == FCapacity)
        return;
    if (FSize == 0) {
        std::free(FData);
        FData = nullptr;
        FCapacity = 0;
        FPresent = 0;
        return;
    }
    if (void* data = std::realloc(FData, FSize)) {
        FData = static_cast<char*>(data);
        FCapacity = FSize;
        FPresent = FSize;
    }
}

std::size_t TMemoryStream::Read(void* Buffer, std::size_t Count) {
    if (FPos >= Size())
        return 0;
    std::size_t n = std::min<std::size_t>(Count, static_cast<std::size_t>(Size() - FPos));
    std::memcpy(Buffer, FData + FPos, n);
    FPos += static_cast<std::int64_t>(n);
    return n;
}

void TMemoryStream::Write(const void* Buffer, std::size_t Count) {
    if (Count == 0)
        return;
    const auto pos = static_cast<std::size_t>(FPos);
    const std::size_t end = pos + Count;
    Unshare(FSize);
    if (end > FSize) {
        Reserve(end);
        MakePresent(end);
        if (pos > FSize) // a position past the end: the gap reads as zeros
            std::memset(FData + FSize, 0, pos - FSize);
        FSize = end;
    }
    std::memcpy(FData + pos, Buffer, Count);
    FPos = static_cast<std::int64_t>(end);
}

TFileStream::TFileStream(const std::string& FileName, TMode Mode) : FFileName(FileName) {
    if (FileName.find('\0') != std::string::npos)
        throw EFileError("Cannot open file \"" + FileName + "\": the name holds a NUL byte");
    if (Mode == fmCreate || Mode == fmCreateNew) {
        const int how = Mode == fmCreate ? O_TRUNC : O_EXCL;
        FFd = ::open(FileName.c_str(), O_RDWR | O_CREAT | how | O_CLOEXEC, 0644);
        if (FFd < 0)
            throw EFileError("Cannot create file \"" + FileName + "\": " + std::strerror(errno));
    } else {
        // Without O_NONBLOCK opening a FIFO would wait for a writer.
        FFd = ::open(FileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (FFd < 0)
            throw EFileError("Cannot open file \"" + FileName + "\": " + std::strerror(errno));
        if (const char* refused = NotARegularFile(FFd)) {
            ::close(FFd);
            FFd = -1;
            throw EFileError("Cannot open file \"" + FileName + "\": " + refused);
        }
        (void)::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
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
