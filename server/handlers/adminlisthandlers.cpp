// Administration lists: grades, subjects, streams with the subject-stream
// association ("setting&GetGradeList", "setting&GetSubjectList",
// "setting&GetFenkeList", "setting&GetkemuFenkeList") and projects
// ("setting&getNewXm"), and their whole-list saves: an announce
// ("saving_xm&save", ...) answered with "<word>_login_success", then one block
// request carrying the list. Managers and the administrator only.
//
// The lists travel as tagged text without escaping, so a value holding a tag
// bracket, "&", "#" or ";" would shift every later record. The client checks
// names only in some cases, so the server refuses such a save whole
// ("<word>&failure") and keeps the stored list.
#include "core/gbk.h"
#include "core/request.h"
#include "core/taggedtext.h"
#include "server/handlers/handlers.h"
#include "server/handlers/handlertable.h"
#include "server/handlers/requestcontext.h"
#include "server/serverlog.h"
#include "server/storage/storage.h"

#include <QRegularExpression>
#include <QSet>

namespace moheng::server {

namespace {

constexpr int MaxNameLength = 100;
constexpr int MaxSubjectsLength = 2000;
constexpr int MaxRows = 10000;

bool cleanValue(const QString &value, const QString &alsoRefused, int maxLength)
{
    if (value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('#')
            || alsoRefused.contains(c) || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

bool cleanName(const QString &name)
{
    return !name.trimmed().isEmpty() && cleanValue(name, QStringLiteral(";"), MaxNameLength);
}

void replyHeaded(RequestContext &context, const QString &word, const QString &body)
{
    QByteArray payload = word.toLatin1();
    payload.append(QByteArray(qMax(0, int(CommandWidth) - int(payload.size())), ' '));
    payload.append(toGbk(body));
    context.replyBytes(payload);
}

QString tagged(const QString &tag, const QStringList &values)
{
    QString text;
    for (const QString &value : values)
        text += QStringLiteral("<%1>%2</%1>").arg(tag, value);
    return text;
}

// Every "<tag>..</tag>" of body, and whether nothing else is in it: a body
// with stray text is malformed, not a shorter list.
std::optional<QStringList> wholeTaggedList(const QString &body, const QString &tag)
{
    const QStringList values = taggedValues(body, tag);
    if (tagged(tag, values) != body.trimmed() || values.size() > MaxRows)
        return std::nullopt;
    return values;
}

// Runs an announce: the block request that follows must carry command, and
// save turns its body into the stored list (false: refused, list unchanged).
void announce(RequestContext &context, const QString &word, const QString &command,
    std::function<bool(RequestContext &, const QString &body)> save, const QString &successWord)
{
    context.expectBlock(word + QStringLiteral("_login_success"),
        [word, command, save, successWord](RequestContext &blockContext, const ReceivedBlock &block) {
            const bool saved = block.command == command && save(blockContext, fromGbk(block.body));
            if (!saved)
                qCInfo(lcServer) << "save refused:" << word;
            blockContext.reply(saved ? successWord : word + QStringLiteral("&failure"));
        });
}

// Projects.

QString maxProjectId(const QList<ProjectRecord> &projects)
{
    qint64 highest = 0;
    for (const ProjectRecord &project : projects)
        highest = qMax(highest, project.id.toLongLong());
    return QString::number(highest);
}

void projectList(RequestContext &context)
{
    Storage &storage = context.storage();
    const auto grades = storage.nameList(NameList::Grades);
    const auto subjects = storage.nameList(NameList::Subjects);
    const auto projects = storage.projects();
    if (!grades || !subjects || !projects) {
        qCWarning(lcServer) << "reading the projects failed:" << storage.lastError();
        context.reply(QStringLiteral("getNewXm&failure"));
        return;
    }
    QString rows;
    for (const ProjectRecord &p : *projects)
        rows += QStringLiteral("<xm>%1#%2#%3#%4#%5</xm>").arg(p.id, p.name, p.grade, p.subjects, p.state);
    context.reply(QStringLiteral("getNewXmSuccess&") + tagged(QStringLiteral("grade"), *grades)
        + tagged(QStringLiteral("subject"), *subjects) + QStringLiteral("&<max_id>") + maxProjectId(*projects)
        + QStringLiteral("</max_id>&") + rows);
}

bool saveProjects(RequestContext &context, const QString &body)
{
    const auto rows = wholeTaggedList(body, QStringLiteral("xm"));
    if (!rows)
        return false;
    QList<ProjectRecord> projects;
    QSet<QString> ids;
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    for (const QString &row : *rows) {
        const QStringList parts = row.split(QLatin1Char('#'));
        if (parts.size() != 5 || !digits.match(parts.at(0)).hasMatch() || ids.contains(parts.at(0)))
            return false;
        ProjectRecord project{parts.at(0), parts.at(1), parts.at(2), parts.at(3), parts.at(4)};
        if (!cleanValue(project.name, QStringLiteral(";"), MaxNameLength)
            || !cleanValue(project.grade, QStringLiteral(";"), MaxNameLength)
            || !cleanValue(project.subjects, QString(), MaxSubjectsLength)
            || !cleanValue(project.state, QStringLiteral(";"), MaxNameLength))
            return false;
        ids.insert(project.id);
        projects.append(project);
    }
    if (!context.storage().replaceProjects(projects)) {
        qCWarning(lcServer) << "saving the projects failed:" << context.storage().lastError();
        return false;
    }
    return true;
}

// Grades, subjects, streams.

void sendNameList(RequestContext &context, NameList list, const QString &word, const QString &tag)
{
    const auto names = context.storage().nameList(list);
    if (!names) {
        qCWarning(lcServer) << "reading a name list failed:" << context.storage().lastError();
        context.reply(word + QStringLiteral("&failure"));
        return;
    }
    replyHeaded(context, word + QStringLiteral("Success"), tagged(tag, *names));
}

std::function<bool(RequestContext &, const QString &)> nameListSaver(NameList list, const QString &tag)
{
    return [list, tag](RequestContext &context, const QString &body) {
        const auto names = wholeTaggedList(body, tag);
        if (!names)
            return false;
        for (const QString &name : *names) {
            if (!cleanName(name))
                return false;
        }
        if (!context.storage().replaceNameList(list, *names)) {
            qCWarning(lcServer) << "saving a name list failed:" << context.storage().lastError();
            return false;
        }
        return true;
    };
}

void subjectStreamList(RequestContext &context)
{
    const QString subject = context.field(2);
    const auto streams = context.storage().subjectStreams(subject);
    if (!streams) {
        context.reply(QStringLiteral("GetkemuFenkeList&failure"));
        return;
    }
    replyHeaded(
        context, QStringLiteral("GetkemuFenkeListSuccess"), tagged(QStringLiteral("fenke"), *streams));
}

bool saveSubjectStreams(RequestContext &context, const QString &body)
{
    static const QRegularExpression shape(
        QStringLiteral("^<kmfk><kemu>([^<>]*)</kemu>((?:<fk>[^<>]*</fk>)*)</kmfk>$"));
    const QRegularExpressionMatch match = shape.match(body.trimmed());
    if (!match.hasMatch())
        return false;
    const QString subject = match.captured(1);
    const QStringList streams = taggedValues(match.captured(2), QStringLiteral("fk"));
    const auto subjects = context.storage().nameList(NameList::Subjects);
    const auto known = context.storage().nameList(NameList::Streams);
    if (!subjects || !known || !subjects->contains(subject) || streams.isEmpty())
        return false;
    for (const QString &stream : streams) {
        if (!known->contains(stream))
            return false;
    }
    return context.storage().replaceSubjectStreams(subject, streams);
}

} // namespace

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
    for (const Save &save : saves) {
        table.add(
            save.word, QStringLiteral("save"), Access::Manager,
            [save](RequestContext &c) { announce(c, save.word, save.command, save.save, save.success); },
            save.word + QStringLiteral("&refused"));
    }
}

} // namespace moheng::server
