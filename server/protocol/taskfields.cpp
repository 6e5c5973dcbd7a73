/*
 * Reads the marking-task requests and their block bodies into task rows, quantity saves and new
 * accounts, and writes the matching tagged reply texts. Each decoder walks its text with a
 * position index that the helpers advance only when they succeed. Every value is checked with
 * valueProblem so it can travel back unescaped, and a decoder stops at the first bad row with a
 * refusal naming that row. taskQuantity is shared by the task rows and the quantity body, and
 * decodeSubjectMarkerSave reuses decodeTaskRef for its first four fields. The encoders only join
 * fields, so they rely on the decoders having kept the separators out.
 */
#include "server/protocol/taskfields.h"

#include "server/protocol/templatefields.h"
#include "server/protocol/tizuteacherfields.h"

#include <QSet>

namespace moheng::server {

namespace {

// Counted in QChar units, so a value of 100 characters passes and one of 101 is refused.
constexpr int MaxTaskValueLength = 100;

// Why a value cannot be stored and sent back in the tagged replies, or empty.
QString valueProblem(const QString &value)
{
    // Length is checked before the character scan, so an over-long value is reported as too long
    // even when it also holds a forbidden character.
    if (value.size() > MaxTaskValueLength)
        return QStringLiteral("内容过长");
    // Each listed character is a separator or a tag bracket in the request lines and replies, and
    // control characters and the replacement character are refused too. An empty value passes, so
    // callers that need a value check for emptiness themselves.
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('[') || c == QLatin1Char(']')
            || c == QLatin1Char(';') || c == QLatin1Char('&') || c.category() == QChar::Other_Control
            || c == QChar::ReplacementCharacter)
            return QStringLiteral("含有不能使用的字符");
    }
    return {};
}

QString rowText(int row)
{
    // Prefix naming a row counted from 1, placed before each row-level reason.
    return QStringLiteral("第%1行 ").arg(row);
}

// Reads the text up to the next close character from position at, which
// must hold open. Empty when the body does not read.
std::optional<QString> bracketed(const QString &body, qsizetype &at, QChar open, QChar close)
{
    // The position moves past the close only when a value is returned. Nested opens are refused:
    // for "<a<b>" the inner text "a<b" holds the open character, so nothing is read.
    if (at >= body.size() || body.at(at) != open)
        return std::nullopt;
    const qsizetype end = body.indexOf(close, at + 1);
    if (end < 0)
        return std::nullopt;
    const QString inner = body.mid(at + 1, end - at - 1);
    if (inner.contains(open))
        return std::nullopt;
    at = end + 1;
    return inner;
}

// Reads "<tag>value</tag>" at position at.
std::optional<QString> element(const QString &body, qsizetype &at, const QString &tag)
{
    const QString open = QLatin1Char('<') + tag + QLatin1Char('>');
    const QString close = QStringLiteral("</") + tag + QLatin1Char('>');
    // The open tag must stand exactly at the position, with no whitespace before it.
    if (!body.mid(at).startsWith(open))
        return std::nullopt;
    const qsizetype start = at + open.size();
    const qsizetype end = body.indexOf(close, start);
    if (end < 0)
        return std::nullopt;
    at = end + close.size();
    // The close is the first one after the open tag, and the value is trimmed: "<km> S </km>" read
    // at 0 yields "S" and moves the position to 12.
    return body.mid(start, end - start).trimmed();
}

} // namespace

std::optional<int> taskQuantity(const QString &text)
{
    const QString trimmed = text.trimmed();
    // A blank cell means 0, which is no limit.
    if (trimmed.isEmpty())
        return 0;
    // At most seven digits, so toInt cannot overflow before the upper bound is applied. A sign, an
    // inner space or a decimal point fails the digit scan. Example: " 0030 " trims to "0030" and
    // gives 30.
    if (trimmed.size() > 7)
        return std::nullopt;
    for (const QChar c : trimmed) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
    }
    const int value = trimmed.toInt();
    if (value > MaxTaskQuantity)
        return std::nullopt;
    return value;
}

