/*
 * Checks and parses the examinee and teacher request fields and import bodies, refusing with a
 * message that names the row and the column. clean is the shared character rule: a length cap plus
 * a ban on tag and square brackets, ",", ";", "&" and control characters. valueProblem applies it
 * to one column and rowProblem to every column of an examinee row. Both the single add and the
 * roster body go through rowProblem, so one rule covers both. Bodies are read strictly in
 * sequence, with nothing allowed between rows.
 */
#include "server/protocol/rosterfields.h"

#include "core/gbk.h"
#include "core/trackcode.h"

namespace moheng::server {

namespace {

bool clean(const QString &value, int maxLength)
{
    // An empty value passes; the callers decide whether a value may be empty.
    if (value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        switch (c.unicode()) {
        case '<':
        case '>':
        case '[':
        case ']':
        case ',':
        case ';':
        case '&':
        case 0x7f:
            return false;
        default:
            // Every other character below 0x20 is refused too, so tabs and line breaks never reach
            // stored values.
            if (c.unicode() < 0x20)
                return false;
        }
    }
    return true;
}

QString rowText(int row)
{
    return QStringLiteral("第%1行 ").arg(row);
}

// Why value cannot be stored as the named column of a row, or empty.
QString valueProblem(const QString &value, const char *column, int maxLength, bool required)
{
    // The order decides the message: an empty required value reports 为空 first. The length is
    // tested before clean, so a failing clean below can only mean a forbidden character.
    if (required && value.isEmpty())
        return QString::fromUtf8(column) + QStringLiteral("为空");
    if (value.size() > maxLength)
        return QString::fromUtf8(column) + QStringLiteral("过长");
    if (!clean(value, maxLength))
        return QString::fromUtf8(column) + QStringLiteral("含有不能使用的字符");
    return QString();
}

// The problem of a whole examinee row, or empty.
QString rowProblem(const RosterRow &row)
{
    const struct
    {
        const QString &value;
        const char *column;
        int maxLength;
        bool required;
    } checks[] = {
        {row.examNumber, "考号", MaxExamNumberLength, true},
        {row.name, "姓名", MaxExamineeNameLength, true},
        {row.school, "学校", MaxRosterValueLength, true},
        {row.className, "班级", MaxRosterValueLength, true},
        {row.room, "考场", MaxRosterValueLength, false},
        {row.seat, "座号", MaxRosterValueLength, false},
    };
    for (const auto &check : checks) {
        const QString problem = valueProblem(check.value, check.column, check.maxLength, check.required);
        if (!problem.isEmpty())
            return problem;
    }
    // This runs after the column checks, so an empty number reports 为空 rather than 考号不是数字.
    if (!isExamNumber(row.examNumber))
        return QStringLiteral("考号不是数字");
    static const char *const electiveColumns[]
        = {"物理班级", "化学班级", "生物班级", "政治班级", "历史班级", "地理班级"};
    // Electives are optional, and only the first six are checked, each under its own column name.
    for (int i = 0; i < row.electives.size() && i < 6; ++i) {
        const QString problem
            = valueProblem(row.electives.at(i), electiveColumns[i], MaxRosterValueLength, false);
        if (!problem.isEmpty())
            return problem;
    }
    return QString();
}

} // namespace

bool isExamNumber(const QString &text)
{
    // The number must be ASCII digits with at most one point, and the point can be neither first
    // nor last. "12.5" passes; ".5", "5." and "1.2.3" do not.
    if (text.isEmpty() || text.startsWith(QLatin1Char('.')) || text.endsWith(QLatin1Char('.')))
        return false;
    int points = 0;
    for (const QChar c : text) {
        if (c == QLatin1Char('.'))
            ++points;
        else if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    }
    return points <= 1;
}

BodyResult<QString> decodeRosterGrade(const QStringList &fields)
{
    // value() gives an empty string when field 2 is missing, so a short request is refused as "no
    // grade". The grade itself is returned untrimmed.
    const QString grade = fields.value(2);
    if (grade.trimmed().isEmpty())
        return BodyResult<QString>::refused(QStringLiteral("no grade"));
    if (!clean(grade, MaxListNameLength))
        return BodyResult<QString>::refused(QStringLiteral("grade not clean"));
    return {grade, {}};
}

BodyResult<RosterSearch> decodeRosterSearch(const QStringList &fields)
{
    // The grade is checked before the field count, so a bad grade is the reason reported even when
    // the count is wrong too.
    const auto grade = decodeRosterGrade(fields);
    if (!grade)
        return BodyResult<RosterSearch>::refused(grade.error);
    if (fields.size() < 4 || fields.size() > 5)
        return BodyResult<RosterSearch>::refused(QStringLiteral("field count"));
    const QString text = fields.at(3).trimmed();
    if (text.isEmpty() || !clean(text, MaxRosterValueLength))
        return BodyResult<RosterSearch>::refused(QStringLiteral("search text"));
    bool bySchool = false;
    if (fields.size() == 5) {
        if (fields.at(4) != QLatin1String("school"))
            return BodyResult<RosterSearch>::refused(QStringLiteral("unknown search kind"));
        bySchool = true;
    }
    return {RosterSearch{*grade.value, text, bySchool}, {}};
}

BodyResult<NewExaminee> decodeNewExaminee(const QStringList &fields)
{
    const auto grade = decodeRosterGrade(fields);
    if (!grade)
        return BodyResult<NewExaminee>::refused(grade.error);
    if (fields.size() != 8)
        return BodyResult<NewExaminee>::refused(QStringLiteral("field count"));
    RosterRow row;
    row.examNumber = fields.at(3).trimmed();
    row.name = fields.at(4).trimmed();
    row.school = fields.at(5).trimmed();
    row.className = fields.at(6).trimmed();
    // Six empty electives give the row the same shape as an imported one. Room and seat stay
    // empty, which rowProblem allows.
    row.electives = QStringList(6);
    const QString problem = rowProblem(row);
    if (!problem.isEmpty())
        return BodyResult<NewExaminee>::refused(problem);
    const auto track = moheng::trackCodeOf(fields.at(7).trimmed());
    if (!track)
        return BodyResult<NewExaminee>::refused(QStringLiteral("文理不是可用的文理或选科组合"));
    row.track = *track;
    return {NewExaminee{*grade.value, row}, {}};
}

BodyResult<GradeValue> decodeRosterDelete(const QStringList &fields)
{
    const auto grade = decodeRosterGrade(fields);
    if (!grade)
        return BodyResult<GradeValue>::refused(grade.error);
    if (fields.size() != 4)
        return BodyResult<GradeValue>::refused(QStringLiteral("field count"));
    const QString value = fields.at(3);
    // Unlike the search text, this value is not trimmed, so it is kept exactly as sent.
    if (value.isEmpty() || !clean(value, MaxRosterValueLength))
        return BodyResult<GradeValue>::refused(QStringLiteral("value"));
    return {GradeValue{*grade.value, value}, {}};
}

BodyResult<QString> decodeRosterAnnounce(const QStringList &fields)
{
    const auto grade = decodeRosterGrade(fields);
    if (!grade)
        return grade;
    // Fields 3 and 4 must be present but are not read.
    if (fields.size() != 5)
        return BodyResult<QString>::refused(QStringLiteral("field count"));
    return grade;
}

BodyResult<QList<RosterRow>> decodeRosterBody(const QString &body)
{
    // Read through views of the body: a value is copied out only once it is
    // known to be one, and an empty one (most elective classes) not at all.
    const QStringView text(body);
    QList<RosterRow> rows;
    // Every row ends with ']', so their count is an upper bound on the rows. It is capped at the
    // row limit so that a large body cannot reserve more.
    rows.reserve(qMin<qsizetype>(text.count(u']'), MaxRosterRows));
    // The thirteen values are reused for each row and overwritten before use: 0 number, 1 name, 2
    // school, 3 class, 4 track, 5 room, 6 seat, and 7 to 12 the electives.
    QString values[13];
    qsizetype at = 0;
    while (at < text.size()) {
        const int number = int(rows.size()) + 1;
        // The limit is tested before reading, so the body is refused as soon as a row past
        // MaxRosterRows begins.
        if (number > MaxRosterRows)
            return BodyResult<QList<RosterRow>>::refused(QStringLiteral("名单超过%1行").arg(MaxRosterRows));
        const auto broken = [number] {
            return BodyResult<QList<RosterRow>>::refused(rowText(number) + QStringLiteral("格式错误"));
        };
        // Nothing may lie between rows. A space or line break where '[' should be refuses the row
        // about to start, and an empty body yields zero rows.
        if (text[at] != u'[')
            return broken();
        ++at;
        for (QString &value : values) {
            if (at >= text.size() || text[at] != u'<')
                return broken();
            const qsizetype end = text.indexOf(u'>', at + 1);
            if (end < 0)
                return broken();
            const QStringView inner = text.sliced(at + 1, end - at - 1);
            // '>' cannot appear here because it ends the value. A value whose '>' is missing runs
            // into the next '<' or bracket and is refused in its own row.
            for (const QChar c : inner) {
                if (c == u'<' || c == u'[' || c == u']')
                    return broken();
            }
            value = inner.trimmed().toString();
            at = end + 1;
        }
        if (at >= text.size() || text[at] != u']')
            return broken();
        ++at;
        RosterRow row;
        row.examNumber = values[0];
        row.name = values[1];
        row.school = values[2];
        row.className = values[3];
        row.room = values[5];
        row.seat = values[6];
        row.electives = QStringList(values + 7, values + 13);
        bool isNumber = false;
        // toInt leaves isNumber false for empty or non-digit text. The track is tested after
        // rowProblem, so a row with both faults reports the column fault.
        row.track = values[4].toInt(&isNumber);
        const QString problem = rowProblem(row);
        if (!problem.isEmpty())
            return BodyResult<QList<RosterRow>>::refused(rowText(number) + problem);
        if (!isNumber || row.track < 0 || row.track > moheng::LastTrackCode)
            return BodyResult<QList<RosterRow>>::refused(rowText(number) + QStringLiteral("文理代码错误"));
        rows.append(std::move(row));
    }
    return {rows, {}};
}

BodyResult<QList<TeacherRow>> decodeTeacherBody(const QString &body)
{
    QList<TeacherRow> rows;
    qsizetype at = 0;
    while (at < body.size()) {
        const int number = int(rows.size()) + 1;
        const auto refused = [number](const QString &why) {
            return BodyResult<QList<TeacherRow>>::refused(rowText(number) + why);
        };
        if (number > MaxTeacherRows)
            return BodyResult<QList<TeacherRow>>::refused(QStringLiteral("名单超过%1行").arg(MaxTeacherRows));
        if (body.at(at) != QLatin1Char('<'))
            return refused(QStringLiteral("格式错误"));
        const qsizetype end = body.indexOf(QLatin1Char('>'), at + 1);
        if (end < 0)
            return refused(QStringLiteral("格式错误"));
        const QString inner = body.mid(at + 1, end - at - 1);
        at = end + 1;
        // Exactly six parts are needed, so a ';' inside any value makes the row fail.
        const QStringList parts = inner.split(QLatin1Char(';'));
        if (parts.size() != 6 || inner.contains(QLatin1Char('<')))
            return refused(QStringLiteral("格式错误"));
        TeacherRow row{parts.at(0).trimmed(), parts.at(1).trimmed(), parts.at(2).trimmed(),
            parts.at(3).trimmed(), parts.at(4).trimmed(), parts.at(5).trimmed()};
        const int loginBytes = moheng::gbkLength(row.login);
        // An empty login is reported as empty before the byte-length test, which it would also
        // fail.
        if (row.login.isEmpty())
            return refused(QStringLiteral("登录名为空"));
        if (loginBytes < 4 || loginBytes > 16)
            return refused(QStringLiteral("登录名长度不是4-16"));
        // clean also caps the login at 16 characters, and a space is refused on top of clean's
        // banned characters.
        if (row.login.contains(QLatin1Char(' ')) || !clean(row.login, 16))
            return refused(QStringLiteral("登录名含有不能使用的字符"));
        if (row.login.compare(QLatin1String("admin"), Qt::CaseInsensitive) == 0)
            return refused(QStringLiteral("登录名admin不能导入"));
        const struct
        {
            const QString &value;
            const char *column;
        } checks[]
            = {{row.fullName, "姓名"}, {row.subject, "科目"}, {row.school, "学校"}, {row.grade, "年级"}};
        for (const auto &check : checks) {
            const QString problem = valueProblem(check.value, check.column, MaxRosterValueLength, false);
            if (!problem.isEmpty())
                return refused(problem);
        }
        if (!clean(row.password, 64))
            return refused(QStringLiteral("密码含有不能使用的字符"));
        const int passwordBytes = moheng::gbkLength(row.password);
        // A password outside the byte range is cleared, not refused: "abc" (3 bytes) is cleared,
        // while "abcdefgh" (8 bytes) is kept.
        if (passwordBytes < MinImportPasswordBytes || passwordBytes > MaxImportPasswordBytes)
            row.password.clear();
        rows.append(row);
    }
    return {rows, {}};
}

} // namespace moheng::server
