/*
 * Runs one whole-list save for a window: start sends the announce, and handleReply, fed by the
 * window's router, answers each of the three words from replyWords, sending the block after a
 * pause and then reporting success or failure.
 */
#include "ui/saveexchange.h"

#include "core/gbk.h"
#include "core/request.h"
#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/messages.h"
#include "ui/waitnotice.h"

#include <QTimer>
#include <QWidget>

SaveExchange::SaveExchange(ServerConnection &connection, Dialogs &dialogs, QWidget *window, Words words,
    std::function<QByteArray()> body)
    : m_connection(connection), m_dialogs(dialogs), m_window(window), m_words(std::move(words)),
      m_body(std::move(body))
{ }

void SaveExchange::start(const QString &noticeText)
{
    if (!noticeText.isEmpty())
        WaitNotice::show(noticeText);
    m_connection.sendRequest({m_words.word, QStringLiteral("save")});
}

QStringList SaveExchange::replyWords() const
{
    // The same three words, in the order handleReply tests them.
    return {m_words.word + QLatin1String("_login_success"), m_words.successWord,
        m_words.word + QLatin1String("&failure")};
}

bool SaveExchange::handleReply(const QString &reply)
{
    if (reply == m_words.word + QLatin1String("_login_success")) {
        // The pause is a timer, not a sleep, so the window keeps painting;
        // tied to the window so a closed window sends nothing.
        QTimer::singleShot(
            PauseMs, m_window.data(), [this] { m_connection.sendBlock(m_words.blockCommand, m_body()); });
        return true;
    }
    if (reply == m_words.successWord) {
        WaitNotice::hide();
        if (!successMessage.isEmpty())
            m_dialogs.message(m_window, successMessage, workingCaption());
        if (onSuccess)
            onSuccess();
        return true;
    }
    if (reply == m_words.word + QLatin1String("&failure")) {
        WaitNotice::hide();
        // Failure always shows the fixed warning text, whatever successMessage holds.
        m_dialogs.message(m_window, saveFailedMessage(), workingCaption(), Dialogs::Icon::Warning);
        return true;
    }
    return false;
}