BodyResult<TaskProjectRef> decodeTaskRef(const QStringList &fields, int level, int extra)
{
    using Result = BodyResult<TaskProjectRef>;
    // The field count must match exactly. Level 2 with no extra expects four fields: setting,
    // operation, project, subject. Extra fields are counted but never read.
    if (fields.size() != 2 + level + extra)
        return Result::refused(QStringLiteral("请求字段数不对"));
    TaskProjectRef ref;
    // The project may arrive as "name(grade)"; only the bare name is kept.
    ref.project = bareProjectName(fields.at(2));
    if (level >= 2)
        ref.subject = fields.at(3).trimmed();
    if (level >= 3)
        ref.group = fields.at(4).trimmed();
    if (ref.project.isEmpty() || (level >= 2 && ref.subject.isEmpty()) || (level >= 3 && ref.group.isEmpty()))
        return Result::refused(QStringLiteral("没有指定项目、科目或题组"));
    // At lower levels the unused subject and group are empty and pass valueProblem, so only the
    // named values can fail here.
    for (const QString &value : {ref.project, ref.subject, ref.group}) {
        const QString problem = valueProblem(value);
        if (!problem.isEmpty())
            return Result::refused(QStringLiteral("名称") + problem);
    }
    return {ref, {}};
}

BodyResult<SubjectMarkerSave> decodeSubjectMarkerSave(const QStringList &fields)
{
    using Result = BodyResult<SubjectMarkerSave>;
    const auto ref = decodeTaskRef(fields.mid(0, 4), 2);
    // This test is returned before the reference's result, so a wrong field count is reported as
    // such even though the first four fields were already decoded.
    if (fields.size() != 5)
        return Result::refused(QStringLiteral("请求字段数不对"));
    if (!ref)
        return Result::refused(ref.error);
    const auto markers = decodeMarkerRun(fields.at(4));
    if (!markers)
        return Result::refused(QStringLiteral("阅卷名单无法读取"));
    // Any listed marker that could not travel back unescaped refuses the whole save, with the same
    // reason as an unreadable list.
    for (const QString &marker : *markers.value) {
        if (!valueProblem(marker).isEmpty())
            return Result::refused(QStringLiteral("阅卷名单无法读取"));
    }
    return {SubjectMarkerSave{*ref.value, *markers.value}, {}};
}

BodyResult<QList<MarkingTask>> decodeTaskItems(const QString &body)
{
    using Result = BodyResult<QList<MarkingTask>>;
    QList<MarkingTask> tasks;
    qsizetype at = 0;
    // Rows must follow each other directly, with not even whitespace between "]" and the next "[".
    // An empty body gives an empty task list.
    while (at < body.size()) {
        const int row = int(tasks.size()) + 1;
        // Checked at the start of a row, so exactly MaxTaskRows rows are accepted and the next one
        // is refused.
        if (row > MaxTaskRows)
            return Result::refused(QStringLiteral("任务超过%1行").arg(MaxTaskRows));
        if (body.at(at) != QLatin1Char('['))
            return Result::refused(rowText(row) + QStringLiteral("无法读取"));
        ++at;
        QStringList values;
        // Exactly five "<...>" cells per row, each trimmed; a sixth cell makes the "]" test fail.
        for (int i = 0; i < 5; ++i) {
            const auto value = bracketed(body, at, QLatin1Char('<'), QLatin1Char('>'));
            if (!value)
                return Result::refused(rowText(row) + QStringLiteral("无法读取"));
            values << value->trimmed();
        }
        if (at >= body.size() || body.at(at) != QLatin1Char(']'))
            return Result::refused(rowText(row) + QStringLiteral("无法读取"));
        ++at;
        static const char *const names[] = {"登录名", "阅卷科目", "阅卷题组"};
        // Only login, subject and group must be non-empty; the flag and the quantity follow their
        // own rules below.
        for (int i = 0; i < 3; ++i) {
            if (values[i].isEmpty())
                return Result::refused(rowText(row) + QString::fromUtf8(names[i]) + QStringLiteral("为空"));
            const QString problem = valueProblem(values[i]);
            if (!problem.isEmpty())
                return Result::refused(rowText(row) + QString::fromUtf8(names[i]) + problem);
        }
        if (values[3] != QLatin1String("0") && values[3] != QLatin1String("1"))
            return Result::refused(rowText(row) + QStringLiteral("是否仲裁不是0或1"));
        const auto quota = taskQuantity(values[4]);
        if (!quota)
            return Result::refused(rowText(row) + QStringLiteral("任务量不是0或正整数"));
        // Example: "[<t01><math><7><1><30>]" gives account t01, subject math, group 7, arbitrator
        // true and quota 30.
        tasks.append({values[0], values[1], values[2], values[3] == QLatin1String("1"), *quota});
    }
    return {tasks, {}};
}

