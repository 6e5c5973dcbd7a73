/*
 * Shows the marking-selection dialog. It asks the server for the marking tree as soon as it is
 * built, fills three combo boxes from it, restores the marker's last choice, and starts the
 * marking workstation with the chosen group's maximum, page key, step and smart-submit value. The
 * m_filling flag mutes the project and subject handlers while code refills the boxes, so a clear
 * or addItems does not set off a second cascade. The tree text reaches loadTree through m_replies,
 * and the progress button opens the subject progress dialog over the same connection.
 */
#include "marking/tformyjselect.h"

#include "monitor/tformsubjectprogress.h"

#include "marking/tformyuejuan.h"
#include "net/serverconnection.h"
#include "net/sessionstate.h"
#include "session/clientsettings.h"
#include "ui/dialogs.h"
#include "ui/windowconnection.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

using moheng::marking::MarkingTree;

TFormYjSelect::TFormYjSelect(AppContext &context, QWidget *parent) : QDialog(parent), m_context(context)
{
    setWindowTitle(QStringLiteral("阅卷选择"));
    setObjectName(QStringLiteral("TFormYjSelect"));
    xm_cmb = new QComboBox(this);
    xm_cmb->setObjectName(QStringLiteral("xm_cmb"));
    SUBJECT_CMB = new QComboBox(this);
    SUBJECT_CMB->setObjectName(QStringLiteral("SUBJECT_CMB"));
    TIZU_CMB = new QComboBox(this);
    TIZU_CMB->setObjectName(QStringLiteral("TIZU_CMB"));
    // The boxes are not editable, so a current text is always one of the tree's names or empty.
    for (QComboBox *box : {xm_cmb, SUBJECT_CMB, TIZU_CMB}) {
        box->setEditable(false);
        box->setMinimumWidth(220);
    }
    m_startButton = new QPushButton(QStringLiteral("阅卷"), this);
    m_startButton->setObjectName(QStringLiteral("btn_yuejuan"));
    m_progressButton = new QPushButton(QStringLiteral("进度查询"), this);
    m_progressButton->setObjectName(QStringLiteral("btn_progress"));

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("项目(科目)："), xm_cmb);
    form->addRow(QStringLiteral("科目选择："), SUBJECT_CMB);
    form->addRow(QStringLiteral("题组选择："), TIZU_CMB);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_startButton);
    buttons->addWidget(m_progressButton);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(buttons);

    // Only changes made while m_filling is false reach the handlers; code that refills the boxes
    // sets it first.
    connect(xm_cmb, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            projectChanged();
    });
    connect(SUBJECT_CMB, &QComboBox::currentIndexChanged, this, [this] {
        if (!m_filling)
            subjectChanged();
    });
    connect(m_startButton, &QPushButton::clicked, this, &TFormYjSelect::startMarking);
    connect(m_progressButton, &QPushButton::clicked, this, &TFormYjSelect::showProgress);

    // Only a reply with exactly two fields is taken, and its second field is the tree text.
    m_replies.firstField(
        QStringLiteral("getyuejuaninfosuccess"), Qt::CaseInsensitive, [this](const ReplyMatch &reply) {
            if (reply.fields.size() == 2)
                loadTree(reply.fields[1]);
        });
    // The tree is asked for at once, before the window is shown.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { m_replies.route(buffer->ReceiveText()); },
        [this] {
            // With Take::Now this request goes out while the constructor runs.
            m_context.connection.sendRequest(
                {QStringLiteral("getyuejuaninfo"), QStringLiteral("main"), QStringLiteral("form")});
        },
        WindowConnection::Take::Now);
}

TFormYjSelect::~TFormYjSelect() = default;

void TFormYjSelect::hideProgressButton()
{
    m_progressButton->hide();
}

void TFormYjSelect::loadTree(const QString &tree)
{
    // The raw text is kept in ReturnStr as well as parsed.
    ReturnStr = tree;
    m_tree = MarkingTree::parse(ReturnStr);
    m_filling = true;
    xm_cmb->clear();
    SUBJECT_CMB->clear();
    TIZU_CMB->clear();
    // The boxes are filled directly from the first project and its first subject, because the
    // handlers are muted here.
    xm_cmb->addItems(m_tree.projectNames());
    if (!m_tree.projects().isEmpty()) {
        const QString first = m_tree.projects().first().name;
        const QStringList subjects = m_tree.subjectNames(first);
        SUBJECT_CMB->addItems(subjects);
        if (!subjects.isEmpty())
            TIZU_CMB->addItems(m_tree.groupNames(first, subjects.first()));
    }
    // Each non-empty box is set to index 0 so it shows a choice even when selectLastChoice finds
    // nothing.
    for (QComboBox *box : {xm_cmb, SUBJECT_CMB, TIZU_CMB}) {
        if (box->count() > 0)
            box->setCurrentIndex(0);
    }
    m_filling = false;
    // Runs after m_filling is cleared, so its index changes fire projectChanged and subjectChanged
    // and refill the lower boxes before each findText.
    selectLastChoice();
}

