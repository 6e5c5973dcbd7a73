/*
 * Reads the tagged texts the score windows send into subject lists and split parts. It refuses a
 * whole text, with a readable reason, at the first bad name, repeat or excess. Every subject name
 * goes through nameProblem, which rests on hasForbiddenNameCharacter. decodeArrangement cuts its
 * <main>, <li> and <wen> sections out with sectionOf and hands the plain <sb> runs to
 * plainSubjects. The other decoders stand alone, each matching its text against its own static
 * regular expressions, and nothing besides those compiled patterns is kept between calls.
 */
#include "server/protocol/scorefields.h"

#include <QRegularExpression>
#include <QSet>

namespace moheng::server {

namespace {

// Among others it holds ';' and '&', the separators of the name runs and request lines, so a name
// that passes can never split them.
const QString Forbidden = QStringLiteral("<>*.?:|()[]&;'\"\\/_");

// A name in a list: not blank, not too long, no forbidden character, no
// control character, nothing that was not GBK.
QString nameProblem(const QString &name, const QString &what)
{
    // Blank means empty after trimming, so a name of spaces only is refused; the length check
    // below counts the untrimmed name.
    if (name.trimmed().isEmpty())
        return what + QStringLiteral("为空");
    // Only the first 20 characters of an over-long name are quoted in the reason.
    if (name.size() > MaxListNameLength)
        return what + QStringLiteral("“%1”太长").arg(name.left(20));
    if (hasForbiddenNameCharacter(name))
        return what + QStringLiteral("“%1”含有不能使用的字符").arg(name);
    // An empty string means the name is acceptable; callers test isEmpty on the result.
    return {};
}

// Returns the text between the first open marker and the next close marker after it, or an empty
// string when either is missing. For example, "<li><sb>物理</sb></li>" with "<li>" and "</li>" gives
// "<sb>物理</sb>". A missing section and an empty one look the same to callers.
QString sectionOf(const QString &text, const QString &open, const QString &close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return {};
    const qsizetype end = text.indexOf(close, start + open.size());
    if (end < 0)
        return {};
    return text.mid(start + open.size(), end - start - open.size());
}

// "<sb>X</sb>" runs of a section; false when anything else is in it.
bool plainSubjects(const QString &section, QStringList *subjects, QString *why)
{
    // The pattern is lazy, so each run ends at its own </sb> instead of at the last one in the
    // section.
    static const QRegularExpression sb(QStringLiteral("<sb>(.*?)</sb>"));
    QString rest = section;
    // If deleting every run leaves only blanks, the section holds nothing but <sb> runs; any stray
    // tag or text refuses it.
    rest.remove(sb);
    if (!rest.trimmed().isEmpty()) {
        *why = QStringLiteral("科目列表无法读取");
        return false;
    }
    for (auto it = sb.globalMatch(section); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QString problem = nameProblem(name, QStringLiteral("科目"));
        if (!problem.isEmpty()) {
            *why = problem;
            return false;
        }
        // The check is against the list as passed in, so names already in *subjects also count as
        // repeats; the callers pass empty lists.
        if (subjects->contains(name)) {
            *why = QStringLiteral("科目“%1”出现了两次").arg(name);
            return false;
        }
        *subjects << name;
    }
    return true;
}

} // namespace

// Scans every character. Besides the fixed list, it rejects control characters (category Cc) and
// U+FFFD, the replacement character a text decoder puts where it met bytes it could not read.
bool hasForbiddenNameCharacter(const QString &name)
{
    for (const QChar c : name) {
        if (Forbidden.contains(c) || c.category() == QChar::Other_Control || c == QChar::ReplacementCharacter)
            return true;
    }
    return false;
}

BodyResult<ArrangementText> decodeArrangement(const QString &text)
{
    // The size cap is tested before any regular expression runs over the text.
    if (text.size() > 100000)
        return BodyResult<ArrangementText>::refused(QStringLiteral("科目列表太长"));
    // Both markers must be present; without them sectionOf would return an empty main and the text
    // would pass as an empty arrangement.
    if (!text.contains(QStringLiteral("<main>")) || !text.contains(QStringLiteral("</main>")))
        return BodyResult<ArrangementText>::refused(QStringLiteral("科目列表无法读取"));
    ArrangementText result;
    QString main = sectionOf(text, QStringLiteral("<main>"), QStringLiteral("</main>"));
    // The split subjects first: each "<fg name=S><part>...</fg>".
    static const QRegularExpression fg(QStringLiteral("<fg name=([^<>]*)>((?:<[^<>/]*>)*)</fg>"));
    static const QRegularExpression part(QStringLiteral("<([^<>]*)>"));
    QString why;
    // Split subjects are taken first so that their <...> part tags are not taken for stray text by
    // plainSubjects. For example, "<fg name=语文><语文基础></fg>" gives a split 语文 with the part 语文基础.
    for (auto it = fg.globalMatch(main); it.hasNext();) {
        const auto match = it.next();
        SplitPart split;
        split.name = match.captured(1);
        QString problem = nameProblem(split.name, QStringLiteral("科目"));
        // Repeats are checked only among split names here; plain names are checked against them
        // after the loop.
        if (problem.isEmpty() && result.subjects.contains(split.name))
            problem = QStringLiteral("科目“%1”出现了两次").arg(split.name);
        if (!problem.isEmpty())
            return BodyResult<ArrangementText>::refused(problem);
        for (auto p = part.globalMatch(match.captured(2)); p.hasNext();) {
            const QString name = p.next().captured(1);
            problem = nameProblem(name, QStringLiteral("拆分科目"));
            if (!problem.isEmpty())
                return BodyResult<ArrangementText>::refused(problem);
            split.items << name; // the part names; their questions are stored with the split
        }
        result.subjects << split.name;
        result.splits << split;
    }
    // Removing the matched splits leaves only what plainSubjects must account for.
    main.remove(fg);
    QStringList plain;
    if (!plainSubjects(main, &plain, &why))
        return BodyResult<ArrangementText>::refused(why);
    for (const QString &name : plain) {
        if (result.subjects.contains(name))
            return BodyResult<ArrangementText>::refused(QStringLiteral("科目“%1”出现了两次").arg(name));
    }
    // Plain subjects come first, then the splits in their order, whatever their places in the
    // text: "<sb>数学</sb>" and "<fg name=语文>…</fg>" give 数学, 语文 even when the split is written
    // first.
    result.subjects = plain + result.subjects;
    // A missing <li> or <wen> section reads as empty and gives an empty list, not a refusal. Names
    // in these lists are not checked against the main subjects.
    if (!plainSubjects(
            sectionOf(text, QStringLiteral("<li>"), QStringLiteral("</li>")), &result.science, &why)
        || !plainSubjects(
            sectionOf(text, QStringLiteral("<wen>"), QStringLiteral("</wen>")), &result.arts, &why))
        return BodyResult<ArrangementText>::refused(why);
    // The cap is tested once, on the combined list, after everything else has been read.
    if (result.subjects.size() > MaxScoreListItems)
        return BodyResult<ArrangementText>::refused(QStringLiteral("科目太多"));
    return {result, {}};
}

// Only runs written "<sb css>" count; other text in <main> is ignored, not refused. A repeated
// name is dropped, keeping the order of first appearance. The cap is tested after each addition,
// so the 1001st distinct name refuses the text. A missing <main> leaves nothing and is refused as
// no selection.
BodyResult<QStringList> decodeCheckedSubjects(const QString &text)
{
    static const QRegularExpression sb(QStringLiteral("<sb css>(.*?)</sb>"));
    const QString main = sectionOf(text, QStringLiteral("<main>"), QStringLiteral("</main>"));
    QStringList subjects;
    for (auto it = sb.globalMatch(main); it.hasNext();) {
        const QString name = it.next().captured(1);
        const QString problem = nameProblem(name, QStringLiteral("科目"));
        if (!problem.isEmpty())
            return BodyResult<QStringList>::refused(problem);
        if (!subjects.contains(name))
            subjects << name;
        if (subjects.size() > MaxScoreListItems)
            return BodyResult<QStringList>::refused(QStringLiteral("科目太多"));
    }
    if (subjects.isEmpty())
        return BodyResult<QStringList>::refused(QStringLiteral("没有选择科目"));
    return {subjects, {}};
}

BodyResult<QList<SplitPart>> decodeSplitText(const QString &text, const QString &subject)
{
    // The items are lazy, so each element stops at its own </subject>. For example, "<subject
    // name=语文基础><1-12><16></subject>" gives the part 语文基础 with the items 1-12 and 16.
    static const QRegularExpression element(
        QStringLiteral("<subject name=([^<>]*)>((?:<[^<>]*>)*?)</subject>"));
    static const QRegularExpression item(QStringLiteral("<([^<>]*)>"));
    QString rest = text;
    // As in plainSubjects, anything besides whole elements and blanks refuses the text.
    rest.remove(element);
    if (!rest.trimmed().isEmpty())
        return BodyResult<QList<SplitPart>>::refused(QStringLiteral("拆分内容无法读取"));
    QList<SplitPart> parts;
    QSet<QString> names, items;
    for (auto it = element.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        SplitPart part;
        part.name = match.captured(1).trimmed();
        QString problem = nameProblem(part.name, QStringLiteral("拆分科目"));
        // Part names are trimmed before the checks and must differ from each other and from the
        // subject being split.
        if (problem.isEmpty() && (names.contains(part.name) || part.name == subject))
            problem = QStringLiteral("拆分科目“%1”重复").arg(part.name);
        if (!problem.isEmpty())
            return BodyResult<QList<SplitPart>>::refused(problem);
        names.insert(part.name);
        for (auto i = item.globalMatch(match.captured(2)); i.hasNext();) {
            const QString question = i.next().captured(1);
            // Question items get lighter rules than names: not blank, no '&', at most
            // MaxListNameLength characters. Forms such as "1-12" therefore pass.
            if (question.trimmed().isEmpty() || question.contains(QLatin1Char('&'))
                || question.size() > MaxListNameLength)
                return BodyResult<QList<SplitPart>>::refused(
                    QStringLiteral("题目“%1”无法读取").arg(question));
            // items is shared by all parts, so one question may belong to only one new subject.
            if (items.contains(question))
                return BodyResult<QList<SplitPart>>::refused(
                    QStringLiteral("题目“%1”分到了两个科目").arg(question));
            items.insert(question);
            part.items << question;
        }
        parts << part;
        // Both the part count and the total question count are capped, and both are tested after
        // each element.
        if (parts.size() > MaxScoreListItems || items.size() > MaxScoreListItems)
            return BodyResult<QList<SplitPart>>::refused(QStringLiteral("拆分内容太多"));
    }
    return {parts, {}};
}

BodyResult<QStringList> decodeSixValues(const QString &text)
{
    // The whole trimmed text must be exactly six bracketed runs of 1 to 9 digits, so no sign,
    // blank or seventh value is allowed; nine digits fit a long long.
    static const QRegularExpression six(QStringLiteral("^(?:<(\\d{1,9})>){6}$"));
    static const QRegularExpression one(QStringLiteral("<(\\d{1,9})>"));
    if (!six.match(text.trimmed()).hasMatch())
        return BodyResult<QStringList>::refused(QStringLiteral("需要六个整数"));
    QStringList values;
    for (auto it = one.globalMatch(text); it.hasNext();)
        values << QString::number(it.next().captured(1).toLongLong());
    return {values, {}};
}

BodyResult<QStringList> decodeNameRun(const QString &text)
{
    // Only one trailing empty item is dropped. "a;b;" gives a and b, "a;;b" keeps an empty name
    // and is refused, and an empty text gives no names.
    QStringList names = text.split(QLatin1Char(';'));
    if (!names.isEmpty() && names.constLast().isEmpty())
        names.removeLast();
    if (names.isEmpty())
        return BodyResult<QStringList>::refused(QStringLiteral("没有选择"));
    // The count cap is tested before any name is looked at.
    if (names.size() > MaxScoreListItems)
        return BodyResult<QStringList>::refused(QStringLiteral("选择太多"));
    for (const QString &name : names) {
        // These names get their own rules, not nameProblem: none empty, up to 200 characters, no
        // slash, backslash or angle bracket. The reason quotes at most 40 characters.
        if (name.isEmpty() || name.size() > 200 || name.contains(QLatin1Char('/'))
            || name.contains(QLatin1Char('\\')) || name.contains(QLatin1Char('<'))
            || name.contains(QLatin1Char('>')))
            return BodyResult<QStringList>::refused(QStringLiteral("名称“%1”无法读取").arg(name.left(40)));
    }
    return {names, {}};
}

BodyResult<QList<int>> decodeThreeCounts(const QString &text)
{
    // At most seven digits each, so every count fits an int; "50$120$200" gives 50, 120, 200.
    static const QRegularExpression three(QStringLiteral("^(\\d{1,7})\\$(\\d{1,7})\\$(\\d{1,7})$"));
    const auto match = three.match(text.trimmed());
    if (!match.hasMatch())
        return BodyResult<QList<int>>::refused(QStringLiteral("上线人数需要三个整数"));
    QList<int> counts;
    for (int i = 1; i <= 3; ++i) {
        counts << match.captured(i).toInt();
        // With digits only, zero is the one value below 1, so "0$5$5" is refused.
        if (counts.constLast() < 1)
            return BodyResult<QList<int>>::refused(QStringLiteral("上线人数至少为1"));
    }
    return {counts, {}};
}

bool isDetailNumber(const QString &text)
{
    if (text.isEmpty())
        return true;
    // Otherwise the text needs 1 to 6 digits with an optional fraction of 1 to 3 digits: "12.5"
    // passes, while ".5", "1." and "-1" do not.
    static const QRegularExpression number(QStringLiteral("^\\d{1,6}(\\.\\d{1,3})?$"));
    return number.match(text).hasMatch();
}

} // namespace moheng::server
