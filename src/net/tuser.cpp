/*
 * Picks the message shown when the shared connection closes, based on the session state.
 */
#include "net/tuser.h"

TUser::TUser(SessionValues &session, MessageSink showMessage, QObject *parent)
    : QObject(parent), m_session(session), m_showMessage(std::move(showMessage))
{
}

void TUser::WSocket1SessionClosed(ServerConnection *, int)
{
    // The loss of an Active session is reported once, because moving to LostReported means a later
    // close shows only the unreachable message.
    if (m_session.State == SessionState::Active) {
        m_session.State = SessionState::LostReported;
        m_showMessage(lostMessage());
    } else if (m_session.State != SessionState::Closing) {
        m_showMessage(unreachableMessage());
    }
}

void TUser::WSocketNormalSessionClosed(ServerConnection *, int) {}
