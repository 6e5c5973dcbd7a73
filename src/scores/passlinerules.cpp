/*
 * Checks and builds the pass-line window's texts. It trims edit text down to digits, packs six
 * score values into angle brackets, and reads stored counts, scores, school lists, score lines and
 * failure reasons out of server replies. Each reply reader looks for a prefix or a pattern. When
 * it is absent, the reader returns an empty optional or string rather than signalling an error.
 */
#include "scores/passlinerules.h"

#include <QRegularExpression>

namespace moheng::scores {

QString integerOnly(QString text)
{
    static const QRegularExpression integer(QStringLiteral("^\\d*$"));
    // Characters are chopped from the end until only digits remain. For example, "12a3" fails,
    // "12a" fails, and "12" stays. An empty text matches, so the loop always ends.
    while (!integer.match(text).hasMatch())
        text.chop(1);
    return text;
}

SixValues sixValues(const QStringList &values)
{
    static const QStringList names{QStringLiteral("理科一本"), QStringLiteral("理科二本"),
        QStringLiteral("理科三本"), QStringLiteral("文科一本"), QStringLiteral("文科二本"),
        QStringLiteral("文科三本")};
    SixValues result;
    for (int i = 0; i < 6; ++i) {
        // value(i) is empty past the end of the list, so a list shorter than six names its first
        // missing value; anything past six is ignored.
        const QString value = values.value(i).trimmed();
        if (value.isEmpty())
            return {{}, names[i] + QStringLiteral("不能为空!")};
        result.text += QLatin1Char('<') + value + QLatin1Char('>');
    }
    return result;
}

StoredSettings storedSettings(const QString &reply)
{
    static const QRegularExpression counts(QStringLiteral("((?:<\\d*>){6})"));
    static const QRegularExpression scores(QStringLiteral("((?:\\[\\d*\\]){6})"));
    // counts and scores each take the first run of six bracketed numbers. value then splits that
    // run, so "<1><2><3><4><5><6>" gives six strings. A reply without such a run leaves the
    // optional empty.
    static const QRegularExpression value(QStringLiteral("[<\\[](\\d*)[>\\]]"));
    const auto six = [](const QString &run) {
        QStringList values;
        for (auto it = value.globalMatch(run); it.hasNext();)
            values << it.next().captured(1);
        return values;
    };
    StoredSettings stored;
    if (const auto match = counts.match(reply); match.hasMatch())
        stored.counts = six(match.captured(1));
    if (const auto match = scores.match(reply); match.hasMatch())
        stored.scores = six(match.captured(1));
    return stored;
}

std::optional<QStringList> schoolList(const QString &reply)
{
    if (!reply.startsWith(QStringLiteral("getXmSchoolListSuccess")))
        return std::nullopt;
    static const QRegularExpression element(QStringLiteral("<(.*?)>"));
    QStringList schools;
    for (auto it = element.globalMatch(reply); it.hasNext();)
        schools << it.next().captured(1);
    return schools;
}

std::optional<QStringList> schoolLines(const QString &reply)
{
    if (!reply.startsWith(QStringLiteral("getXmFsxBySchoolSuccess")))
        return std::nullopt;
    static const QRegularExpression lines(QStringLiteral("<1:(.*?)><2:(.*?)><3:(.*?)>"));
    const auto match = lines.match(reply);
    // The prefix is present but the lines are missing: this gives an empty list, which differs
    // from nullopt for another reply.
    if (!match.hasMatch())
        return QStringList();
    return QStringList{QStringLiteral("一本分数线:") + match.captured(1),
        QStringLiteral("二本分数线:") + match.captured(2), QStringLiteral("三本分数线:") + match.captured(3)};
}

QString failureReason(const QString &reply)
{
    const QStringList fields = reply.split(QLatin1Char('&'));
    // The reason is rejoined after the second field, so any "&" inside it is kept.
    if (fields.size() >= 3 && fields.at(1) == QLatin1String("failure"))
        return fields.mid(2).join(QLatin1Char('&'));
    return {};
}

} // namespace moheng::scores
