#pragma once
// What the tests of the program's memory share: settings in a temporary
// folder (never the user's), the window with its memory attached as the
// program attaches it, a listing answer, and a search of every file written.
#include "WindowFixture.h"

#include "app/SiteMemory.h"
#include "tests/support/CannedAnswers.h"
#include "tests/support/TestKit.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

#include <filesystem>

namespace zyn::test {

// A 207 listing of /dav/ with the collection alone.
inline std::string ListingAnswer() {
    const std::string body = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                             "<D:multistatus xmlns:D=\"DAV:\"><D:response><D:href>/dav/</D:href>"
                             "<D:propstat><D:prop><D:resourcetype><D:collection/></D:resourcetype>"
                             "</D:prop><D:status>HTTP/1.1 200 OK</D:status></D:propstat>"
                             "</D:response></D:multistatus>\n";
    return Http("207 Multi-Status", body);
}

// The program's settings file as it lies in a configuration folder.
inline QString SettingsFileIn(const TempDir& Dir) {
    return QString::fromStdString(Dir.Path()) + QStringLiteral("/zynwebdav/zynwebdav-demo.conf");
}
inline QString PinsFileIn(const TempDir& Dir) {
    return QString::fromStdString(Dir.Path()) +
           QStringLiteral("/zynwebdav/trusted-certificates.conf");
}
inline std::unique_ptr<QSettings> SettingsIn(const TempDir& Dir) {
    return std::make_unique<QSettings>(SettingsFileIn(Dir), QSettings::IniFormat);
}

struct TRemembering {
    std::unique_ptr<TfrmMain> Window;
    TSiteMemory* Memory = nullptr;
    TfrmMain* operator->() const { return Window.get(); }
    // Closes the window as the user does (the memory writes then).
    void Close() {
        Window->close();
        Window.reset();
    }
};

// The window as the program opens it: the memory attached before it shows.
// Dir nullptr: started with --no-settings.
inline TRemembering OpenRemembering(TFakeDialogs& Dialogs, const TempDir* Dir,
                                    bool UseKeyring = false) {
    TRemembering r;
    r.Window = std::make_unique<TfrmMain>();
    r.Window->SetDialogs(&Dialogs);
    r.Memory = new TSiteMemory(*r.Window, Dir ? SettingsIn(*Dir) : nullptr, UseKeyring);
    r.Window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(r.Window.get()));
    return r;
}

// The files below Dir that hold Bytes.
inline std::vector<std::string> FilesHolding(const TempDir& Dir, const QByteArray& Bytes) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Dir.Path()))
        if (entry.is_regular_file() &&
            QByteArray::fromStdString(ReadFile(entry.path().string())).contains(Bytes))
            found.push_back(entry.path().string());
    return found;
}

inline int FileCount(const std::string& Folder) {
    int n = 0;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(Folder))
        n += entry.is_regular_file() ? 1 : 0;
    return n;
}

// Chooses an entry of the host box's list with the mouse, as a user does.
inline void ChooseHostEntry(TfrmMain& W, int Index) {
    W.edHost->showPopup();
    QAbstractItemView* list = W.edHost->view();
    const QModelIndex item = list->model()->index(Index, 0);
    list->scrollTo(item);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(item).center());
    QCoreApplication::processEvents();
}

} // namespace zyn::test
