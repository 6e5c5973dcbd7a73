#include "ui/windowconnection.h"

#include "net/serverconnection.h"

#include <QEvent>
#include <QWidget>

WindowConnection::WindowConnection(
    ServerConnection &connection, QWidget *window, TCiaBuffer::Handler handler, std::function<void()> opening)
    : QObject(window), m_connection(connection), m_window(window), m_buffer(new TCiaBuffer(this)),
      m_handler(std::move(handler)), m_opening(std::move(opening))
{
    window->installEventFilter(this);
}

void WindowConnection::bind()
{
    m_connection.bind(m_buffer, m_handler);
}

bool WindowConnection::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_window && event->type() == QEvent::Show) {
        // Once per window: later shows (after a minimise, say) ask nothing.
        m_window->removeEventFilter(this);
        bind();
        if (m_opening)
            m_opening();
    }
    return false;
}
