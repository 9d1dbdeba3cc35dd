/*
 * Carries the window's connection fields, trusted certificates and layout from one run to the
 * next, and ties the recent sites to their passwords in the system keyring. Construction opens the
 * stores, builds the controls and then restores the last state. After that, a successful listing
 * puts the site at the front of the recent list and may store its password, and closing the window
 * saves fields and layout. Keyring requests answer through callbacks and count in FPending until
 * then; a callback that changes a field first checks that the fields still name the same site.
 */
#include "app/SiteMemory.h"

#include "app/KeptPins.h"
#include "app/KeptPinsDialog.h"
#include "app/PasswordStore.h"
#include "app/UnDAVmain.h"
#include "app/WindowState.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QEvent>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QSettings>
#include <QStatusBar>
#include <QToolButton>

namespace zyn {

namespace {

const QString NoSettingsReason =
    QStringLiteral("Started with --no-settings: nothing is remembered.");
const QString RememberTip =
    QStringLiteral("Keeps this site's password in the system keyring once a listing with it "
                   "succeeds, and fills it in when the site is chosen again. Untick it to "
                   "remove the kept password.");

QString PinsFileBeside(const QSettings& Settings) {
    return QFileInfo(Settings.fileName()).absolutePath() +
           QStringLiteral("/trusted-certificates.conf");
}

} // namespace

std::unique_ptr<QSettings> ProgramSettings() {
    return std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                       QStringLiteral("zynwebdav"),
                                       QStringLiteral("zynwebdav-demo"));
}

// The window is the parent and so owns this object, while FSites keeps a reference into
// *FSettings. FSettings must stay declared before FSites, so that it is destroyed after it.
TSiteMemory::TSiteMemory(TfrmMain& Window, std::unique_ptr<QSettings> Settings, bool UseKeyring)
    : QObject(&Window), FWindow(Window), FSettings(std::move(Settings)) {
    if (FSettings) {
        FSites = std::make_unique<TSiteSettings>(*FSettings);
        FPins = std::make_unique<TKeptPins>(PinsFileBeside(*FSettings));
        FKeyringProblem = UseKeyring ? TPasswordStore::Unavailable()
                                     : QStringLiteral("The system keyring is not used here: "
                                                      "passwords are not remembered.");
        if (FKeyringProblem.isEmpty())
            FPasswords = new TPasswordStore(this);
    } else {
        FKeyringProblem = NoSettingsReason;
    }
    // The controls come first, because Restore reaches cbRememberPwd through ShowSite. Restore
    // also installs the window's hooks, so Listed and Trusted run only when FSites and FPins exist
    // and use them without a check.
    CreateControls();
    if (FSettings)
        Restore();
    FWindow.installEventFilter(this);
}

// The window's members are gone by the time its children go: nothing of
// it is touched here, and its hooks check that this object still lives.
TSiteMemory::~TSiteMemory() = default;

void TSiteMemory::CreateControls() {
    // Both at the right end of the status bar: the panel's rows have no
    // room left for them, and the status bar's messages keep its left side.
    cbRememberPwd = new QCheckBox(QStringLiteral("Remember password"));
    cbRememberPwd->setObjectName(QStringLiteral("cbRememberPwd"));
    cbRememberPwd->setChecked(false);
    btnSites = new QToolButton;
    btnSites->setObjectName(QStringLiteral("btnSites"));
    btnSites->setText(QStringLiteral("Sites"));
    btnSites->setAccessibleName(QStringLiteral("Sites and certificates"));
    btnSites->setToolButtonStyle(Qt::ToolButtonTextOnly);
    btnSites->setPopupMode(QToolButton::InstantPopup);
    btnSites->setAutoRaise(true);
    btnSites->setToolTip(QStringLiteral("Forget this site, or see the trusted certificates"));
    FWindow.StatusBar1->addPermanentWidget(cbRememberPwd);
    FWindow.StatusBar1->addPermanentWidget(btnSites);
    auto* menu = new QMenu(btnSites);
    actForgetSite = menu->addAction(QStringLiteral("Forget this site"));
    actForgetSite->setObjectName(QStringLiteral("actForgetSite"));
    actKeptPins = menu->addAction(QStringLiteral("Trusted certificates…"));
    actKeptPins->setObjectName(QStringLiteral("actKeptPins"));
    btnSites->setMenu(menu);

    if (!FSettings) {
        for (QAction* action : {actForgetSite, actKeptPins}) {
            action->setEnabled(false);
            action->setToolTip(NoSettingsReason);
        }
        btnSites->setToolTip(NoSettingsReason);
    }
    // Tested apart from FSettings, since a machine with settings may still have no usable keyring;
    // then only the box is disabled.
    if (!FPasswords) {
        cbRememberPwd->setEnabled(false);
        cbRememberPwd->setToolTip(FKeyringProblem);
    } else {
        cbRememberPwd->setToolTip(RememberTip);
    }

    connect(actForgetSite, &QAction::triggered, this, &TSiteMemory::ForgetSite);
    connect(actKeptPins, &QAction::triggered, this, &TSiteMemory::ShowKeptPins);
    // The clicked signal comes from the user only. The setChecked calls in ShowSite, ForgetSite
    // and a failed write do not raise it, so changing the box from code does not remove a
    // password.
    connect(cbRememberPwd, &QCheckBox::clicked, this, &TSiteMemory::RememberToggled);
    connect(FWindow.edHost, &QComboBox::activated, this, [this](int Index) {
        const QString key = FWindow.edHost->itemData(Index).toString();
        if (!key.isEmpty())
            ChooseSite(key);
    });
}

