/*
 * Builds the /score HTML pages. scoreLookupPage checks, in order, the lookup switch, the session
 * cookie and the query. It then either lists the projects or renders the project's kept score
 * table. Rows are filtered to the session's school unless the role is administrator or manager,
 * and optionally to one exam number. Every page goes through page(), which escapes the title,
 * wraps the body and forbids caching. message() is page() with one escaped paragraph.
 */
#include "server/http/webscores.h"

#include "server/handlers/serverswitches.h"
#include "server/http/httpparser.h"
#include "server/http/lookupquery.h"
#include "server/http/websessions.h"
#include "server/scores/scoreresults.h"

#include <QUrl>

namespace moheng::server {

namespace {

HttpResponse page(int status, const QString &title, const QString &bodyHtml)
{
    HttpResponse response;
    response.status = status;
    response.contentType = "text/html; charset=utf-8";
    // The escaped title fills both %1 places; bodyHtml is inserted as it is, so callers escape
    // their own text.
    response.body = (QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head><meta charset=\"utf-8\">"
                                    "<title>%1</title></head>\n<body>\n<h1>%1</h1>\n")
                         .arg(title.toHtmlEscaped())
        + bodyHtml + QStringLiteral("</body>\n</html>\n"))
                        .toUtf8();
    // The page shows scores: not to be kept by caches on the way.
    response.extraHeaders.append(qMakePair(QByteArray("Cache-Control"), QByteArray("no-store")));
    return response;
}

HttpResponse message(int status, const QString &text)
{
    return page(status, QStringLiteral("成绩查询"), QStringLiteral("<p>%1</p>\n").arg(text.toHtmlEscaped()));
}

QString cell(const QString &text)
{
    return QStringLiteral("<td>") + text.toHtmlEscaped() + QStringLiteral("</td>");
}

QString scoreText(double value)
{
    // Up to 10 significant digits, so 87.5 shows as 87.5; a value hasScore rejects shows the
    // absence text instead.
    return hasScore(value) ? QString::number(value, 'g', 10) : QStringLiteral("缺考");
}

QString rankText(int rank)
{
    // A rank of 0 or below shows as an empty cell.
    return rank > 0 ? QString::number(rank) : QString();
}

HttpResponse projectList(const ScoreResults &results)
{
    const QStringList projects = results.projects();
    if (projects.isEmpty())
        return message(200, QStringLiteral("尚未生成成绩。"));
    QString html = QStringLiteral("<ul>\n");
    for (const QString &project : projects) {
        // The project is percent-encoded for the link and HTML-escaped for the label, so "A&B"
        // links as xm=A%26B.
        html += QStringLiteral("<li><a href=\"/score?xm=%1\">%2</a></li>\n")
                    .arg(QString::fromLatin1(QUrl::toPercentEncoding(project)), project.toHtmlEscaped());
    }
    return page(200, QStringLiteral("成绩查询"), html + QStringLiteral("</ul>\n"));
}

} // namespace

HttpResponse scoreLookupPage(ScoreLookupContext &context, const HttpRequest &request)
{
    // Switched off first, whoever asks.
    if (serverSwitch(context.config, QString(), ServerSwitch::NoWebScoreLookup))
        return message(403, QStringLiteral("已禁止网页查询成绩。"));
    const std::optional<WebSession> session = context.sessions.find(request);
    if (!session)
        return message(403, QStringLiteral("请先在网页登录后再查询成绩。"));
    const std::optional<LookupQuery> query = parseLookupQuery(request.query);
    if (!query)
        return message(400, QStringLiteral("查询参数不正确。"));
    // An empty project (no "xm", or "xm=" with nothing after it) lists projects to any logged-in
    // user, before the school check below.
    if (query->project.isEmpty())
        return projectList(context.results);

    const bool everyone = session->role == Role::Administrator || session->role == Role::Manager;
    // A teacher without a school is refused, rather than shown every row or none.
    if (!everyone && session->school.isEmpty())
        return message(403, QStringLiteral("您的账号没有登记学校，无法查询成绩。"));
    const ScoreResults::Kept kept = context.results.find(query->project);
    if (!kept.table)
        return message(404, QStringLiteral("该项目尚未生成成绩。"));
    const ScoreTable &table = *kept.table;

    QString header = QStringLiteral("<tr><th>考号</th><th>姓名</th><th>学校</th><th>班级</th>");
    for (const ComputedSubject &subject : table.subjects)
        header += QStringLiteral("<th>") + subject.name.toHtmlEscaped() + QStringLiteral("</th>");
    header += QStringLiteral("<th>总分</th><th>总名次</th><th>校名次</th></tr>\n");
    QString rows;
    int shown = 0, inScope = 0;
    // Rows are filtered by school first, then by exam number, and only rows passing both count as
    // in scope.
    for (const ExamineeScore &row : table.rows) {
        if (!everyone && row.examinee.school != session->school)
            continue;
        if (!query->examNumber.isEmpty() && row.examinee.examNumber != query->examNumber)
            continue;
        ++inScope;
        // inScope keeps counting past the limit, so the notice can tell how many were left out.
        // With 1500 in scope, 1000 rows are shown and the notice reads 1500 and 1000.
        if (shown == MaxLookupRows)
            continue;
        ++shown;
        rows += QStringLiteral("<tr>") + cell(row.examinee.examNumber) + cell(row.examinee.name)
            + cell(row.examinee.school) + cell(row.examinee.className);
        // Subject cells follow row.subjects in order, beside the header's columns from
        // table.subjects.
        for (double score : row.subjects)
            rows += cell(scoreText(score));
        rows += cell(scoreText(row.total)) + cell(rankText(row.rank)) + cell(rankText(row.schoolRank))
            + QStringLiteral("</tr>\n");
    }
    // No row in scope gives 404, with wording that depends on whether an exam number was asked
    // for.
    if (inScope == 0)
        return message(404,
            query->examNumber.isEmpty() ? QStringLiteral("没有可查询的考生。")
                                        : QStringLiteral("没有找到该考号的考生。"));
    QString html = QStringLiteral("<p>项目：%1，成绩生成于 %2。</p>\n")
                       .arg(query->project.toHtmlEscaped(),
                           kept.computedAt.toString(QStringLiteral("yyyy-MM-dd HH:mm")));
    html += QStringLiteral("<table border=\"1\">\n") + header + rows + QStringLiteral("</table>\n");
    // The notice appears only when rows were cut at MaxLookupRows.
    if (inScope > shown)
        html += QStringLiteral("<p>共 %1 名考生，仅显示前 %2 名；请按考号查询。</p>\n")
                    .arg(inScope)
                    .arg(shown);
    return page(200, QStringLiteral("成绩查询"), html);
}

} // namespace moheng::server
