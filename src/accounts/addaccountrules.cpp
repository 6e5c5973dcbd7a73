/*
 * Pure helpers of the add-accounts window: resizing its grid, checking the logins and composing
 * the save body, with no state of their own.
 */
#include "accounts/addaccountrules.h"

namespace moheng::addaccounts {

QList<AccountRow> resized(const QList<AccountRow> &rows, int count, const Place &place)
{
    QList<AccountRow> result;
    // count is clamped to 1..MaxAccounts: 0 gives one row, 45 gives 30; rows past the old list
    // start empty.
    for (int i = 0; i < qBound(1, count, MaxAccounts); ++i) {
        AccountRow row = i < rows.size() ? rows.at(i) : AccountRow{};
        row.subject = place.subject;
        row.school = place.school;
        row.grade = place.grade;
        result << row;
    }
    return result;
}

std::optional<Problem> check(const QList<AccountRow> &rows)
{
    for (int i = 0; i < rows.size(); ++i) {
        const QString login = rows.at(i).login.trimmed();
        if (login.isEmpty())
            return Problem{i, QStringLiteral("第%1行登录名为空,请修改后重新导入!").arg(i + 1)};
        // Lengths count UTF-16 units of the trimmed login: "abc" fails, "abcd" passes.
        if (login.size() < 4 || login.size() > 16)
            return Problem{i, QStringLiteral("登录名长度为4-16!")};
    }
    return std::nullopt;
}

QString body(
    const QList<AccountRow> &rows, const QString &project, const QString &subject, const QString &group)
{
    QString text;
    for (const AccountRow &row : rows)
        text += QLatin1Char('<') + row.login.trimmed() + QLatin1Char(';') + row.name.trimmed()
            + QLatin1Char(';') + row.subject.trimmed() + QLatin1Char(';') + row.school.trimmed()
            + QLatin1Char(';') + row.grade.trimmed() + QLatin1Char('>');
    // The task part is appended once, even for no rows; project, subject and group go in
    // untrimmed.
    return text + QStringLiteral("<renwu><xm>") + project + QStringLiteral("</xm><km>") + subject
        + QStringLiteral("</km><tz>") + group + QStringLiteral("</tz>");
}

} // namespace moheng::addaccounts
