#pragma once
// How every working window holds the connection: it keeps its own receive
// buffer, takes the connection over (when it is first shown, at once, or only
// when it asks) and then sends its opening request(s). A modal child opened
// through execChild or runChild takes the connection while it runs; the
// window takes it back as soon as the child returns, so no caller has to
// remember to.
//
// The first show is seen by an event filter on the window, so the windows need
// no showEvent of their own and no "already asked" flag.

#include "core/ciabuffer.h"

#include <QObject>
#include <QPointer>

#include <functional>

class ServerConnection;
class QDialog;
class QWidget;

class WindowConnection : public QObject
{
    Q_OBJECT

public:
    enum class Take {
        OnFirstShow, // most windows: the opening request goes out when the window appears
        Now, // the window asks before it is shown (marking selection fills its lists at once)
        WhenAsked, // only bind() takes it (the main window, from the server login on)
    };

    // handler gets every complete frame while the window owns the connection;
    // opening runs once, right after the first take.
    WindowConnection(ServerConnection &connection, QWidget *window, TCiaBuffer::Handler handler,
        std::function<void()> opening, Take take = Take::OnFirstShow);
    // The connection is let go if this window still holds it, so no frame is
    // cut into a buffer that is going away.
    ~WindowConnection() override;

    void bind();
    bool isBound() const;
    TCiaBuffer *buffer() const { return m_buffer; }
    ServerConnection &connection() const { return m_connection; }

    // Runs child modally; the connection is taken back when it returns.
    int execChild(QDialog &child);
    // The same for a child run some other way (tests drive the workstation
    // from a hook instead of exec).
    void runChild(const std::function<void()> &run);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void take();

    ServerConnection &m_connection;
    QWidget *m_window;
    // A child of the window itself, as the window's other parts are.
    QPointer<TCiaBuffer> m_buffer;
    TCiaBuffer::Handler m_handler;
    std::function<void()> m_opening;
};
