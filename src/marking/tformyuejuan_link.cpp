// The workstation's hold on its connection: a dropped connection keeps the
// paper and the score on screen and reconnects in place with the session's
// credentials (held in memory by the session, never written); the group
// resumes where it was and the marker learns whether the last score was
// stored. Also leaving with an unsent score, and the quiet line that
// confirms each stored score.
#include "marking/tformyuejuan.h"

#include "core/gbk.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

using namespace moheng::marking;

namespace {

constexpr int ReconnectSeconds = 5;

} // namespace

void TFormYueJuan::buildConnectionBar()
{
    m_connectionBar = new QWidget(this);
    m_connectionBar->setObjectName(QStringLiteral("connection_bar"));
    m_connectionBar->setStyleSheet(QStringLiteral("#connection_bar { background: #fff3cd; }"));
    auto *row = new QHBoxLayout(m_connectionBar);
    row->setContentsMargins(6, 2, 6, 2);
    lbl_connection = new QLabel(m_connectionBar);
    lbl_connection->setObjectName(QStringLiteral("lbl_connection"));
    lbl_connection->setWordWrap(true);
    btn_reconnect = new QPushButton(QStringLiteral("立即重新连接"), m_connectionBar);
    btn_reconnect->setObjectName(QStringLiteral("btn_reconnect"));
    btn_reconnect->setAutoDefault(false);
    btn_reconnect->setToolTip(QStringLiteral("用本次登录的账号重新连接服务器,继续当前题组"));
    row->addWidget(lbl_connection, 1);
    row->addWidget(btn_reconnect);
    m_connectionBar->hide();
    tmr_reconnect = new QTimer(this);
    tmr_reconnect->setInterval(1000);
    connect(tmr_reconnect, &QTimer::timeout, this, &TFormYueJuan::tickCountdown);
    connect(btn_reconnect, &QPushButton::clicked, this, &TFormYueJuan::reconnect);
    connect(&m_context.connection, &ServerConnection::stateChanged, this, &TFormYueJuan::onConnectionState);
}

void TFormYueJuan::onConnectionState(int state)
{
    // Only a workstation on screen follows the connection; one closed and
    // not yet destroyed leaves it alone.
    if (state != ServerConnection::Closed || !m_started || m_leaving || !isVisible())
        return;
    if (m_reconnecting)
        return; // a failed attempt: onReconnected counts down again
    connectionLost();
}

void TFormYueJuan::connectionLost()
{
    m_drop = DroppedScore();
    m_drop.dropped = true;
    m_drop.sent = m_scoreInFlight;
    m_drop.score = m_scoreInFlight ? m_sentScore : input_score;
    m_drop.subScores = m_scoreInFlight ? m_sentSubScores : (is_fenbu ? m_state.subScores : QStringList());
    m_drop.markedBefore = m_markedShown;
    m_drop.paperKey = m_paperKey;
    m_readsLogin = false;
    startCountdown(QStringLiteral("与服务器的连接已断开,试卷和分数仍保留。"));
}

void TFormYueJuan::startCountdown(const QString &why)
{
    m_countdownReason = why;
    m_countdown = ReconnectSeconds;
    tmr_reconnect->start();
    showCountdown();
    m_connectionBar->show();
}

void TFormYueJuan::showCountdown()
{
    lbl_connection->setText(m_countdownReason + QStringLiteral("%1秒后自动重新连接。").arg(m_countdown));
}

void TFormYueJuan::tickCountdown()
{
    if (--m_countdown > 0) {
        showCountdown();
        return;
    }
    reconnect();
}

void TFormYueJuan::reconnect()
{
    tmr_reconnect->stop();
    if (m_reconnecting)
        return;
    // The latest typed score is the one to keep (keys may have been typed
    // while the connection was down).
    if (m_drop.dropped && !m_drop.sent) {
        m_drop.score = input_score;
        if (is_fenbu)
            m_drop.subScores = m_state.subScores;
    }
    ServerConnection &connection = m_context.connection;
    m_reconnecting = true;
    lbl_connection->setText(QStringLiteral("正在重新连接服务器……"));
    m_connectionBar->show();
    // Failed attempts are told on this bar, not by a message box each.
    m_context.session.State = SessionState::Closing;
    if (connection.isConnected()) {
        onReconnected(0);
        return;
    }
    m_savedOnConnected = connection.sessionConnectedHandler();
    connection.setOnSessionConnected([this](ServerConnection *, int error) { onReconnected(error); });
    connection.Connect();
}

