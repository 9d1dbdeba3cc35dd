#pragma once
// Byte streams with a position: the request and response bodies (memory) and
// the local files of downloads and uploads. Sizes and positions are 64-bit.
#include "platform/Export.h"
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

class ZYN_API TStream {
public:
    virtual ~TStream() = default;
    TStream() = default;
    TStream(const TStream&) = delete;
    TStream& operator=(const TStream&) = delete;

    virtual std::int64_t Size() const = 0;
    virtual std::int64_t Position() const = 0;
    // Moves the position; a position past the end is allowed (a later write fills the gap).
    virtual void SetPosition(std::int64_t Pos) = 0;
    // Cuts or grows the stream; the position is kept inside the new size.
    virtual void SetSize(std::int64_t NewSize) = 0;
    // Reads up to Count bytes at the position; returns how many were read (0 at the end).
    virtual std::size_t Read(void* Buffer, std::size_t Count) = 0;
    // Writes all Count bytes at the position, growing the stream as needed.
    virtual void Write(const void* Buffer, std::size_t Count) = 0;

    // The stream's bytes in one block when it holds them in memory, so that a
    // reader can scan them without a call per byte; nullptr otherwise.
    virtual const char* Memory() const { return nullptr; }
    // Whether what is written stays in memory (so that an answer's body
    // written into it is held to the client's limit), as opposed to a file.
    virtual bool KeptInMemory() const { return false; }

    void Write(std::string_view Bytes) { Write(Bytes.data(), Bytes.size()); }
    void Clear() { SetSize(0); }
};

// Bytes held together with what keeps them alive: they stay valid and
// unchanged for as long as Owner is held, whatever happens to the stream they
// were shared from (TMemoryStream::Share).
struct TSharedBytes {
    std::shared_ptr<const void> Owner;
    std::string_view Bytes;
};

// The bytes sit in one block of the C heap that grows by realloc: a large
// block is a mapping of its own, which the system grows by remapping its
// pages, so a body of any size is never copied while it arrives nor held
// twice. Memory() is that one block. The pages of a large body are made
// present in steps ahead of the writes, in one call each instead of one page
// fault per page.
class ZYN_API TMemoryStream final : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes) {
        Write(Bytes);
        FPos = 0;
    }
    ~TMemoryStream() override;

    std::int64_t Size() const override { return static_cast<std::int64_t>(FSize); }
    std::int64_t Position() const override { return FPos; }
    void SetPosition(std::int64_t Pos) override { FPos = Pos < 0 ? 0 : Pos; }
    void SetSize(std::int64_t NewSize) override;
    std::size_t Read(void* Buffer, std::size_t Count) override;
    void Write(const void* Buffer, std::size_t Count) override;
    using TStream::Write;
    const char* Memory() const override { return FData; }
    bool KeptInMemory() const override { return true; }

    // The whole content as text, whatever the position.
    std::string DataString() const { return std::string(View()); }
    std::string_view View() const {
        return FSize ? std::string_view(FData, FSize) : std::string_view();
    }
    // Gives up the memory of an earlier, larger content.
    void ShrinkToFit();
    // The content, shared instead of copied: the block stays with the
    // holders, and the stream's next change to its content moves it to a
    // block of its own (emptying it, as every exchange does first, needs no
    // copy). Holders on other threads may read and drop their shares while
    // the stream changes; shares are made on the thread that changes it.
    TSharedBytes Share();

private:
    // Before a change to the content: a block still shared goes to its
    // holders, the stream keeping a copy of its first Keep bytes.
    void Unshare(std::size_t Keep);
    struct THeld;
    std::shared_ptr<THeld> FHeld; // set while the block is shared
    // Makes room for at least Needed bytes, keeping the content.
    void Reserve(std::size_t Needed);
    // Asks the system for the pages up to End ahead of the writes.
    void MakePresent(std::size_t End);
    char* FData = nullptr;
    std::size_t FSize = 0;
    std::size_t FCapacity = 0;
    std::size_t FPresent = 0; // bytes from FData on known to be present
    std::int64_t FPos = 0;
};

// A local file. Create makes a new empty file (replacing one of the same
// name); CreateNew makes one only when no file of that name exists;
// OpenRead opens an existing one for reading only, shared with other
// readers while nobody may write it through us. OpenRead takes regular
// files alone, whose size is their content, and never waits (a FIFO is
// refused).
class ZYN_API TFileStream final : public TStream {
public:
    enum TMode { fmCreate, fmOpenRead, fmCreateNew };
    // Raises EFileError naming the file and the reason.
    TFileStream(const std::string& FileName, TMode Mode);
    ~TFileStream() override;

    std::int64_t Size() const override;
    std::int64_t Position() const override { return FPos; }
    void SetPosition(std::int64_t Pos) override { FPos = Pos < 0 ? 0 : Pos; }
    void SetSize(std::int64_t NewSize) override;
    std::size_t Read(void* Buffer, std::size_t Count) override;
    void Write(const void* Buffer, std::size_t Count) override;
    using TStream::Write;

    const std::string& FileName() const { return FFileName; }
    void Close();

private:
    [[noreturn]] void Fail(const char* What) const;
    std::string FFileName;
    int FFd = -1;
    std::int64_t FPos = 0;
};

} // namespace zyn
