/*
 * Builds a synthetic examinee roster and turns it into workbooks. rosterHeader is the
 * thirteen-column header row, and rosterRows computes every cell of count rows from the row number
 * alone, so tests can predict any stored value. writeCsv writes header and rows to CSV.
 * convertWithLibreOffice then converts those CSV files in one LibreOffice run and returns the
 * outputs in the order of the inputs.
 */
#include "rosters/rosterfixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrl>

QStringList rosterHeader()
{
    return {QStringLiteral("考号"), QStringLiteral("姓名"), QStringLiteral("学校"), QStringLiteral("班级"),
        QStringLiteral("文理"), QStringLiteral("考场"), QStringLiteral("座号"), QStringLiteral("物理班级"),
        QStringLiteral("化学班级"), QStringLiteral("生物班级"), QStringLiteral("政治班级"),
        QStringLiteral("历史班级"), QStringLiteral("地理班级")};
}

QList<QStringList> rosterRows(int count)
{
    const QString surnames = QStringLiteral("王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗");
    const QString given = QStringLiteral("伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉萍红");
    const QStringList tracks = {QStringLiteral("理"), QStringLiteral("文"), QStringLiteral("理科"),
        QStringLiteral("文科"), QStringLiteral("物化生"), QStringLiteral("政史地"), QStringLiteral("物化地")};
    QList<QStringList> rows;
    for (int i = 1; i <= count; ++i) {
        // Surname by i and given name by i*7, both taken modulo their list lengths; every third
        // row gets a second given character, so generated names are two or three characters.
        QString name = QString(surnames[i % surnames.size()]) + given[(i * 7) % given.size()];
        if (i % 3 == 0)
            name += given[(i * 11) % given.size()];
        // Row 1234 alone gets this four-character name, which the window tests search for.
        if (i == 1234)
            name = QStringLiteral("欧阳明月");
        // Even rows carry 物 and 化 elective classes (columns 7 and 8); odd rows only a 政 class
        // (column 10).
        const bool science = i % 2 == 0;
        // Worked for i=1234 of 3000: school 第一中学 since 1234 ≤ 1500, class 1234%12+1 = 11班, track
        // tracks[1234%7 = 2] = 理科, room 1234/30+1 = 42场, seat 1234%30+1 = 5号.
        rows.append({QString::number(2026000000LL + i), name,
            i <= count / 2 ? QStringLiteral("第一中学") : QStringLiteral("实验中学"),
            QStringLiteral("%1班").arg(i % 12 + 1), tracks.at(i % tracks.size()),
            QStringLiteral("%1场").arg(i / 30 + 1), QStringLiteral("%1号").arg(i % 30 + 1),
            science ? QStringLiteral("物%1").arg(i % 4) : QString(),
            science ? QStringLiteral("化%1").arg(i % 4) : QString(), QString(),
            science ? QString() : QStringLiteral("政%1").arg(i % 4), QString(), QString()});
    }
    return rows;
}

bool writeCsv(const QString &path, const QList<QStringList> &rows)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    for (const QStringList &row : rows)
        file.write((row.join(QLatin1Char(',')) + QLatin1Char('\n')).toUtf8());
    return file.error() == QFile::NoError;
}

QStringList convertWithLibreOffice(const QStringList &csvPaths, const QString &format, QString *error)
{
    // An empty list returns at once without starting LibreOffice.
    if (csvPaths.isEmpty())
        return {};
    // A fresh temporary profile, passed as a file URL, keeps this run off the default LibreOffice
    // user profile.
    QTemporaryDir profile;
    // All outputs go to the first CSV's folder, so the existence check below only finds them if
    // every CSV sits in that folder.
    const QString outDir = QFileInfo(csvPaths.first()).absolutePath();
    QStringList args
        = {QStringLiteral("-env:UserInstallation=") + QUrl::fromLocalFile(profile.path()).toString(),
            QStringLiteral("--headless"), QStringLiteral("--infilter=CSV:44,34,76,1"),
            QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir};
    args += csvPaths;
    QProcess soffice;
    soffice.start(QStringLiteral("soffice"), args);
    // Two minutes at most; on timeout or a nonzero exit, error gets stderr followed by stdout.
    if (!soffice.waitForFinished(120000) || soffice.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(soffice.readAllStandardError() + soffice.readAllStandardOutput());
        return {};
    }
    QStringList converted;
    for (const QString &csv : csvPaths) {
        const QFileInfo info(csv);
        // The expected output is the CSV's complete base name plus the format; one missing output
        // fails the whole call.
        const QString path = QDir(outDir).filePath(info.completeBaseName() + QLatin1Char('.') + format);
        if (!QFileInfo::exists(path)) {
            if (error)
                *error = QStringLiteral("no output for ") + csv + QStringLiteral(": ")
                    + QString::fromUtf8(soffice.readAllStandardError());
            return {};
        }
        converted.append(path);
    }
    return converted;
}
