// The window's Rename, Move to… and Copy to…, and the questions that writes
// raise after their exchange: replace an existing target, replace a file
// that changed on the server since the listing.
#include "app/WriteCommands.h"

#include "app/ErrorGuard.h"
#include "app/ExchangeRunner.h"
#include "app/UnDAVmain.h"
#include "app/Utf8.h"
#include "platform/DotSegments.h"
#include "platform/Errors.h"
#include "platform/PathEncode.h"
#include "platform/UrlCode.h"
#include "webdav/MemberFailures.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>
#include <QTreeView>

#include <vector>

namespace zyn {

namespace {

std::string Bytes(const QString& Text) {
    return Text.toUtf8().toStdString();
}

// Tells whether the last request carried a condition on the file's state, so that UploadAsking can
// tell a 412 caused by such a condition from another one. rfind(..., 0) == 0 is a prefix test, and
// it minds the case of the header name.
bool SentEntityCondition(const TZynWebDav& Dav) {
    for (int i = 0; i < Dav.FRequestHeaders.Count(); ++i)
        if (Dav.FRequestHeaders[i].rfind("If-Match:", 0) == 0 ||
            Dav.FRequestHeaders[i].rfind("If-None-Match:", 0) == 0)
            return true;
    return false;
}

} // namespace

// Only Name is encoded here; the parent part is taken from R.FPath as it stands there.
std::string RenameTarget(const TResource& R, const std::string& Name) {
    if (Name.empty() || Name == "." || Name == "..")
        throw ERequestError("\"" + Name + "\" is no name");
    return ParentPath(R.FPath) + EncodeFileName(Name) + (IsDirectory(R) ? "/" : "");
}

// With Base "/dav" and Typed "b/../x/", the joined path "/dav/b/../x/" becomes "/dav/x/". A file
// named "a.txt" then goes to "/dav/x/a.txt", a collection named "a" to "/dav/x/a/".
std::string MoveTarget(const TResource& R, const std::string& Typed, const std::string& Base) {
    if (Typed.empty())
        throw ERequestError("No path given");
    std::string path =
        Typed.front() == '/' ? Typed : Base + (Base.ends_with('/') ? "" : "/") + Typed;
    // Typed by a person: ".." stops at "/", and "a//b" means "a/b".
    path = RemoveDotSegments(path, {doDropEmptySegments}).Path;
    std::string target = EncodeRequestTarget(path);
    if (target.back() == '/')
        target += EncodeFileName(R.FName);
    // Comes after the name was appended: that step leaves a collection's target without its final
    // slash, as does a typed path without one.
    if (IsDirectory(R) && target.back() != '/')
        target += '/';
    return target;
}

// The segment is cut out before it is decoded, so an encoded slash within a name does not split
// it. For "/" the result is empty; a path without any slash is decoded whole, as npos + 1 is 0.
std::string TargetName(const std::string& Path) {
    std::string p = Path;
    while (p.size() > 1 && p.back() == '/')
        p.pop_back();
    return UrlDecode(p.substr(p.rfind('/') + 1));
}

// Panel1 and tr must exist before this runs. Each action is shared by the button's menu and the
// table and connected once, so every way of triggering it ends in the same slot.
void TfrmMain::CreateWriteControls() {
    // Beside the command row, after "Auto refresh": one button, since the
    // row has no room for three, with the three commands in its menu.
    btnMore = new QPushButton(QStringLiteral("More"), Panel1);
    btnMore->setObjectName(QStringLiteral("btnMore"));
    btnMore->setGeometry(500, 141, 77, 22);
    btnMore->setAutoDefault(true);
    auto* menu = new QMenu(btnMore);
    actRename = menu->addAction(QStringLiteral("Rename"));
    actRename->setObjectName(QStringLiteral("actRename"));
    actMoveTo = menu->addAction(QStringLiteral("Move to…"));
    actMoveTo->setObjectName(QStringLiteral("actMoveTo"));
    actCopyTo = menu->addAction(QStringLiteral("Copy to…"));
    actCopyTo->setObjectName(QStringLiteral("actCopyTo"));
    btnMore->setMenu(menu);
    // F2 renames the selected row; the table's context menu holds all three.
    actRename->setShortcut(QKeySequence(Qt::Key_F2));
    // F2 works only while the table or a child of it has the focus, so it does not start a rename
    // from an input field elsewhere in the window.
    actRename->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    tr->addAction(actRename);
    tr->addAction(actMoveTo);
    tr->addAction(actCopyTo);
    // With this policy the table builds its context menu from its own actions, which is why the
    // three were added to it above.
    tr->setContextMenuPolicy(Qt::ActionsContextMenu);
    connect(actRename, &QAction::triggered, this, &TfrmMain::btnRenameClick);
    connect(actMoveTo, &QAction::triggered, this, &TfrmMain::btnMoveToClick);
    connect(actCopyTo, &QAction::triggered, this, &TfrmMain::btnCopyToClick);
}

void TfrmMain::btnRenameClick() {
    RunGuarded(*FDialogs, this, [this] {
        if (!SelectCurrent())
            return;
        const TResourcePtr res = FDav->Selected();
        // The listed collection itself is renamed from its parent's listing.
        if (!res || res->FName == ".")
            return;
        const std::optional<QString> name = FDialogs->InputText(
            this, QStringLiteral("Rename"), QStringLiteral("New name"), Utf8(res->FName), 255);
        // A cancelled question and an unchanged name both end here without an exchange. An emptied
        // name goes on to RenameTarget, which raises ERequestError inside the guarded call.
        if (!name || Bytes(*name) == res->FName)
            return;
        CopyOrMoveAsking(true, RenameTarget(*res, Bytes(*name)), QStringLiteral("Rename"));
    });
}

void TfrmMain::btnMoveToClick() {
    CopyOrMoveTo(true);
}

void TfrmMain::btnCopyToClick() {
    CopyOrMoveTo(false);
}

// The common body of Move to and Copy to. The target is built inside the guarded call as well,
// since MoveTarget raises on an empty path.
void TfrmMain::CopyOrMoveTo(bool Move) {
    RunGuarded(*FDialogs, this, [this, Move] {
        if (!SelectCurrent())
            return;
        const TResourcePtr res = FDav->Selected();
        if (!res)
            return;
        const QString title = Move ? QStringLiteral("Move to") : QStringLiteral("Copy to");
        // Prefilled with the listed collection as it was typed, which the
        // typed target is read like.
        const std::optional<QString> path = FDialogs->InputText(
            this, title,
            QStringLiteral("Path on the server (ending in \"/\": into that collection)"),
            Utf8(FDav->GetPath()), 1024);
        if (!path)
            return;
        CopyOrMoveAsking(Move, MoveTarget(*res, Bytes(*path), FDav->GetPath()), title);
    });
}

// Sends the request without overwriting first. On a 412 it asks, and a yes repeats the request
// with overwrite set; the loop thus runs twice at most, because a second 412 leaves it at the
// overwrite test. The job holds Destination and overwrite by reference, so RunExchange must not
// return before the job is done.
void TfrmMain::CopyOrMoveAsking(bool Move, const std::string& Destination, const QString& Title) {
    const QString name = Utf8(TargetName(Destination));
    // "Renamed a b.txt to /dav/c d.txt (204 No Content)" in the status bar.
    const bool rename = Title == QStringLiteral("Rename");
    // The wording hangs on Title being exactly "Rename", as btnRenameClick passes it; a caption
    // changed only there would make a rename read "Moving" here. The selected name is copied into
    // the words before the first exchange.
    const TCommandWords command{rename ? QStringLiteral("Renaming")
                                : Move ? QStringLiteral("Moving")
                                       : QStringLiteral("Copying"),
                                rename ? QStringLiteral("Renamed")
                                : Move ? QStringLiteral("Moved")
                                       : QStringLiteral("Copied"),
                                Utf8(FDav->Selected()->FName) + QStringLiteral(" to ") +
                                    Utf8(UrlDecode(Destination))};
    bool overwrite = false;
    for (;;) {
        RunExchange(command, TExchangeRunner::drReceive, [this, Move, &Destination, &overwrite] {
            if (Move)
                FDav->MoveResource(Destination, overwrite);
            else
                FDav->CopyResource(Destination, overwrite);
        });
        if (overwrite || FDav->FStatusCode != 412)
            break;
        // The refusal shows while the question is asked.
        ShowExchange(false);
        bool replace = false;
        // The question gets its parent window from Ask. replace stays false unless the user
        // confirms, and then the loop ends with the 412 as the result.
        FExchanges->Ask([&](QWidget* Parent) {
            replace =
                FDialogs->Confirm(Parent, ErrorBoxTitle(this),
                                  name + QStringLiteral(" exists on the server. Replace it?"));
        });
        if (!replace)
            break;
        overwrite = true;
    }
    // Read before the listing that may follow replaces the buffers.
    const std::vector<TMemberFailure> failures = FDav->FStatusCode == 207
                                                     ? MemberFailures(FDav->FResponseBody.View())
                                                     : std::vector<TMemberFailure>{};
    ShowExchange(true);
    // A 207 answer can name members that failed although the request as a whole was answered, so
    // these are listed in a box of their own. For other statuses the list is empty and no box
    // appears.
    if (!failures.empty())
        FDialogs->ShowError(this, ErrorBoxTitle(this),
                            Title + QStringLiteral(": these could not be handled:\n") +
                                Utf8(MemberFailuresText(failures)));
}

// Uploads once and, when the server refuses because the file's state there is not the expected
// one, asks and uploads again without the condition. A 412 to a request that carried no such
// condition ends without a question, as dropping the condition would change nothing.
void TfrmMain::UploadAsking(const std::string& File, const QString& Name) {
    const TCommandWords command{QStringLiteral("Uploading"), QStringLiteral("Uploaded"), Name,
                                false, true};
    RunExchange(command, TExchangeRunner::drSend, [this, &File] { FDav->Upload(File); });
    if (FDav->FStatusCode != 412 || !SentEntityCondition(*FDav))
        return;
    ShowExchange(false);
    bool replace = false;
    FExchanges->Ask([&](QWidget* Parent) {
        replace = FDialogs->Confirm(Parent, ErrorBoxTitle(this),
                                    Name + QStringLiteral(" was changed on the server since it was "
                                                          "listed (or was created there). Replace "
                                                          "it anyway?"));
    });
    if (!replace)
        return;
    // Once, unconditionally; the window's uploads stay conditional.
    struct TRestore {
        bool& Flag;
        // Runs also when the second upload raises, so the flag cannot stay off. It sets true
        // rather than the former value, which relies on the flag being on when this method is
        // entered.
        ~TRestore() { Flag = true; }
    } restore{FDav->FConditionalUpload};
    FDav->FConditionalUpload = false;
    RunExchange(command, TExchangeRunner::drSend, [this, &File] { FDav->Upload(File); });
}

} // namespace zyn
