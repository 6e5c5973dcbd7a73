/*
 * Gives a window its own receive buffer and hands it the shared server connection. The constructor
 * picks when the first take happens: at the first Show event, at once, or never by itself. A take
 * binds the buffer with its handler and then runs the opening callback. execChild and runChild
 * bind again after the child returns. The destructor unbinds only while this window's buffer is
 * still the one bound.
 */
#include "ui/windowconnection.h"

#include "net/serverconnection.h"

#include <QDialog>
#include <QEvent>
#include <QWidget>

WindowConnection::WindowConnection(ServerConnection &connection, QWidget *window, TCiaBuffer::Handler handler,
    std::function<void()> opening, Take take)
    : QObject(window), m_connection(connection), m_window(window), m_buffer(new TCiaBuffer(window)),
      m_handler(std::move(handler)), m_opening(std::move(opening))
{
    switch (take) {
    case Take::OnFirstShow:
        window->installEventFilter(this);
        break;
    case Take::Now:
        this->take();
        break;
    case Take::WhenAsked:
        break;
    }
}

WindowConnection::~WindowConnection()
{
    if (isBound())
        m_connection.bind(nullptr, {});
}

void WindowConnection::bind()
{
    if (m_buffer)
        m_connection.bind(m_buffer, m_handler);
}

bool WindowConnection::isBound() const
{
    // Becomes false once the buffer has died with its window, because the QPointer then reads
    // null.
    return m_buffer && m_connection.boundBuffer() == m_buffer;
}

int WindowConnection::execChild(QDialog &child)
{
    const int result = child.exec();
    // Binding after exec takes the connection back from whatever the child bound while it ran.
    bind();
    return result;
}

void WindowConnection::runChild(const std::function<void()> &run)
{
    run();
    bind();
}

void WindowConnection::take()
{
    bind();
    if (m_opening)
        m_opening();
}

bool WindowConnection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Once per window: later shows (after a minimise, say) ask nothing.
        m_window->removeEventFilter(this);
        take();
    }
    return false;
}
