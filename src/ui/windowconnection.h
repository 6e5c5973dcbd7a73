#pragma once
// What every administration window does with the connection: it keeps its own
// receive buffer, takes the connection over when it is first shown and then
// sends its opening request(s). A window that opened another window takes the
// connection back with bind() once that window has closed.
//
// The first show is seen by an event filter on the window, so the windows need
// no showEvent of their own and no "already asked" flag.

#include "core/ciabuffer.h"

#include <QObject>

#include <functional>

class ServerConnection;
class QWidget;

class WindowConnection : public QObject
{
    Q_OBJECT

public:
    // handler gets every complete frame while the window owns the connection;
    // opening runs once, right after the first bind.
    WindowConnection(ServerConnection &connection, QWidget *window, TCiaBuffer::Handler handler,
        std::function<void()> opening);

    void bind();
    TCiaBuffer *buffer() const { return m_buffer; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ServerConnection &m_connection;
    QWidget *m_window;
    TCiaBuffer *m_buffer;
    TCiaBuffer::Handler m_handler;
    std::function<void()> m_opening;
};
