// The score statistics window's requests (成绩统计) and the score file
// window's (成绩文件): the subject arrangement ("setting&getXmSubjectList&P"),
// subject settings ("getSubjectDetail", "updateSubjectDetail"), generating
// score files ("createScore", "createScoreXXX", "zipBySchool"), the file
// list, download and deletion ("getScoreFileList", "downScoreFile",
// "clearScoreFileList", "delSelScoreFileList"), and the subject split
// ("getXmSubjectTizu", "saveXmFenGeSubject", "cancelChaifen").
//
// The server computes (scores/scorecomputation.h) and writes real workbooks
// (scores/scorebook.h); their contents are in docs/score-files.md. Generating
// takes seconds for a project of 50,000 examinees (bench/scores), so it runs
// on a worker thread of its own (scores/scorefilejobs.h) while the event
// thread answers everyone else; one generation at a time. The file list and downloads are open to every
// logged-in user unless the switch 禁止普通教师下载成绩文件 is on; everything else is a manager's. The switch
// 总分四舍五入 rounds subject scores and totals.
#include "core/gbk.h"
#include "core/markingframes.h"
#include "formats/zip/zipwriter.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/scorejobrequest.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/scorefields.h"
#include "server/protocol/templatefields.h"
#include "server/scores/scorebook.h"
#include "server/scores/scorefilejobs.h"
#include "server/scores/scorematerial.h"
#include "server/scores/scoreresults.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"
#include "server/storage/scorestore.h"
#include "server/storage/sheetstore.h"

