/*
 * Reads, writes and deletes passwords through QtKeychain jobs, or answers from a zero-length timer
 * when built without that library. Each request makes its own job, connects to the finished signal
 * and only then starts it; the handler turns the job's error into the arguments of Done. Requests
 * share no state, and nothing here puts overlapping ones in order.
 */
#include "app/PasswordStore.h"

#if ZYN_HAVE_KEYCHAIN
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <qt6keychain/keychain.h>
#endif

namespace zyn {

// Part of every entry's identity: after a change, passwords saved under the former name are no
// longer found.
const QString TPasswordStore::Service = QStringLiteral("zynwebdav-demo");

#if ZYN_HAVE_KEYCHAIN

namespace {

// The bus names of the keyring services QtKeychain speaks to on Linux.
const QStringList KeyringNames = {QStringLiteral("org.freedesktop.secrets"),
                                  QStringLiteral("org.kde.kwalletd6"),
                                  QStringLiteral("org.kde.kwalletd5")};

// An empty error text means success to the callers, so a failed job without a message of its own
// gets a stand-by text here.
QString JobError(const QKeychain::Job& Job) {
    return Job.errorString().isEmpty() ? QStringLiteral("the keyring refused") : Job.errorString();
}

// J is one of the QtKeychain job classes. Parent owns the job, so a job still pending goes away
// with the store.
template <class J> J* MakeJob(QObject* Parent, const QString& Key) {
    auto* job = new J(TPasswordStore::Service, Parent);
    job->setKey(Key);
    // Never a plain file in place of the keyring.
    job->setInsecureFallback(false);
    // The job deletes itself after finished has been emitted: handlers may read it but must not
    // keep the pointer.
    job->setAutoDelete(true);
    return job;
}

} // namespace

QString TPasswordStore::Unavailable() {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("No D-Bus session: the system keyring cannot be reached, so "
                              "passwords are not remembered.");
    // With a null interface the first pass of the loop returns "usable", so the call further down
    // is not reached through a null pointer.
    QDBusConnectionInterface* names = bus.interface();
    for (const QString& name : KeyringNames)
        if (names == nullptr || names->isServiceRegistered(name))
            return {};
    // A keyring that the bus starts when first asked for counts too.
    const QDBusReply<QStringList> activatable = names->call(QStringLiteral("ListActivatableNames"));
    if (activatable.isValid())
        for (const QString& name : KeyringNames)
            if (activatable.value().contains(name))
                return {};
    return QStringLiteral("No Secret Service on the D-Bus session (a keyring such as "
                          "gnome-keyring): passwords are not remembered.");
}

void TPasswordStore::Read(const QString& Key, TReadDone Done) {
    auto* job = MakeJob<QKeychain::ReadPasswordJob>(this, Key);
    // Naming this as the context ends the connection with the store, so Done is not called after
    // the store is gone.
    connect(job, &QKeychain::Job::finished, this, [Done = std::move(Done)](QKeychain::Job* j) {
        // The signal passes the base type; the cast holds because this handler is connected only
        // to the read job made above.
        auto* read = static_cast<QKeychain::ReadPasswordJob*>(j);
        if (read->error() == QKeychain::NoError)
            Done(read->textData(), {});
        else if (read->error() == QKeychain::EntryNotFound)
            Done(std::nullopt, {});
        else
            Done(std::nullopt, JobError(*read));
    });
    job->start();
}

void TPasswordStore::Write(const QString& Key, const QString& Password, TDone Done) {
    auto* job = MakeJob<QKeychain::WritePasswordJob>(this, Key);
    job->setTextData(Password);
    connect(job, &QKeychain::Job::finished, this, [Done = std::move(Done)](QKeychain::Job* j) {
        Done(j->error() == QKeychain::NoError ? QString() : JobError(*j));
    });
    job->start();
}

void TPasswordStore::Forget(const QString& Key, TDone Done) {
    auto* job = MakeJob<QKeychain::DeletePasswordJob>(this, Key);
    connect(job, &QKeychain::Job::finished, this, [Done = std::move(Done)](QKeychain::Job* j) {
        // An entry that was not there counts as removed, since the wanted state is reached either
        // way.
        const bool gone =
            j->error() == QKeychain::NoError || j->error() == QKeychain::EntryNotFound;
        Done(gone ? QString() : JobError(*j));
    });
    job->start();
}

#else

} // namespace zyn

#include <QTimer>

namespace zyn {

namespace {
const QString NotBuilt = QStringLiteral(
    "This program was built without keyring support (QtKeychain): passwords are not remembered.");
}

QString TPasswordStore::Unavailable() {
    return NotBuilt;
}

// Each answers as the keyring would, later, so that callers see one behaviour.
void TPasswordStore::Read(const QString&, TReadDone Done) {
    // The timer fires from the event loop, after Read has returned, so a caller can finish its own
    // set-up before Done runs.
    QTimer::singleShot(0, this, [Done = std::move(Done)] { Done(std::nullopt, NotBuilt); });
}

void TPasswordStore::Write(const QString&, const QString&, TDone Done) {
    QTimer::singleShot(0, this, [Done = std::move(Done)] { Done(NotBuilt); });
}

void TPasswordStore::Forget(const QString&, TDone Done) {
    // Nothing was kept, so there is nothing left to remove and this reports success, unlike Write.
    QTimer::singleShot(0, this, [Done = std::move(Done)] { Done({}); });
}

#endif

} // namespace zyn
