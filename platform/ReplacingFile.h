#pragma once
// A new content for a local file, written beside it and moved over it only
// when complete, so that a failed or refused transfer leaves the file as it
// was (absent, or with its old content).
#include "platform/Streams.h"

#include <memory>
#include <string>

namespace zyn {

class TReplacingFile {
public:
    // Creates an empty temporary file in Target's folder. Raises EFileError
    // naming Target when it could not be written there: a folder that is
    // missing or not writable, a Target that is a directory or another file
    // that is no regular file (a named pipe, a device), or an existing
    // Target that may not be written. A symbolic link is followed, so the
    // file it points at gets the new content and the link stays.
    explicit TReplacingFile(const std::string& Target);
    // Removes the temporary file unless Commit moved it into place.
    ~TReplacingFile();
    TReplacingFile(const TReplacingFile&) = delete;
    TReplacingFile& operator=(const TReplacingFile&) = delete;

    // Where the new content goes until Commit.
    TFileStream& Stream() { return *FStream; }
    // Closes the temporary file and moves it over Target (with the old
    // file's permissions when there was one). Raises EFileError when the
    // move fails; the temporary file is then removed.
    void Commit();

private:
    std::string FTarget;    // the file that is replaced (a link's destination)
    std::string FShownName; // the name the caller gave, for messages
    std::string FTempName;
    std::unique_ptr<TFileStream> FStream;
    bool FCommitted = false;
};

} // namespace zyn