void TSiteMemory::Restore() {
    FillHostList();
    if (const std::optional<TSite> last = FSites->Last()) {
        ShowSite(*last);
        // The password is read only if the site is still in the recent list, and the PasswordKept
        // flag of that entry decides, not the copy stored with the last fields.
        if (const std::optional<TSite> known = FSites->Find(last->Key()))
            ReadPassword(*known);
    }
    for (const auto& [where, fingerprints] : FPins->ByPlace())
        for (const std::string& fingerprint : fingerprints)
            FWindow.TrustPin(where, fingerprint);
    if (RestoreWindowState(*FSettings, FWindow))
        FWindow.KeepPlace();
    const QPointer<TSiteMemory> self(this);
    FWindow.OnListed = [self] {
        if (self)
            self->Listed();
    };
    FWindow.OnTrusted = [self](const std::string& Where, const TTrustPrompt& Prompt) {
        if (self)
            self->Trusted(Where, Prompt.Fingerprint, Prompt.Subject);
    };
}

void TSiteMemory::FillHostList() {
    QComboBox* box = FWindow.edHost;
    const QString text = box->currentText();
    // Removing and inserting entries can move the current index and replace the typed text, so
    // signals are held back and the text saved above is put back at the end.
    const QSignalBlocker quiet(box);
    // The entries the window came with stay after the recent sites.
    if (FBuiltInHosts == 0)
        FBuiltInHosts = box->count();
    // Recent sites sit in front, so index 0 goes until the window's own entries remain: with 3 of
    // its own and 5 recent ones, 8 entries take 5 removals.
    while (box->count() > FBuiltInHosts)
        box->removeItem(0);
    const std::vector<TSite> sites = FSites->Recent();
    for (int i = 0; i < static_cast<int>(sites.size()); ++i)
        box->insertItem(i, sites[static_cast<size_t>(i)].Text(),
                        sites[static_cast<size_t>(i)].Key());
    box->setEditText(text);
}

TSite TSiteMemory::CurrentSite() const {
    TSite site;
    site.Secure = FWindow.cbTLS->isChecked();
    site.Host = FWindow.edHost->currentText().trimmed();
    site.Port = FWindow.edPort->text().trimmed();
    site.Path = FWindow.edPath->text();
    site.User = FWindow.edUser->text();
    // PasswordKept is not part of the key, so the lookup works before it is set. A site that is
    // not in the recent list keeps the default false.
    if (FSites)
        if (const std::optional<TSite> known = FSites->Find(site.Key()))
            site.PasswordKept = known->PasswordKept;
    return site;
}

void TSiteMemory::ShowSite(const TSite& Site) {
    // The TLS box first: its port rule must not touch the port that follows.
    FWindow.cbTLS->setChecked(Site.Secure);
    FWindow.edPort->setText(Site.Port);
    FWindow.edPath->setText(Site.Path);
    FWindow.edUser->setText(Site.User);
    // The previous site's password must not stay beside a new host, and ReadPassword fills the
    // field only while it is empty.
    FWindow.edPwd->clear();
    {
        const QSignalBlocker quiet(FWindow.edHost);
        FWindow.edHost->setEditText(Site.Host);
    }
    cbRememberPwd->setChecked(FPasswords != nullptr && Site.PasswordKept);
}

void TSiteMemory::ChooseSite(const QString& Key) {
    if (!FSites)
        return;
    const std::optional<TSite> site = FSites->Find(Key);
    if (!site)
        return;
    ShowSite(*site);
    ReadPassword(*site);
}

