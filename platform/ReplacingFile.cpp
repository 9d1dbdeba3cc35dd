#include "platform/ReplacingFile.h"

#include "platform/Errors.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace zyn {

namespace {

[[noreturn]] void Refuse(const std::string& Name, int Error) {
    throw EFileError("Cannot create file \"" + Name + "\": " + std::strerror(Error));
}

// The folder part of Path with its final "/", or "" for the current folder.
std::string FolderOf(const std::string& Path) {
    const std::size_t cut = Path.rfind('/');
    return cut == std::string::npos ? std::string() : Path.substr(0, cut + 1);
}

} // namespace

TReplacingFile::TReplacingFile(const std::string& Target) : FTarget(Target), FShownName(Target) {
    // An empty name would make the temporary file in the current folder
    // and fail only at the move, after the whole transfer.
    if (Target.empty())
        Refuse(FShownName, ENOENT);
    if (Target.find('\0') != std::string::npos)
        throw EFileError("Cannot create file \"" + Target + "\": the name holds a NUL byte");
    struct stat st {};
    if (::lstat(Target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // The link's destination is what gets the new content.
        if (char* real = ::realpath(Target.c_str(), nullptr)) {
            FTarget = real;
            std::free(real);
        }
    }
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            Refuse(FShownName, EISDIR);
        // A named pipe, a device or a socket would be replaced by a plain
        // file of that name (as root, even /dev/null).
        if (!S_ISREG(st.st_mode))
            throw EFileError("Cannot create file \"" + FShownName + "\": Not a regular file");
        // A file its owner made read-only stays untouched, as when it is
        // opened for writing.
        if (::access(FTarget.c_str(), W_OK) != 0)
            Refuse(FShownName, errno);
    }
    // A hidden name of its own in the same folder, so that the move stays
    // inside one file system and cannot meet another download's file.
    std::random_device seed;
    std::mt19937_64 random((static_cast<std::uint64_t>(seed()) << 32) ^ seed() ^
                           static_cast<std::uint64_t>(::getpid()));
    const std::string folder = FolderOf(FTarget);
    for (int attempt = 0;; ++attempt) {
        char suffix[17];
        std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(random()));
        FTempName = folder + ".zyn-download-" + suffix;
        try {
            FStream = std::make_unique<TFileStream>(FTempName, TFileStream::fmCreateNew);
            break;
        } catch (const EFileError& e) {
            struct stat taken {};
            if (::lstat(FTempName.c_str(), &taken) == 0 && attempt < 100)
                continue; // that name is taken; draw another
            // The reason the folder gave, under the name the caller knows.
            const std::string what = e.what();
            const std::size_t reason = what.rfind(": ");
            throw EFileError("Cannot create file \"" + FShownName + "\"" +
                             (reason == std::string::npos ? std::string() : what.substr(reason)));
        }
    }
}

TReplacingFile::~TReplacingFile() {
    if (FCommitted)
        return;
    FStream.reset();
    (void)::unlink(FTempName.c_str());
}

void TReplacingFile::Commit() {
    FStream->Close();
    struct stat st {};
    if (::stat(FTarget.c_str(), &st) == 0)
        (void)::chmod(FTempName.c_str(), st.st_mode & 07777);
    if (::rename(FTempName.c_str(), FTarget.c_str()) != 0)
        throw EFileError("Cannot replace file \"" + FShownName + "\": " + std::strerror(errno));
    FCommitted = true;
}

} // namespace zyn