void TFormYueJuan::onReconnected(int error)
{
    ServerConnection &connection = m_context.connection;
    connection.setOnSessionConnected(m_savedOnConnected);
    if (error != 0) {
        m_reconnecting = false;
        startCountdown(QStringLiteral("无法连接服务器,试卷和分数仍保留。"));
        return;
    }
    // The login line, as the main window sends it, with the session's
    // credentials.
    const SessionValues &session = m_context.session;
    QStringList fields{QStringLiteral("teacherlogin"), session.LoginUser, session.LoginPassword};
    if (!IsDottedIPv4(session.ServerAddress))
        fields << session.ServerAddress;
    m_readsLogin = true;
    m_link->bind();
    if (!connection.sendRequest(fields).ok()) {
        m_readsLogin = false;
        m_reconnecting = false;
        lbl_connection->setText(QStringLiteral("无法重新登录,请退出后重新登录。"));
    }
}

void TFormYueJuan::handleLoginReply(const QByteArray &payload)
{
    m_readsLogin = false;
    m_reconnecting = false;
    const QString reply = moheng::fromGbk(payload).trimmed();
    if (!reply.startsWith(QStringLiteral("loginsuccess"), Qt::CaseInsensitive)) {
        m_context.session.State = SessionState::Closing;
        lbl_connection->setText(
            QStringLiteral("重新登录失败:") + reply + QStringLiteral(" 请退出后重新登录。"));
        m_context.connection.Close();
        return;
    }
    m_context.session.State = SessionState::Active;
    m_connectionBar->hide();
    m_resumePending = m_drop.dropped;
    m_scoreInFlight = false;
    // The group goes on where it was: marking asks for its paper again (the
    // server gives the one it held back first).
    if (back_flag) {
        chk_huiping->setChecked(false);
    } else {
        bindPaperHandler();
        send(m_state.nextRequest());
    }
}

void TFormYueJuan::notePaper(const QString &marked, const QByteArray &key)
{
    if (m_resumePending) {
        m_resumePending = false;
        const Resumed resumed = resumeAfterDrop(m_drop, marked, key);
        m_restorePending = resumed.restore;
        m_restoreScore = m_drop.score;
        m_restoreSubScores = m_drop.subScores;
        m_drop = DroppedScore();
        showSaved(resumed.text);
    } else if (m_scoreInFlight) {
        bool okBefore = false, okNow = false;
        const int before = m_markedShown.toInt(&okBefore);
        const int now = marked.toInt(&okNow);
        const QString score = m_sentScore.isEmpty() ? m_sentSubScores.join(QStringLiteral(",")) : m_sentScore;
        if (okBefore && okNow && now <= before)
            showSaved(QStringLiteral("分数 %1分 未被服务器接受,请重新给分").arg(score));
        else if (okNow)
            showSaved(QStringLiteral("已保存 第%1份: %2分").arg(now).arg(score));
        else
            showSaved(QStringLiteral("已保存: %1分").arg(score));
    }
    m_scoreInFlight = false;
    m_markedShown = marked;
    m_paperKey = key;
}

void TFormYueJuan::restoreDroppedScore()
{
    if (!m_restorePending)
        return;
    m_restorePending = false;
    if (is_fenbu) {
        for (int i = 0; i < m_restoreSubScores.size() && i < m_state.subScores.size(); ++i)
            m_state.subScores[i] = m_restoreSubScores[i];
        showSubScores();
        updateSubTotal();
    } else {
        setScoreText(m_restoreScore);
    }
}

void TFormYueJuan::noteScoreSent(const QString &score, const QStringList &subScores)
{
    m_scoreInFlight = true;
    m_sentScore = score;
    m_sentSubScores = subScores;
}

void TFormYueJuan::showSaved(const QString &text)
{
    lbl_saved->setText(text);
    lbl_saved->show();
}

bool TFormYueJuan::unsentScore(QString *score) const
{
    if (m_scoreInFlight && !m_context.connection.isConnected()) {
        *score = m_sentScore.isEmpty() ? m_sentSubScores.join(QStringLiteral(",")) : m_sentScore;
        return true;
    }
    if (!m_imageShown)
        return false;
    if (is_fenbu) {
        if (m_state.subScores.join(QString()).isEmpty())
            return false;
        *score = m_state.subScores.join(QStringLiteral(","));
        return true;
    }
    // In review, Enter alone keeps the stored score: only a changed one counts.
    if (input_score.isEmpty())
        return false;
    *score = input_score;
    return true;
}

void TFormYueJuan::leave()
{
    QString score;
    if (unsentScore(&score)
        && !m_context.dialogs.ask(this,
            QStringLiteral("当前试卷的分数 %1分 还没有提交,退出后将丢失。\r确定 退出\r取消 返回阅卷")
                .arg(score),
            QStringLiteral("提示"), Dialogs::Answers::OkCancel, Dialogs::Preselect::Reject)) {
        SjView->setFocus();
        return;
    }
    m_leaving = true;
    tmr_reconnect->stop();
    accept();
}
