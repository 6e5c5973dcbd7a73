#pragma once
// A small blocking marking-protocol client for tests: sends request lines
// and block requests the way the client does and reads reply frames with the
// client's own frame buffer. Needs no event loop.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QTcpSocket;
class TCiaBuffer;

class WireClient
{
public:
    WireClient();
    ~WireClient();
    WireClient(const WireClient &) = delete;
    WireClient &operator=(const WireClient &) = delete;

    bool connectTo(quint16 port, const QString &host = QStringLiteral("127.0.0.1"), int timeoutMs = 5000);
    bool isConnected() const;
    void close();

    // Fields joined with "&", GBK, CR LF. False when a field holds "&", CR or
    // LF (nothing is sent) or the bytes cannot be written.
    bool sendLine(const QStringList &fields);
    // The 4-byte little-endian count, then the command padded to 40 bytes
    // and the body, as two writes.
    bool sendBlock(const QString &command, const QByteArray &body);
    // Any bytes, for malformed input.
    bool sendRaw(const QByteArray &bytes);

    // The next reply frame's payload; a null QByteArray when none arrives in
    // time or the connection closes first.
    QByteArray nextFrame(int timeoutMs = 5000);
    // The same, decoded from GBK; a null QString when none arrives.
    QString nextText(int timeoutMs = 5000);
    // True when no frame arrives within ms (the frame, if one came, is kept
    // for nextFrame).
    bool noFrameWithin(int ms);
    // True once the server has closed the connection (within timeoutMs).
    bool waitForClosedByServer(int timeoutMs = 5000);

    // Logs in with "teacherlogin&USER&PW" and returns the reply text.
    QString login(const QString &user, const QString &password, int timeoutMs = 5000);

    // A client connected to the server on port and logged in as user; null
    // when either fails.
    static std::unique_ptr<WireClient> loggedIn(quint16 port, const QString &user, const QString &password);

    // Sends a request line and returns the reply text; "<not sent>" when the
    // line was refused, a null QString when no reply came.
    QString ask(const QStringList &fields, int timeoutMs = 5000);
    // The body of the headed reply to fields when its word is word, otherwise
    // the whole reply in angle brackets (so a comparison shows what came).
    QString askHeaded(const QStringList &fields, const QString &word, int timeoutMs = 5000);
    // A whole-list save as the windows run it: "<word>&save", the server's
    // "<word>_login_success", then one block request with command and the body
    // in GBK. Returns the server's final word, or a bracketed note of where
    // the exchange stopped.
    QString saveList(const QString &word, const QString &command, const QString &body);

private:
    bool fill(int timeoutMs);

    std::unique_ptr<QTcpSocket> m_socket;
    std::unique_ptr<TCiaBuffer> m_buffer;
    QList<QByteArray> m_frames;
};