BodyResult<QuantitySave> decodeQuantityBody(const QString &body)
{
    using Result = BodyResult<QuantitySave>;
    QuantitySave save;
    QSet<QString> seen;
    qsizetype at = 0;
    // The stop test comes before reading an item because "<subject>" also opens with "<" and would
    // otherwise be taken as an item. An empty quantity list is accepted.
    while (at < body.size() && !body.mid(at).startsWith(QLatin1String("<subject>"))) {
        if (save.quantities.size() >= MaxTaskRows)
            return Result::refused(QStringLiteral("题组过多"));
        const auto item = bracketed(body, at, QLatin1Char('<'), QLatin1Char('>'));
        const QStringList parts = item ? item->split(QLatin1Char(';')) : QStringList();
        // Exactly two parts: "<7;30>" gives group 7 with 30, "<7;>" gives 0, and "<7>" or
        // "<7;1;2>" is refused.
        if (parts.size() != 2)
            return Result::refused(QStringLiteral("第%1个题组无法读取").arg(save.quantities.size() + 1));
        const QString group = parts.at(0).trimmed();
        // Groups compare after trimming, so " 7" and "7" count as a duplicate.
        if (group.isEmpty() || !valueProblem(group).isEmpty() || seen.contains(group))
            return Result::refused(QStringLiteral("题组%1无法读取或重复").arg(group));
        const auto quantity = taskQuantity(parts.at(1));
        if (!quantity)
            return Result::refused(QStringLiteral("题组%1的数量不是0或正整数").arg(group));
        seen.insert(group);
        save.quantities.append({group, *quantity});
    }
    const auto subject = element(body, at, QStringLiteral("subject"));
    // The subject element must end the body exactly; any text after it refuses the save.
    if (!subject || at != body.size() || subject->isEmpty() || !valueProblem(*subject).isEmpty())
        return Result::refused(QStringLiteral("没有科目"));
    save.subject = *subject;
    return {save, {}};
}

BodyResult<AddedAccounts> decodeAddedAccounts(const QString &body)
{
    using Result = BodyResult<AddedAccounts>;
    AddedAccounts added;
    QSet<QString> seen;
    qsizetype at = 0;
    while (at < body.size() && !body.mid(at).startsWith(QLatin1String("<renwu>"))) {
        const int row = int(added.accounts.size()) + 1;
        if (row > MaxAddedAccounts)
            return Result::refused(QStringLiteral("一次最多增加%1个账号").arg(MaxAddedAccounts));
        const auto item = bracketed(body, at, QLatin1Char('<'), QLatin1Char('>'));
        // All five fields are trimmed and checked, but only the login is checked for length; the
        // others may be empty.
        QStringList parts = item ? item->split(QLatin1Char(';')) : QStringList();
        if (parts.size() != 5)
            return Result::refused(rowText(row) + QStringLiteral("无法读取"));
        for (QString &part : parts) {
            part = part.trimmed();
            const QString problem = valueProblem(part);
            if (!problem.isEmpty())
                return Result::refused(rowText(row) + problem);
        }
        const QString &login = parts.at(0);
        // Between 4 and 16 characters inclusive, counted after trimming.
        if (login.size() < 4 || login.size() > 16)
            return Result::refused(rowText(row) + QStringLiteral("登录名长度为4-16"));
        if (seen.contains(login))
            return Result::refused(rowText(row) + QStringLiteral("登录名%1重复").arg(login));
        seen.insert(login);
        added.accounts.append({login, parts.at(1), parts.at(2), parts.at(3), parts.at(4)});
    }
    if (added.accounts.isEmpty())
        return Result::refused(QStringLiteral("没有要增加的账号"));
    if (!body.mid(at).startsWith(QLatin1String("<renwu>")))
        return Result::refused(QStringLiteral("没有题组"));
    // 7 is the length of "<renwu>", which is skipped before the elements are read.
    at += 7;
    const auto project = element(body, at, QStringLiteral("xm"));
    // The elements are read in the fixed order xm, km, tz, each starting right where the previous
    // one ended, so a missing or misordered element refuses.
    const auto subject = project ? element(body, at, QStringLiteral("km")) : std::nullopt;
    const auto group = subject ? element(body, at, QStringLiteral("tz")) : std::nullopt;
    // The task element has no closing tag; nothing may follow it.
    if (!group || at != body.size())
        return Result::refused(QStringLiteral("没有题组"));
    added.group = {bareProjectName(*project), *subject, *group};
    for (const QString &value : {added.group.project, added.group.subject, added.group.group}) {
        // element trims, so a blank element counts as empty here.
        if (value.isEmpty() || !valueProblem(value).isEmpty())
            return Result::refused(QStringLiteral("没有题组"));
    }
    return {added, {}};
}

