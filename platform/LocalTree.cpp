#include "platform/LocalTree.h"

#include "platform/Errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <sys/stat.h>

namespace zyn {

namespace {

std::string Joined(const std::string& Folder, const std::string& Name) {
    if (!Folder.empty() && Folder.back() == '/')
        return Folder + Name;
    return Folder + "/" + Name;
}

// The path with every link resolved, or "" when it leads nowhere.
std::string RealPath(const std::string& Path) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(Path.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : std::string();
}

bool Inside(const std::string& Path, const std::string& Root) {
    if (Root == "/" || Path == Root)
        return true;
    return Path.size() > Root.size() && Path.compare(0, Root.size(), Root) == 0 &&
           Path[Root.size()] == '/';
}

std::vector<std::string> EntryNames(const std::string& Path, int& Error) {
    std::vector<std::string> names;
    DIR* dir = opendir(Path.c_str());
    if (dir == nullptr) {
        Error = errno;
        return names;
    }
    while (const dirent* e = readdir(dir)) {
        const std::string name = e->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    closedir(dir);
    std::sort(names.begin(), names.end());
    Error = 0;
    return names;
}

void Scan(TLocalFolder& Folder, const std::string& Root) {
    int error = 0;
    for (const std::string& name : EntryNames(Folder.Path, error)) {
        const std::string path = Joined(Folder.Path, name);
        struct stat st {};
        if (lstat(path.c_str(), &st) != 0) {
            Folder.Skipped.push_back({name, std::strerror(errno)});
            continue;
        }
        if (S_ISLNK(st.st_mode)) {
            const std::string real = RealPath(path);
            struct stat target {};
            if (real.empty() || stat(real.c_str(), &target) != 0)
                Folder.Skipped.push_back({name, "symbolic link to nothing: skipped"});
            else if (!Inside(real, Root))
                Folder.Skipped.push_back({name, "symbolic link out of the folder: not followed"});
            else if (S_ISDIR(target.st_mode))
                Folder.Skipped.push_back({name, "symbolic link to a folder: not followed"});
            else if (!S_ISREG(target.st_mode))
                Folder.Skipped.push_back({name, "not a regular file: skipped"});
            else
                Folder.Files.push_back({path, name, static_cast<std::int64_t>(target.st_size)});
        } else if (S_ISDIR(st.st_mode)) {
            TLocalFolder sub;
            sub.Path = path;
            sub.Name = name;
            int subError = 0;
            (void)EntryNames(path, subError);
            if (subError != 0) {
                Folder.Skipped.push_back({name + "/", std::strerror(subError)});
                continue;
            }
            Scan(sub, Root);
            Folder.Folders.push_back(std::move(sub));
        } else if (S_ISREG(st.st_mode)) {
            Folder.Files.push_back({path, name, static_cast<std::int64_t>(st.st_size)});
        } else {
            Folder.Skipped.push_back({name, "not a regular file: skipped"});
        }
    }
}

} // namespace

std::int64_t TLocalFolder::EntryCount() const {
    std::int64_t n = static_cast<std::int64_t>(Files.size() + Skipped.size());
    for (const TLocalFolder& f : Folders)
        n += f.EntryCount();
    return n;
}

std::int64_t TLocalFolder::ByteCount() const {
    std::int64_t n = 0;
    for (const TLocalFile& f : Files)
        n += f.Size;
    for (const TLocalFolder& f : Folders)
        n += f.ByteCount();
    return n;
}

TLocalFolder ScanLocalFolder(const std::string& Path) {
    if (Path.find('\0') != std::string::npos)
        throw EFileError("Cannot read folder \"" + Path + "\": the name holds a NUL byte");
    struct stat st {};
    if (stat(Path.c_str(), &st) != 0)
        throw EFileError("Cannot read folder \"" + Path + "\": " + std::strerror(errno));
    if (!S_ISDIR(st.st_mode))
        throw EFileError("Cannot read folder \"" + Path + "\": Not a directory");
    int error = 0;
    (void)EntryNames(Path, error);
    if (error != 0)
        throw EFileError("Cannot read folder \"" + Path + "\": " + std::strerror(error));
    // The root is taken as the user named it, a link to a folder too; below
    // it no link leads out.
    const std::string root = RealPath(Path);
    TLocalFolder folder;
    folder.Path = Path;
    // Named as the user named it (a link's own name too); "." and the like
    // by the folder they stand for.
    std::string given = Path;
    while (given.size() > 1 && given.back() == '/')
        given.pop_back();
    folder.Name = given.substr(given.rfind('/') + 1);
    if (folder.Name.empty() || folder.Name == "." || folder.Name == "..")
        folder.Name = root.substr(root.rfind('/') + 1);
    Scan(folder, root);
    return folder;
}

bool IsSafeLocalName(std::string_view Name) {
    return !Name.empty() && Name != "." && Name != ".." && Name.size() <= 255 &&
           Name.find('/') == std::string_view::npos && Name.find('\0') == std::string_view::npos;
}

void MakeLocalFolder(const std::string& Path) {
    if (mkdir(Path.c_str(), 0777) == 0)
        return;
    const int error = errno;
    struct stat st {};
    if (error == EEXIST && lstat(Path.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return;
        throw EFileError("Cannot create folder \"" + Path + "\": " +
                         (S_ISLNK(st.st_mode) ? "a symbolic link is there" : "a file is there"));
    }
    throw EFileError("Cannot create folder \"" + Path + "\": " + std::strerror(error));
}

void RefuseLocalLink(const std::string& Path) {
    struct stat st {};
    if (lstat(Path.c_str(), &st) != 0)
        return;
    if (S_ISLNK(st.st_mode))
        throw EFileError("Cannot create file \"" + Path + "\": a symbolic link is there");
    if (S_ISDIR(st.st_mode))
        throw EFileError("Cannot create file \"" + Path + "\": a folder is there");
}

} // namespace zyn
