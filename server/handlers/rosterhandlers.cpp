// The examinees of a grade ("setting&GetStudentList&GRADE" and its paging,
// search, single add, deletes, empty and the export of the whole roster as a
// zlib stream) and the roster import ("setting&InsertStudentNamelist&...",
// then the block "setting&saving_studentXX"). Managers and the
// administrator only.
//
// The list position is kept per connection and grade, as the window pages
// with bare next/previous requests. An import is stored whole or not at all:
// a refused body, or an exam number repeated or already in the grade, is
// named in the reply and nothing is stored.
#include "core/gbk.h"
#include "core/request.h"
#include "core/rosterstream.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/adminbodies.h"
#include "server/protocol/rosterfields.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"
#include "server/storage/rosterstore.h"

#include <QHash>

namespace moheng::server {

namespace {

// Rows per page of the examinee list; both the page count and the offset asked of the store derive
// from it.
constexpr int PageSize = 100;
// The window reads the paging part from the first 100 bytes of the frame
// and the rows from byte 100 on.
constexpr int RowsStart = 100;

// How sendPage moves the connection's cursor for a grade before clamping it to the pages there
// are.
enum class Move { First, Previous, Next, Last };

// Sends word and body as one headed frame; the examinee replies use it, while the import replies
// go through context.reply as plain text.
void replyHeaded(RequestContext &context, const QString &word, const QByteArray &body = {})
{
    context.replyBytes(headedPayload(word, body));
}

// Logs the refusal and sends the reason as the GBK body after the word, so the window has the text
// to show.
void refuse(RequestContext &context, const QString &word, const QString &why)
{
    qCInfo(lcServer) << "examinee request refused:" << word << why;
    replyHeaded(context, word, toGbk(why));
}

void sendPage(RequestContext &context, const QString &grade, Move move)
{
    // operator[] creates a default-constructed cursor on the first request for a grade, so each
    // grade keeps its own page, search and school flag on this connection.
    ExamineeCursor &cursor = context.session().examineeCursors[grade];
    RosterStore &store = context.rosters();
    const ExamineeFilter filter{cursor.search, cursor.bySchool};
    // Counts only the rows matching the cursor's search, so paging follows a search until a plain
    // GetStudentList clears it.
    const auto total = store.matchingExamineeCount(grade, filter);
    if (!total) {
        qCWarning(lcServer) << "reading the examinees failed:" << store.lastError();
        refuse(context, QStringLiteral("GetStudentListFailure"), QStringLiteral("读取考生名单失败"));
        return;
    }
    // Ceiling division, with at least one page: 0 rows give 1 page, 100 give 1, 101 give 2 and 250
    // give 3.
    const int pages = qMax(1, (*total + PageSize - 1) / PageSize);
    switch (move) {
    case Move::First:
        cursor.page = 1;
        break;
    case Move::Previous:
        cursor.page = cursor.page - 1;
        break;
    case Move::Next:
        cursor.page = cursor.page + 1;
        break;
    case Move::Last:
        cursor.page = pages;
        break;
    }
    // Clamping keeps Previous on page 1 at 1 and Next on the last page there. It also pulls the
    // cursor back when rows were deleted since: page 4 of a roster now 3 pages long becomes 3.
    cursor.page = qBound(1, cursor.page, pages);
    // The offset is taken from the clamped page: page 3 asks for up to 100 rows starting at row
    // 200.
    const auto rows = store.matchingExaminees(grade, filter, (cursor.page - 1) * PageSize, PageSize);
    if (!rows) {
        qCWarning(lcServer) << "reading the examinees failed:" << store.lastError();
        refuse(context, QStringLiteral("GetStudentListFailure"), QStringLiteral("读取考生名单失败"));
        return;
    }
    // The last page (also the only one) says "is_end", the first of several
    // "is_head", the others "no_end".
    const QString position = cursor.page == pages ? QStringLiteral("is_end")
        : cursor.page == 1                        ? QStringLiteral("is_head")
                                                  : QStringLiteral("no_end");
    // The paging tags carry only numbers and ASCII words, so Latin-1 holds them.
    QByteArray payload = headedPayload(QStringLiteral("GetStudentListSuccess"),
        QStringLiteral("<a_c>%1</a_c><c_p>%2</c_p><end>%3</end>")
            .arg(*total)
            .arg(cursor.page)
            .arg(position)
            .toLatin1());
    // Pads the header with spaces up to byte 100 so the rows start where the window reads them;
    // leftJustified does not cut a header that is already longer.
    payload = payload.leftJustified(RowsStart, ' ');
    QString text;
    // Each row sends exam number, name, school, class and track; room, seat and electives are not
    // part of the list.
    for (const Examinee &e : *rows) {
        text += QStringLiteral("<kh>%1</kh><st>%2</st><sc>%3</sc><cs>%4</cs><tp>%5</tp>")
                    .arg(e.examNumber, e.name, e.school, e.className, QString::number(e.track));
    }
    context.replyBytes(payload + toGbk(text));
}

// Runs handler with the grade of the request, or refuses it.
LineHandler withGrade(
    const QString &failureWord, std::function<void(RequestContext &, const QString &)> handler)
{
    // The failure word is captured so each request type refuses a missing grade with its own reply
    // word.
    return [failureWord, handler](RequestContext &context) {
        const auto grade = decodeRosterGrade(context.fields());
        if (!grade) {
            refuse(context, failureWord, QStringLiteral("没有选择年级"));
            return;
        }
        handler(context, *grade.value);
    };
}

// A search stores its text and school flag in the grade's cursor and restarts at page 1, so the
// following next/previous requests page through the matches.
void search(RequestContext &context)
{
    const auto request = decodeRosterSearch(context.fields());
    if (!request) {
        refuse(context, QStringLiteral("GetStudentListFailure"), request.error);
        return;
    }
    ExamineeCursor &cursor = context.session().examineeCursors[request.value->grade];
    cursor.search = request.value->text;
    cursor.bySchool = request.value->bySchool;
    sendPage(context, request.value->grade, Move::First);
}

// Takes the row by value so its strings can be moved rather than copied; the elective list is
// stored as one string joined with semicolons.
Examinee examineeOf(const QString &grade, RosterRow row)
{
    Examinee e;
    e.grade = grade;
    e.examNumber = std::move(row.examNumber);
    e.name = std::move(row.name);
    e.school = std::move(row.school);
    e.className = std::move(row.className);
    e.track = row.track;
    e.room = std::move(row.room);
    e.seat = std::move(row.seat);
    e.electives = row.electives.join(QLatin1Char(';'));
    return e;
}

// Adds the examinee through the same addExaminees path as the import, so a taken exam number comes
// back as Duplicate with that number in duplicate.
void insertOne(RequestContext &context)
{
    const QString failure = QStringLiteral("InsertOneStudentFailure");
    const auto decoded = decodeNewExaminee(context.fields());
    if (!decoded) {
        refuse(context, failure, decoded.error);
        return;
    }
    QString duplicate;
    switch (
        context.rosters().addExaminees({examineeOf(decoded.value->grade, decoded.value->row)}, &duplicate)) {
    case AddResult::Added:
        replyHeaded(context, QStringLiteral("InsertOneStudentSuccess"));
        break;
    case AddResult::Duplicate:
        refuse(context, failure, QStringLiteral("考号") + duplicate + QStringLiteral("已经存在"));
        break;
    case AddResult::Failed:
        qCWarning(lcServer) << "adding an examinee failed:" << context.rosters().lastError();
        refuse(context, failure, QStringLiteral("保存失败"));
        break;
    }
}

// school picks both the reply word and the store call: every examinee of one school in the grade,
// or one examinee, matched by the request's value.
void deleteSome(RequestContext &context, bool school)
{
    const QString word = school ? QStringLiteral("DelOneSchoolStudent") : QStringLiteral("DelOneStudent");
    const auto request = decodeRosterDelete(context.fields());
    if (!request) {
        refuse(context, word + QStringLiteral("Failure"), request.error);
        return;
    }
    RosterStore &store = context.rosters();
    const auto removed = school ? store.deleteSchoolExaminees(request.value->grade, request.value->value)
                                : store.deleteExaminee(request.value->grade, request.value->value);
    if (!removed) {
        qCWarning(lcServer) << "deleting examinees failed:" << store.lastError();
        refuse(context, word + QStringLiteral("Failure"), QStringLiteral("删除失败"));
        return;
    }
    // A delete that matched nobody is refused rather than answered with success.
    if (*removed == 0) {
        refuse(context, word + QStringLiteral("Failure"), QStringLiteral("没有要删除的考生"));
        return;
    }
    qCInfo(lcServer) << context.session().user << "deleted" << *removed << "examinees";
    replyHeaded(context, word + QStringLiteral("Success"));
}

// Removes the whole grade; a roster that is already empty still gets the success reply, with 0
// logged.
void empty(RequestContext &context, const QString &grade)
{
    const auto removed = context.rosters().deleteGradeExaminees(grade);
    if (!removed) {
        qCWarning(lcServer) << "emptying a roster failed:" << context.rosters().lastError();
        refuse(context, QStringLiteral("EmptyStudentListFailure"), QStringLiteral("清空失败"));
        return;
    }
    qCInfo(lcServer) << context.session().user << "emptied a roster of" << *removed << "examinees";
    replyHeaded(context, QStringLiteral("EmptyStudentListSuccess"));
}

void exportAll(RequestContext &context, const QString &grade)
{
    const QString failure = QStringLiteral("getAllStudentXlsFailure");
    RosterStore &store = context.rosters();
    // The count is read first so the whole grade comes in one call; a failed count skips the fetch
    // and is refused like a failed read.
    const auto total = store.examineeCount(grade);
    const auto all = total ? store.examinees(grade, 0, *total) : std::nullopt;
    if (!all) {
        qCWarning(lcServer) << "reading the examinees failed:" << store.lastError();
        refuse(context, failure, QStringLiteral("读取考生名单失败"));
        return;
    }
    QList<RosterRecord> records;
    records.reserve(all->size());
    for (const Examinee &e : *all)
        records.append({e.examNumber, e.name, e.school, e.className, e.track, e.room, e.seat});
    const auto stream = encodeRosterStream(records);
    if (!stream) {
        // Only values stored before the roster rules could hold a separator.
        refuse(context, failure, QStringLiteral("名单中有不能导出的字符"));
        return;
    }
    replyHeaded(context, QStringLiteral("getAllStudentXlsSuccess"), *stream);
}

// The row of the first exam number that repeats within rows, or -1.
int repeatedRow(const QList<Examinee> &rows, int *firstRow)
{
    // Maps each exam number to the index where it first appeared. On the first repeat both rows
    // are returned 1-based: numbers A, B, A give 3, with firstRow 1.
    QHash<QString, int> seen;
    for (int i = 0; i < rows.size(); ++i) {
        const auto it = seen.constFind(rows.at(i).examNumber);
        if (it != seen.cend()) {
            *firstRow = it.value() + 1;
            return i + 1;
        }
        seen.insert(rows.at(i).examNumber, i);
    }
    // With no repeat, firstRow is left as the caller set it.
    return -1;
}

// The block handler of an import. The grade comes from the save recorded at the announce, not from
// the block itself.
void storeRoster(RequestContext &context, const ReceivedBlock &block)
{
    const QString failure = QStringLiteral("InsertStudentNamelistfailure&");
    const QString grade = block.announced.grade;
    // A block sent under any other command gets the failure reply, and nothing is stored.
    if (block.command != QLatin1String("setting&saving_studentXX")) {
        context.reply(failure + QStringLiteral("名单请求错误"));
        return;
    }
    // The body arrives in GBK. When decodeRosterBody refuses it, its error text goes back right
    // after the failure word.
    auto rows = decodeRosterBody(fromGbk(block.body));
    if (!rows) {
        qCInfo(lcServer) << "roster refused:" << rows.error;
        context.reply(failure + rows.error);
        return;
    }
    QList<Examinee> examinees;
    examinees.reserve(rows.value->size());
    for (RosterRow &row : *rows.value)
        examinees.append(examineeOf(grade, std::move(row)));
    // The store refuses a repeated or taken exam number by itself; only then
    // are the rows looked through to name them.
    QString duplicate;
    // duplicate receives the exam number the store refused; it is only used when the rows hold no
    // repeat among themselves.
    switch (context.rosters().addExaminees(examinees, &duplicate)) {
    case AddResult::Added:
        qCInfo(lcServer) << context.session().user << "imported" << examinees.size() << "examinees";
        context.reply(QStringLiteral("InsertStudentNamelistsuccess&%1").arg(examinees.size()));
        break;
    case AddResult::Duplicate: {
        int firstRow = 0;
        // A repeat inside the body is named first, with both rows: rows 2 and 5 sharing a number
        // give row 5 and first row 2.
        if (const int row = repeatedRow(examinees, &firstRow); row > 0) {
            context.reply(failure
                + QStringLiteral("第%1行 考号%2与第%3行重复")
                      .arg(row)
                      .arg(examinees.at(row - 1).examNumber)
                      .arg(firstRow));
            break;
        }
        // Otherwise the number is already in the grade; a linear search finds its position among
        // the rows to report it 1-based.
        int row = 0;
        while (row < examinees.size() && examinees.at(row).examNumber != duplicate)
            ++row;
        context.reply(failure
            + QStringLiteral("第%1行 考号%2已经在本年级名单中,名单未导入").arg(row + 1).arg(duplicate));
        break;
    }
    case AddResult::Failed:
        qCWarning(lcServer) << "storing a roster failed:" << context.rosters().lastError();
        context.reply(failure + QStringLiteral("保存失败,名单未导入"));
        break;
    }
}

// Answers the announce with the grade appended and records a save under the word saving_student;
// storeRoster reads the grade back from block.announced.
void announceRoster(RequestContext &context)
{
    const auto grade = decodeRosterAnnounce(context.fields());
    if (!grade) {
        context.reply(QStringLiteral("InsertStudentNamelistfailure&没有选择年级"));
        return;
    }
    // The window ignores replies of one field, so the answer carries the grade.
    context.expectBlock(AnnouncedSave{QStringLiteral("saving_student"), {}, *grade.value},
        QStringLiteral("saving_student_login_success&") + *grade.value, storeRoster);
}

// The grades come from the list store, tagged as grade entries in GBK; a failed read answers
// GetGradeList&failure rather than a headed frame.
void gradeList(RequestContext &context)
{
    const auto names = context.lists().nameList(NameList::Grades);
    if (!names) {
        context.reply(QStringLiteral("GetGradeList&failure"));
        return;
    }
    replyHeaded(
        context, QStringLiteral("GetGradeListSuccess"), toGbk(encodeTagged(QStringLiteral("grade"), *names)));
}

} // namespace

void registerRosterHandlers(HandlerTable &table)
{
    // Every handler here requires Access::Manager, and a refused request gets setting&refused.
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    const QString listFailure = QStringLiteral("GetStudentListFailure");
    // Builds the paging handlers: each one checks the grade first, then moves the cursor by the
    // given step.
    const auto page = [listFailure](Move move) {
        return withGrade(
            listFailure, [move](RequestContext &c, const QString &grade) { sendPage(c, grade, move); });
    };
    // A fresh list request clears the grade's search and school flag, so it and the paging after
    // it show the whole roster.
    table.add(setting, QStringLiteral("GetStudentList"), Access::Manager,
        withGrade(listFailure,
            [](RequestContext &c, const QString &grade) {
                ExamineeCursor &cursor = c.session().examineeCursors[grade];
                cursor.search.clear();
                cursor.bySchool = false;
                sendPage(c, grade, Move::First);
            }),
        refused);
    // Previous, Next and Last keep the cursor's search, so they page through the matches of the
    // last search.
    table.add(setting, QStringLiteral("GetStudentListPre"), Access::Manager, page(Move::Previous), refused);
    table.add(setting, QStringLiteral("GetStudentListNext"), Access::Manager, page(Move::Next), refused);
    table.add(setting, QStringLiteral("GetStudentListLast"), Access::Manager, page(Move::Last), refused);
    table.add(setting, QStringLiteral("GetStudentListSearch"), Access::Manager, search, refused);
    table.add(setting, QStringLiteral("InsertOneStudent"), Access::Manager, insertOne, refused);
    table.add(
        setting, QStringLiteral("DelOneStudent"), Access::Manager,
        [](RequestContext &c) { deleteSome(c, false); }, refused);
    table.add(
        setting, QStringLiteral("DelOneSchoolStudent"), Access::Manager,
        [](RequestContext &c) { deleteSome(c, true); }, refused);
    table.add(setting, QStringLiteral("EmptyStudentList"), Access::Manager,
        withGrade(QStringLiteral("EmptyStudentListFailure"), empty), refused);
    table.add(setting, QStringLiteral("getAllStudentXls"), Access::Manager,
        withGrade(QStringLiteral("getAllStudentXlsFailure"), exportAll), refused);
    table.add(setting, QStringLiteral("InsertStudentNamelist"), Access::Manager, announceRoster, refused);
    // The roster import window asks with this spelling and does not read the answer.
    table.add(setting, QStringLiteral("getGradeList"), Access::Manager, gradeList, refused);
}

} // namespace moheng::server