void TFormYjSelect::selectLastChoice()
{
    // The marker's last choice, as far as the tree still has it.
    const MarkingChoice last = m_context.settings.markingChoice(m_context.session.LoginUser);
    const int project = xm_cmb->findText(last.project);
    // An empty or vanished project keeps the defaults; a missing subject or group stops at the
    // last level that was found.
    if (last.project.isEmpty() || project < 0)
        return;
    xm_cmb->setCurrentIndex(project);
    const int subject = SUBJECT_CMB->findText(last.subject);
    if (subject < 0)
        return;
    SUBJECT_CMB->setCurrentIndex(subject);
    const int group = TIZU_CMB->findText(last.group);
    if (group >= 0)
        TIZU_CMB->setCurrentIndex(group);
}

void TFormYjSelect::fillGroups(const QString &project, const QString &subject)
{
    TIZU_CMB->clear();
    TIZU_CMB->addItems(m_tree.groupNames(project, subject));
    if (TIZU_CMB->count() > 0)
        TIZU_CMB->setCurrentIndex(0);
}

void TFormYjSelect::projectChanged()
{
    // Muted so that clearing SUBJECT_CMB and setting its index do not run subjectChanged on a
    // half-filled box; fillGroups is called directly instead.
    m_filling = true;
    SUBJECT_CMB->clear();
    TIZU_CMB->clear();
    const QString project = xm_cmb->currentText();
    const QStringList subjects = m_tree.subjectNames(project);
    SUBJECT_CMB->addItems(subjects);
    if (!subjects.isEmpty()) {
        SUBJECT_CMB->setCurrentIndex(0);
        fillGroups(project, subjects.first());
    }
    m_filling = false;
}

void TFormYjSelect::subjectChanged()
{
    m_filling = true;
    fillGroups(xm_cmb->currentText(), SUBJECT_CMB->currentText());
    m_filling = false;
}

QString TFormYjSelect::GetMaxScore() const
{
    // An empty group box gives an empty maximum; otherwise the result is groupKey's last match for
    // the three names.
    if (TIZU_CMB->currentIndex() < 0)
        return QString();
    const auto key
        = m_tree.groupKey(xm_cmb->currentText(), SUBJECT_CMB->currentText(), TIZU_CMB->currentText());
    return key ? key->maxScore : QString();
}

QString TFormYjSelect::GetTizuPage() const
{
    if (TIZU_CMB->currentIndex() < 0)
        return QString();
    const auto key
        = m_tree.groupKey(xm_cmb->currentText(), SUBJECT_CMB->currentText(), TIZU_CMB->currentText());
    return key ? key->page : QString();
}

void TFormYjSelect::GetBuchang()
{
    if (TIZU_CMB->currentIndex() < 0)
        return;
    const auto options
        = m_tree.groupOptions(xm_cmb->currentText(), SUBJECT_CMB->currentText(), TIZU_CMB->currentText());
    // When the group has no options, the defaults that startMarking set stay.
    if (!options)
        return;
    tmp_tizu_buchang = options->step;
    tmp_tizu_zntj = options->smartSubmit;
}

void TFormYjSelect::startMarking()
{
    if (TIZU_CMB->currentIndex() < 0) {
        m_context.dialogs.message(this, QStringLiteral("该科没有设置题组,暂不能阅卷!"), workingCaption());
        return;
    }
    // Defaults set before GetBuchang: "0" turns the step check off, and "T" is the smart-submit
    // value used when the tree has no options for the group.
    tmp_tizu_buchang = QStringLiteral("0");
    tmp_tizu_zntj = QStringLiteral("T");
    // Remembered for the next time; a settings file that cannot be written
    // only costs the marker this convenience.
    m_context.settings.writeMarkingChoice(m_context.session.LoginUser,
        {xm_cmb->currentText(), SUBJECT_CMB->currentText(), TIZU_CMB->currentText()});
    // The workstation is owned here and destroyed when startMarking returns, after runChild or
    // execChild has returned.
    auto workstation = std::make_unique<TFormYueJuan>(m_context, this);
    GetBuchang();
    workstation->xm = xm_cmb->currentText();
    workstation->subject = SUBJECT_CMB->currentText();
    workstation->tizu = TIZU_CMB->currentText();
    workstation->maxscore = GetMaxScore();
    workstation->tizu_page = GetTizuPage();
    workstation->tizu_buchang = tmp_tizu_buchang;
    workstation->tizu_zntj = tmp_tizu_zntj;
    // When runWorkstation is set, it takes the place of the modal run.
    if (runWorkstation)
        m_connection->runChild([&] { runWorkstation(workstation.get()); });
    else
        m_connection->execChild(*workstation);
}

void TFormYjSelect::showProgress()
{
    // Without a connection the button does nothing and shows no message.
    if (!m_context.connection.isConnected())
        return;
    // The progress dialog lives on the stack for the modal run and gets only the project and
    // subject.
    TFormSubjectProgress progress(m_context, this);
    progress.setObjectName(QStringLiteral("TFormSubjectProgress"));
    progress.xm_name = xm_cmb->currentText();
    progress.xm_subject = SUBJECT_CMB->currentText();
    m_connection->execChild(progress);
}
