#pragma once
// A window's replies sent to its handlers through a ReplyTable: the save
// exchanges first, then the window's rules in the order added, then the
// fallback. The window builds it once in its constructor and hands every
// frame's text to route().

#include "ui/replytable.h"

#include <functional>

class SaveExchange;

class ReplyRouter
{
public:
    using Handler = std::function<void(const ReplyMatch &)>;

    void addExchange(SaveExchange &exchange);
    void exact(const QString &word, Handler handler);
    void headed(const QString &word, Handler handler);
    void firstField(const QString &word, Qt::CaseSensitivity sensitivity, Handler handler);
    void prefix(const QString &word, Handler handler);
    // Runs for a reply no exchange or rule took.
    void otherwise(Handler handler) { m_otherwise = std::move(handler); }
    void setTrimmed(bool trimmed) { m_table.trimmed = trimmed; }

    const ReplyTable &table() const { return m_table; }

    // True when an exchange or a rule took the reply.
    bool route(const QString &reply) const;

private:
    void add(ReplyRule rule, Handler handler);

    ReplyTable m_table;
    QList<SaveExchange *> m_exchanges;
    QList<Handler> m_handlers;
    Handler m_otherwise;
};
