// Answer sheets by exam number: one sheet's side as JPEG with the marks of
// its regions placed on the page, or its front with the examinee's scores
// ("getsudentSj&XM&SUBJECT&EXAM&front|back|head"). The project-and-subject
// tree the sheet windows fill their lists from ("getxmsubject&main&form")
// and the deletion of uploaded sheets ("setting&deleteSjUploadX") are the
// data-processing window's requests (markingcontrolhandlers.cpp).
//
// Any user may look a sheet up, unless the switch 禁止客户端查询图像 is on;
// managers always may, and only they get the marks with the image.
#include "core/sheetframes.h"
#include "image/imagebitmap.h"
#include "server/exam/regioncut.h"
#include "server/exam/sheetmarks.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/handlers/serverswitches.h"
#include "server/protocol/sheetrequests.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"
#include "server/storage/sheetadminstore.h"

#include <QBuffer>

namespace moheng::server {

namespace {

// Administrators count as managers too, so they bypass the image switch and receive region marks.
bool isManager(const Session &session)
{
    return session.role == Role::Manager || session.role == Role::Administrator;
}

// Decodes the stored TIFF page and re-encodes it as JPEG at quality 75 into an in-memory buffer.
// Either failure is logged and returns nullopt, which the caller turns into "getsudentSjno".
std::optional<QByteArray> pageJpeg(const QByteArray &tiff)
{
    QString why;
    const QImage page = decodePage(tiff, &why);
    if (page.isNull()) {
        qCWarning(lcServer) << "a stored sheet page does not read:" << why;
        return std::nullopt;
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    if (!moheng::ImageBitmap(page).SaveToStreamJpeg(&buffer, 75, &why)) {
        qCWarning(lcServer) << "a sheet page was not encoded:" << why;
        return std::nullopt;
    }
    return jpeg;
}

void sheetImage(RequestContext &context)
{
    const Session &session = context.session();
    const bool manager = isManager(session);
    // For managers the switch is never read. For others an unreadable store falls back to the
    // switch's initial value.
    if (!manager && serverSwitch(context.serverConfig(), session.host, ServerSwitch::NoClientImageLookup)) {
        context.replyBytes(sheets::sheetWordFrame(QStringLiteral("getsudentSjrefused")));
        return;
    }
    const auto request = decodeSheetImageRequest(context.fields());
    if (!request) {
        context.replyBytes(sheets::sheetWordFrame(QStringLiteral("getsudentSjno")));
        return;
    }
    // The project is copied, while subject and examNumber are references into the decoded request,
    // which lives until the end of this function.
    const QString project = request.value->project;
    const QString &subject = request.value->subject;
    const QString &examNumber = request.value->examNumber;
    const auto sheet = context.sheets().sheet(project, subject, examNumber);
    // Every view but Back, including Detail, uses the front page.
    const bool back = request.value->view == SheetView::Back;
    // The outer empty optional is a read error, which is logged. A null sheet or an empty page for
    // the side is just "no such sheet" and is not logged.
    if (!sheet || !*sheet || (back ? (*sheet)->back : (*sheet)->front).isEmpty()) {
        if (!sheet)
            qCWarning(lcServer) << "reading a sheet failed:" << context.sheets().lastError();
        context.replyBytes(sheets::sheetWordFrame(QStringLiteral("getsudentSjno")));
        return;
    }
    const auto jpeg = pageJpeg(back ? (*sheet)->back : (*sheet)->front);
    if (!jpeg) {
        context.replyBytes(sheets::sheetWordFrame(QStringLiteral("getsudentSjno")));
        return;
    }
    SheetAdminStore &store = context.sheetAdmin();
    // Detail answers with scores and the JPEG instead of region marks, for any role that got past
    // the switch.
    if (request.value->view == SheetView::Detail) {
        const auto scores = store.sheetScores(project, subject, examNumber);
        if (!scores) {
            qCWarning(lcServer) << "reading a sheet's scores failed:" << store.lastError();
            context.replyBytes(sheets::sheetWordFrame(QStringLiteral("getsudentSjno")));
            return;
        }
        sheets::SheetDetail detail;
        detail.examNumber = examNumber;
        // A missing objective score counts as 0 in the total and leaves detail.objective empty.
        // Example: objective absent and subjective 37.5 gives total "37.5". 'g' with 10
        // significant digits keeps integers free of trailing ".0".
        const double objective = scores->objective.value_or(0);
        detail.total = QString::number(objective + scores->subjective, 'g', 10);
        if (scores->objective)
            detail.objective = QString::number(*scores->objective, 'g', 10);
        detail.subjective = QString::number(scores->subjective, 'g', 10);
        detail.questions = scores->groups;
        int dropped = 0;
        const QString text = sheets::sheetDetailText(detail, &dropped);
        // Scores that sheetDetailText could not fit are dropped and only counted in the log; the
        // reply still goes out.
        if (dropped)
            qCInfo(lcServer) << dropped << "question scores of" << examNumber
                             << "do not fit the detail reply";
        context.replyBytes(sheets::sheetDetailFrame(text, *jpeg));
        return;
    }
    QString annotations;
    // A failed marks read is logged, but the image is still sent with empty annotations.
    if (manager) {
        const auto marks
            = store.regionMarks(project, subject, examNumber, back ? PageSide::Back : PageSide::Front);
        if (!marks)
            qCWarning(lcServer) << "reading a sheet's marks failed:" << store.lastError();
        else
            annotations = sheets::sheetAnnotationText(sheetBlocks(*marks));
    }
    context.replyBytes(sheets::sheetImageFrame(annotations, *jpeg));
}

} // namespace

void registerSheetHandlers(HandlerTable &table)
{
    // Registered with an empty operation name and LoggedIn access. The switch refusal is answered
    // inside sheetImage, not by the table.
    table.add(QStringLiteral("getsudentSj"), QString(), Access::LoggedIn, sheetImage);
}

} // namespace moheng::server
