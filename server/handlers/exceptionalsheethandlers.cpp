// Exceptional sheets: the list ("yuejuan&getExceptSjInfo"), a page image by
// the file name the lists give ("yuejuan&getExceptSjImage", also used for
// absent examinees' sheets), sending their groups back for marking
// ("process_except_sj"), packing their pages into an archive
// ("process_yasuo_sj") and fetching it ("downYichangSj").
//
// The archive is packed when asked and kept in memory until the server
// stops, one per project and subject (a later pack replaces it): packing is
// a separate step in the window, and the download names nothing more.
#include "formats/zip/zipwriter.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/sheetrequests.h"
#include "server/serverlog.h"
#include "server/storage/sheetadminstore.h"
#include "server/storage/sheetstore.h"

#include <QHash>
#include <QRegularExpression>

namespace moheng::server {

namespace {

// Strips the characters that delimit the list reply (&, <, >, ;) and line breaks from a value, so
// a value cannot split or end an <sj> record. Here it is applied to the group field only.
QString clean(QString text)
{
    static const QRegularExpression bad(QStringLiteral("[&<>;\\r\\n]"));
    return text.remove(bad);
}

// Holds the archives built by pack, keyed by archiveKey. It is a function-local static, so it is
// created on first use and lives until the server stops.
QHash<QString, QByteArray> &packedArchives()
{
    static QHash<QString, QByteArray> archives;
    return archives;
}

QString archiveKey(const SubjectRef &ref)
{
    // Joins project and subject with the 0x1f control character, so project "ab" with subject "c"
    // and project "a" with subject "bc" give different keys.
    return ref.project + QChar(0x1f) + ref.subject;
}

// Gives the fifth field of an <sj> record: the two known side values get their display words, and
// any other value gives an empty field.
QString sideText(const QString &side)
{
    if (side == QLatin1String("front"))
        return QStringLiteral("正面");
    if (side == QLatin1String("back"))
        return QStringLiteral("背面");
    return QString();
}

// Decodes the request with the given last argument. On failure it sends the refusal itself and
// returns nothing, so each caller only has to return.
std::optional<SubjectRef> decoded(RequestContext &context, const QString &last, const QString &refusal)
{
    auto request = decodeExceptionalRequest(context.fields(), last);
    if (!request) {
        context.reply(refusal);
        return std::nullopt;
    }
    request.value->project = request.value->project;
    return *request.value;
}

// Answers "getExceptSjInfo&success&" followed by one <sj> record per listed sheet: exam number,
// front and back file names, group and side, separated by ";". With no sheets the reply ends after
// "success&". A decode failure answers "&refused" and a storage failure "&failure".
void exceptionalList(RequestContext &context)
{
    const QString word = QStringLiteral("getExceptSjInfo");
    const auto ref = decoded(context, QStringLiteral("first"), word + QStringLiteral("&refused"));
    if (!ref)
        return;
    const auto sheets = context.sheetAdmin().exceptionalSheets(ref->project, ref->subject);
    if (!sheets) {
        qCWarning(lcServer) << "reading the exceptional sheets failed:" << context.sheetAdmin().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    QString text = word + QStringLiteral("&success&");
    // A sheet listed under several groups appears once per group here; only pack removes such
    // repeats.
    for (const ExceptionalSheet &sheet : *sheets) {
        text += QStringLiteral("<sj>%1;%2;%3;%4;%5</sj>")
                    .arg(sheet.examNumber, sheetFileName(sheet.examNumber, false),
                        sheetFileName(sheet.examNumber, true), clean(sheet.group), sideText(sheet.side));
    }
    context.reply(text);
}

// Pads a status word with spaces to a fixed 40-byte header, so the client can split header from
// image bytes. Both words used here are 23 bytes long and get 17 spaces.
QByteArray imageWord(const char *word)
{
    QByteArray out(word);
    out.append(QByteArray(40 - out.size(), ' '));
    return out;
}

// Replies in binary: the 40-byte header, followed on success by the requested page's bytes. The
// decoded fields name the project, subject, exam number and whether the back page is wanted.
void sheetPageImage(RequestContext &context)
{
    const auto request = decodeSheetFileRequest(context.fields());
    if (!request) {
        context.replyBytes(imageWord("getExceptSjImageFailure"));
        return;
    }
    const auto sheet = context.sheets().sheet(
        request.value->project, request.value->subject, request.value->file.examNumber);
    // The page is empty when the read failed, when no such sheet exists, or when the sheet lacks
    // that side; all three answer the failure header.
    const QByteArray page
        = sheet && *sheet ? (request.value->file.back ? (*sheet)->back : (*sheet)->front) : QByteArray();
    if (page.isEmpty()) {
        // Only a storage error is logged; a missing sheet or page is answered without a warning.
        if (!sheet)
            qCWarning(lcServer) << "reading a sheet failed:" << context.sheets().lastError();
        context.replyBytes(imageWord("getExceptSjImageFailure"));
        return;
    }
    context.replyBytes(imageWord("getExceptSjImageSuccess") + page);
}

// The store returns how many regions it sent back, and that count is only logged. The client gets
// "process_except_sjok" even when the count is zero.
void sendBack(RequestContext &context)
{
    const auto ref = decoded(context, QStringLiteral("next"), QStringLiteral("process_except_sj&refused"));
    if (!ref)
        return;
    const auto sent = context.sheetAdmin().sendBackExceptional(ref->project, ref->subject);
    if (!sent) {
        qCWarning(lcServer) << "sending exceptional sheets back failed:" << context.sheetAdmin().lastError();
        context.reply(QStringLiteral("process_except_sj&failure"));
        return;
    }
    qCInfo(lcServer).noquote() << context.session().user << "sent" << *sent << "exceptional regions of"
                               << ref->project << ref->subject << "back for marking";
    context.reply(QStringLiteral("process_except_sjok"));
}

// Builds a zip of the listed sheets' pages and keeps it for download; the reply itself carries no
// archive.
void pack(RequestContext &context)
{
    const auto ref = decoded(context, QStringLiteral("next"), QStringLiteral("process_yasuo_sj&refused"));
    if (!ref)
        return;
    const auto sheets = context.sheetAdmin().exceptionalSheets(ref->project, ref->subject);
    if (!sheets) {
        qCWarning(lcServer) << "reading the exceptional sheets failed:" << context.sheetAdmin().lastError();
        context.reply(QStringLiteral("process_yasuo_sj&failure"));
        return;
    }
    // A sheet listed for several groups is packed once; with every subject
    // asked for, the subject names the folder.
    QList<std::pair<QString, QByteArray>> files;
    QStringList packed;
    for (const ExceptionalSheet &listed : *sheets) {
        // The key holds subject and exam number, so the same exam number under two subjects is
        // packed once for each subject.
        const QString key = listed.subject + u'/' + listed.examNumber;
        if (packed.contains(key))
            continue;
        packed << key;
        const auto sheet = context.sheets().sheet(ref->project, listed.subject, listed.examNumber);
        // Sheets that cannot be read or no longer exist are skipped without failing the pack.
        if (!sheet || !*sheet)
            continue;
        // With ref->subject empty, a listed sheet of subject M is stored as "M/" plus its file
        // name. With a subject asked for, the files sit at the archive's root.
        const QString folder = ref->subject.isEmpty() ? listed.subject + u'/' : QString();
        if (!(*sheet)->front.isEmpty())
            files.append({folder + sheetFileName(listed.examNumber, false), (*sheet)->front});
        if (!(*sheet)->back.isEmpty())
            files.append({folder + sheetFileName(listed.examNumber, true), (*sheet)->back});
    }
    // Having nothing to pack removes any earlier archive, so a later download answers
    // "downExceptSjZipNoNoNoNo", yet the pack itself still reports success.
    if (files.isEmpty()) {
        packedArchives().remove(archiveKey(*ref));
        context.reply(QStringLiteral("process_except_sjok"));
        return;
    }
    const auto zip = makeZip(files);
    // A failed zip leaves any earlier archive of this project and subject in place.
    if (!zip) {
        qCWarning(lcServer) << "packing the exceptional sheets failed";
        context.reply(QStringLiteral("process_yasuo_sj&failure"));
        return;
    }
    // insert replaces an earlier archive of the same key, so only the latest pack can be
    // downloaded.
    packedArchives().insert(archiveKey(*ref), *zip);
    context.reply(QStringLiteral("process_except_sjok"));
}

// Sends "downExceptSjZipSuccess&" followed by the stored zip bytes. A bad request and a missing
// archive get the same answer.
void download(RequestContext &context)
{
    const auto ref = decoded(context, QStringLiteral("next"), QStringLiteral("downExceptSjZipNoNoNoNo"));
    if (!ref)
        return;
    const auto it = packedArchives().constFind(archiveKey(*ref));
    if (it == packedArchives().cend()) {
        context.reply(QStringLiteral("downExceptSjZipNoNoNoNo"));
        return;
    }
    context.replyBytes(QByteArrayLiteral("downExceptSjZipSuccess&") + it.value());
}

} // namespace

// Each operation needs a manager, and all of them share the refusal "yuejuan&refused", which is
// sent instead of the handler's own replies.
void registerExceptionalSheetHandlers(HandlerTable &table)
{
    const QString family = QStringLiteral("yuejuan");
    const QString refused = QStringLiteral("yuejuan&refused");
    table.add(family, QStringLiteral("getExceptSjInfo"), Access::Manager, exceptionalList, refused);
    table.add(family, QStringLiteral("getExceptSjImage"), Access::Manager, sheetPageImage, refused);
    table.add(family, QStringLiteral("process_except_sj"), Access::Manager, sendBack, refused);
    table.add(family, QStringLiteral("process_yasuo_sj"), Access::Manager, pack, refused);
    table.add(family, QStringLiteral("downYichangSj"), Access::Manager, download, refused);
}

} // namespace moheng::server
