#pragma once
// The rules of 增加阅卷账号 apart from the window: the grid's rows when the
// count changes, the checks before sending, and the body of the save.

#include <QList>
#include <QString>

#include <optional>

namespace moheng::addaccounts {

constexpr int MaxAccounts = 30;

struct AccountRow
{
    QString login;
    QString name;
    QString subject;
    QString school;
    QString grade;
    bool operator==(const AccountRow &) const = default;
};

struct Place
{
    QString subject;
    QString school;
    QString grade;
};

// The grid with count rows (1 to 30): rows that remain keep their login and
// name; every row's subject, school and grade are filled in again.
QList<AccountRow> resized(const QList<AccountRow> &rows, int count, const Place &place);

struct Problem
{
    int row = -1;
    QString message;
};
// The first row that fails, in order: an empty login, then a login not of
// 4 to 16 characters.
std::optional<Problem> check(const QList<AccountRow> &rows);

// "<login;name;subject;school;grade>" per row (values trimmed), then once
// "<renwu><xm>P</xm><km>S</km><tz>G</tz>".
QString body(
    const QList<AccountRow> &rows, const QString &project, const QString &subject, const QString &group);

} // namespace moheng::addaccounts