namespace moheng::server {

namespace {

// Width that marking::paddedGbk pads the getSubjectDetail success word to before the GBK-encoded
// settings are appended.
constexpr int HeadedWordLength = 40;

// Both Manager and Administrator count as managers; mayDownload uses this to skip the download
// switch.
bool isManager(const Session &session)
{
    return session.role == Role::Manager || session.role == Role::Administrator;
}

// Sends "word&failure&reason"; for example, failure(context, "cancelChaifen", "科目不存在") replies
// "cancelChaifen&failure&科目不存在".
void failure(RequestContext &context, const QString &word, const QString &reason)
{
    context.reply(word + QStringLiteral("&failure&") + reason);
}

// Bundles the four stores that score reading and computation need; generateScoreFiles builds the
// same bundle itself when it runs a job inside the request.
ScoreStores storesOf(RequestContext &context)
{
    return ScoreStores{context.lists(), context.rosters(), context.sheets(), context.scores()};
}

// The project named by field `at` (either wire form).
std::optional<ProjectRecord> project(RequestContext &context, int at, const QString &word)
{
    // bareProjectName accepts either wire form. An empty name is treated as a read that found
    // nothing, so the request gets 项目不存在 without the project list being read.
    const QString name = bareProjectName(context.field(at).trimmed());
    // Outer optional empty means the list store failed; inner optional empty means no such
    // project; otherwise it holds the record.
    const auto found = name.isEmpty()
        ? std::optional<std::optional<ProjectRecord>>(std::optional<ProjectRecord>())
        : findProject(context.lists(), name);
    // Only a store failure is logged with its error; a missing project is an ordinary refusal.
    if (!found) {
        qCWarning(lcServer) << "reading the projects failed:" << context.lists().lastError();
        failure(context, word, QStringLiteral("读取项目失败"));
        return std::nullopt;
    }
    if (!*found) {
        failure(context, word, QStringLiteral("项目不存在"));
        return std::nullopt;
    }
    return *found;
}

bool roundTotals(RequestContext &context)
{
    // The 总分四舍五入 switch is looked up for the session's host, so two hosts can get different
    // rounding; its value is passed as the round flag into every computation below.
    return serverSwitch(context.serverConfig(), context.session().host, ServerSwitch::RoundTotals);
}

// --- arrangement and subject settings ----------------------------------------

// The arrangement the window shows: the project's subjects (a split subject
// with its parts), and the streams last sent for the project.
std::optional<QString> arrangementText(RequestContext &context, const ProjectRecord &record)
{
    // Both reads must succeed, or the caller answers 读取科目失败. The main section is built from the
    // project's current subjects, so subjects added later show up without the arrangement being
    // resaved.
    const auto splits = context.scores().subjectSplits(record.name);
    const auto stored = context.scores().arrangement(record.name);
    if (!splits || !stored)
        return std::nullopt;
    const QStringList subjects = projectSubjects(record);
    QString main = QStringLiteral("<main>");
    for (const QString &subject : subjects) {
        const auto split = std::find_if(
            splits->cbegin(), splits->cend(), [&](const SubjectSplit &s) { return s.subject == subject; });
        // A subject with no split record, or one whose split has no parts (cancelSplit saves it
        // that way), is shown as a plain subject. For example, 语文 unsplit and 数学 split into 数学A
        // and 数学B give "<main><sb>语文</sb><fg name=数学><数学A><数学B></fg></main>".
        if (split == splits->cend() || split->parts.isEmpty()) {
            main += QStringLiteral("<sb>%1</sb>").arg(subject);
            continue;
        }
        main += QStringLiteral("<fg name=%1>").arg(subject);
        for (const SplitPart &part : split->parts)
            main += QStringLiteral("<%1>").arg(part.name);
        main += QStringLiteral("</fg>");
    }
    main += QStringLiteral("</main>");
    QStringList science, arts;
    // Stored stream text that no longer decodes yields empty streams rather than a failure. Names
    // no longer among the project's subjects are dropped, so a stored 物理 disappears once the
    // project stops having it.
    if (const auto decoded = decodeArrangement(*stored)) {
        for (const QString &s : decoded.value->science)
            if (subjects.contains(s))
                science << s;
        for (const QString &s : decoded.value->arts)
            if (subjects.contains(s))
                arts << s;
    }
    // section("li", {物理, 化学}) gives "<li><sb>物理</sb><sb>化学</sb></li>"; science goes under li and
    // arts under wen, each possibly empty.
    const auto section = [](const QString &tag, const QStringList &names) {
        QString text = QStringLiteral("<%1>").arg(tag);
        for (const QString &name : names)
            text += QStringLiteral("<sb>%1</sb>").arg(name);
        return text + QStringLiteral("</%1>").arg(tag);
    };
    return main + section(QStringLiteral("li"), science) + section(QStringLiteral("wen"), arts);
}

void subjectList(RequestContext &context)
{
    // Field 2 holds the project here; the other requests read their own field layouts.
    const auto record = project(context, 2, QStringLiteral("getXmSubjectList"));
    if (!record)
        return;
    const auto text = arrangementText(context, *record);
    if (!text) {
        qCWarning(lcServer) << "reading the arrangement failed:" << context.scores().lastError();
        failure(context, QStringLiteral("getXmSubjectList"), QStringLiteral("读取科目失败"));
        return;
    }
    context.reply(QStringLiteral("getXmSubjectListSuccess") + *text);
}

void subjectDetail(RequestContext &context)
{
    const QString word = QStringLiteral("getSubjectDetail");
    // This request carries the project in field 3 and the subject in field 2.
    const auto record = project(context, 3, word);
    if (!record)
        return;
    const QString subject = context.field(2).trimmed();
    if (!projectSubjects(*record).contains(subject)) {
        failure(context, word, QStringLiteral("科目不存在"));
        return;
    }
    auto stores = storesOf(context);
    QString error;
    // Only this one subject's material is read. Values shown therefore come from the same
    // computation a generation runs, rather than from the raw stored settings.
    const auto material = readMaterial(stores, record->name, {subject}, false, &error);
    if (!material) {
        qCWarning(lcServer).noquote() << "reading a subject failed:" << error;
        failure(context, word, QStringLiteral("读取科目失败"));
        return;
    }
    // The computed subject carries the defaults where nothing was set.
    const ScoreTable table = computeScores({}, *material, ScoreArrangement{{subject}, {}, {}}, false);
    // Takes the first computed subject of a table built for this subject alone.
    const ComputedSubject &s = table.subjects.constFirst();
    // 'g' with 10 significant digits drops trailing zeros: 150.0 prints "150" and 0.85 prints
    // "0.85".
    const auto n = [](double value) { return QString::number(value, 'g', 10); };
    // The reply is raw bytes: the padded ASCII word followed by GBK text such as
    // "数学--[150][120][90][1]" (full marks, excellent, pass, weight).
    context.replyBytes(marking::paddedGbk(QStringLiteral("getSubjectDetailSuccess"), HeadedWordLength)
        + toGbk(QStringLiteral("%1--[%2][%3][%4][%5]")
                    .arg(subject, n(s.fullMarks), n(s.excellent), n(s.pass), n(s.weight))));
}

void updateSubjectDetail(RequestContext &context)
{
    const QString word = QStringLiteral("updateSubjectDetail");
    // Fields: 2 subject; 3 to 6 full marks, excellent, pass and weight; 7 project.
    const auto record = project(context, 7, word);
    if (!record)
        return;
    const QString subject = context.field(2).trimmed();
    const SubjectSettings settings{context.field(3).trimmed(), context.field(4).trimmed(),
        context.field(5).trimmed(), context.field(6).trimmed()};
    // The subject is checked before the numbers, so an unknown subject is reported even when the
    // numbers are bad.
    if (!projectSubjects(*record).contains(subject)) {
        failure(context, word, QStringLiteral("科目不存在"));
        return;
    }
    // All four values must pass isDetailNumber; they are kept as the trimmed text, not converted,
    // and are read back through readMaterial.
    if (!isDetailNumber(settings.fullMarks) || !isDetailNumber(settings.excellent)
        || !isDetailNumber(settings.pass) || !isDetailNumber(settings.weight)) {
        failure(context, word, QStringLiteral("满分、优秀分、及格分和加权系数须为数字"));
        return;
    }
    if (!context.scores().saveSubjectSettings(record->name, subject, settings)) {
        qCWarning(lcServer) << "saving subject settings failed:" << context.scores().lastError();
        failure(context, word, QStringLiteral("保存失败"));
        return;
    }
    context.reply(word + QStringLiteral("Success"));
}

// --- generating ------------------------------------------------------------------

QString xlsName(const QString &name)
{
    // plainFileName is applied before the extension; addBuilt may later turn ".xls" into ".xlsx".
    return plainFileName(name) + QStringLiteral(".xls");
}

// generateScoreFiles' finish logs logError and sends failure to the window. The result carries no
// files or table.
ScoreJobResult jobFailure(const QString &failure, const QString &logError)
{
    ScoreJobResult result;
    result.failure = failure;
    result.logError = logError;
    return result;
}

// Adds a built workbook to the result; false (with the failure set) when it
// could not be written.
bool addBuilt(ScoreJobResult &result, const QString &name, const BuiltFile &built)
{
    if (!built.ok()) {
        // The assignment replaces the whole result, discarding files added earlier by the same job
        // along with any table.
        result = jobFailure(QStringLiteral("成绩文件无法写出: ") + built.error,
            QStringLiteral("writing %1 failed: %2").arg(name, built.error));
        return false;
    }
    // Names are made with ".xls"; a book too long for it is an .xlsx.
    result.files << qMakePair(built.xlsx ? name + QLatin1Char('x') : name, built.data);
    return true;
}

// Computes inside a job; empty with the failure set in result.
std::optional<ScoreTable> compute(ScoreStores &stores, const ProjectRecord &record,
    const ScoreArrangement &arrangement, bool round, ScoreJobResult &result)
{
    QString error;
    // On failure, result is replaced by a job failure whose log line carries the store error and
    // whose reply says 读取成绩失败. The caller must stop when the returned table is empty.
    auto table = computeProject(stores, record, arrangement, true, round, &error);
    if (!table)
        result
            = jobFailure(QStringLiteral("读取成绩失败"), QStringLiteral("computing scores failed: ") + error);
    return table;
}

std::optional<ScoreArrangement> arrangementFrom(RequestContext &context, const ProjectRecord &record,
    const QString &text, TotalKind kind, const QString &word)
{
    ScoreArrangement arrangement;
    arrangement.kind = kind;
    // For TotalKind::All the text is neither decoded nor checked and nothing is saved: every
    // project subject is used, with no streams.
    if (kind == TotalKind::All) {
        arrangement.subjects = projectSubjects(record);
        return arrangement;
    }
    const auto decoded = decodeArrangement(text);
    if (!decoded) {
        failure(context, word, decoded.error);
        return std::nullopt;
    }
    // Every name in subjects, science and arts must be a project subject; the first unknown one is
    // reported, before the emptiness check below.
    const QStringList known = projectSubjects(record);
    for (const QStringList *list :
        {&decoded.value->subjects, &decoded.value->science, &decoded.value->arts}) {
        for (const QString &subject : *list) {
            if (!known.contains(subject)) {
                failure(context, word, QStringLiteral("项目没有科目“%1”").arg(subject));
                return std::nullopt;
            }
        }
    }
    if (decoded.value->subjects.isEmpty()) {
        failure(context, word, QStringLiteral("没有科目"));
        return std::nullopt;
    }
    arrangement.subjects = decoded.value->subjects;
    arrangement.science = decoded.value->science;
    arrangement.arts = decoded.value->arts;
    // Only the streams total keeps its text, and it is saved before the job runs. A failed save is
    // only logged and generation still proceeds; arrangementText decodes this saved text the next
    // time the window opens.
    if (kind == TotalKind::Streams && !context.scores().saveArrangement(record.name, text))
        qCWarning(lcServer) << "keeping the arrangement failed:" << context.scores().lastError();
    return arrangement;
}

QString createdReply(const ScoreJobResult &)
{
    return QStringLiteral("createScoreSuccessSuccess");
}

void createTotal(RequestContext &context, const ProjectRecord &record, const QString &text, TotalKind kind)
{
    const QString word = QStringLiteral("createScore");
    const auto arrangement = arrangementFrom(context, record, text, kind, word);
    if (!arrangement)
        return;
    // For example, project 期中 with TotalKind::Streams gets the file xlsName("期中_总成绩"), that is,
    // "期中_总成绩.xls" unless the book needs .xlsx.
    const QString name = kind == TotalKind::Streams ? QStringLiteral("总成绩")
        : kind == TotalKind::NewCurriculum          ? QStringLiteral("新高考总成绩")
                                                    : QStringLiteral("不分科总成绩");
    const QString file = xlsName(record.name + QLatin1Char('_') + name);
    const bool round = roundTotals(context);
    generateScoreFiles(
        context, record, word,
        [record, arrangement = *arrangement, round, file](ScoreStores &stores) {
            ScoreJobResult result;
            if (auto table = compute(stores, record, arrangement, round, result)) {
                // The table is handed to result only after its book was written, so
                // generateScoreFiles keeps a total table only from a successful total.
                if (addBuilt(result, file, totalScoreBook(*table)))
                    result.table = std::make_shared<const ScoreTable>(std::move(*table));
            }
            return result;
        },
        createdReply);
}

void createSubjects(
    RequestContext &context, const ProjectRecord &record, const QString &text, const QString &option)
{
    const QString word = QStringLiteral("createScore");
    // Subject generation is chosen by createScore when field 3 carries the "<sb css>" marker.
    // Field 4 is the option: empty for plain subject books, "xuanban" for elective-class books,
    // "onlyxzt" for objective-question books.
    const auto subjects = decodeCheckedSubjects(text);
    if (!subjects) {
        failure(context, word, subjects.error);
        return;
    }
    static const QStringList electives{QStringLiteral("物理"), QStringLiteral("化学"), QStringLiteral("生物"),
        QStringLiteral("政治"), QStringLiteral("历史"), QStringLiteral("地理")};
    const bool byClass = option == QLatin1String("xuanban");
    const bool objectiveOnly = option == QLatin1String("onlyxzt");
    // Any other option value is refused before anything is read.
    if (!option.isEmpty() && !byClass && !objectiveOnly) {
        failure(context, word, QStringLiteral("无法识别的选项"));
        return;
    }
    // All subjects are validated before the job starts, so one bad name, or a non-elective subject
    // with xuanban, refuses the whole request.
    for (const QString &subject : *subjects.value) {
        if (!projectSubjects(record).contains(subject)) {
            failure(context, word, QStringLiteral("项目没有科目“%1”").arg(subject));
            return;
        }
        if (byClass && !electives.contains(subject)) {
            failure(context, word, QStringLiteral("只有理化生政史地6课，可以生成选科班级单科成绩!"));
            return;
        }
    }
    ScoreArrangement arrangement;
    arrangement.subjects = *subjects.value;
    // TotalKind::All over just the chosen subjects; no streams are involved and nothing is saved.
    arrangement.kind = TotalKind::All;
    const bool round = roundTotals(context);
    generateScoreFiles(
        context, record, word,
        [record, arrangement, round, byClass, objectiveOnly](ScoreStores &stores) {
            ScoreJobResult result;
            const auto table = compute(stores, record, arrangement, round, result);
            if (!table)
                return result;
            // One book per computed subject, built by index into the shared table. In
            // objective-only mode, entries with a non-empty parent get no book.
            for (int s = 0; s < table->subjects.size(); ++s) {
                const ComputedSubject &subject = table->subjects[s];
                if (objectiveOnly && !subject.parent.isEmpty())
                    continue;
                // For example, project 期中 with subject 物理 and xuanban gives "期中_物理选科班级成绩.xls".
                const QString name = xlsName(record.name + QLatin1Char('_') + subject.name
                    + (objectiveOnly  ? QStringLiteral("客观题成绩")
                            : byClass ? QStringLiteral("选科班级成绩")
                                      : QStringLiteral("成绩")));
                const BuiltFile built
                    = objectiveOnly ? objectiveScoreBook(*table, s) : subjectScoreBook(*table, s, byClass);
                // The first book that cannot be written ends the job, and the failure replaces the
                // books already made.
                if (!addBuilt(result, name, built))
                    return result;
            }
            return result;
        },
        createdReply);
}

void createScore(RequestContext &context)
{
    const auto record = project(context, 2, QStringLiteral("createScore"));
    if (!record)
        return;
    const QString text = context.field(3);
    // Only the marker decides the path: without "<sb css>" in field 3, the text is decoded as a
    // streams arrangement and saved.
    if (text.contains(QStringLiteral("<sb css>")))
        createSubjects(context, *record, text, context.field(4));
    else
        createTotal(context, *record, text, TotalKind::Streams);
}

void createScoreNew(RequestContext &context)
{
    const auto record = project(context, 2, QStringLiteral("createScore"));
    if (!record)
        return;
    const QString text = context.field(3);
    // Failures are answered under the word createScore, like createScore itself. The literal
    // "createAllScore" totals every project subject; any other text is decoded as a new-curriculum
    // arrangement, which is checked but not saved.
    createTotal(context, *record, text,
        text == QLatin1String("createAllScore") ? TotalKind::All : TotalKind::NewCurriculum);
}

// One workbook per school in one archive (inside a job).
ScoreJobResult schoolArchive(
    ScoreStores &stores, const ProjectRecord &record, const ScoreArrangement &arrangement, bool round)
{
    ScoreJobResult result;
    const auto table = compute(stores, record, arrangement, round, result);
    if (!table)
        return result;
    // Schools are collected in the order their first examinee appears in the table, which fixes
    // the entry order in the archive.
    QStringList schools;
    for (const ExamineeScore &row : table->rows) {
        if (!schools.contains(row.examinee.school))
            schools << row.examinee.school;
    }
    QList<std::pair<QString, QByteArray>> entries;
    QStringList used;
    for (const QString &school : std::as_const(schools)) {
        // A mask with one flag per table row selects the school's examinees, so every book shares
        // the project-wide table while showing only that school's rows.
        std::vector<bool> rows(table->rows.size());
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = table->rows[i].examinee.school == school;
        const BuiltFile built = totalScoreBook(*table, rows);
        // One unwritable book abandons the whole archive.
        if (!built.ok())
            return jobFailure(QStringLiteral("成绩文件无法写出: ") + built.error,
                QStringLiteral("writing the book of %1 failed: %2").arg(school, built.error));
        QString name = plainFileName(school);
        // Names are compared case-insensitively. Two schools whose file names both come out as 一中
        // give entries 一中 and 一中_2; a third gives 一中_3.
        for (int n = 2; used.contains(name, Qt::CaseInsensitive); ++n)
            name = plainFileName(school) + QStringLiteral("_%1").arg(n);
        used << name;
        entries.push_back({name + built.suffix(), built.data});
    }
    // An empty result from makeZip is reported as 打包失败 and logged without further detail.
    const auto zip = makeZip(entries);
    if (!zip)
        return jobFailure(QStringLiteral("打包失败"), QStringLiteral("packing the schools' books failed"));
    const QString name
        = plainFileName(record.name + QStringLiteral("_按校打包总成绩")) + QStringLiteral(".zip");
    result.files << qMakePair(name, *zip);
    // detail carries the archive name into zipBySchool's reply lambda.
    result.detail = name;
    return result;
}

void zipBySchool(RequestContext &context)
{
    const QString word = QStringLiteral("zipBySchool");
    const auto record = project(context, 2, word);
    if (!record)
        return;
    // Field 3 is decoded as a streams arrangement, so a successful zipBySchool request also saves
    // it as the project's arrangement.
    const auto arrangement = arrangementFrom(context, *record, context.field(3), TotalKind::Streams, word);
    if (!arrangement)
        return;
    const bool round = roundTotals(context);
    generateScoreFiles(
        context, *record, word,
        [record = *record, arrangement = *arrangement, round](
            ScoreStores &stores) { return schoolArchive(stores, record, arrangement, round); },
        // Longer than 20 bytes: the window ignores shorter frames.
        [](const ScoreJobResult &result) { return QStringLiteral("zipBySchoolSuccess&") + result.detail; });
}

// --- score files -------------------------------------------------------------------

// Ordinary teachers may list and download score files unless the switch
// 禁止普通教师下载成绩文件 is on; the refusal is sent when they may not.
bool mayDownload(RequestContext &context, const QString &word)
{
    // Managers always pass; anyone else passes only while the switch is off for the session's
    // host. The refusal is sent here, so callers just return.
    if (isManager(context.session())
        || !serverSwitch(
            context.serverConfig(), context.session().host, ServerSwitch::KeepScoreFilesFromMarkers))
        return true;
    failure(context, word, QStringLiteral("禁止普通教师下载成绩文件"));
    return false;
}

void fileList(RequestContext &context)
{
    const QString word = QStringLiteral("getScoreFileList");
    // Permission is checked before the project is looked up, so a refused teacher gets the refusal
    // even for an unknown project.
    if (!mayDownload(context, word))
        return;
    const auto record = project(context, 2, word);
    if (!record)
        return;
    const auto names = context.scores().scoreFileNames(record->name);
    if (!names) {
        qCWarning(lcServer) << "listing score files failed:" << context.scores().lastError();
        failure(context, word, QStringLiteral("读取成绩文件失败"));
        return;
    }
    // For example, files a.xls and b.zip give "getScoreFileListSuccess<a.xls><b.zip>"; with no
    // files the reply is just the word.
    QString payload = QStringLiteral("getScoreFileListSuccess");
    for (const QString &name : *names)
        payload += QLatin1Char('<') + name + QLatin1Char('>');
    context.reply(payload);
}

void download(RequestContext &context)
{
    const QString word = QStringLiteral("downScoreFile");
    if (!mayDownload(context, word))
        return;
    const auto record = project(context, 2, word);
    if (!record)
        return;
    // Field 3 is the file name. The outer optional empty means a store error; the inner one empty
    // means no such file.
    const auto file = context.scores().scoreFile(record->name, context.field(3));
    if (!file) {
        qCWarning(lcServer) << "reading a score file failed:" << context.scores().lastError();
        failure(context, word, QStringLiteral("读取成绩文件失败"));
        return;
    }
    if (!*file) {
        failure(context, word, QStringLiteral("成绩文件不存在"));
        return;
    }
    // The file's bytes follow the ASCII word directly, with no separator or length.
    context.replyBytes(QByteArrayLiteral("downScoreFileSuccess") + **file);
}

void clearFiles(RequestContext &context)
{
    const QString word = QStringLiteral("clearScoreFileList");
    const auto record = project(context, 2, word);
    if (!record)
        return;
    // Unlike delSelScoreFileList, which passes the decoded names, this request passes an empty
    // name list.
    if (!context.scores().deleteScoreFiles(record->name, {})) {
        failure(context, word, QStringLiteral("删除失败"));
        return;
    }
    context.reply(word + QStringLiteral("Success"));
}

void deleteFiles(RequestContext &context)
{
    const QString word = QStringLiteral("delSelScoreFileList");
    const auto record = project(context, 2, word);
    if (!record)
        return;
    // The decoder's own error text becomes the refusal reason when field 3 does not decode.
    const auto names = decodeNameRun(context.field(3));
    if (!names) {
        failure(context, word, names.error);
        return;
    }
    if (!context.scores().deleteScoreFiles(record->name, *names.value)) {
        failure(context, word, QStringLiteral("删除失败"));
        return;
    }
    context.reply(word + QStringLiteral("Success"));
}

// --- split -------------------------------------------------------------------------

// Fields: project (either form), grade, subject.
std::optional<std::pair<ProjectRecord, QString>> splitSubject(RequestContext &context, const QString &word)
{
    // Field 3 is not read; the subject must be one of the project's subjects as they stand, not a
    // split part.
    const auto record = project(context, 2, word);
    if (!record)
        return std::nullopt;
    const QString subject = context.field(4).trimmed();
    if (!projectSubjects(*record).contains(subject)) {
        failure(context, word, QStringLiteral("科目不存在"));
        return std::nullopt;
    }
    return std::make_pair(*record, subject);
}

void splitQuestions(RequestContext &context)
{
    const QString word = QStringLiteral("getXmSubjectTizu");
    const auto found = splitSubject(context, word);
    if (!found)
        return;
    const auto &[record, subject] = *found;
    // Any of the three reads failing gives one refusal, 读取题目失败, without a log line.
    const auto blocks = subjectBlocks(context.sheets(), record.name, subject);
    const auto groups = context.scores().scoreGroups(record.name, subject);
    const auto splits = context.scores().subjectSplits(record.name);
    if (!blocks || !groups || !splits) {
        failure(context, word, QStringLiteral("读取题目失败"));
        return;
    }
    // Layout: block names between [xz] and [/xz], group names between [zg] and [/zg], then each
    // existing part of this subject, such as "<subject name=数学A><b1><g1></subject>".
    QString payload = QStringLiteral("getXmSubjectTizuSuccess[xz]");
    for (const ScoreBlock &block : *blocks)
        payload += QLatin1Char('<') + block.name + QLatin1Char('>');
    payload += QStringLiteral("[/xz][zg]");
    for (const ScoreGroup &group : *groups)
        payload += QLatin1Char('<') + group.name + QLatin1Char('>');
    payload += QStringLiteral("[/zg]");
    for (const SubjectSplit &split : *splits) {
        if (split.subject != subject)
            continue;
        for (const SplitPart &part : split.parts) {
            payload += QStringLiteral("<subject name=%1>").arg(part.name);
            for (const QString &item : part.items)
                payload += QLatin1Char('<') + item + QLatin1Char('>');
            payload += QStringLiteral("</subject>");
        }
    }
    context.reply(payload);
}

void saveSplit(RequestContext &context)
{
    const QString word = QStringLiteral("saveXmFenGeSubject");
    const auto found = splitSubject(context, word);
    if (!found)
        return;
    const auto &[record, subject] = *found;
    // Field 5 is decoded against the subject. The decoder's error text is sent as the reason.
    auto parts = decodeSplitText(context.field(5), subject);
    if (!parts) {
        failure(context, word, parts.error);
        return;
    }
    for (const SplitPart &part : *parts.value) {
        // Every decoded part is checked, including those dropped below for having no items; a name
        // equal to any project subject refuses the whole split.
        if (projectSubjects(record).contains(part.name)) {
            failure(context, word, QStringLiteral("拆分科目“%1”与已有科目同名").arg(part.name));
            return;
        }
    }
    // New subjects without questions are left out, as the window leaves them.
    QList<SplitPart> kept;
    for (const SplitPart &part : *parts.value) {
        if (!part.items.isEmpty())
            kept << part;
    }
    // The split is saved with only the kept parts. If every part is empty, it is saved with no
    // parts, which arrangementText shows as an unsplit subject.
    if (!context.scores().saveSubjectSplit(record.name, SubjectSplit{subject, kept})) {
        qCWarning(lcServer) << "saving a split failed:" << context.scores().lastError();
        failure(context, word, QStringLiteral("保存失败"));
        return;
    }
    QString names;
    for (const SplitPart &part : kept)
        names += QLatin1Char('<') + part.name + QLatin1Char('>');
    // Only kept parts are echoed: parts 数学A (with items) and 数学B (empty) for 数学 give
    // "saveXmFenGeSubjectSuccess&数学&<数学A>".
    context.reply(word + QStringLiteral("Success&") + subject + QLatin1Char('&') + names);
}

void cancelSplit(RequestContext &context)
{
    const QString word = QStringLiteral("cancelChaifen");
    const auto record = project(context, 2, word);
    if (!record)
        return;
    // Here the subject is in field 3, not field 4 as in splitSubject.
    const QString subject = context.field(3).trimmed();
    if (!projectSubjects(*record).contains(subject)) {
        failure(context, word, QStringLiteral("科目不存在"));
        return;
    }
    // Saving a split with no parts is how a subject becomes unsplit; arrangementText and
    // splitQuestions then show no parts for it.
    if (!context.scores().saveSubjectSplit(record->name, SubjectSplit{subject, {}})) {
        failure(context, word, QStringLiteral("保存失败"));
        return;
    }
    context.reply(QStringLiteral("cancelChaifenSuccessSuccess&") + subject);
}

} // namespace

void registerScoreHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    // Every operation is added under "setting", with the refusal "operation&failure&没有权限" sent to
    // anyone below the required access. The lambda holds table by reference and is used only
    // within this function.
    const auto manager = [&](const QString &operation, LineHandler handler) {
        table.add(setting, operation, Access::Manager, std::move(handler),
            operation + QStringLiteral("&failure&没有权限"));
    };
    manager(QStringLiteral("getXmSubjectList"), subjectList);
    manager(QStringLiteral("getSubjectDetail"), subjectDetail);
    manager(QStringLiteral("updateSubjectDetail"), updateSubjectDetail);
    manager(QStringLiteral("createScore"), createScore);
    manager(QStringLiteral("createScoreXXX"), createScoreNew);
    manager(QStringLiteral("zipBySchool"), zipBySchool);
    manager(QStringLiteral("clearScoreFileList"), clearFiles);
    manager(QStringLiteral("delSelScoreFileList"), deleteFiles);
    manager(QStringLiteral("getXmSubjectTizu"), splitQuestions);
    manager(QStringLiteral("saveXmFenGeSubject"), saveSplit);
    manager(QStringLiteral("cancelChaifen"), cancelSplit);
    // The list and download are open to every logged-in user here; mayDownload then applies the
    // switch inside the handlers.
    table.add(setting, QStringLiteral("getScoreFileList"), Access::LoggedIn, fileList,
        QStringLiteral("getScoreFileList&failure&没有权限"));
    table.add(setting, QStringLiteral("downScoreFile"), Access::LoggedIn, download,
        QStringLiteral("downScoreFile&failure&没有权限"));
}

} // namespace moheng::server
