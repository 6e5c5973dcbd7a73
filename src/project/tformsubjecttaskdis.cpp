/*
 * Assigns markers for a whole subject. The connection first asks for every teacher. That reply
 * fills the left list and, when a subject is set, asks for the subject's markers; their reply
 * fills the right list and drops those names from the left. save sends the right list back, and
 * ProcessCommand also reports whether that save succeeded or failed.
 */
#include "project/tformsubjecttaskdis.h"

#include "core/request.h"
#include "core/splitfields.h"
#include "net/serverconnection.h"
#include "project/teacherlist.h"
#include "project/tizusettings.h"
#include "ui/dialogs.h"
#include "ui/requestsender.h"
#include "ui/windowconnection.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using namespace moheng;

TFormSubjectTaskDis::TFormSubjectTaskDis(
    AppContext &context, const QString &project, const QString &subject, QWidget *parent)
    : QDialog(parent), xm_name(project), xm_subject(subject), m_context(context),
      m_all(new TeacherListWidget(this)), m_markers(new TeacherListWidget(this))
{
    setObjectName(QStringLiteral("TFormSubjectTaskDis"));
    setWindowTitle(project + QStringLiteral("---") + subject);
    resize(560, 520);
    m_all->setObjectName(QStringLiteral("allTeachers"));
    m_markers->setObjectName(QStringLiteral("markers"));
    // Buttons are named by their caption and are not auto-default, so a focused button does not
    // become the dialog's Enter button.
    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton *ok = makeButton(QStringLiteral("确定"));
    QPushButton *clear = makeButton(QStringLiteral("清除"));
    QPushButton *close = makeButton(QStringLiteral("关闭"));
    auto *lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("          教师名单       "), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("         阅卷名单       "), this), 0, 1);
    lists->addWidget(m_all, 1, 0);
    lists->addWidget(m_markers, 1, 1);
    auto *bar = new QHBoxLayout;
    bar->addStretch();
    for (QPushButton *button : {ok, clear, close})
        bar->addWidget(button);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(lists);
    layout->addLayout(bar);
    connect(ok, &QPushButton::clicked, this, &TFormSubjectTaskDis::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    // "清除" has no action.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] {
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getTeacherUserList")});
        });
}

void TFormSubjectTaskDis::save()
{
    // Names are wrapped one by one, as <张三><李四>; blank names are skipped, and an empty right list
    // sends an empty field.
    QString run;
    for (const QString &name : m_markers->names()) {
        if (!name.trimmed().isEmpty())
            run += QLatin1Char('<') + name + QLatin1Char('>');
    }
    m_connection->bind();
    sendRequestOrWarn(m_context.connection, m_context.dialogs, this,
        {QStringLiteral("setting"), QStringLiteral("saveSubjectUserList"), xm_name, xm_subject, run},
        workingCaption());
}

void TFormSubjectTaskDis::ProcessCommand(const QString &reply)
{
    if (reply == QLatin1String("saveSubjectUserListSuccess")) {
        m_context.dialogs.message(this, QStringLiteral("保存成功!"), QString());
        return;
    }
    // A failure reads as saveSubjectUserList&failure&reason. The reason is joined again with '&',
    // so a reason that itself holds '&' comes out whole.
    const QStringList fields = SplitFields(reply, u'&');
    if (fields.value(0) == QLatin1String("saveSubjectUserList")
        && fields.value(1) == QLatin1String("failure")) {
        // A refused save is said, naming why; the stored list is unchanged.
        m_context.dialogs.message(this, QStringLiteral("保存失败!\r") + fields.mid(2).join(QLatin1Char('&')),
            workingCaption(), Dialogs::Icon::Warning);
        return;
    }
    // An empty list is the padded word alone.
    const HeadedReply headed
        = reply.size() > CommandWidth ? parseHeadedReply(reply) : HeadedReply{reply.trimmed(), QString()};
    // Only replies longer than CommandWidth are split into word and body; shorter ones are trimmed
    // to the word with an empty body.
    if (headed.word == QLatin1String("getTeacherUserListsuccess")) {
        // The subject's markers are asked for only after all teachers are in, so the removal below
        // works on a filled left list.
        m_all->setNames(tizurules::teacherNames(headed.body));
        if (!xm_subject.isEmpty())
            m_context.connection.sendRequest(
                {QStringLiteral("setting"), QStringLiteral("getSubjectUserList"), xm_name, xm_subject});
    } else if (headed.word == QLatin1String("getSubjectUserListsuccess")) {
        const QStringList names = tizurules::teacherNames(headed.body);
        m_markers->setNames(names);
        QStringList left = m_all->names();
        // Markers are taken out of the left list: all teachers A, B, C with markers B give a left
        // list of A, C and a right list of B.
        left.removeIf([&names](const QString &name) { return names.contains(name); });
        m_all->setNames(left);
    }
}
