/*
 * Runs the import-sheets and import-template commands against a SQLite database instead of
 * starting the server. runImportCommand registers options that depend on the command word, checks
 * the required ones, opens the database and calls importTemplateFiles or importSheetFolder. The
 * message from the import goes to *out on success or *err on failure. Exit code 2 means bad
 * arguments, 1 a database that will not open or a failed import, 0 success.
 */
#include "server/app/importcommand.h"

#include "server/app/commandline.h"
#include "server/exam/sheetimport.h"
#include "server/protocol/templatefields.h"
#include "server/storage/sqlitestorage.h"

#include <QCommandLineParser>

namespace moheng::server {

bool isImportCommand(const QString &word)
{
    return word == QLatin1String("import-sheets") || word == QLatin1String("import-template");
}

int runImportCommand(const QStringList &arguments, QString *out, QString *err)
{
    // An empty list gives an empty word, which matches neither command and so takes the
    // import-sheets path.
    const QString command = arguments.value(0);
    QCommandLineParser parser;
    // Without --db the database is the one the server uses by default.
    const QCommandLineOption db(QStringLiteral("db"), QStringLiteral("The database file."),
        QStringLiteral("path"), defaultDatabasePath());
    const QCommandLineOption project(
        QStringLiteral("project"), QStringLiteral("The project."), QStringLiteral("name"));
    const QCommandLineOption subject(
        QStringLiteral("subject"), QStringLiteral("The subject."), QStringLiteral("name"));
    const QCommandLineOption side(
        QStringLiteral("side"), QStringLiteral("front or back."), QStringLiteral("side"));
    const QCommandLineOption page(
        QStringLiteral("page"), QStringLiteral("The blank page."), QStringLiteral("file"));
    const QCommandLineOption blocks(
        QStringLiteral("blocks"), QStringLiteral("The objective blocks (CSV)."), QStringLiteral("file"));
    parser.addOptions({db, project, subject});
    // The template options are registered only for import-template, so giving --page to
    // import-sheets makes parsing fail.
    if (command == QLatin1String("import-template"))
        parser.addOptions({side, page, blocks});
    else
        parser.addPositionalArgument(
            QStringLiteral("folder"), QStringLiteral("The folder of scanned pages."));
    // parse() rather than process() keeps errors as text in *err with exit code 2 instead of
    // leaving the program.
    if (!parser.parse(arguments)) {
        *err = parser.errorText();
        return 2;
    }
    const QString projectName = bareProjectName(parser.value(project));
    // Trimming makes a subject of only spaces count as missing.
    const QString subjectName = parser.value(subject).trimmed();
    if (projectName.isEmpty() || subjectName.isEmpty()) {
        *err = QStringLiteral("%1: --project and --subject are needed").arg(command);
        return 2;
    }
    std::optional<PageSide> pageSide;
    if (command == QLatin1String("import-template")) {
        // Only the exact words "back" and "front" give a side; any other word, or no --side,
        // leaves nullopt and the command is refused.
        pageSide = parser.value(side) == QLatin1String("back") ? std::optional(PageSide::Back)
            : parser.value(side) == QLatin1String("front")     ? std::optional(PageSide::Front)
                                                               : std::nullopt;
        if (!pageSide || parser.value(page).isEmpty()) {
            *err = QStringLiteral("import-template: --side front|back and --page are needed");
            return 2;
        }
    } else if (parser.positionalArguments().size() != 1) {
        *err = QStringLiteral("import-sheets: one folder is needed");
        return 2;
    }
    // The database is opened only once every argument check has passed.
    SqliteStorage storage;
    if (!storage.open(parser.value(db))) {
        *err = storage.lastError();
        return 1;
    }
    QString message;
    // pageSide is set only for import-template, so it chooses the import; --blocks is passed even
    // when not given, as an empty string.
    const bool ok = pageSide ? importTemplateFiles(storage, projectName, subjectName, *pageSide,
                        parser.value(page), parser.value(blocks), &message)
                             : importSheetFolder(storage, projectName, subjectName,
                                 parser.positionalArguments().first(), &message);
    (ok ? *out : *err) = message;
    return ok ? 0 : 1;
}

} // namespace moheng::server
