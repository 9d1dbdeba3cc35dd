// Lists a WebDAV collection, downloads one file of it and uploads one.
//   list-and-transfer HOST PORT PATH DOWNLOAD-NAME LOCAL-UPLOAD-FILE [USER PASSWORD]
#include <zynwebdav/platform/Errors.h>
#include <zynwebdav/webdav/ZynResManager.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 6) {
        std::fprintf(stderr, "usage: %s HOST PORT PATH DOWNLOAD-NAME UPLOAD-FILE [USER PASSWORD]\n",
                     argv[0]);
        return 2;
    }
    zyn::TZynWebDav dav;
    dav.SetHost(argv[1]); // also resets the base path to "/"
    dav.SetPort(std::stoi(argv[2]));
    if (argc >= 8) {
        dav.SetUser(argv[6]);
        dav.SetPassword(argv[7]);
    }
    dav.SetPath(argv[3]);
    try {
        dav.Refresh(); // PROPFIND, depth 1
        if (dav.FStatusCode != 207) {
            std::fprintf(stderr, "listing failed: %s\n", dav.FStatusLine.c_str());
            return 1;
        }
        int wanted = -1;
        for (int i = 0; i < dav.Count(); ++i) {
            const auto res = dav.GetResource(i);
            std::printf("%-4s %10lld  %s\n", zyn::IsDirectory(*res) ? "dir" : "file",
                        static_cast<long long>(res->FContentLength), res->FName.c_str());
            if (res->FName == argv[4])
                wanted = i;
        }
        if (wanted < 0) {
            std::fprintf(stderr, "%s is not listed\n", argv[4]);
            return 1;
        }
        dav.SetItemIndex(wanted); // the operations act on the selected resource
        if (!dav.Download(argv[4]))
            return std::fprintf(stderr, "download: %s\n", dav.FStatusLine.c_str()), 1;
        // The upload lands under the base path with the local file's own name.
        if (!dav.Upload(argv[5]))
            return std::fprintf(stderr, "upload: %s\n", dav.FStatusLine.c_str()), 1;
        std::printf("downloaded %s, uploaded %s\n", argv[4], argv[5]);
    } catch (const zyn::EZynError& e) {
        std::fprintf(stderr, "error: %s\n", e.what());
        return 1;
    }
    return 0;
}
