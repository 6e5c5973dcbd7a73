/*
 * Decides which exchange or rule a reply belongs to: matchReply first compares the trimmed reply
 * with each exchange's words, then cuts the reply once at "&" and tries each rule in order through
 * ruleMatches, returning the first hit's source and index.
 */
#include "ui/replytable.h"

#include "core/request.h"
#include "core/splitfields.h"

namespace {

bool ruleMatches(const ReplyRule &rule, const QString &text, const QStringList &fields, QString *body)
{
    switch (rule.kind) {
    case ReplyRule::Kind::Exact:
        return text.compare(rule.word, rule.sensitivity) == 0;
    case ReplyRule::Kind::Prefix:
        return text.startsWith(rule.word, rule.sensitivity);
    case ReplyRule::Kind::FirstField:
        return !fields.isEmpty() && fields.first().compare(rule.word, rule.sensitivity) == 0;
    case ReplyRule::Kind::Headed: {
        // Only a reply longer than the padded word carries a header.
        if (text.size() <= moheng::CommandWidth)
            return false;
        // Only a matching word writes the header's body into the caller's ReplyMatch; a mismatch
        // returns before touching it.
        const moheng::HeadedReply headed = moheng::parseHeadedReply(text);
        if (headed.word.compare(rule.word, rule.sensitivity) != 0)
            return false;
        *body = headed.body;
        return true;
    }
    }
    return false;
}

} // namespace

ReplyMatch matchReply(const ReplyTable &table, const QString &reply)
{
    ReplyMatch match;
    const QString trimmedReply = reply.trimmed();
    for (int i = 0; i < table.exchanges.size(); ++i) {
        // Exchanges always see the trimmed reply, whatever table.trimmed says, so "
        // saving_xmSuccess " still matches "saving_xmSuccess".
        if (table.exchanges.at(i).contains(trimmedReply)) {
            match.source = ReplyMatch::Source::Exchange;
            match.index = i;
            match.text = trimmedReply;
            return match;
        }
    }
    match.text = table.trimmed ? trimmedReply : reply;
    match.fields = SplitFields(match.text, QLatin1Char('&'));
    for (int i = 0; i < table.rules.size(); ++i) {
        if (ruleMatches(table.rules.at(i), match.text, match.fields, &match.body)) {
            match.source = ReplyMatch::Source::Rule;
            match.index = i;
            return match;
        }
    }
    // With no hit, source stays None and index -1, but text and fields are already filled for the
    // fallback handler.
    return match;
}
