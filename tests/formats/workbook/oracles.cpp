/*
 * Runs tools outside the project as independent readers of workbook files and brings back what
 * they read. LibreOffice's soffice converts files in headless mode, readCsv turns CSV files such
 * as its output into rows, and xlrdDump runs xlrd through a Python script and returns the script's
 * JSON. A conversion is split in two: startConversion only launches the process, so a caller can
 * start several conversions and then call finishConversion on each to wait and collect errors.
 * haveLibreOffice and haveXlrd tell the tests whether each tool is present.
 */
#include "oracles.h"

#include <QFile>
#include <QJsonDocument>
#include <QStandardPaths>

namespace oracle {

namespace {
// Both haveXlrd and xlrdDump use this fixed interpreter path, so a positive answer from haveXlrd
// applies to xlrdDump.
const QString Python = QStringLiteral("/usr/bin/python3");
}

bool haveLibreOffice() {
    return !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
}

bool haveXlrd() {
    // True only when importing xlrd exits normally with code 0 within 30 seconds; an interpreter
    // that fails to start makes waitForFinished return false.
    QProcess p;
    p.start(Python, {QStringLiteral("-c"), QStringLiteral("import xlrd")});
    return p.waitForFinished(30000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

std::unique_ptr<QProcess> startConversion(const QStringList &files, const QString &convertTo,
                                          const QString &outDir, const QString &profileDir,
                                          const QStringList &extraArgs) {
    auto p = std::make_unique<QProcess>();
    // Merged channels put soffice's error output into the same buffer, so the readAll in
    // finishConversion reports both outputs.
    p->setProcessChannelMode(QProcess::MergedChannels);
    // The UserInstallation setting points soffice at the profile directory given, as a file URL,
    // keeping its profile apart from other runs.
    QStringList args{QStringLiteral("-env:UserInstallation=file://") + profileDir,
                     QStringLiteral("--headless"),
                     QStringLiteral("--convert-to"),
                     convertTo,
                     QStringLiteral("--outdir"),
                     outDir};
    // Extra options go after the output settings and before the file names.
    args << extraArgs << files;
    p->start(QStringLiteral("soffice"), args);
    // The process is returned still running; the caller owns it and passes it to finishConversion.
    return p;
}

QString finishConversion(QProcess &process) {
    // Waits up to four minutes; on a timeout or a failure, the returned text carries whatever
    // soffice printed.
    if (!process.waitForFinished(240000))
        return QStringLiteral("soffice did not finish: ") + QString::fromUtf8(process.readAll());
    // A crash and a non-zero exit code both count as failure.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        return QStringLiteral("soffice failed: ") + QString::fromUtf8(process.readAll());
    return {};
}

QString csvAllSheets() {
    return QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,false,false,false,-1");
}

// A small state machine over the decoded text: quoted tracks whether the current character is
// inside double quotes, and any tracks whether the current row has begun. An unreadable file gives
// no rows.
QList<QStringList> readCsv(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QString text = QString::fromUtf8(f.readAll());
    QList<QStringList> rows;
    QStringList row;
    QString field;
    bool quoted = false, any = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes, a doubled quote stands for one quote character, so "b""c" reads as
            // b"c.
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                // Commas, newlines and carriage returns inside quotes are kept as field text.
                field += c;
            }
            continue;
        }
        if (c == QLatin1Char('"')) {
            // A quote outside quotes starts quoting, even in the middle of a field.
            quoted = any = true;
        } else if (c == QLatin1Char(',')) {
            row << field;
            field.clear();
            any = true;
        } else if (c == QLatin1Char('\n')) {
            row << field;
            rows << row;
            row.clear();
            field.clear();
            any = false;
        } else if (c != QLatin1Char('\r')) {
            field += c;
            any = true;
        }
    }
    // A last row without a newline is kept only if it had some content, a quote or a comma.
    if (any) {
        row << field;
        rows << row;
    }
    return rows;
}

QJsonObject xlrdDump(const QString &path, int maxRows, QString *error) {
    QProcess p;
    // The script is read from the source tree, whose path is fixed at build time through
    // MOHENG_SOURCE_DIR.
    QStringList args{QStringLiteral(MOHENG_SOURCE_DIR "/tests/formats/workbook/xlrd_dump.py"), path};
    // A negative maxRows passes no limit to the script.
    if (maxRows >= 0)
        args << QString::number(maxRows);
    p.start(Python, args);
    // A timeout after two minutes or a non-zero exit returns an empty object, with the script's
    // error output as the error.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(p.readAllStandardError());
        return {};
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(p.readAllStandardOutput(), &parse);
    // On a JSON error, doc.object() is an empty object, so the caller gets an empty object along
    // with the parser's message.
    if (error && parse.error != QJsonParseError::NoError)
        *error = parse.errorString();
    return doc.object();
}

} // namespace oracle
