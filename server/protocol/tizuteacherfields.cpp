/*
 * Decodes the teacher and marker requests of the question-group dialog from their split fields
 * into typed values, or refuses them with a reason. Each decoder checks the exact field count,
 * trims the names and reduces project names to the bare form through bareProjectName. It then
 * passes every value to valueProblem through checkValues. The save decoder also checks the group
 * names and side, and parses the marker run with decodeMarkerRun. The functions share no state and
 * can be called in any order.
 */
#include "server/protocol/tizuteacherfields.h"

#include "server/protocol/templatefields.h"

#include <QSet>

namespace moheng::server {

namespace {

// A value that travels back in headed lists and request lines: no field or
// tag separators, no control characters, not too long.
QString valueProblem(const QString &value)
{
    // The length limit is checked first, in QString units (UTF-16 code units), so an over-long
    // value reports its length rather than a bad character.
    if (value.size() > MaxTizuFieldLength)
        return QStringLiteral("a field is too long");
    // '<' and '>' delimit marker items and '&' separates request fields, so any of them would
    // split the value differently when it is sent back. Control characters and the Unicode
    // replacement character are refused too.
    for (const QChar c : value) {
        if (c == QLatin1Char('<') || c == QLatin1Char('>') || c == QLatin1Char('&')
            || c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return QStringLiteral("a field holds a character that cannot travel back");
    }
    // An empty string means the value passes; callers test isEmpty, never the text.
    return {};
}

// The project list names a project with its grade in round brackets
// ("期末联考(高二)") and some windows send that form back: the markers are
// kept under the bare name whichever form arrives, by the same rule as the
// template requests.
QString bareProject(const QString &name)
{
    return bareProjectName(name);
}

// Returns the problem of the first failing value, in the order the values are listed; otherwise it
// wraps the given value with an empty error.
template <typename T> BodyResult<T> checkValues(const QStringList &values, T value)
{
    for (const QString &v : values) {
        const QString problem = valueProblem(v);
        if (!problem.isEmpty())
            return BodyResult<T>::refused(problem);
    }
    return {std::move(value), {}};
}

} // namespace

// Two fields mean no subject. fields.value(2) then yields an empty string, so the request asks for
// every marker. A subject of only spaces also trims to empty and asks for all.
BodyResult<QString> decodeTeacherListRequest(const QStringList &fields)
{
    if (fields.size() != 2 && fields.size() != 3)
        return BodyResult<QString>::refused(QStringLiteral("expected at most a subject"));
    const QString subject = fields.value(2).trimmed();
    return checkValues<QString>({subject}, subject);
}

// Exactly five fields are needed, but none has to be non-empty here: an empty group, project or
// subject is decoded as given.
BodyResult<TizuGroupRef> decodeTizuGroupRequest(const QStringList &fields)
{
    if (fields.size() != 5)
        return BodyResult<TizuGroupRef>::refused(QStringLiteral("expected project, subject and group"));
    // The project goes through bareProject, so both the bracketed and the bare form give the same
    // reference; subject and group are only trimmed.
    const TizuGroupRef ref{bareProject(fields.at(2)), fields.at(3).trimmed(), fields.at(4).trimmed()};
    return checkValues<TizuGroupRef>({ref.project, ref.subject, ref.group}, ref);
}

BodyResult<TeacherFilter> decodeSchoolTeachersRequest(const QStringList &fields)
{
    if (fields.size() != 5)
        return BodyResult<TeacherFilter>::refused(QStringLiteral("expected school, grade and subject"));
    const TeacherFilter filter{fields.at(2).trimmed(), fields.at(3).trimmed(), fields.at(4).trimmed()};
    // Only the school must be named; an empty grade or subject is passed on as empty.
    if (filter.school.isEmpty())
        return BodyResult<TeacherFilter>::refused(QStringLiteral("no school"));
    return checkValues<TeacherFilter>({filter.school, filter.grade, filter.subject}, filter);
}

BodyResult<TizuMarkerSave> decodeTizuMarkerSave(const QStringList &fields, bool clear)
{
    // Seven fields are setting, operation, project, subject, group, side and markers. A clear such
    // as "clearTizuUserList&P&S&G&front&" still splits into seven fields, with the last one empty.
    if (fields.size() != 7)
        return BodyResult<TizuMarkerSave>::refused(
            QStringLiteral("expected project, subject, group, side and markers"));
    TizuMarkerSave save;
    save.group = {bareProject(fields.at(2)), fields.at(3).trimmed(), fields.at(4).trimmed()};
    // The side is not trimmed, so " front" fails the check below.
    save.side = fields.at(5);
    if (save.group.project.isEmpty() || save.group.subject.isEmpty() || save.group.group.isEmpty())
        return BodyResult<TizuMarkerSave>::refused(QStringLiteral("the group is not named"));
    if (save.side != QLatin1String("front") && save.side != QLatin1String("back"))
        return BodyResult<TizuMarkerSave>::refused(QStringLiteral("the side is neither front nor back"));
    // checkValues is used here only for its verdict; the dummy int is dropped and just the error
    // is carried over.
    const auto checked = checkValues<int>({save.group.project, save.group.subject, save.group.group}, 0);
    if (!checked)
        return BodyResult<TizuMarkerSave>::refused(checked.error);
    // A clear returns no markers and refuses any marker text, whereas a save with an empty run
    // also decodes to an empty list through decodeMarkerRun.
    if (clear) {
        if (!fields.at(6).isEmpty())
            return BodyResult<TizuMarkerSave>::refused(QStringLiteral("a clear carries no markers"));
        return {save, {}};
    }
    const auto markers = decodeMarkerRun(fields.at(6));
    if (!markers)
        return BodyResult<TizuMarkerSave>::refused(markers.error);
    save.markers = *markers.value;
    return {save, {}};
}

// Scans left to right, one "<name>" item at a time. For "<a><b>", at 0 finds '>' at 2 and takes
// "a". At 3 it finds '>' at 5 and takes "b". At 6 the text ends. "<a>x" is refused at the 'x'.
BodyResult<QStringList> decodeMarkerRun(const QString &run)
{
    QStringList markers;
    QSet<QString> seen;
    qsizetype at = 0;
    while (at < run.size()) {
        if (run.at(at) != QLatin1Char('<'))
            return BodyResult<QStringList>::refused(QStringLiteral("text outside the marker items"));
        const qsizetype end = run.indexOf(QLatin1Char('>'), at + 1);
        if (end < 0)
            return BodyResult<QStringList>::refused(QStringLiteral("a marker item is not closed"));
        // Names are kept untrimmed, so "< a>" gives " a", and that counts as different from "a" in
        // the duplicate check.
        const QString name = run.mid(at + 1, end - at - 1);
        if (name.trimmed().isEmpty())
            return BodyResult<QStringList>::refused(QStringLiteral("a blank marker name"));
        // A '>' cannot appear inside a name because the item ends at the first '>'. "<a<b>" gives
        // the name "a<b", which is refused here before valueProblem can report it.
        if (name.contains(QLatin1Char('<')))
            return BodyResult<QStringList>::refused(QStringLiteral("a marker item holds a bracket"));
        const QString problem = valueProblem(name);
        if (!problem.isEmpty())
            return BodyResult<QStringList>::refused(problem);
        if (seen.contains(name))
            return BodyResult<QStringList>::refused(QStringLiteral("a marker comes twice"));
        // The limit is tested before appending, so at most MaxGroupMarkers (2000) names are
        // accepted and the next one refuses the whole run.
        if (markers.size() >= MaxGroupMarkers)
            return BodyResult<QStringList>::refused(QStringLiteral("too many markers"));
        markers.append(name);
        seen.insert(name);
        at = end + 1;
    }
    return {markers, {}};
}

} // namespace moheng::server
