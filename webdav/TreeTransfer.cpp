// Whole-tree transfers: a queue of folders worked level by level, each
// collection listed with depth 1, each file through the client's own
// Upload or Download, every failure recorded beside the others.
#include "webdav/TreeTransfer.h"

#include "platform/Errors.h"
#include "platform/LocalTree.h"
#include "platform/PathEncode.h"
#include "platform/TcpClient.h"
#include "platform/UrlCode.h"

#include <deque>
#include <map>
#include <sys/stat.h>

namespace zyn {

namespace {

// Unwinds a run that has to end; the reason is in the result already.
struct TStop {};

std::string WithSlash(std::string Path) {
    if (Path.empty() || Path.back() != '/')
        Path += '/';
    return Path;
}

std::string LocalJoin(const std::string& Folder, const std::string& Name) {
    return WithSlash(Folder) + Name;
}

// The decoded last segment of a server path ("/dav/my%20docs/" gives "my docs").
std::string LastSegment(std::string_view Path) {
    while (!Path.empty() && Path.back() == '/')
        Path.remove_suffix(1);
    const std::size_t slash = Path.rfind('/');
    if (slash != std::string_view::npos)
        Path.remove_prefix(slash + 1);
    return UrlDecode(Path);
}

std::int64_t LocalSize(const std::string& Path) {
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 ? static_cast<std::int64_t>(st.st_size) : 0;
}

bool IsLocalFolder(const std::string& Path) {
    struct stat st {};
    return stat(Path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

} // namespace

// The state of one transfer: counts, the result, the client's settings to
// put back, and the hook that follows each exchange's bytes.
class TTreeTransfer::TRun {
public:
    TRun(TTreeTransfer& Owner)
        : FOwner(Owner), FDav(Owner.FDav), FBasePath(Owner.FDav.GetPath()),
          FOuterHook(Owner.FDav.FOnProgress) {
        if (FOwner.FRunning.exchange(true))
            throw EZynError("A transfer is already running");
        FOwner.FCancelled = false;
        FDav.FOnProgress = [this](TZynWebDav& Sender, const TTransferProgress& P) {
            if (FOuterHook)
                FOuterHook(Sender, P);
            // Only a file's body counts toward the tree's bytes, not a listing's.
            if (FFileInFlight)
                FInFlight = FSending ? P.Sent : P.Received;
            if (FOwner.FCancelled)
                throw ECancelled();
            Report();
        };
    }
    ~TRun() {
        FDav.FOnProgress = FOuterHook;
        FDav.SetPath(FBasePath);
        FOwner.FRunning = false;
    }
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    TTreeResult Result;

    // ---- the two directions ------------------------------------------------

    void UploadFiles(const std::vector<TLocalFile>& Files, const std::string& Prefix) {
        if (Files.empty())
            return;
        if (FDav.Selected() == nullptr) {
            // Upload needs a selection, and the listing tells which files are there.
            Begin(Prefix.empty() ? "." : Prefix);
            const bool listed = Exchange([&] {
                FDav.Refresh();
                return FDav.FStatusCode == 207;
            });
            if (!listed || FDav.Selected() == nullptr) {
                FailFiles(Files, Prefix,
                          listed ? "nothing is listed there" : Answered("the listing"));
                return;
            }
        }
        const std::map<std::string, std::int32_t> listed = ListedFiles();
        const std::int32_t self = FDav.ItemIndex();
        for (const TLocalFile& file : Files) {
            const std::string name = Prefix + file.Name;
            Begin(name);
            const auto it = listed.find(file.Name);
            FDav.SetItemIndex(it != listed.end() ? it->second : self);
            FSending = true;
            FFileInFlight = true;
            const bool done = Exchange([&] { return FDav.Upload(file.Path); });
            FFileInFlight = false;
            FinishFile(done, file.Size, file.Size);
        }
    }

    void UploadFolder(const TLocalFolder& Top) {
        struct TPending {
            const TLocalFolder* Folder;
            std::string Parent; // the server path the collection goes under
            std::string Name;   // its path in the tree
        };
        std::deque<TPending> pending{{&Top, WithSlash(FBasePath), Top.Name + "/"}};
        while (!pending.empty()) {
            const TPending at = pending.front();
            pending.pop_front();
            const TLocalFolder& folder = *at.Folder;
            Begin(at.Name);
            const std::string path = at.Parent + EncodeFileName(folder.Name) + "/";
            if (!MakeCollection(at, path)) {
                FProgress.BytesDone += folder.ByteCount();
                Fail(at.Name, FReason, folder.EntryCount());
                continue;
            }
            ++Result.FoldersDone;
            for (const TLocalSkip& skip : folder.Skipped)
                FailFile(at.Name + skip.Name, skip.Reason, 0);
            UploadFiles(folder.Files, at.Name);
            for (const TLocalFolder& sub : folder.Folders)
                pending.push_back({&sub, path, at.Name + sub.Name + "/"});
        }
    }

    void DownloadFiles(const std::vector<TResourcePtr>& Files, const std::string& LocalFolder,
                       const std::string& Prefix) {
        for (const TResourcePtr& file : Files) {
            const std::string name = Prefix + file->FName;
            Begin(name);
            if (!IsSafeLocalName(file->FName)) {
                FailFile(name, "not a safe local name: not written", 0);
                continue;
            }
            const std::int64_t size = std::max<std::int64_t>(file->FContentLength, 0);
            if (FDav.GetResource(file->FListIndex) != file) {
                FailFile(name, "no longer listed", size);
                continue;
            }
            FDav.SetItemIndex(file->FListIndex);
            const std::string target = LocalJoin(LocalFolder, file->FName);
            FSending = false;
            FFileInFlight = true;
            const bool done = Exchange([&] {
                RefuseLocalLink(target);
                return FDav.Download(target);
            });
            FFileInFlight = false;
            FinishFile(done, size, done ? LocalSize(target) : 0);
        }
    }

    void DownloadCollection(const std::string& ServerPath, const std::string& LocalFolder,
                            const std::string& Name) {
        struct TPending {
            std::string ServerPath;
            std::string LocalPath;
            std::string Name;
        };
        std::deque<TPending> pending{{ServerPath, LocalJoin(LocalFolder, Name), Name + "/"}};
        while (!pending.empty()) {
            const TPending at = pending.front();
            pending.pop_front();
            Begin(at.Name);
            try {
                MakeLocalFolder(at.LocalPath);
            } catch (const EFileError& e) {
                Fail(at.Name, e.what(), 0);
                continue;
            }
            FDav.SetPath(at.ServerPath);
            Result.ListingChanged = true;
            const bool listed = Exchange([&] {
                FDav.Refresh();
                return FDav.FStatusCode == 207;
            });
            if (!listed) {
                Fail(at.Name, Answered("the listing"), 0);
                continue;
            }
            ++Result.FoldersDone;
            std::vector<TResourcePtr> files;
            for (const TCustomResourceManager::TEntry& entry : FDav.Resources()) {
                const TResourcePtr& r = entry.Object;
                if (r->FName == ".")
                    continue; // the collection itself
                if (!IsDirectory(*r)) {
                    files.push_back(r);
                    ++Result.FilesKnown;
                    FProgress.BytesKnown += std::max<std::int64_t>(r->FContentLength, 0);
                } else if (!IsSafeLocalName(r->FName)) {
                    Fail(at.Name + r->FName + "/", "not a safe local name: not written", 0);
                } else {
                    pending.push_back(
                        {r->FPath, LocalJoin(at.LocalPath, r->FName), at.Name + r->FName + "/"});
                }
            }
            DownloadFiles(files, at.LocalPath, at.Name);
        }
    }

    // ---- counting ----------------------------------------------------------

    void KnowFiles(std::int64_t Files, std::int64_t Bytes) {
        Result.FilesKnown += Files;
        FProgress.BytesKnown += Bytes;
    }

    void Fail(const std::string& Name, const std::string& Reason, std::int64_t Files) {
        Result.Failures.push_back({Name, Reason, Files});
        FProgress.FilesDone += Files;
        Report();
    }

    // The last report, with the totals.
    void Finish() {
        FProgress.Current.clear();
        try {
            Report();
        } catch (const ECancelled&) {
            Result.Cancelled = true;
        }
    }

    void Stop(const std::string& Reason) {
        Result.StoppedBy = Reason;
        throw TStop();
    }
    void StopCancelled() {
        Result.Cancelled = true;
        throw TStop();
    }

private:
    void Begin(const std::string& Name) {
        if (FOwner.FCancelled)
            StopCancelled();
        FProgress.Current = Name;
        FInFlight = 0;
        Report();
    }

    void Report() {
        if (!FOwner.FOnProgress)
            return;
        TTreeProgress p = FProgress;
        p.FilesKnown = Result.FilesKnown;
        p.BytesDone += FInFlight;
        FOwner.FOnProgress(p);
    }

    void FailFile(const std::string& Name, const std::string& Reason, std::int64_t Bytes) {
        FProgress.BytesDone += Bytes;
        Fail(Name, Reason, 1);
    }

    void FailFiles(const std::vector<TLocalFile>& Files, const std::string& Prefix,
                   const std::string& Reason) {
        for (const TLocalFile& file : Files)
            FailFile(Prefix + file.Name, Reason, file.Size);
    }

    void FinishFile(bool Done, std::int64_t Known, std::int64_t Moved) {
        FInFlight = 0;
        if (Done) {
            ++Result.FilesDone;
            Result.BytesDone += Moved;
            ++FProgress.FilesDone;
            FProgress.BytesDone += Known;
            Report();
        } else {
            FailFile(FProgress.Current, FReason, Known);
        }
    }

    std::string StatusReason() const {
        if (FDav.FStatusCode <= 0)
            return "no HTTP answer";
        std::string text = std::to_string(FDav.FStatusCode);
        if (!FDav.FStatusText.empty())
            text += " " + FDav.FStatusText;
        return text;
    }

    // Why the last Exchange failed, for a step that is not the item itself.
    std::string Answered(const std::string& What) const {
        return FAnswered ? What + " answered " + FReason : FReason;
    }

    // The listed non-collections of the client's list, by name.
    std::map<std::string, std::int32_t> ListedFiles() const {
        std::map<std::string, std::int32_t> files;
        for (const TCustomResourceManager::TEntry& entry : FDav.Resources())
            if (!IsDirectory(*entry.Object))
                files.emplace(entry.Object->FName, entry.Object->FListIndex);
        return files;
    }

    // MKCOL of the folder's collection, then its listing, which tells that
    // the collection is there (a 405 too) and makes the selection Upload
    // needs. False with the reason in FReason.
    template <class P> bool MakeCollection(const P& At, const std::string& Path) {
        FDav.SetPath(At.Parent);
        if (!Exchange([&] {
                return FDav.CreateCollection(At.Folder->Name) || FDav.FStatusCode == 405;
            })) {
            FReason = Answered("MKCOL");
            return false;
        }
        const bool created = FDav.FStatusCode == 201;
        const std::string mkcol = StatusReason();
        FDav.SetPath(Path);
        Result.ListingChanged = true;
        if (!Exchange([&] {
                FDav.Refresh();
                return FDav.FStatusCode == 207;
            })) {
            FReason = Answered("the listing");
            return false;
        }
        TResourcePtr self;
        for (const TCustomResourceManager::TEntry& entry : FDav.Resources())
            if (entry.Object->FName == ".") {
                self = entry.Object;
                break;
            }
        if (self != nullptr)
            FDav.SetItemIndex(self->FListIndex);
        if (self == nullptr || !IsDirectory(*self)) {
            FReason = created ? "the new collection is not listed" : "MKCOL answered " + mkcol;
            return false;
        }
        return true;
    }

    // Runs Step, one operation of the client; true when it answered as
    // wished. Otherwise FReason tells why and the item fails, unless the
    // failure is the connection's, the credentials' or a cancel, which end
    // the run.
    template <class F> bool Exchange(F&& Step) {
        FReason.clear();
        FAnswered = false;
        if (FOwner.FCancelled)
            StopCancelled();
        // The connection is made here, so that a failure to make it (the
        // server gone, its certificate) ends the run, while a failure in
        // the middle of an exchange is that item's.
        TTcpClient& client = FDav.Client();
        if (client.Connected() && client.IsStale())
            client.Disconnect();
        if (!client.Connected()) {
            try {
                FDav.Connect();
            } catch (const ECancelled&) {
                StopCancelled();
            } catch (const EZynError& e) {
                Stop(e.what());
            }
        }
        try {
            if (Step())
                return true;
        } catch (const ECancelled&) {
            StopCancelled();
        } catch (const ETimeoutError& e) {
            // A server that stalls would make every next file wait as long.
            Stop(e.what());
        } catch (const EZynError& e) {
            // A cut answer, a broken one, a local file: this item only. The
            // connection was dropped where it has to be; the next item's
            // connect tells whether the server is still there.
            FReason = e.what();
            return false;
        }
        FReason = StatusReason();
        FAnswered = true;
        if (FDav.FStatusCode == 401 || FDav.FStatusCode == 407)
            Stop(FReason);
        return false;
    }

    TTreeTransfer& FOwner;
    TZynWebDav& FDav;
    const std::string FBasePath;
    const TZynWebDav::TProgressEvent FOuterHook;
    TTreeProgress FProgress;
    std::int64_t FInFlight = 0; // body bytes of the exchange in flight
    bool FSending = false;
    bool FFileInFlight = false; // the exchange in flight moves a file's body
    std::string FReason;        // why the last Exchange failed
    bool FAnswered = false;     // FReason is the server's answer, not an error
};

TTreeResult TTreeTransfer::UploadFolder(const std::string& LocalFolder) {
    const TLocalFolder folder = ScanLocalFolder(LocalFolder);
    if (folder.Name.empty())
        throw EFileError("Cannot upload folder \"" + LocalFolder + "\": it has no name");
    TRun run(*this);
    run.KnowFiles(folder.EntryCount(), folder.ByteCount());
    try {
        run.UploadFolder(folder);
    } catch (const TStop&) {
    } catch (const ECancelled&) {
        run.Result.Cancelled = true; // raised by FOnProgress between two exchanges
    }
    run.Finish();
    return run.Result;
}

TTreeResult TTreeTransfer::UploadItems(const std::vector<std::string>& LocalPaths) {
    std::vector<TLocalFile> files;
    std::vector<TLocalFolder> folders;
    std::vector<TLocalSkip> skipped;
    for (const std::string& path : LocalPaths) {
        const std::string name = ExtractFileName(path);
        struct stat st {};
        if (stat(path.c_str(), &st) != 0) {
            skipped.push_back({name, "cannot be read"});
        } else if (S_ISDIR(st.st_mode)) {
            try {
                folders.push_back(ScanLocalFolder(path));
                if (folders.back().Name.empty())
                    throw EFileError("Cannot upload folder \"" + path + "\": it has no name");
            } catch (const EFileError& e) {
                folders.pop_back();
                skipped.push_back({name + "/", e.what()});
            }
        } else if (S_ISREG(st.st_mode)) {
            files.push_back({path, name, static_cast<std::int64_t>(st.st_size)});
        } else {
            skipped.push_back({name, "not a regular file: skipped"});
        }
    }
    TRun run(*this);
    std::int64_t count = static_cast<std::int64_t>(files.size() + skipped.size());
    std::int64_t bytes = 0;
    for (const TLocalFile& f : files)
        bytes += f.Size;
    for (const TLocalFolder& f : folders) {
        count += f.EntryCount();
        bytes += f.ByteCount();
    }
    run.KnowFiles(count, bytes);
    try {
        for (const TLocalSkip& s : skipped)
            run.Fail(s.Name, s.Reason, 1);
        run.UploadFiles(files, "");
        for (const TLocalFolder& f : folders)
            run.UploadFolder(f);
    } catch (const TStop&) {
    } catch (const ECancelled&) {
        run.Result.Cancelled = true; // raised by FOnProgress between two exchanges
    }
    run.Finish();
    return run.Result;
}

TTreeResult TTreeTransfer::DownloadCollection(const std::string& LocalFolder) {
    FDav.RequireSelection();
    const TResourcePtr selected = FDav.Selected();
    if (!IsDirectory(*selected))
        throw ERequestError("\"" + selected->FName + "\" is not a collection");
    if (!IsLocalFolder(LocalFolder))
        throw EFileError("Cannot write into folder \"" + LocalFolder + "\": Not a directory");
    // The top folder is the one thing a failure ends before anything is sent.
    const std::string name =
        selected->FName == "." ? LastSegment(selected->FPath) : selected->FName;
    if (!IsSafeLocalName(name))
        throw EFileError("Cannot create folder \"" + name + "\": not a safe local name");
    MakeLocalFolder(LocalJoin(LocalFolder, name));
    return DownloadItems({selected}, LocalFolder);
}

TTreeResult TTreeTransfer::DownloadItems(const std::vector<TResourcePtr>& Resources,
                                         const std::string& LocalFolder) {
    if (!IsLocalFolder(LocalFolder))
        throw EFileError("Cannot write into folder \"" + LocalFolder + "\": Not a directory");
    std::vector<TResourcePtr> files;
    std::vector<TResourcePtr> collections;
    std::int64_t bytes = 0;
    for (const TResourcePtr& r : Resources) {
        if (r == nullptr)
            continue;
        if (IsDirectory(*r)) {
            collections.push_back(r);
        } else {
            files.push_back(r);
            bytes += std::max<std::int64_t>(r->FContentLength, 0);
        }
    }
    TRun run(*this);
    run.KnowFiles(static_cast<std::int64_t>(files.size()), bytes);
    try {
        run.DownloadFiles(files, LocalFolder, "");
        for (const TResourcePtr& c : collections) {
            const std::string name = c->FName == "." ? LastSegment(c->FPath) : c->FName;
            if (!IsSafeLocalName(name)) {
                run.Fail(name + "/", "not a safe local name: not written", 0);
                continue;
            }
            run.DownloadCollection(c->FPath, LocalFolder, name);
        }
    } catch (const TStop&) {
    } catch (const ECancelled&) {
        run.Result.Cancelled = true; // raised by FOnProgress between two exchanges
    }
    run.Finish();
    return run.Result;
}

void TTreeTransfer::Cancel() noexcept {
    if (!FRunning)
        return;
    FCancelled = true;
    FDav.Cancel();
}

} // namespace zyn
