// Administration lists: grades, subjects, streams with the subject-stream
// association ("setting&GetGradeList", "setting&GetSubjectList",
// "setting&GetFenkeList", "setting&GetkemuFenkeList") and projects
// ("setting&getNewXm"), and their whole-list saves: an announce
// ("saving_xm&save", ...) answered with "<word>_login_success", then one block
// request carrying the list. Managers and the administrator only.
//
// The client checks names only in some cases, so the bodies are read by the
// decoders of server/protocol/adminbodies.h, which refuse a list that could
// not travel back intact; such a save is answered "<word>&failure" and the
// stored list is kept.
#include "core/gbk.h"
#include "core/request.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/protocol/adminbodies.h"
#include "server/serverlog.h"
#include "server/storage/liststore.h"

namespace moheng::server {

namespace {

// Pads the reply word with spaces up to `CommandWidth` before the GBK body. A word longer than the
// width is not cut, because the padding count floors at zero.
void replyHeaded(RequestContext &context, const QString &word, const QString &body)
{
    QByteArray payload = word.toLatin1();
    payload.append(QByteArray(qMax(0, int(CommandWidth) - int(payload.size())), ' '));
    payload.append(toGbk(body));
    context.replyBytes(payload);
}

// Runs an announce: the block request that follows must carry command, and
// save turns its body into the stored list (false: refused, list unchanged).
void announce(RequestContext &context, const QString &word, const QString &command,
    std::function<bool(RequestContext &, const QString &body)> save, const QString &successWord)
{
    // Only registers the continuation, and its reply is sent when the next block arrives. The
    // lambda therefore copies its arguments. A block carrying another command is refused without
    // calling `save`.
    context.expectBlock(AnnouncedSave{word, {}, {}},
        [word, command, save, successWord](RequestContext &blockContext, const ReceivedBlock &block) {
            const bool saved = block.command == command && save(blockContext, fromGbk(block.body));
            if (!saved)
                qCInfo(lcServer) << "save refused:" << word;
            // Success and refusal use different words; the refusal is always the announce word
            // followed by "&failure".
            blockContext.reply(saved ? successWord : word + QStringLiteral("&failure"));
        });
}

// Projects.

QString maxProjectId(const QList<ProjectRecord> &projects)
{
    // Ids that do not read as numbers count as 0, and an empty list gives "0".
    qint64 highest = 0;
    for (const ProjectRecord &project : projects)
        highest = qMax(highest, project.id.toLongLong());
    return QString::number(highest);
}

void projectList(RequestContext &context)
{
    ListStore &storage = context.lists();
    const auto grades = storage.nameList(NameList::Grades);
    const auto subjects = storage.nameList(NameList::Subjects);
    const auto projects = storage.projects();
    // A failure reading any of the three lists fails the whole reply, so the client never gets a
    // partial project list.
    if (!grades || !subjects || !projects) {
        qCWarning(lcServer) << "reading the projects failed:" << storage.lastError();
        context.reply(QStringLiteral("getNewXm&failure"));
        return;
    }
    QString rows;
    for (const ProjectRecord &p : *projects)
        rows += QStringLiteral("<xm>%1#%2#%3#%4#%5</xm>").arg(p.id, p.name, p.grade, p.subjects, p.state);
    context.reply(QStringLiteral("getNewXmSuccess&") + encodeTagged(QStringLiteral("grade"), *grades)
        + encodeTagged(QStringLiteral("subject"), *subjects) + QStringLiteral("&<max_id>")
        + maxProjectId(*projects) + QStringLiteral("</max_id>&") + rows);
}

bool saveProjects(RequestContext &context, const QString &body)
{
    // The body must decode as a whole. One bad row refuses the save and leaves the stored list as
    // it was.
    const auto rows = decodeProjectList(body);
    if (!rows) {
        qCInfo(lcServer) << "project list refused:" << rows.error;
        return false;
    }
    QList<ProjectRecord> projects;
    for (const ProjectRow &row : *rows.value)
        projects.append({row.id, row.name, row.grade, row.subjects, row.state});
    // The stored project list is replaced entirely by the decoded rows.
    if (!context.lists().replaceProjects(projects)) {
        qCWarning(lcServer) << "saving the projects failed:" << context.lists().lastError();
        return false;
    }
    return true;
}

// Grades, subjects, streams.

void sendNameList(RequestContext &context, NameList list, const QString &word, const QString &tag)
{
    const auto names = context.lists().nameList(list);
    if (!names) {
        qCWarning(lcServer) << "reading a name list failed:" << context.lists().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    // Only a successful answer carries the padded header. A failure is a plain "&failure" reply.
    replyHeaded(context, word + QStringLiteral("Success"), encodeTagged(tag, *names));
}

// Binds the list and its tag into a saver, so one function serves grades and subjects alike.
std::function<bool(RequestContext &, const QString &)> nameListSaver(NameList list, const QString &tag)
{
    return [list, tag](RequestContext &context, const QString &body) {
        const auto names = decodeNameList(body, tag);
        if (!names) {
            qCInfo(lcServer) << "name list refused:" << names.error;
            return false;
        }
        if (!context.lists().replaceNameList(list, *names.value)) {
            qCWarning(lcServer) << "saving a name list failed:" << context.lists().lastError();
            return false;
        }
        return true;
    };
}

void subjectStreamList(RequestContext &context)
{
    // A request that does not decode and a store read that fails both give the same failure reply.
    // Only the latter reaches the store.
    const auto subject = decodeSubjectStreamsRequest(context.fields());
    if (!subject) {
        context.reply(QStringLiteral("GetkemuFenkeList&failure"));
        return;
    }
    const auto streams = context.lists().subjectStreams(*subject.value);
    if (!streams) {
        context.reply(QStringLiteral("GetkemuFenkeList&failure"));
        return;
    }
    replyHeaded(
        context, QStringLiteral("GetkemuFenkeListSuccess"), encodeTagged(QStringLiteral("fenke"), *streams));
}

// The subject must already be in the subject list, and every stream in the stream list. One
// unknown name refuses the whole association. An empty stream list passes these checks.
bool saveSubjectStreams(RequestContext &context, const QString &body)
{
    const auto association = decodeSubjectStreams(body);
    if (!association) {
        qCInfo(lcServer) << "subject streams refused:" << association.error;
        return false;
    }
    const auto subjects = context.lists().nameList(NameList::Subjects);
    const auto known = context.lists().nameList(NameList::Streams);
    // Failing to read either list refuses the save without logging.
    if (!subjects || !known || !subjects->contains(association.value->subject))
        return false;
    for (const QString &stream : association.value->streams) {
        if (!known->contains(stream))
            return false;
    }
    return context.lists().replaceSubjectStreams(association.value->subject, association.value->streams);
}

} // namespace

// Every list request and save is limited to `Access::Manager`. Read requests share the single
// "setting&refused" word, while each save builds its own.
void registerAdminListHandlers(HandlerTable &table)
{
    const QString setting = QStringLiteral("setting");
    const QString refused = QStringLiteral("setting&refused");
    table.add(setting, QStringLiteral("getNewXm"), Access::Manager, projectList, refused);
    table.add(
        setting, QStringLiteral("GetGradeList"), Access::Manager,
        [](RequestContext &c) {
            sendNameList(c, NameList::Grades, QStringLiteral("GetGradeList"), QStringLiteral("grade"));
        },
        refused);
    table.add(
        setting, QStringLiteral("GetSubjectList"), Access::Manager,
        [](RequestContext &c) {
            sendNameList(c, NameList::Subjects, QStringLiteral("GetSubjectList"), QStringLiteral("subject"));
        },
        refused);
    table.add(
        setting, QStringLiteral("GetFenkeList"), Access::Manager,
        [](RequestContext &c) {
            sendNameList(c, NameList::Streams, QStringLiteral("GetFenkeList"), QStringLiteral("fenke"));
        },
        refused);
    table.add(setting, QStringLiteral("GetkemuFenkeList"), Access::Manager, subjectStreamList, refused);

    struct Save
    {
        QString word;
        QString command;
        std::function<bool(RequestContext &, const QString &)> save;
        QString success;
    };
    // Words, block commands and success words are written out per save because they do not share
    // one pattern. The association save's block command and success word differ from its announce
    // word.
    const QList<Save> saves = {
        {QStringLiteral("saving_xm"), QStringLiteral("setting&saving_xm"), saveProjects,
            QStringLiteral("saving_xmSuccess")},
        {QStringLiteral("saving_grade"), QStringLiteral("setting&saving_grade"),
            nameListSaver(NameList::Grades, QStringLiteral("grade")), QStringLiteral("saving_gradeSuccess")},
        {QStringLiteral("saving_subject"), QStringLiteral("setting&saving_subject"),
            nameListSaver(NameList::Subjects, QStringLiteral("subject")),
            QStringLiteral("saving_subjectSuccess")},
        {QStringLiteral("saving_kemufenke"), QStringLiteral("setting&saving_kemufenkeGl"), saveSubjectStreams,
            QStringLiteral("saveKemuFenkeGlSuccess")},
    };
    // Each save is registered under its own announce word with the request "save". The entry is
    // copied into the lambda so it outlives this loop.
    for (const Save &save : saves) {
        table.add(
            save.word, QStringLiteral("save"), Access::Manager,
            [save](RequestContext &c) { announce(c, save.word, save.command, save.save, save.success); },
            save.word + QStringLiteral("&refused"));
    }
}

} // namespace moheng::server
