// The pass-line window's requests (总成绩参数设置): the stored settings
// ("GetShangxianlv&a&P&"), saving them by count or by score
// ("SaveShangxianlv&a&P&<n>x6", "SaveShangxianlvScore&a&P&<n>x6"), building
// the pass-line rate file ("setting&CreateShangxianlvFile&P&renshu|score"),
// and the lines for chosen schools ("setting&getXmSchoolList&P&renshu",
// "setting&getXmFsxBySchool&P&SCHOOLS&N$N$N&li|wen"). Managers only.
//
// A line by count is the stream total of the N-th ranked examinee of the
// stream; examinees tied with him are at the line too, so with ties more
// than N reach it (docs/score-files.md). Stream totals follow the subject
// arrangement last used to generate the project's scores.
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/scorejobrequest.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/scorefields.h"
#include "server/protocol/templatefields.h"
#include "server/scores/scorebook.h"
#include "server/scores/scorematerial.h"
#include "server/serverlog.h"
#include "server/storage/scorestore.h"

#include <QSet>

#include <limits>

namespace moheng::server {

namespace {

// The project's scores inside a job (split subjects left out); empty with
// the failure set in result.
std::optional<ScoreTable> passLineScores(ScoreStores &stores, const ProjectRecord &record,
    const ScoreArrangement &arrangement, bool round, ScoreJobResult &result)
{
    // The fourth argument to computeProject is false here, matching this helper's note that split
    // subjects are left out. On failure, result gets both the text for the window and the text for
    // the log, and the empty table is still returned, so callers only check the optional and
    // return result as it stands.
    QString error;
    auto table = computeProject(stores, record, arrangement, false, round, &error);
    if (!table) {
        result.failure = QStringLiteral("读取成绩失败");
        result.logError = QStringLiteral("computing scores failed: ") + error;
    }
    return table;
}

// Every failure reply has the shape WORD&failure&REASON, for example
// "GetShangxianlv&failure&读取失败", so the window can match it to the request it sent.
void failure(RequestContext &context, const QString &word, const QString &reason)
{
    context.reply(word + QStringLiteral("&failure&") + reason);
}

std::optional<ProjectRecord> project(RequestContext &context, const QString &word)
{
    // The name is read from field 2 after trimming and bareProjectName. findProject yields an
    // optional of an optional: an empty outer value means the read failed (读取项目失败), and an empty
    // inner one means no such project (项目不存在). Either case sends the failure reply and returns
    // nothing.
    const QString name = bareProjectName(context.field(2).trimmed());
    const auto found = findProject(context.lists(), name);
    if (!found || !*found) {
        failure(context, word, found ? QStringLiteral("项目不存在") : QStringLiteral("读取项目失败"));
        return std::nullopt;
    }
    return *found;
}

// The arrangement last used for the project (all subjects, no streams
// before any was sent); empty after a failure reply.
std::optional<ScoreArrangement> lastArrangement(
    RequestContext &context, const ProjectRecord &record, const QString &word)
{
    const auto stored = context.scores().arrangement(record.name);
    // Only a failed read refuses the request. A stored text that does not decode is not an error:
    // the defaults set below stand.
    if (!stored) {
        failure(context, word, QStringLiteral("读取科目失败"));
        return std::nullopt;
    }
    ScoreArrangement arrangement;
    arrangement.subjects = projectSubjects(record);
    // A decoded arrangement replaces the default subject list and keeps its own order, but
    // subjects no longer in the project are dropped. For example, stored A,B,X with project
    // subjects A,B gives A,B.
    if (const auto decoded = decodeArrangement(*stored)) {
        arrangement.subjects.clear();
        for (const QString &subject : decoded.value->subjects) {
            if (projectSubjects(record).contains(subject))
                arrangement.subjects << subject;
        }
        arrangement.science = decoded.value->science;
        arrangement.arts = decoded.value->arts;
    }
    return arrangement;
}

bool roundTotals(RequestContext &context)
{
    // The switch is looked up with the session's host as well as the server configuration. The
    // jobs below take the resulting value by copy.
    return serverSwitch(context.serverConfig(), context.session().host, ServerSwitch::RoundTotals);
}

std::vector<double> streamTotals(
    const ScoreTable &table, const QString &stream, const QStringList &schools = {})
{
    // Totals keep the table's row order and are not sorted here. An empty school list means every
    // school of the stream.
    std::vector<double> totals;
    for (const ExamineeScore &row : table.rows) {
        if (row.stream == stream && (schools.isEmpty() || schools.contains(row.examinee.school)))
            totals.push_back(row.streamTotal);
    }
    return totals;
}

QString number(double value)
{
    // Ten significant digits print 512.5 as "512.5" with no trailing zeros. A value that hasScore
    // rejects is shown as 无.
    return hasScore(value) ? QString::number(value, 'g', 10) : QStringLiteral("无");
}

void settings(RequestContext &context)
{
    const QString word = QStringLiteral("GetShangxianlv");
    const auto record = project(context, word);
    if (!record)
        return;
    const auto stored = context.scores().passLineSettings(record->name);
    if (!stored) {
        failure(context, word, QStringLiteral("读取失败"));
        return;
    }
    // The stored counts come first, each in <>, then the scores, each in []. For example, counts
    // 100 and 200 with score 500 give "GetShangxianlvSuccess&<100><200>[500]".
    QString payload = word + QStringLiteral("Success&");
    for (const QString &count : stored->counts)
        payload += QLatin1Char('<') + count + QLatin1Char('>');
    for (const QString &score : stored->scores)
        payload += QLatin1Char('[') + score + QLatin1Char(']');
    context.reply(payload);
}

void save(RequestContext &context, bool byScore)
{
    const QString word = byScore ? QStringLiteral("SaveShangxianlvScore") : QStringLiteral("SaveShangxianlv");
    const auto record = project(context, word);
    if (!record)
        return;
    // Field 3 carries the six values. On a decode error, the decoder's own message becomes the
    // failure reason.
    const auto values = decodeSixValues(context.field(3));
    if (!values) {
        failure(context, word, values.error);
        return;
    }
    // byScore chooses which of the two stored sets, counts or scores, these six values replace.
    if (!context.scores().savePassLineSettings(record->name, byScore, *values.value)) {
        failure(context, word, QStringLiteral("保存失败"));
        return;
    }
    // The window builds the table on exactly this word, for either page.
    context.reply(QStringLiteral("SaveShangxianlvSuccess"));
}

void createFile(RequestContext &context)
{
    const QString word = QStringLiteral("CreateShangxianlvFile");
    const auto record = project(context, word);
    if (!record)
        return;
    const QString mode = context.field(3);
    // Any other mode is refused before anything is read. "renshu" computes each line from a count,
    // and "score" takes the stored score as the line.
    if (mode != QLatin1String("renshu") && mode != QLatin1String("score")) {
        failure(context, word, QStringLiteral("无法识别的选项"));
        return;
    }
    const auto stored = context.scores().passLineSettings(record->name);
    if (!stored) {
        failure(context, word, QStringLiteral("读取失败"));
        return;
    }
    // The settings and the arrangement are read here, and failures are answered here. Everything
    // the job needs is copied into the lambda, which works with the stores alone.
    const auto arrangement = lastArrangement(context, *record, word);
    if (!arrangement)
        return;
    // Computed and written off the event thread like the other score files.
    const bool byCount = mode == QLatin1String("renshu");
    // The file name is the project name with _上线率, passed through plainFileName, plus .xls.
    const QString name = plainFileName(record->name + QStringLiteral("_上线率")) + QStringLiteral(".xls");
    generateScoreFiles(
        context, *record, word,
        [record = *record, arrangement = *arrangement, round = roundTotals(context), settings = *stored,
            byCount, name](ScoreStores &stores) {
            ScoreJobResult result;
            const auto table = passLineScores(stores, record, arrangement, round, result);
            if (!table)
                return result;
            QList<StreamLines> lines;
            // Index 3*s+t maps the six stored values to the streams: indices 0–2 to 理科 and 3–5 to
            // 文科. For example, the second 文科 line is index 4.
            const QStringList streams{QStringLiteral("理科"), QStringLiteral("文科")};
            for (int s = 0; s < 2; ++s) {
                StreamLines stream;
                stream.stream = streams[s];
                const std::vector<double> totals = streamTotals(*table, stream.stream);
                for (int t = 0; t < 3; ++t) {
                    bool ok = false;
                    // A value that does not parse, or an index past the stored list, makes that
                    // one line NoScore rather than failing the whole file.
                    if (byCount) {
                        const int count = settings.counts.value(3 * s + t).toInt(&ok);
                        stream.lines[t] = ok ? scoreOfNth(totals, count) : NoScore;
                    } else {
                        const double line = settings.scores.value(3 * s + t).toDouble(&ok);
                        stream.lines[t] = ok ? line : NoScore;
                    }
                }
                lines << stream;
            }
            // Only a failure to build the workbook fails the job. Lines that are NoScore are
            // passed on to passLineBook as they are.
            const BuiltFile built = passLineBook(*table, lines);
            if (!built.ok()) {
                result.failure = QStringLiteral("成绩文件无法写出: ") + built.error;
                result.logError = QStringLiteral("writing %1 failed: %2").arg(name, built.error);
                return result;
            }
            result.files << qMakePair(name, built.data);
            return result;
        },
        [](const ScoreJobResult &) { return QStringLiteral("createShangxianlvSuccess"); });
}

void schoolList(RequestContext &context)
{
    const QString word = QStringLiteral("getXmSchoolList");
    const auto record = project(context, word);
    if (!record)
        return;
    // Read on the score worker: the roster of a large exam takes a while.
    answerFromScores(context, word, [word, grade = record->grade](ScoreStores &stores) {
        ScoreJobResult result;
        // Schools come from the roster of the project's grade. The set removes duplicates in
        // first-seen order, and the sort afterwards makes the list independent of roster order.
        const auto examinees = stores.rosters.examinees(grade, 0, std::numeric_limits<int>::max());
        if (!examinees) {
            result.failure = QStringLiteral("读取学校失败");
            result.logError = stores.rosters.lastError();
            return result;
        }
        QSet<QString> seen;
        QStringList schools;
        for (const Examinee &e : *examinees) {
            if (!seen.contains(e.school)) {
                seen.insert(e.school);
                schools << e.school;
            }
        }
        std::sort(schools.begin(), schools.end());
        // The answer is "getXmSchoolListSuccess" followed by each school in <>. An empty roster
        // gives the word alone.
        result.detail = word + QStringLiteral("Success");
        for (const QString &school : std::as_const(schools))
            result.detail += QLatin1Char('<') + school + QLatin1Char('>');
        return result;
    });
}

void schoolLines(RequestContext &context)
{
    const QString word = QStringLiteral("getXmFsxBySchool");
    const auto record = project(context, word);
    if (!record)
        return;
    // Fields 3 to 5 are checked together, and the reason sent belongs to the first one that fails:
    // schools, then counts, then 文理不明 for a stream that is neither li nor wen.
    const auto schools = decodeNameRun(context.field(3));
    const auto counts = decodeThreeCounts(context.field(4));
    const QString stream = context.field(5);
    if (!schools || !counts || (stream != QLatin1String("li") && stream != QLatin1String("wen"))) {
        failure(context, word,
            !schools      ? schools.error
                : !counts ? counts.error
                          : QStringLiteral("文理不明"));
        return;
    }
    const auto arrangement = lastArrangement(context, *record, word);
    if (!arrangement)
        return;
    // Computed on the score worker like the score files: the whole
    // project's scores take seconds for a large exam, and markers keep
    // getting papers meanwhile.
    answerFromScores(context, word,
        [word, record = *record, arrangement = *arrangement, round = roundTotals(context),
            chosen = *schools.value, counts = *counts.value,
            streamName = stream == QLatin1String("li") ? QStringLiteral("理科") : QStringLiteral("文科")](
            ScoreStores &stores) {
            ScoreJobResult result;
            const auto table = passLineScores(stores, record, arrangement, round, result);
            if (!table)
                return result;
            // Only examinees of the chosen stream and schools count, so the N-th rank is taken
            // within those schools. The three lines go out as <1:v><2:v><3:v>, with 无 where no
            // score is found.
            const std::vector<double> totals = streamTotals(*table, streamName, chosen);
            result.detail = word + QStringLiteral("Success");
            for (int t = 0; t < 3; ++t)
                result.detail
                    += QStringLiteral("<%1:%2>").arg(t + 1).arg(number(scoreOfNth(totals, counts.at(t))));
            return result;
        });
}

} // namespace

void registerPassLineHandlers(HandlerTable &table)
{
    // Refusals for non-managers use the same WORD&failure&REASON shape, with 没有权限 as the reason,
    // so the window reads them like any other failure.
    const auto refusal = [](const QString &word) { return word + QStringLiteral("&failure&没有权限"); };
    table.add(
        QStringLiteral("GetShangxianlv"), QString(), Access::Manager, settings, refusal("GetShangxianlv"));
    table.add(
        QStringLiteral("SaveShangxianlv"), QString(), Access::Manager,
        [](RequestContext &context) { save(context, false); }, refusal("SaveShangxianlv"));
    table.add(
        QStringLiteral("SaveShangxianlvScore"), QString(), Access::Manager,
        [](RequestContext &context) { save(context, true); }, refusal("SaveShangxianlvScore"));
    // The last three requests come under "setting", and the pass-line word is their second field.
    // The first three are dispatched on their own word with no second field.
    const QString setting = QStringLiteral("setting");
    table.add(setting, QStringLiteral("CreateShangxianlvFile"), Access::Manager, createFile,
        refusal("CreateShangxianlvFile"));
    table.add(
        setting, QStringLiteral("getXmSchoolList"), Access::Manager, schoolList, refusal("getXmSchoolList"));
    table.add(setting, QStringLiteral("getXmFsxBySchool"), Access::Manager, schoolLines,
        refusal("getXmFsxBySchool"));
}

} // namespace moheng::server
