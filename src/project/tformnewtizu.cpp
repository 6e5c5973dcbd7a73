/*
 * The 题组设定 dialog for one question group. The caller fills the public fields (xm_name, xm_subject,
 * sj_page and the tizu_ values), and prepare, the WindowConnection's second callback, copies them
 * into the boxes and starts a chain of requests: the subject's teacher list, then the group's
 * marker list, then the school and subject list. Each request is sent from the reply to the one
 * before, in ProcessCommand. confirm checks the entry with tizurules, sends the marker list,
 * writes the boxes back into the public fields and accepts; cancelling leaves those fields
 * untouched. Optional-question and step settings open their own child dialogs through the same
 * connection.
 */
#include "project/tformnewtizu.h"

#include "core/request.h"
#include "core/splitfields.h"
#include "core/tizurecord.h"
#include "net/serverconnection.h"
#include "project/teacherlist.h"
#include "project/tformfenbu.h"
#include "project/tformxuanzuosetting.h"
#include "project/tizusettings.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace moheng;

namespace {
constexpr int TeacherListPauseMs = 50;
// Appended to every menu entry's text and trimmed off again in pickSubject before sending.
const QString MenuPad = QStringLiteral("   ");
} // namespace

TFormNewTizu::TFormNewTizu(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_name(new QLineEdit(this)), m_maxScore(new QLineEdit(this)),
      m_stepCount(new QLabel(QStringLiteral("1"), this)),
      m_optional(new QCheckBox(QStringLiteral("选做题"), this)),
      m_steps(new QPushButton(QStringLiteral("分步设定"), this)),
      m_step(new QLineEdit(QStringLiteral("1"), this)),
      m_smartSubmit(new QCheckBox(QStringLiteral("允许客户端自动提交"), this)),
      m_double(new QCheckBox(QStringLiteral("  双评"), this)), m_gapPanel(new QWidget(this)),
      m_gap(new QLineEdit(m_gapPanel)), m_teacherMenu(new QToolButton(this)), m_schools(new QMenu(this)),
      m_all(new TeacherListWidget(this)), m_markers(new TeacherListWidget(this)),
      m_clear(new QPushButton(QStringLiteral("清除阅卷任务"), this)),
      m_ok(new QPushButton(QStringLiteral("确定"), this))
{
    setWindowTitle(QStringLiteral("题组设定"));
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessCommand(buffer->ReceiveText()); },
        [this] { prepare(); });

    m_name->setMaxLength(1024);
    m_maxScore->setMaxLength(5);
    m_step->setMaxLength(5);
    // This default only holds until prepare sets it from tizu_zntj.
    m_smartSubmit->setChecked(true);
    // The gap box accepts only whole numbers from 0 to 99999.
    m_gap->setValidator(new QIntValidator(0, 99999, m_gap));
    m_teacherMenu->setText(QStringLiteral("教师名单"));
    m_teacherMenu->setPopupMode(QToolButton::InstantPopup);
    m_teacherMenu->setMenu(m_schools);

    auto *settings = new QFormLayout;
    settings->addRow(QStringLiteral("  试题题号"), m_name);
    settings->addRow(QStringLiteral("  最大分值"), m_maxScore);
    auto *stepsRow = new QHBoxLayout;
    stepsRow->addWidget(new QLabel(QStringLiteral("分步数量"), this));
    stepsRow->addWidget(m_stepCount);
    stepsRow->addStretch();
    stepsRow->addWidget(m_optional);
    stepsRow->addWidget(m_steps);
    settings->addRow(stepsRow);

    auto *options = new QGroupBox(QStringLiteral("阅卷选项"), this);
    auto *optionRows = new QHBoxLayout(options);
    optionRows->addWidget(new QLabel(QStringLiteral("步长"), options));
    optionRows->addWidget(m_step);
    optionRows->addWidget(m_smartSubmit);
    optionRows->addStretch();

    auto *gapRow = new QHBoxLayout(m_gapPanel);
    gapRow->setContentsMargins(0, 0, 0, 0);
    gapRow->addWidget(new QLabel(QStringLiteral("分差超过"), m_gapPanel));
    gapRow->addWidget(m_gap);
    gapRow->addStretch();
    m_gapPanel->hide();

    auto *tasks = new QGroupBox(QStringLiteral(" 任务分配"), this);
    auto *taskGrid = new QGridLayout(tasks);
    taskGrid->addWidget(m_teacherMenu, 0, 0);
    taskGrid->addWidget(new QLabel(QStringLiteral("         阅卷名单       "), tasks), 0, 1);
    taskGrid->addWidget(m_all, 1, 0);
    taskGrid->addWidget(m_markers, 1, 1);

    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_clear);
    buttons->addStretch();
    buttons->addWidget(m_ok);
    buttons->addWidget(cancel);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(settings);
    layout->addWidget(options);
    layout->addWidget(m_double);
    layout->addWidget(m_gapPanel);
    layout->addWidget(tasks, 1);
    layout->addLayout(buttons);
    resize(520, 560);

    connect(m_maxScore, &QLineEdit::textChanged, this, [this] { keepNumber(m_maxScore); });
    // keepNumber runs on every edit; tizurules::numberBoxText decides what text the box keeps.
    connect(m_step, &QLineEdit::textChanged, this, [this] { keepNumber(m_step); });
    // A name longer than its slot in the group's record is refused as it is
    // typed, whole characters at a time, rather than cut when saved.
    connect(m_name, &QLineEdit::textChanged, this, [this](const QString &text) {
        // m_lastName holds the last text that fitted. Setting it back fires textChanged again, but
        // with text that fits, so the loop stops after one round.
        if (tizurules::nameFits(text.trimmed()))
            m_lastName = text;
        else
            m_name->setText(m_lastName);
    });
    connect(m_optional, &QCheckBox::clicked, this, &TFormNewTizu::optionalClicked);
    connect(m_steps, &QPushButton::clicked, this, &TFormNewTizu::openSteps);
    connect(m_double, &QCheckBox::clicked, this, &TFormNewTizu::doubleClicked);
    connect(m_clear, &QPushButton::clicked, this, &TFormNewTizu::clearTasks);
    connect(m_ok, &QPushButton::clicked, this, &TFormNewTizu::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TFormNewTizu::keepNumber(QLineEdit *box)
{
    // Setting the text only when it differs keeps the textChanged handler from calling itself
    // again and again.
    const QString kept = tizurules::numberBoxText(box->text());
    if (kept != box->text())
        box->setText(kept);
}

void TFormNewTizu::send(const QStringList &fields)
{
    const RequestLine line = m_context.connection.sendRequest(fields);
    // A refused line names the field that could not be sent; that name goes into the message.
    if (!line.ok())
        m_context.dialogs.message(this, refusedFieldMessage(line.badField), workingCaption());
}

void TFormNewTizu::prepare()
{
    // The first request of the chain. The marker list from the record is shown meanwhile, and the
    // reply to getTizuUserList later merges the group's teachers into it.
    send({QStringLiteral("setting"), QStringLiteral("getTeacherUserList"), xm_subject});
    m_markers->setNames(tizurules::teacherNames(yuejuan_er));
    m_name->setText(tizu_name);
    m_maxScore->setText(tizu_max_score);
    m_step->setText(tizu_buchang);
    // Any value other than "F", empty included, turns automatic submission on.
    m_smartSubmit->setChecked(tizu_zntj != QLatin1String("F"));
    m_gap->setText(QString::number(tizu_fencha));
    if (tizu_shuangping > 0) {
        m_double->setChecked(true);
        m_gapPanel->show();
    }
    // An existing group keeps its name (it is the group's key on the server).
    m_name->setEnabled(tizu_name.isEmpty());
    // A name containing ']' is treated as an optional-question group, and double marking is then
    // unavailable.
    if (tizu_name.contains(QLatin1Char(']'))) {
        m_optional->setChecked(true);
        m_double->setEnabled(false);
    }
    // A '{' in the name, or any step details, locks both the optional and the double-marking
    // boxes.
    if (tizu_name.contains(QLatin1Char('{')) || !tizu_details.isEmpty()) {
        m_optional->setEnabled(false);
        m_double->setEnabled(false);
    }
    const int pairs = int(tizurules::stepPairs(tizu_details).size());
    // With no step pairs the count still shows 1.
    m_stepCount->setText(QString::number(pairs > 0 ? pairs : 1));
    if (m_name->text().isEmpty())
        m_name->setFocus();
    // From here on optionalClicked reacts to clicks.
    m_ready = true;
}

void TFormNewTizu::ProcessCommand(const QString &reply)
{
    // A list reply with no names is only the padded word (40 characters, or
    // the word alone): an empty list, so the chain goes on.
    const HeadedReply headed
        = reply.size() > CommandWidth ? parseHeadedReply(reply) : HeadedReply{reply.trimmed(), QString()};
    // Replies no longer than CommandWidth are taken whole as the word, with an empty body.
    if (headed.word == QLatin1String("getTeacherUserListsuccess")) {
        const QStringList names = tizurules::teacherNames(headed.body);
        // The names are copied into the timer's lambda. After TeacherListPauseMs (50 ms) they are
        // shown, and the next request is sent using the name box as it stands then.
        QTimer::singleShot(TeacherListPauseMs, this, [this, names] {
            m_all->setNames(names);
            send({QStringLiteral("setting"), QStringLiteral("getTizuUserList"), xm_name, xm_subject,
                m_name->text().trimmed()});
        });
    } else if (headed.word == QLatin1String("getTizuUserListsuccess")) {
        // applyGroupTeachers shares the names between the full list and the marker list, and both
        // lists are shown again.
        tizurules::TeacherLists lists{m_all->names(), m_markers->names()};
        tizurules::applyGroupTeachers(lists, tizurules::teacherNames(headed.body));
        m_all->setNames(lists.all);
        m_markers->setNames(lists.markers);
        send({QStringLiteral("setting"), QStringLiteral("getSchoolSubjectList"), xm_name, xm_subject,
            m_name->text().trimmed()});
    } else if (headed.word == QLatin1String("getSchoolSubjectListsuccess")) {
        // The school menu is the last link of the chain; nothing further is requested.
        rebuildSchoolMenu(headed.body);
    }
}

void TFormNewTizu::rebuildSchoolMenu(const QString &body)
{
    // Clearing the menu also deletes the actions it owns, so the old entries and their connections
    // go with it.
    m_schools->clear();
    for (const tizurules::SchoolMenu &school : tizurules::schoolMenu(body)) {
        QMenu *schoolEntry = m_schools->addMenu(school.name + MenuPad);
        for (const tizurules::SchoolMenu::Grade &grade : school.grades) {
            QMenu *gradeEntry = schoolEntry->addMenu(grade.name + MenuPad);
            for (const QString &subject : grade.subjects) {
                QAction *action = gradeEntry->addAction(subject + MenuPad);
                connect(action, &QAction::triggered, this,
                    [this, s = school.name + MenuPad, g = grade.name + MenuPad, x = subject + MenuPad] {
                        pickSubject(s, g, x);
                    });
            }
        }
    }
}

void TFormNewTizu::pickSubject(const QString &school, const QString &grade, const QString &subject)
{
    m_connection->bind();
    send({QStringLiteral("setting"), QStringLiteral("getSchoolSubjectUserList"), school.trimmed(),
        grade.trimmed(), subject.trimmed()});
}

void TFormNewTizu::optionalClicked()
{
    // Clicks before prepare has run are ignored.
    if (!m_ready)
        return;
    // Double marking and optional questions exclude each other: the click is undone and nothing
    // else changes.
    if (m_double->isChecked()) {
        m_optional->setChecked(false);
        return;
    }
    // The name is cleared either way; for an optional group it comes back from the child dialog,
    // but only if that dialog is accepted.
    m_name->clear();
    if (m_optional->isChecked()) {
        TFormXuanZuoSetting dialog(m_context, this);
        dialog.tizu_num = 1;
        dialog.xz_xm_name = xm_name;
        dialog.xz_xm_subject = xm_subject;
        dialog.tizu_xuanzuo_details = tizu_xuanzuo_str;
        if (m_connection->execChild(dialog) == QDialog::Accepted) {
            m_name->setText(dialog.tizu_details);
            tizu_xuanzuo_str = dialog.tizu_xuanzuo_details;
        }
        m_double->setEnabled(false);
        return;
    }
    // No longer an optional-question group: its mapping must not stay in the
    // record of what is now an ordinary group.
    tizu_xuanzuo_str.clear();
    m_name->setEnabled(true);
    m_steps->setEnabled(true);
    m_double->setEnabled(false);
}

void TFormNewTizu::openSteps()
{
    // Steps cannot be set while double marking is checked.
    if (m_double->isChecked())
        return;
    TFormFenbu dialog(m_context, this);
    dialog.tizu_details = tizu_details;
    if (m_connection->execChild(dialog) == QDialog::Accepted) {
        tizu_details = dialog.tizu_details;
        // Details containing '{' mean steps were set, so the step count and maximum score are
        // taken from the dialog.
        if (tizu_details.contains(QLatin1Char('{'))) {
            m_stepCount->setText(QString::number(dialog.tizu_fenbu_num));
            m_maxScore->setText(dialog.tizu_maxscore);
            m_name->setEnabled(true);
            m_double->setEnabled(false);
        }
    }
    // Any step details, old or new, keep double marking unavailable.
    if (!tizu_details.isEmpty())
        m_double->setEnabled(false);
}

void TFormNewTizu::doubleClicked(bool checked)
{
    // The window grows or shrinks by the gap panel's height plus 10 pixels, so the other rows keep
    // their size.
    const int extra = m_gapPanel->sizeHint().height() + 10;
    m_gapPanel->setVisible(checked);
    resize(width(), height() + (checked ? extra : -extra));
}

void TFormNewTizu::clearTasks()
{
    if (!m_context.dialogs.question(
            this, QStringLiteral("确定要清除该题组的阅卷任务么?"), QStringLiteral("提示")))
        return;
    // The record's marker list is emptied; the request below carries an empty last field.
    yuejuan_er.clear();
    m_connection->bind();
    send({QStringLiteral("setting"), QStringLiteral("clearTizuUserList"), xm_name, xm_subject,
        m_name->text().trimmed(), sj_page, QString()});
    m_markers->clear();
}

void TFormNewTizu::confirm()
{
    TizuEntry entry;
    entry.name = m_name->text();
    entry.maxScore = m_maxScore->text();
    entry.step = m_step->text();
    entry.optional = m_optional->isChecked();
    entry.doubleMarking = m_double->isChecked();
    entry.gap = m_gap->text();
    const TizuCheck check = tizurules::checkEntry(entry);
    // checkEntry may correct the step; the corrected value is written back even when the check
    // fails.
    if (check.step != m_step->text().trimmed())
        m_step->setText(check.step);
    if (!check.ok()) {
        m_context.dialogs.message(this, check.message, workingCaption());
        return;
    }
    // Double marking drops any step details.
    if (entry.doubleMarking)
        tizu_details.clear();

    QString markerField;
    // Blank names are skipped: for markers A and B the field reads "<A><B>".
    for (const QString &name : m_markers->names())
        if (!name.trimmed().isEmpty())
            markerField += QLatin1Char('<') + name + QLatin1Char('>');
    m_connection->bind();
    // Sent before the public fields are written and the dialog is accepted.
    send({QStringLiteral("setting"), QStringLiteral("saveTizuUserList"), xm_name, xm_subject,
        m_name->text().trimmed(), sj_page, markerField});

    tizu_name = m_name->text().trimmed();
    tizu_max_score = m_maxScore->text().trimmed();
    yuejuan_er.clear();
    // 2 with double marking, otherwise 0; the gap is kept only with double marking, as an integer.
    tizu_shuangping = entry.doubleMarking ? 2 : 0;
    tizu_fencha = entry.doubleMarking ? m_gap->text().trimmed().toInt() : 0;
    const QString step = m_step->text().trimmed();
    // An empty step is stored as "0".
    tizu_buchang = step.isEmpty() ? QStringLiteral("0") : step;
    tizu_zntj = m_smartSubmit->isChecked() ? QStringLiteral("T") : QStringLiteral("F");
    accept();
}
