/*
 * A dialog where the marker picks a score threshold, from zero up to the group's maximum. Its
 * button sends a CreateGoodSj setting request carrying the project, the subject and that
 * threshold, and each server reply is shown as a message under the working caption.
 */
#include "marking/tfrmgoodsjset.h"

#include "net/serverconnection.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

TFrmGoodSjset::TFrmGoodSjset(AppContext &context, const QString &project, const QString &subject,
    const QString &, const QString &maxScore, QWidget *parent)
    : QDialog(parent), m_context(context), m_project(project), m_subject(subject)
{
    setWindowTitle(QStringLiteral("优秀试卷设定"));
    setObjectName(QStringLiteral("TFrmGoodSjset"));
    // Every reply is the server's own sentence, shown as it comes.
    m_connection = new WindowConnection(context.connection, this,
        [this](
            TCiaBuffer *buffer) { m_context.dialogs.message(this, buffer->ReceiveText(), workingCaption()); },
        {});
    m_spin = new QSpinBox(this);
    // The maximum is cut to a whole number and also preselected: "7.5" gives a range of 0 to 7
    // with 7 chosen, and text that is not a number gives 0.
    m_spin->setMaximum(int(maxScore.toDouble()));
    m_spin->setValue(int(maxScore.toDouble()));
    auto *row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("优秀试卷对应该题组分数段：  "), this));
    row->addWidget(new QLabel(QStringLiteral("大于等于"), this));
    row->addWidget(m_spin);
    row->addWidget(new QLabel(QStringLiteral("分"), this));
    auto *button = new QPushButton(QStringLiteral("生成优秀试卷"), this);
    button->setObjectName(QStringLiteral("btn_create"));
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(button);
    connect(button, &QPushButton::clicked, this, &TFrmGoodSjset::create);
}

void TFrmGoodSjset::create()
{
    // The threshold goes last, as the spin box's whole number.
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
        {QStringLiteral("setting"), QStringLiteral("CreateGoodSj"), m_project, m_subject,
            QString::number(m_spin->value())},
        workingCaption());
}
