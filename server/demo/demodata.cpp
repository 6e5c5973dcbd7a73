#include "server/demo/demodata.h"

#include "server/accounts/accounts.h"
#include "server/storage/storage.h"

#include <QDateTime>
#include <QList>

#include <functional>

namespace moheng::server {

namespace {

struct DemoStep
{
    QString name;
    std::function<bool(Storage &, Accounts &)> load;
};

bool addAccount(Accounts &accounts, const QString &name, Role role)
{
    return accounts.addWithDefaultPassword(name, role) != AddResult::Failed;
}

bool loadAccounts(Storage &, Accounts &accounts)
{
    for (const char *marker : DemoMarkers) {
        if (!addAccount(accounts, QString::fromLatin1(marker), Role::Marker))
            return false;
    }
    return addAccount(accounts, QString::fromLatin1(DemoManager), Role::Manager);
}

// Append new steps at the end; never rename a step that has shipped.
const QList<DemoStep> &demoSteps()
{
    static const QList<DemoStep> steps = {
        {QStringLiteral("accounts"), loadAccounts},
    };
    return steps;
}

} // namespace

bool loadDemoData(Storage &storage, Accounts &accounts, QString *error)
{
    for (const DemoStep &step : demoSteps()) {
        const QString key = QStringLiteral("demo.") + step.name;
        if (storage.setting(key))
            continue;
        if (!step.load(storage, accounts)
            || !storage.setSetting(key, QDateTime::currentDateTimeUtc().toString(Qt::ISODate))) {
            if (error)
                *error = QStringLiteral("demo step %1 failed: %2").arg(step.name, storage.lastError());
            return false;
        }
    }
    return true;
}

} // namespace moheng::server