// Built by joining, never by QString::arg: a value holding "%1" must come
// out as it went in.
QString encodeTaskList(const QList<MarkingTask> &tasks)
{
    QString text;
    // Each task becomes, for example, "<tz>t01;math;7;1;30</tz>", with the flag written as 1 or 0
    // and nothing between items.
    for (const MarkingTask &task : tasks)
        text += QStringLiteral("<tz>") + task.account + QLatin1Char(';') + task.subject + QLatin1Char(';')
            + task.group + QLatin1Char(';') + (task.arbitrator ? QLatin1Char('1') : QLatin1Char('0'))
            + QLatin1Char(';') + QString::number(task.quota) + QStringLiteral("</tz>");
    return text;
}

QString encodeTaskCheck(const QList<GroupTaskFigures> &figures)
{
    QString text;
    // The outer loop does not advance i; the inner loop consumes a run of rows with the same
    // subject. The input must be ordered by subject to get one element per subject. Example:
    // subjects A, A, B give two tizu elements inside A's subject element and one inside B's.
    for (qsizetype i = 0; i < figures.size();) {
        const QString subject = figures.at(i).subject;
        text += QStringLiteral("<subject name=") + subject + QLatin1Char('>');
        for (; i < figures.size() && figures.at(i).subject == subject; ++i) {
            const GroupTaskFigures &f = figures.at(i);
            // The yifen text holds assigned, accounts and papers, in that order, separated by ";".
            text += QStringLiteral("<tizu name=") + f.group + QStringLiteral("><yifen>")
                + QString::number(f.assigned) + QLatin1Char(';') + QString::number(f.accounts)
                + QLatin1Char(';') + QString::number(f.papers) + QStringLiteral("</yifen></tizu>");
        }
        text += QStringLiteral("</subject>");
    }
    return text;
}

QString encodeMarkerDetails(const QList<GroupMarkerDetail> &details)
{
    QString text;
    for (const GroupMarkerDetail &d : details)
        text += QStringLiteral("<yjer>") + d.account + QLatin1Char(';') + d.school + QLatin1Char(';')
            + d.subject + QLatin1Char(';') + d.grade + QLatin1Char(';') + QString::number(d.quota)
            + QStringLiteral("</yjer>");
    return text;
}

QString encodeQuantities(const QList<GroupQuantity> &quantities)
{
    QString text;
    for (const GroupQuantity &q : quantities)
        text += QStringLiteral("<tizu>") + q.group + QLatin1Char(':') + QString::number(q.papers)
            + QLatin1Char(':') + QString::number(q.markers) + QLatin1Char(':') + QString::number(q.quantity)
            + QStringLiteral("</tizu>");
    return text;
}

} // namespace moheng::server
