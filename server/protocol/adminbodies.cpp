/*
 * Encodes and strictly decodes the tagged-text bodies of admin requests: project lists ("<xm>"
 * rows of five "#"-separated parts), name lists under any tag, and one subject with its streams.
 * The two list decoders go through wholeTaggedList, which bounds the row count, takes the values
 * with taggedValues and re-encodes them to prove the body held nothing but those rows. Each value
 * then passes cleanValue with its length limit and any extra refused characters.
 */
#include "server/protocol/adminbodies.h"

#include "core/taggedtext.h"

#include <QRegularExpression>
#include <QSet>

namespace moheng::server {

namespace {

// Free of the characters that would break the tagged text or the "&" and "#"
// splits, of control characters, and of the replacement character that marks
// bytes which were not GBK: a garbled name is refused, not stored.
bool cleanValue(const QString &value, const QString &alsoRefused, int maxLength)
{
    // Length is counted in QString characters here, not in bytes.
    if (value.size() > maxLength)
        return false;
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&') || c == QLatin1Char('#')
            || c == QChar::ReplacementCharacter || alsoRefused.contains(c)
            || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

// Refused on top of cleanValue's fixed set in every value checked here except a project's
// subjects, which pass an empty string instead.
const QString Semicolon = QStringLiteral(";");

// Every "<tag>..</tag>" of body, when nothing else is in it: a body with
// stray text is malformed, not a shorter list.
std::optional<QStringList> wholeTaggedList(const QString &body, const QString &tag, QString *error)
{
    const QString trimmed = body.trimmed();
    // Bounded before matching, so a huge body is not cut into values first.
    if (trimmed.count(QStringLiteral("</") + tag + QLatin1Char('>')) > MaxListRows) {
        *error = QStringLiteral("more than %1 rows").arg(MaxListRows);
        return std::nullopt;
    }
    const QStringList values = taggedValues(trimmed, tag);
    // The round trip catches text before, between or after rows: "<xm>a</xm>x" re-encodes to
    // "<xm>a</xm>" and is refused, while blanks at either end were trimmed away and pass.
    if (encodeTagged(tag, values) != trimmed) {
        *error = QStringLiteral("text outside the <%1> rows").arg(tag);
        return std::nullopt;
    }
    return values;
}

} // namespace

// Values are joined without escaping, which is why the decoders refuse '<', '>' and the other
// separators inside values.
QString encodeTagged(const QString &tag, const QStringList &values)
{
    QString text;
    for (const QString &value : values)
        text += QLatin1Char('<') + tag + QLatin1Char('>') + value + QStringLiteral("</") + tag
            + QLatin1Char('>');
    return text;
}

QString encodeProjectList(const QList<ProjectRow> &rows)
{
    QStringList records;
    for (const ProjectRow &p : rows)
        records.append(QStringList{p.id, p.name, p.grade, p.subjects, p.state}.join(QLatin1Char('#')));
    return encodeTagged(QStringLiteral("xm"), records);
}

BodyResult<QList<ProjectRow>> decodeProjectList(const QString &body)
{
    using Result = BodyResult<QList<ProjectRow>>;
    QString error;
    const auto records = wholeTaggedList(body, QStringLiteral("xm"), &error);
    if (!records)
        return Result::refused(error);
    // Ids are compared as text, so "7" and "007" both pass and count as different ids.
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,12}$"));
    QList<ProjectRow> rows;
    QSet<QString> ids;
    for (int i = 0; i < records->size(); ++i) {
        const QStringList parts = records->at(i).split(QLatin1Char('#'));
        const QString where = QStringLiteral("project row %1: ").arg(i + 1);
        if (parts.size() != 5)
            return Result::refused(where + QStringLiteral("%1 parts instead of 5").arg(parts.size()));
        ProjectRow row{parts.at(0), parts.at(1), parts.at(2), parts.at(3), parts.at(4)};
        if (!digits.match(row.id).hasMatch())
            return Result::refused(where + QStringLiteral("the id is not a number"));
        // A repeated id refuses the whole body, naming the row from 1.
        if (ids.contains(row.id))
            return Result::refused(where + QStringLiteral("id %1 repeats").arg(row.id));
        if (!cleanValue(row.name, Semicolon, MaxListNameLength)
            || !cleanValue(row.grade, Semicolon, MaxListNameLength)
            || !cleanValue(row.subjects, QString(), MaxProjectSubjectsLength)
            || !cleanValue(row.state, Semicolon, MaxListNameLength))
            return Result::refused(where + QStringLiteral("a value holds a character the list cannot carry"));
        // The id is recorded only after every check of the row has passed.
        ids.insert(row.id);
        rows.append(row);
    }
    return {rows, {}};
}

BodyResult<QStringList> decodeNameList(const QString &body, const QString &tag)
{
    using Result = BodyResult<QStringList>;
    QString error;
    const auto names = wholeTaggedList(body, tag, &error);
    if (!names)
        return Result::refused(error);
    for (int i = 0; i < names->size(); ++i) {
        const QString &name = names->at(i);
        // A name of only blanks is refused, but a name with blanks around it is kept as it is,
        // untrimmed.
        if (name.trimmed().isEmpty())
            return Result::refused(QStringLiteral("%1 %2 is blank").arg(tag).arg(i + 1));
        if (!cleanValue(name, Semicolon, MaxListNameLength))
            return Result::refused(
                QStringLiteral("%1 %2 holds a character the list cannot carry").arg(tag).arg(i + 1));
    }
    return {*names, {}};
}

BodyResult<SubjectStreams> decodeSubjectStreams(const QString &body)
{
    using Result = BodyResult<SubjectStreams>;
    static const QRegularExpression shape(
        QStringLiteral("^<kmfk><kemu>([^<>]*)</kemu>((?:<fk>[^<>]*</fk>)*)</kmfk>$"));
    const QRegularExpressionMatch match = shape.match(body.trimmed());
    if (!match.hasMatch())
        return Result::refused(QStringLiteral("not one <kmfk> record"));
    SubjectStreams result{match.captured(1), taggedValues(match.captured(2), QStringLiteral("fk"))};
    if (result.subject.trimmed().isEmpty() || !cleanValue(result.subject, Semicolon, MaxListNameLength))
        return Result::refused(
            QStringLiteral("the subject is blank or holds a character the list cannot carry"));
    // The pattern allows zero streams, so an empty stream list is refused here.
    if (result.streams.isEmpty())
        return Result::refused(QStringLiteral("no stream"));
    // Streams are counted only after the whole body has been matched, unlike the lists, which are
    // bounded before their values are taken.
    if (result.streams.size() > MaxListRows)
        return Result::refused(QStringLiteral("more than %1 streams").arg(MaxListRows));
    QSet<QString> seen;
    for (const QString &stream : result.streams) {
        if (!cleanValue(stream, Semicolon, MaxListNameLength))
            return Result::refused(QStringLiteral("a stream holds a character the list cannot carry"));
        // Names are compared exactly, so "A" and "A " are different streams.
        if (seen.contains(stream))
            return Result::refused(QStringLiteral("stream %1 named twice").arg(stream));
        seen.insert(stream);
    }
    return {result, {}};
}

BodyResult<QString> decodeSubjectStreamsRequest(const QStringList &fields)
{
    const QString subject = fields.value(2);
    // Only presence and length are checked here, not the characters; a missing field 2 counts as
    // no subject.
    if (subject.isEmpty() || subject.size() > MaxListNameLength)
        return BodyResult<QString>::refused(QStringLiteral("no subject, or one longer than %1").arg(MaxListNameLength));
    return {subject, {}};
}

} // namespace moheng::server
