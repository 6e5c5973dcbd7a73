#pragma once
// Everything the server keeps lives behind this interface. The SQLite
// implementation is the first; a PostgreSQL one can follow without touching
// the handlers. Each area of requests adds its own section of methods.
//
// Failures are never reported as success: a method returns false or an empty
// optional when the store could not do what was asked, and lastError() says
// why (for the log).

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace moheng::server {

// Rights of an account. Markers only mark; managers administer projects;
// the administrator account "admin" also sets the server's own parameters.
enum class Role { Marker = 0, Manager = 1, Administrator = 2 };

struct Account
{
    QString name;
    Role role = Role::Marker;
    QString passwordHash; // see passwordhash.h
    QDateTime createdAt;
};

struct HostedServer
{
    qint64 number = 0;
    QString domain;
    QString school;
    QDate createdOn;
};

enum class AddResult { Added, Duplicate, Failed };

// Server switches per target (option number 1 to 7 -> checked). Only the
// switches that were saved are stored; the rest keep their initial values.
using ServerOptionValues = QMap<int, bool>;

class Storage
{
public:
    virtual ~Storage() = default;

    virtual QString lastError() const = 0;

    // Accounts.
    // The account of that exact name (names are case-sensitive); empty when
    // there is none or the store failed.
    virtual std::optional<Account> findAccount(const QString &name) = 0;
    // Duplicate when the name is taken.
    virtual AddResult addAccount(const Account &account) = 0;
    virtual bool setPasswordHash(const QString &name, const QString &passwordHash) = 0;

    // Server settings (key -> text). Never holds a password in clear.
    virtual std::optional<QString> setting(const QString &key) = 0;
    virtual bool setSetting(const QString &key, const QString &value) = 0;

    // Server parameters, per target ("test" or a hosted server's host name).
    virtual std::optional<ServerOptionValues> serverOptions(const QString &target) = 0;
    virtual bool saveServerOptions(const QString &target, const ServerOptionValues &values) = 0;
    // Forgets every saved switch of every target.
    virtual bool clearServerOptions() = 0;

    // Hosted marking servers. Domains are unique without regard to case.
    virtual std::optional<QList<HostedServer>> hostedServers() = 0;
    virtual AddResult addHostedServer(const QString &domain, const QString &school, QDate createdOn) = 0;

    // Gives back what the store holds while idle (connections, journal space).
    virtual bool releaseIdleResources() = 0;
};

} // namespace moheng::server
