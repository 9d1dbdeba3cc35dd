#pragma once
// Whole trees up and down: a local folder uploaded as a collection with
// everything in it, a collection downloaded into a local folder, and
// several files and folders (or listed resources) at once. Each file goes
// through the client's own operations (Refresh at depth 1, CreateCollection,
// Upload, Download), so whatever they do for one file they do for every one.
#include "platform/Export.h"
#include "webdav/ZynResManager.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zyn {

// One file or folder of a transfer that did not happen, and why. Name is
// its path in the tree from the top folder's name on ("project/docs/a.txt";
// a folder ends with "/"); Reason is the server's answer ("403 Forbidden")
// or an error's message. Files counts the files that did not go because of
// it (1 for a file; every file below a folder that could not be made).
struct TTreeFailure {
    std::string Name;
    std::string Reason;
    std::int64_t Files = 1;
};

// How far a transfer has come; the known totals grow as folders are
// listed. FilesDone counts the files finished, transferred or failed.
struct TTreeProgress {
    std::string Current; // the file or folder in hand, named as in TTreeFailure
    std::int64_t FilesDone = 0;
    std::int64_t FilesKnown = 0;
    std::int64_t BytesDone = 0;
    std::int64_t BytesKnown = 0;
};

// The summary of a transfer: what was done, what failed and why.
struct ZYN_API TTreeResult {
    std::int64_t FilesDone = 0;   // transferred whole
    std::int64_t FilesKnown = 0;  // every file met, transferred or not
    std::int64_t FoldersDone = 0; // collections or local folders made or found
    std::int64_t BytesDone = 0;   // bytes of the files transferred
    std::vector<TTreeFailure> Failures;
    // Ended early: by Cancel, or by a failure of the connection or of the
    // credentials (its reason in StoppedBy). What was not reached then counts
    // as not transferred where it was known.
    bool Cancelled = false;
    std::string StoppedBy;
    // The client's list no longer holds the base path's listing (a deeper
    // level was listed): a caller that shows the list lists it again.
    bool ListingChanged = false;

    std::int64_t FilesNotDone() const { return FilesKnown - FilesDone; }
    bool Complete() const { return Failures.empty() && !Cancelled && StoppedBy.empty(); }
};

// Runs whole-tree transfers on one client, over its one kept-alive
// connection. A failure of one file or folder is recorded and the rest goes
// on; a failure of the connection (no connection to be had, a time-out,
// the certificate) or an answer refusing the credentials (401, 407) ends the
// transfer, and so does Cancel. The files finished stay; the one in flight
// is not left half: a download appears only whole, a cut upload is the
// server's to discard. The client's base path is as before at the end; its
// list and selection are those of the last level listed. Not copyable; one
// transfer at a time, on the client's thread, but for Cancel.
class ZYN_API TTreeTransfer {
public:
    explicit TTreeTransfer(TZynWebDav& Dav) : FDav(Dav) {}
    TTreeTransfer(const TTreeTransfer&) = delete;
    TTreeTransfer& operator=(const TTreeTransfer&) = delete;

    // The local folder LocalFolder as a collection of its name under the
    // base path (MKCOL; an existing collection is used as it is, a 405 then
    // being no failure), then level by level its sub-folders (MKCOL) and
    // files (PUT), each name encoded as Upload encodes it. Every collection
    // is listed (depth 1) before its files go, so a file already there is
    // the selected resource while it is replaced. Links are not followed
    // out of the folder; FIFOs, devices and other special files are skipped
    // and reported. Raises EFileError when LocalFolder is no readable folder
    // (nothing sent).
    TTreeResult UploadFolder(const std::string& LocalFolder);
    // The selected collection's tree into a new folder of its name under
    // LocalFolder (an existing folder of that name is used): each level
    // listed with depth 1, never deeper, every file through Download (a file
    // appears only whole). A name from the server that is no safe local
    // name (IsSafeLocalName: "..", "a/b", absolute paths) is never written
    // but reported, and no file replaces a symbolic link. Raises
    // ESelectionError when nothing is selected, ERequestError when the
    // selection is no collection, EFileError when LocalFolder is no folder
    // or the top folder cannot be made (nothing sent).
    TTreeResult DownloadCollection(const std::string& LocalFolder);

    // Several local files and folders at once into the base path: the files
    // first (through Upload, the listed one of the same name selected), then
    // each folder as UploadFolder sends it; anything else is skipped and
    // reported. Lists the base path first when nothing is selected.
    TTreeResult UploadItems(const std::vector<std::string>& LocalPaths);
    // Several listed resources at once into the local folder LocalFolder:
    // the files first (each must still be in the client's list), then each
    // collection as DownloadCollection takes it. Raises EFileError when
    // LocalFolder is no folder.
    TTreeResult DownloadItems(const std::vector<TResourcePtr>& Resources,
                              const std::string& LocalFolder);

    // Ends the running transfer as soon as it can: the exchange in flight
    // ends within milliseconds, nothing more is sent, and the transfer
    // returns its result with Cancelled set. Any thread; never blocks. A
    // call while none runs has no effect.
    void Cancel() noexcept;

    // Told how far the transfer has come: when a file or folder begins and
    // ends, and during each exchange at the client's progress pace. Runs on
    // the transfer's thread; ECancelled raised in it cancels the transfer,
    // any other error it raises fails the item in hand.
    std::function<void(const TTreeProgress&)> FOnProgress;

private:
    class TRun;
    TZynWebDav& FDav;
    std::atomic<bool> FCancelled{false};
    std::atomic<bool> FRunning{false};
};

} // namespace zyn
