#pragma once
// The one TCP connection of the client to the marking server, shared by every
// window. Requests go out as lines or block requests; replies come back as
// frames that the owning window's TCiaBuffer cuts out. All events arrive on
// the user-interface thread.
//
// Exactly one window owns the connection at a time (bind): its buffer receives
// every byte and its frame handler gets every complete frame. A frame still
// being received when the owner changes moves with the connection to the new
// owner, so a frame always goes whole to the handler bound when it completes.

#include "core/ciabuffer.h"
#include "core/request.h"

#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTcpSocket;

class ServerConnection : public QObject
{
    Q_OBJECT

public:
    // The socket layer's state values; windows compare with Connected.
    enum State : int {
        Invalid = 0,
        Opened = 1,
        Bound = 2,
        Connecting = 3,
        SocksConnected = 4,
        Connected = 5,
        Accepting = 6,
        Listening = 7,
        Closed = 8,
    };
    using Event = std::function<void(ServerConnection *sender, int error)>;

    static constexpr int KeepAliveTimeMs = 8000;
    static constexpr int KeepAliveIntervalMs = 8000;

    explicit ServerConnection(QObject *parent = nullptr);
    ~ServerConnection() override;

    QString Proto() const { return m_proto; }
    void setProto(const QString &proto) { m_proto = proto; }
    QString Addr() const { return m_addr; }
    void setAddr(const QString &address) { m_addr = address; }
    QString Port() const { return m_port; }
    void setPort(const QString &port) { m_port = port; }
    // There is no line mode to turn on: the connection never splits input at
    // line ends, frames are cut by TCiaBuffer alone. Always false.
    bool LineMode() const { return false; }

    // SOCKS proxy: level "4" with a server and port routes Connect through it;
    // an empty level connects directly. Returns false (and changes nothing)
    // for a level other than "4" or an empty one, or a port that is not a number.
    bool setSocks(const QString &level, const QString &server, const QString &port);
    void clearSocks();
    QString SocksLevel() const { return m_socksLevel; }
    QString SocksServer() const { return m_socksServer; }
    QString SocksPort() const { return m_socksPort; }

    int state() const { return m_state; }
    bool isConnected() const { return m_state == Connected; }

    void Connect();
    qint64 SendStr(const QByteArray &ansiText);
    qint64 SendStr(const QString &text);
    qint64 Send(const char *data, qint64 count);
    qint64 Receive(char *buffer, qint64 size);
    void Close();
    void CloseDelayed();
    void Flush();

    // Builds a request line and sends it; a field holding "&", CR or LF is
    // refused and nothing is sent (the result says which field).
    moheng::RequestLine sendRequest(const QStringList &fields);
    // Sends a block request: the count, then the padded command and body.
    void sendBlock(const QString &command, const QByteArray &body);

    void setOnDataAvailable(Event handler) { m_onDataAvailable = std::move(handler); }
    void setOnSessionConnected(Event handler) { m_onSessionConnected = std::move(handler); }
    void setOnSessionClosed(Event handler) { m_onSessionClosed = std::move(handler); }
    // The handler installed, so that a window that reconnects with its own
    // can put it back.
    Event sessionConnectedHandler() const { return m_onSessionConnected; }

    // Binds a window: the data-available handler becomes the receive step into
    // buffer and the buffer's OnReceived becomes frameHandler.
    void bind(TCiaBuffer *buffer, TCiaBuffer::Handler frameHandler);
    TCiaBuffer *boundBuffer() const { return m_bound; }
    // The receive step: read what has arrived straight into the buffer's free
    // space, deliver complete frames, keep room for the next receive.
    void receiveInto(TCiaBuffer &buffer);

    // Frames announcing more than this are treated as a corrupt stream.
    void setMaxFrameLength(qint64 limit) { m_maxFrameLength = limit; }

    // Keep-alive timings as set on the socket (ms), for checking.
    int socketKeepAliveIdleMs() const;
    int socketKeepAliveIntervalMs() const;

signals:
    void stateChanged(int state);

private:
    void setState(State state);
    void onSocketConnected();
    void onReadyRead();
    void onSocketUnconnected();
    void startSocksHandshake();
    void sendSocksRequest(const QHostAddress &target);
    void applyKeepAlive();
    void releaseStalePartial(TCiaBuffer *buffer);
    void scheduleReceive();

    QTcpSocket *m_socket = nullptr;
    State m_state = Closed;
    QString m_proto = QStringLiteral("tcp");
    QString m_addr;
    QString m_port = QStringLiteral("6666");
    QString m_socksLevel;
    QString m_socksServer;
    QString m_socksPort;

    bool m_attemptOpen = false;  // a Connect is in progress or established
    bool m_reportedConnected = false;
    bool m_viaSocks = false;
    bool m_socksDone = false;
    QByteArray m_socksReply;
    QByteArray m_early; // bytes that arrived with the proxy's reply
    int m_lastError = 0;
    bool m_receiveScheduled = false;

    Event m_onDataAvailable;
    Event m_onSessionConnected;
    Event m_onSessionClosed;
    QPointer<TCiaBuffer> m_bound;
    qint64 m_maxFrameLength = TCiaBuffer::DefaultMaxFrameLength;
};
