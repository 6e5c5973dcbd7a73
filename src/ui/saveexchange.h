#pragma once
// The whole-list save: the window announces ("<word>&save"), the server
// answers "<word>_login_success", the window waits a pause and sends one block
// request carrying the list as it stands then, and the server answers with a
// success word. The window routes its replies through handleReply.
//
// A server that refuses the list answers "<word>&failure"; the notice is then
// taken down and the user told, instead of waiting for ever.

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

class Dialogs;
class ServerConnection;
class QWidget;

class SaveExchange
{
public:
    struct Words
    {
        QString word; // "saving_xm": announce "saving_xm&save"
        QString blockCommand; // "setting&saving_xm"
        QString successWord; // "saving_xmSuccess"
    };
    static constexpr int PauseMs = 500;

    SaveExchange(ServerConnection &connection, Dialogs &dialogs, QWidget *window, Words words,
        std::function<QByteArray()> body);

    // Sends the announce; with a notice text, shows the wait notice first.
    void start(const QString &noticeText = QString());
    // A reply trimmed of blanks. True when it belonged to this exchange.
    bool handleReply(const QString &reply);
    // Shown with the working caption on the success word, after the notice
    // is hidden ("保存成功!" in most windows); nothing when empty.
    QString successMessage;
    // Called on the success word, after the message.
    std::function<void()> onSuccess;

    const Words &words() const { return m_words; }
    // The replies handleReply takes, for the window's reply table.
    QStringList replyWords() const;

private:
    ServerConnection &m_connection;
    Dialogs &m_dialogs;
    QPointer<QWidget> m_window;
    Words m_words;
    std::function<QByteArray()> m_body;
};
