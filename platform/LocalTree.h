#pragma once
// The local side of whole-tree transfers: a folder read as an upload sends
// it, and the checks that keep a download's names from a server inside the
// folder it writes into.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zyn {

// A file of a scanned folder: where it is and the name it is sent under.
struct TLocalFile {
    std::string Path; // the local path (a symbolic link's own path, for a link to a file)
    std::string Name; // its name in the folder
    std::int64_t Size = 0;
};

// An entry of a scanned folder that is not sent, and why ("not a regular
// file: skipped").
struct TLocalSkip {
    std::string Name;
    std::string Reason;
};

// A local folder with what an upload sends of it: its regular files
// (and links to regular files inside the scanned tree), its sub-folders,
// and the entries it leaves out.
struct TLocalFolder {
    std::string Path;
    std::string Name;
    std::vector<TLocalFile> Files;
    std::vector<TLocalFolder> Folders;
    std::vector<TLocalSkip> Skipped;

    // Files and skipped entries of this folder and all below it.
    std::int64_t EntryCount() const;
    // Bytes of the files of this folder and all below it.
    std::int64_t ByteCount() const;
};

// Reads the folder Path and everything below it, entries in name order.
// Symbolic links are not followed out of the folder: a link to a regular
// file inside it is taken as a file, a link to a folder, a link leading
// outside and a link to nothing are skipped; so are FIFOs, sockets and
// devices, and sub-folders that cannot be read. Raises EFileError when Path
// is no folder or cannot be read.
TLocalFolder ScanLocalFolder(const std::string& Path);

// Whether Name may become a file or folder name in a local folder: not
// empty, not "." or "..", without "/" or NUL, at most 255 bytes. Names from
// a server that fail it are never written.
bool IsSafeLocalName(std::string_view Name);

// Makes the folder Path, or uses it when a folder (not a link to one) is
// there already. Raises EFileError otherwise.
void MakeLocalFolder(const std::string& Path);

// Raises EFileError when Path exists as a symbolic link or a folder: a file
// written there would land elsewhere or could not replace it.
void RefuseLocalLink(const std::string& Path);

} // namespace zyn
