#include "ui/replyrouter.h"

#include "ui/saveexchange.h"

// Dispatches replies: the registration calls fill a ReplyTable along with parallel lists of
// exchanges and handlers, and route asks matchReply which entry took a reply, then calls that
// exchange or handler, or else the fallback.
void ReplyRouter::addExchange(SaveExchange &exchange)
{
    m_exchanges.append(&exchange);
    m_table.exchanges.append(exchange.replyWords());
}

void ReplyRouter::exact(const QString &word, Handler handler)
{
    add({ReplyRule::Kind::Exact, word, Qt::CaseSensitive}, std::move(handler));
}

void ReplyRouter::headed(const QString &word, Handler handler)
{
    add({ReplyRule::Kind::Headed, word, Qt::CaseSensitive}, std::move(handler));
}

void ReplyRouter::firstField(const QString &word, Qt::CaseSensitivity sensitivity, Handler handler)
{
    add({ReplyRule::Kind::FirstField, word, sensitivity}, std::move(handler));
}

void ReplyRouter::prefix(const QString &word, Handler handler)
{
    add({ReplyRule::Kind::Prefix, word, Qt::CaseSensitive}, std::move(handler));
}

// Rule and handler are appended together, so a rule's index in the table is also its handler's
// index, which route relies on.
void ReplyRouter::add(ReplyRule rule, Handler handler)
{
    m_table.rules.append(std::move(rule));
    m_handlers.append(std::move(handler));
}

bool ReplyRouter::route(const QString &reply) const
{
    const ReplyMatch match = matchReply(m_table, reply);
    switch (match.source) {
    case ReplyMatch::Source::Exchange:
        m_exchanges.at(match.index)->handleReply(match.text);
        return true;
    case ReplyMatch::Source::Rule:
        // A rule with an empty handler still takes the reply, so route returns true and the
        // fallback does not run.
        if (m_handlers.at(match.index))
            m_handlers.at(match.index)(match);
        return true;
    case ReplyMatch::Source::None:
        break;
    }
    if (m_otherwise)
        m_otherwise(match);
    return false;
}
