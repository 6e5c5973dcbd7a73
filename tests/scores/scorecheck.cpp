/*
 * Builds the reference data the score-file tests compare against. readXls runs a Python helper on
 * a workbook and gets back a JSON object of sheets, and sheetOf turns one sheet into a Sheet keyed
 * by its first column. The expected* functions query the database through sqliteQuery, splitting
 * each output line on '|'. They rebuild scores from the raw marks: each group's final score comes
 * from its marking passes, and expectedSubjectScores adds the objective score and every group
 * score per examinee and subject. roster is a separate lookup that needs no other call first.
 */
#include "scores/scorecheck.h"

#include "support/sqlitequery.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

namespace scorecheck {

QJsonObject readXls(const QString &path, QString *error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
        {QStringLiteral(MOHENG_SOURCE_DIR "/tests/scores/xls_rows.py"), path});
    // The helper gets at most 60 s. A timeout or a nonzero exit copies its stderr into *error when
    // error is non-null and returns an empty object. Output that is not a JSON object also yields
    // an empty object.
    if (!python.waitForFinished(60000) || python.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(python.readAllStandardError());
        return {};
    }
    return QJsonDocument::fromJson(python.readAllStandardOutput()).object();
}

QVariant Sheet::value(const QString &examNumber, const QString &column) const
{
    // Gives an invalid QVariant when the column is not in the header or the exam number has no
    // row.
    const qsizetype at = header.indexOf(column);
    if (at < 0 || !rows.contains(examNumber))
        return {};
    return rows.value(examNumber).at(at).toVariant();
}

Sheet sheetOf(const QJsonObject &book, const QString &name)
{
    Sheet sheet;
    const QJsonArray rows = book.value(name).toArray();
    for (int r = 0; r < rows.size(); ++r) {
        const QJsonArray row = rows.at(r).toArray();
        // Row 0 only supplies the header names. A row whose first cell repeats an earlier one
        // replaces it, and a missing sheet gives an empty Sheet.
        if (r == 0) {
            for (const QJsonValue &cell : row)
                sheet.header << cell.toString();
            continue;
        }
        sheet.rows.insert(row.at(0).toString(), row);
    }
    return sheet;
}

namespace {

QStringList lines(const QString &database, const QString &sql)
{
    // Blank lines are dropped, so an empty result gives an empty list.
    return sqliteQuery(database, sql).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Arbitration, else the mean of two, else the one.
double final(const QMap<int, double> &byPass)
{
    // Pass 3 always wins. For example, {1: 6, 2: 8} gives 7, {1: 6, 2: 8, 3: 5} gives 5, and {2:
    // 7} gives 7 (the lowest-numbered pass present), while an empty map gives 0.
    if (byPass.contains(3))
        return byPass.value(3);
    if (byPass.contains(1) && byPass.contains(2))
        return (byPass.value(1) + byPass.value(2)) / 2;
    return byPass.isEmpty() ? 0 : byPass.first();
}

} // namespace

QMap<QString, QMap<QString, double>> expectedGroupScores(
    const QString &database, const QString &project, const QString &subject)
{
    // Nested as exam number, then group name, then pass, then score. Only sheets in state
    // 'uploaded' count, and a repeated pass for the same group keeps the last row read.
    QMap<QString, QMap<QString, QMap<int, double>>> marks;
    for (const QString &line : lines(database,
             QStringLiteral("SELECT s.exam_number, g.name, m.pass, m.score_value FROM mk_marks m"
                            " JOIN mk_papers p ON p.id = m.paper_id JOIN mk_groups g ON g.id = p.group_id"
                            " JOIN exam_sheets s ON s.id = p.sheet_id"
                            " WHERE g.project = '%1' AND g.subject = '%2' AND s.state = 'uploaded'")
                 .arg(project, subject))) {
        const QStringList f = line.split(QLatin1Char('|'));
        marks[f[0]][f[1]][f[2].toInt()] = f[3].toDouble();
    }
    QMap<QString, QMap<QString, double>> scores;
    for (auto e = marks.cbegin(); e != marks.cend(); ++e) {
        for (auto g = e->cbegin(); g != e->cend(); ++g)
            scores[e.key()][g.key()] = final(*g);
    }
    return scores;
}

// The LEFT JOIN and coalesce make an uploaded sheet with no objective row count as 0.
QMap<QString, double> expectedObjectiveScores(
    const QString &database, const QString &project, const QString &subject)
{
    QMap<QString, double> scores;
    for (const QString &line : lines(database,
             QStringLiteral("SELECT s.exam_number, coalesce(o.score, 0) FROM exam_sheets s"
                            " LEFT JOIN exam_objective_scores o ON o.sheet_id = s.id"
                            " WHERE s.project = '%1' AND s.subject = '%2' AND s.state = 'uploaded'")
                 .arg(project, subject))) {
        const QStringList f = line.split(QLatin1Char('|'));
        scores[f[0]] = f[1].toDouble();
    }
    return scores;
}

QMap<QString, QMap<QString, double>> expectedSubjectScores(const QString &database, const QString &project)
{
    QMap<QString, QMap<QString, double>> scores;
    // The subjects come from sheets in any state, but both helper calls only see uploaded sheets.
    // An examinee therefore appears under a subject only with an uploaded sheet in it.
    for (const QString &subject : lines(database,
             QStringLiteral("SELECT DISTINCT subject FROM exam_sheets WHERE project = '%1'").arg(project))) {
        const auto objective = expectedObjectiveScores(database, project, subject);
        const auto groups = expectedGroupScores(database, project, subject);
        for (auto e = objective.cbegin(); e != objective.cend(); ++e) {
            // For example, objective 30 plus group finals 12 and 7.5 gives 49.5.
            double total = *e;
            for (double g : groups.value(e.key()))
                total += g;
            scores[e.key()][subject] = total;
        }
    }
    return scores;
}

QMap<QString, QPair<QString, int>> roster(const QString &database, const QString &grade)
{
    QMap<QString, QPair<QString, int>> out;
    for (const QString &line : lines(database,
             QStringLiteral("SELECT exam_number, school, track FROM examinees WHERE grade = '%1'")
                 .arg(grade))) {
        const QStringList f = line.split(QLatin1Char('|'));
        // When an exam number repeats, the last line wins. A track that is not an integer becomes
        // 0.
        out[f[0]] = {f[1], f[2].toInt()};
    }
    return out;
}

} // namespace scorecheck
