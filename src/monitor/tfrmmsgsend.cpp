/*
 * Builds the message dialog: a text box above a row with 发送 and 关闭. Typing is cut to MaxLength
 * characters as it happens. 发送 stores the trimmed text in send_msg and then accepts. 关闭 rejects
 * and leaves send_msg as it was, so it stays empty.
 */
#include "monitor/tfrmmsgsend.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

TfrmMsgSend::TfrmMsgSend(const QString &teacher, QWidget *parent)
    : QDialog(parent), recvTeacher(teacher), mmo_msg(new QPlainTextEdit(this)),
      m_send(new QPushButton(QStringLiteral("发送"), this))
{
    setWindowTitle(QStringLiteral("发送消息给:") + recvTeacher);
    resize(420, 220);
    auto *close = new QPushButton(QStringLiteral("关闭"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_send);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(mmo_msg);
    layout->addLayout(buttons);
    // At most 70 characters: what is typed past them is dropped.
    connect(mmo_msg, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = mmo_msg->toPlainText();
        // setPlainText fires textChanged again, but the shortened text passes this test, so the
        // handler runs only one more time.
        if (text.size() > MaxLength) {
            mmo_msg->setPlainText(text.left(MaxLength));
            // setPlainText leaves the cursor at the start, so it is moved to the end to let typing
            // go on there.
            mmo_msg->moveCursor(QTextCursor::End);
        }
    });
    connect(m_send, &QPushButton::clicked, this, [this] {
        send_msg = mmo_msg->toPlainText().trimmed();
        accept();
    });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}
