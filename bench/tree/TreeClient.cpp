// Whole-tree transfers with the client, the way the window runs them:
// Connect, list /dav/, then UploadFolder, or select a collection and
// DownloadCollection; and the tree the benchmark sends.
//
//   zyn-bench-tree upload HOST PORT LOCAL_FOLDER
//   zyn-bench-tree download HOST PORT NAME LOCAL_FOLDER
//   zyn-bench-tree make LOCAL_FOLDER FOLDERS FILES BYTES
//       (FOLDERS sub-folders d00, d01, ... of FILES files f000, ... of BYTES bytes each)
//
// Exits 0 only when the whole tree went.
#include "webdav/TreeTransfer.h"

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

void ListDav(zyn::TZynWebDav& Dav, const char* Host, const char* Port) {
    Dav.SetHost(Host);
    Dav.SetPort(std::atoi(Port));
    Dav.SetPath("/dav/");
    Dav.Connect();
    Dav.Refresh();
}

int Report(const zyn::TTreeResult& R) {
    for (const zyn::TTreeFailure& f : R.Failures)
        std::fprintf(stderr, "%s: %s\n", f.Name.c_str(), f.Reason.c_str());
    if (!R.StoppedBy.empty())
        std::fprintf(stderr, "stopped: %s\n", R.StoppedBy.c_str());
    return R.Complete() ? 0 : 1;
}

void Make(const std::string& Top, int Folders, int Files, std::size_t Bytes) {
    std::string content(Bytes, '\0');
    for (std::size_t i = 0; i < Bytes; ++i)
        content[i] = static_cast<char>('a' + i % 26);
    for (int d = 0; d < Folders; ++d) {
        char folder[16];
        std::snprintf(folder, sizeof folder, "d%02d", d);
        std::filesystem::create_directories(Top + "/" + folder);
        for (int f = 0; f < Files; ++f) {
            char file[16];
            std::snprintf(file, sizeof file, "f%03d", f);
            content[0] = static_cast<char>('A' + (d + f) % 26); // no two alike
            std::ofstream(Top + "/" + folder + "/" + file, std::ios::binary) << content;
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    try {
        const std::string mode = argc > 1 ? argv[1] : "";
        if (mode == "make" && argc == 6) {
            Make(argv[2], std::atoi(argv[3]), std::atoi(argv[4]),
                 static_cast<std::size_t>(std::strtoull(argv[5], nullptr, 10)));
            return 0;
        }
        zyn::TZynWebDav dav;
        if (mode == "upload" && argc == 5) {
            ListDav(dav, argv[2], argv[3]);
            return Report(zyn::TTreeTransfer(dav).UploadFolder(argv[4]));
        }
        if (mode == "download" && argc == 6) {
            ListDav(dav, argv[2], argv[3]);
            for (const auto& entry : dav.Resources())
                if (entry.Object->FName == argv[4])
                    dav.SetItemIndex(entry.Object->FListIndex);
            return Report(zyn::TTreeTransfer(dav).DownloadCollection(argv[5]));
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    std::fprintf(stderr,
                 "usage: %s upload HOST PORT FOLDER | download HOST PORT NAME FOLDER |"
                 " make FOLDER FOLDERS FILES BYTES\n",
                 argv[0]);
    return 2;
}