void TSiteMemory::ReadPassword(const TSite& Site) {
    if (!FPasswords || !Site.PasswordKept)
        return;
    ++FPending;
    const QString key = Site.Key();
    FPasswords->Read(key, [this, key](std::optional<QString> Password, QString Error) {
        --FPending;
        // Only into the fields of the same site, and never over a typed one.
        if (Password && CurrentSite().Key() == key && FWindow.edPwd->text().isEmpty())
            FWindow.edPwd->setText(*Password);
        if (!Error.isEmpty())
            Say(QStringLiteral("The password was not read from the keyring: ") + Error);
    });
}

void TSiteMemory::Listed() {
    // Only 207, the status of a WebDAV listing, shows that the fields work; other answers leave
    // the recent list and the keyring alone.
    if (FWindow.Dav().FStatusCode != 207)
        return;
    TSite site = CurrentSite();
    if (site.Host.isEmpty())
        return;
    const QString key = site.Key();
    // With the box unticked or the password field empty, PasswordKept stays as CurrentSite found
    // it in the list, so such a listing does not lose the mark of a password kept earlier.
    if (FPasswords && cbRememberPwd->isChecked() && !FWindow.edPwd->text().isEmpty()) {
        site.PasswordKept = true;
        ++FPending;
        FPasswords->Write(key, FWindow.edPwd->text(), [this, key](QString Error) {
            --FPending;
            if (Error.isEmpty())
                return;
            // Not kept after all: the site says so, and the box follows.
            if (std::optional<TSite> known = FSites->Find(key)) {
                known->PasswordKept = false;
                FSites->Remember(*known);
                FillHostList();
            }
            if (CurrentSite().Key() == key)
                cbRememberPwd->setChecked(false);
            Say(QStringLiteral("The password was not stored in the keyring: ") + Error);
        });
    }
    FSites->Remember(site);
    FillHostList();
}

// Ticking stores nothing by itself: Listed writes the password after the next successful listing.
// Unticking clears the flag in the settings before it asks the keyring, so a later start does not
// read the password even if its removal fails.
void TSiteMemory::RememberToggled(bool Checked) {
    if (Checked || !FPasswords || !FSites)
        return;
    // Unticked: the kept password goes now.
    TSite site = CurrentSite();
    if (!site.PasswordKept)
        return;
    site.PasswordKept = false;
    FSites->Remember(site);
    FillHostList();
    ++FPending;
    FPasswords->Forget(site.Key(), [this](QString Error) {
        --FPending;
        if (!Error.isEmpty())
            Say(QStringLiteral("The password was not removed from the keyring: ") + Error);
    });
}

void TSiteMemory::ForgetSite() {
    if (!FSites)
        return;
    const TSite site = CurrentSite();
    const QString key = site.Key();
    // Looked up before Forget removes the entry, as the closing message depends on it. The keyring
    // is asked to remove the password even for a site that is not in the list.
    const bool known = FSites->Find(key).has_value();
    FSites->Forget(key);
    FillHostList();
    cbRememberPwd->setChecked(false);
    if (FPasswords) {
        ++FPending;
        FPasswords->Forget(key, [this](QString Error) {
            --FPending;
            if (!Error.isEmpty())
                Say(QStringLiteral("The password was not removed from the keyring: ") + Error);
        });
    }
    Say(known ? QStringLiteral("Forgot %1: no longer among the recent sites, and no password "
                               "kept for it.")
                    .arg(site.Text())
              : QStringLiteral("%1 is not among the recent sites.").arg(site.Text()));
}

void TSiteMemory::Trusted(const std::string& Where, const QString& Fingerprint,
                          const QString& Subject) {
    FPins->Add(
        {QString::fromStdString(Where), Fingerprint, Subject, QDateTime::currentDateTimeUtc()});
}

void TSiteMemory::ShowKeptPins() {
    if (!FPins)
        return;
    TKeptPinsDialog dialog(&FWindow, *FPins, [this](const TKeptPin& Pin) {
        FWindow.UntrustPin(Pin.Place.toStdString(), Pin.Fingerprint.toStdString());
    });
    dialog.exec();
}

void TSiteMemory::Save() {
    if (!FSettings)
        return;
    FSites->SetLast(CurrentSite());
    SaveWindowState(*FSettings, FWindow);
    // Writes the settings out at once instead of leaving it to QSettings. The password cannot get
    // in with them, as TSite has no field for it.
    FSettings->sync();
}

void TSiteMemory::Say(const QString& Text) {
    FWindow.StatusBar1->showMessage(Text);
}

// The filter sees Close before the window does and passes it on, so the fields are saved even if
// the window then refuses to close.
bool TSiteMemory::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == &FWindow && Event->type() == QEvent::Close)
        Save();
    return QObject::eventFilter(Watched, Event);
}

} // namespace zyn
