#pragma once
// 发送消息给: the short message (at most 70 characters) a chief examiner
// sends a marker from the sampling window. "发送" keeps the trimmed text in
// send_msg and closes with OK; "关闭" closes with Cancel.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

class TfrmMsgSend : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaxLength = 70;

    explicit TfrmMsgSend(const QString &recvTeacher, QWidget *parent = nullptr);

    QString recvTeacher;
    QString send_msg;

    QPlainTextEdit *memo() const { return mmo_msg; }
    QPushButton *sendButton() const { return m_send; }

private:
    QPlainTextEdit *mmo_msg;
    QPushButton *m_send;
};
