#pragma once
// Which of a window's handlers a reply belongs to, decided without widgets so
// that the matching can be checked by a table of replies without a server.
//
// A window's replies come in four shapes: a fixed word compared exactly
// ("TeacherModifyPwSuccess"), a headed reply whose padded word is compared
// ("GetGradeListSuccess" + body), a first field cut at "&" and compared as
// the window compares it (most case-insensitively), or a text prefix
// ("YuMingSvrCfg&success<op>..."). The words of the window's save exchanges
// are consulted before any of them, against the reply trimmed of blanks.

#include <QList>
#include <QString>
#include <QStringList>

struct ReplyRule
{
    enum class Kind { Exact, Headed, FirstField, Prefix };
    Kind kind;
    QString word;
    Qt::CaseSensitivity sensitivity = Qt::CaseSensitive;
};

struct ReplyMatch
{
    enum class Source { None, Exchange, Rule };
    Source source = Source::None;
    // Position of the exchange or the rule that took the reply.
    int index = -1;
    // The reply as the rules saw it (trimmed when the table trims).
    QString text;
    // text cut at "&" (every shape; empty text gives no fields).
    QStringList fields;
    // A headed reply's body; empty for the other shapes.
    QString body;
};

struct ReplyTable
{
    // Each save exchange's reply words, compared exactly with the trimmed reply.
    QList<QStringList> exchanges;
    // Consulted in order after the exchanges; the first that matches wins.
    QList<ReplyRule> rules;
    // The rules see the reply trimmed of blanks (the project window does so).
    bool trimmed = false;
};

ReplyMatch matchReply(const ReplyTable &table, const QString &reply);
