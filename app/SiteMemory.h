#pragma once
// What the window keeps between runs: the last connection's fields, the
// recent sites in the host box's list (most recent first, choosing one fills
// the fields), the window's size, place, splitters and column widths, the
// passwords of the sites whose "Remember password" box was ticked (in the
// system keyring, never in the settings) and the certificates the user
// trusted. Attached to the window by the program; the window alone (as the
// tests build it) keeps nothing.
#include "app/SiteSettings.h"

#include <QObject>
#include <QSettings>
#include <QString>

#include <memory>

class QAction;
class QCheckBox;
class QToolButton;

namespace zyn {

class TfrmMain;
class TKeptPins;
class TPasswordStore;

// The program's own settings: ~/.config/zynwebdav/zynwebdav-demo.conf on
// Linux (under $XDG_CONFIG_HOME when set).
std::unique_ptr<QSettings> ProgramSettings();

class TSiteMemory final : public QObject {
public:
    // Settings nullptr (--no-settings): nothing is read or written, and the
    // controls say so. UseKeyring false keeps the system keyring out of it
    // (the box then says why); true uses it when the machine has one.
    TSiteMemory(TfrmMain& Window, std::unique_ptr<QSettings> Settings, bool UseKeyring);
    ~TSiteMemory() override;

    // "Remember password", and a button with the menu of "Forget this site"
    // and "Trusted certificates…", at the right of the status bar.
    QCheckBox* cbRememberPwd;
    QToolButton* btnSites;
    QAction* actForgetSite;
    QAction* actKeptPins;

    // The site the fields name now.
    TSite CurrentSite() const;
    // Fills the fields from the remembered site with Key, as choosing it in
    // the host box's list does; its password follows from the keyring.
    void ChooseSite(const QString& Key);
    // Removes the site in the fields from the recent sites, and its password
    // from the keyring.
    void ForgetSite();
    // The dialog of kept certificates (modal).
    void ShowKeptPins();
    // Writes the fields and the window's state (done when the window closes).
    void Save();

    // Why passwords are not kept, empty when they are.
    const QString& KeyringProblem() const { return FKeyringProblem; }
    // Keyring work under way (a read, write or removal not answered yet).
    int Pending() const { return FPending; }
    TKeptPins* Pins() const { return FPins.get(); }
    QSettings* Settings() const { return FSettings.get(); }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void CreateControls();
    void Restore();
    void FillHostList();
    void ShowSite(const TSite& Site);
    void ReadPassword(const TSite& Site);
    void Listed();
    void Trusted(const std::string& Where, const QString& Fingerprint, const QString& Subject);
    void RememberToggled(bool Checked);
    void Say(const QString& Text);

    TfrmMain& FWindow;
    std::unique_ptr<QSettings> FSettings;
    std::unique_ptr<TSiteSettings> FSites;
    std::unique_ptr<TKeptPins> FPins;
    TPasswordStore* FPasswords = nullptr; // a child of this object; null without a keyring
    QString FKeyringProblem;
    int FPending = 0;
    int FBuiltInHosts = 0; // the host box's own entries, after the recent sites
};

} // namespace zyn
