#pragma once
// 优秀试卷设定: asks the server to mark the subject's papers scored at or
// above a level as excellent papers.

#include "session/appcontext.h"

#include <QDialog>

class QSpinBox;
class WindowConnection;

class TFrmGoodSjset : public QDialog
{
    Q_OBJECT

public:
    TFrmGoodSjset(AppContext &context, const QString &project, const QString &subject, const QString &grade,
        const QString &maxScore, QWidget *parent = nullptr);

    QSpinBox *spin() const { return m_spin; }

private:
    void create();

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    QString m_project, m_subject;
    QSpinBox *m_spin = nullptr;
};
