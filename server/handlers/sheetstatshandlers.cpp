// Upload statistics of the answer-sheet window, all computed from the
// stored sheets against the roster of the project's grade at each request:
// per school and per class of one subject ("setting&getSjUploadProgress",
// "getOneSchoolSjUploadProgress"), the examinees without a sheet as a
// workbook ("getSjNotUploadProgress"), the whole project per school and
// subject ("getSjUploadTjProgress"), the missing-sheet records of the whole
// project ("getQksjTjProgress"; "resetQksjTjProgress" has nothing to clear),
// and absent examinees whose sheets carry scores ("getSjQuekaoHaveScore").
#include "formats/workbook/compoundfile.h"
#include "formats/workbook/workbookdata.h"
#include "formats/workbook/xlsreport.h"
#include "formats/workbook/xlswriter.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/sheetrequests.h"
#include "server/serverlog.h"
#include "server/storage/sheetadminstore.h"

#include "core/gbk.h"

#include <QRegularExpression>

namespace moheng::server {

namespace {

// Values go between tags and ":" separators without escaping: what would
// break them is taken out.
QString clean(QString text)
{
    // Compiled once. It strips the characters rather than escaping them, so "A&B<1>" becomes
    // "AB1".
    static const QRegularExpression bad(QStringLiteral("[&<>:\\r\\n]"));
    return text.remove(bad);
}

// Writes one element per count, named by the caller's tag. The first arg fills %1 and %2 and the
// next two fill %3 and %4. Example: tag "school", name "No1", 40 expected and 38 uploaded give
// "<school name=No1><allsj>40</allsj><haveupload>38</haveupload></school>". The name attribute is
// unquoted, which is one more reason clean removes separators.
void replyCounts(RequestContext &context, const QString &word, const QString &tag, const UploadFilter &filter)
{
    const auto counts = context.sheetAdmin().uploadCounts(filter);
    if (!counts) {
        qCWarning(lcServer) << "reading the upload counts failed:" << context.sheetAdmin().lastError();
        // A store failure answers "<word>&failure" and a bad request "<word>&refused", so the
        // window can tell the two apart.
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    // The word first: the window reads records from anywhere in the frame,
    // and a frame of a few bytes would be taken for another reply.
    QString text = word + QStringLiteral("&success&");
    for (const UploadCount &count : *counts) {
        text += QStringLiteral("<%1 name=%2><allsj>%3</allsj><haveupload>%4</haveupload></%1>")
                    .arg(tag, clean(count.name))
                    .arg(count.expected)
                    .arg(count.uploaded);
    }
    context.reply(text);
}

void uploadProgress(RequestContext &context)
{
    const QString word = QStringLiteral("getSjUploadProgress");
    const auto request = decodeUploadProgress(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    // The filter is built in the order project, subject, stream as an int, school. Leaving the
    // school empty asks for counts per school.
    replyCounts(context, word, QStringLiteral("school"),
        {request.value->project, request.value->subject, int(request.value->stream), {}});
}

void schoolUploadProgress(RequestContext &context)
{
    const QString word = QStringLiteral("getOneSchoolSjUploadProgress");
    const auto request = decodeSchoolUploadProgress(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    // Naming a school, with stream 0, asks for that school's counts per class under the "class"
    // tag.
    replyCounts(context, word, QStringLiteral("class"),
        {request.value->project, request.value->subject, 0, request.value->school});
}

// The examinees without a sheet in the subject, as a workbook the window
// saves where the user chose.
void notUploaded(RequestContext &context)
{
    // Refusals and failures are text replies. Success is binary: the word
    // "downNotUploadXlsSuccess" followed directly by the compound-file bytes, with no "&" between
    // them.
    const auto request = decodeNotUploadedRequest(context.fields());
    if (!request) {
        context.reply(QStringLiteral("getSjNotUploadProgress&refused"));
        return;
    }
    const QString project = request.value->project;
    const auto missing = context.sheetAdmin().missingExaminees(
        {project, request.value->subject, int(request.value->stream), {}});
    if (!missing) {
        qCWarning(lcServer) << "reading the missing sheets failed:" << context.sheetAdmin().lastError();
        context.reply(QStringLiteral("getSjNotUploadProgress&failure"));
        return;
    }
    workbook::XlsReport report;
    report.setSheetName(request.value->subject);
    const QStringList header{QStringLiteral("学校"), QStringLiteral("考号"), QStringLiteral("姓名"),
        QStringLiteral("班级"), QStringLiteral("考场"), QStringLiteral("座号"), QStringLiteral("科目")};
    // setText takes the column first and the row second. The header fills row 0, columns 0 to 6.
    for (int c = 0; c < header.size(); ++c)
        report.setText(c, 0, header[c]);
    workbook::CellFormat bold;
    bold.bold = true;
    // Bolds row 0 from column 0 to the last header column, 6.
    report.CmdFormat(0, 0, int(header.size()) - 1, 0, bold);
    int row = 1;
    // Data rows start at 1, directly under the header. Each row repeats the requested subject in
    // the last column, so the columns line up with the header.
    for (const MissingExaminee &e : *missing) {
        const QStringList values{
            e.school, e.examNumber, e.name, e.className, e.room, e.seat, request.value->subject};
        for (int c = 0; c < values.size(); ++c)
            report.setText(c, row, values[c]);
        ++row;
    }
    report.AutoWidthCols(0, int(header.size()) - 1);
    // Uses the same column-then-row order as setText, so the split sits below header row 0.
    report.FreezePanes(0, 1);
    QByteArray stream;
    // The raw workbook stream is built first and then wrapped by buildCompoundFile. A build error
    // aborts before any bytes are sent.
    if (const auto built = workbook::buildXlsStream(report.data(), &stream); !built.ok()) {
        qCWarning(lcServer) << "the not-uploaded workbook was not built:" << built.error;
        context.reply(QStringLiteral("getSjNotUploadProgress&failure"));
        return;
    }
    context.replyBytes(
        QByteArrayLiteral("downNotUploadXlsSuccess") + workbook::buildCompoundFile(std::move(stream)));
}

void wholeSummary(RequestContext &context)
{
    const QString word = QStringLiteral("getSjUploadTjProgress");
    const auto request = decodeWholeProjectRequest(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    const auto summary = context.sheetAdmin().uploadSummary(*request.value);
    if (!summary) {
        qCWarning(lcServer) << "reading the upload summary failed:" << context.sheetAdmin().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    // The reply holds the school list, then the subject list, each as <x> items. Then one <s> per
    // row of summary->uploaded holds that row's counts as <v> items. Counts are integers and need
    // no cleaning.
    QString text = word + QStringLiteral("&success&<school>");
    for (const QString &school : summary->schools)
        text += QStringLiteral("<x>%1</x>").arg(clean(school));
    text += QStringLiteral("</school><subject>");
    for (const QString &subject : summary->subjects)
        text += QStringLiteral("<x>%1</x>").arg(clean(subject));
    text += QStringLiteral("</subject>");
    for (const QList<int> &row : summary->uploaded) {
        text += QStringLiteral("<s>");
        for (const int value : row)
            text += QStringLiteral("<v>%1</v>").arg(value);
        text += QStringLiteral("</s>");
    }
    context.reply(text);
}

void missingSummary(RequestContext &context)
{
    const QString word = QStringLiteral("getQksjTjProgress");
    const auto request = decodeWholeProjectRequest(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    // An empty subject and school with stream 0 cover the whole project. Each record lists all of
    // an examinee's missing subjects.
    const auto missing = context.sheetAdmin().missingExaminees({*request.value, {}, 0, {}});
    if (!missing) {
        qCWarning(lcServer) << "reading the missing sheets failed:" << context.sheetAdmin().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString text = word + QStringLiteral("&success&");
    for (const MissingExaminee &e : *missing) {
        QStringList subjects;
        for (const QString &subject : e.missingSubjects)
            subjects << clean(subject);
        // The fields are separated by ":", which clean removes from every text value. The first
        // two args fill %1 and %2 and the multi-arg call fills %3 to %8. Example: exam number 1001
        // missing subjects A and B gives "<s>1001:2:A、B:name:school:class:room:seat</s>". The
        // count is taken from the uncleaned list, which has the same size as the cleaned one.
        text += QStringLiteral("<s>%1:%2:%3:%4:%5:%6:%7:%8</s>")
                    .arg(clean(e.examNumber))
                    .arg(e.missingSubjects.size())
                    .arg(subjects.join(QStringLiteral("、")), clean(e.name), clean(e.school),
                        clean(e.className), clean(e.room), clean(e.seat));
    }
    context.reply(text);
}

// Checks only that the request decodes; nothing is changed. Success is the bare word, without
// "&success".
void resetSummary(RequestContext &context)
{
    if (!decodeWholeProjectRequest(context.fields())) {
        context.reply(QStringLiteral("resetQksjTjProgress&refused"));
        return;
    }
    context.reply(QStringLiteral("resetQksjTjProgress"));
}

void absentWithScores(RequestContext &context)
{
    const QString word = QStringLiteral("getSjQuekaoHaveScore");
    const auto request = decodeAbsentWithScores(context.fields());
    if (!request) {
        context.reply(word + QStringLiteral("&refused"));
        return;
    }
    const auto rows = context.sheetAdmin().absentWithScores(request.value->project, request.value->subject);
    if (!rows) {
        qCWarning(lcServer) << "reading absent examinees with scores failed:"
                            << context.sheetAdmin().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString text = word + QStringLiteral("&success&");
    for (const AbsentWithScore &row : *rows) {
        // Unlike the other replies, these values are not passed through clean. <f> holds
        // sheetFileName with false and <b> with true, both for the row's exam number.
        text += QStringLiteral("<st><kh>%1</kh><x>%2</x><z>%3</z><f>%4</f><b>%5</b></st>")
                    .arg(row.examNumber, row.objective, row.subjective, sheetFileName(row.examNumber, false),
                        sheetFileName(row.examNumber, true));
    }
    context.reply(text);
}

} // namespace

void registerSheetStatsHandlers(HandlerTable &table)
{
    const QString family = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    // Registers seven operations, all under "setting" with Manager access, and all refused with
    // "setting&refused".
    table.add(family, QStringLiteral("getSjUploadProgress"), Access::Manager, uploadProgress, refused);
    table.add(family, QStringLiteral("getOneSchoolSjUploadProgress"), Access::Manager, schoolUploadProgress,
        refused);
    table.add(family, QStringLiteral("getSjNotUploadProgress"), Access::Manager, notUploaded, refused);
    table.add(family, QStringLiteral("getSjUploadTjProgress"), Access::Manager, wholeSummary, refused);
    table.add(family, QStringLiteral("getQksjTjProgress"), Access::Manager, missingSummary, refused);
    table.add(family, QStringLiteral("resetQksjTjProgress"), Access::Manager, resetSummary, refused);
    table.add(family, QStringLiteral("getSjQuekaoHaveScore"), Access::Manager, absentWithScores, refused);
}

} // namespace moheng::server
