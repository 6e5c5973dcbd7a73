/*
 * Manages one template page. On bind it asks the server for the project list, fills the project
 * and subject choosers from it, loads the front or back image with its drawn objects into the
 * view, and lets the user draw group boxes and sub-regions and edit their records through child
 * dialogs. Server frames reach ProcessFrame through the WindowConnection callback; it either loads
 * a page stream or hands text on to ProcessCommand. Saving takes two steps: save sends
 * saving_tizu, and only the saving_tizu_login_success reply leads, SavePauseMs later, to sendPage
 * streaming the whole view. m_page tracks what is loaded and whether it changed, and m_drawing
 * says what the next drawn object becomes.
 */
#include "project/tformmanage.h"

#include "core/blockrecord.h"
#include "core/gbk.h"
#include "core/splitfields.h"
#include "core/tizurecord.h"
#include "net/serverconnection.h"
#include "project/tformdxset.h"
#include "project/tformnewtizu.h"
#include "project/tformxzsetting.h"
#include "session/appcontext.h"
#include "ui/dialogs.h"
#include "ui/imageview/imageview.h"
#include "ui/messages.h"
#include "ui/waitnotice.h"
#include "ui/windowconnection.h"
#include "ui/windowregistry.h"

#include <QBuffer>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <memory>
#include <utility>

using namespace moheng;

namespace {

// The \r breaks split the question onto separate lines; answering OK means dropping the unsaved
// changes.
const QString DiscardQuestion = QStringLiteral("还没保存修改! \r\r确定 忽略提示\r\r取消 继续修改");

} // namespace

// children may be nullptr; openChild then uses an empty registry.
TFormManage::TFormManage(AppContext &context, const WindowRegistry *children, QWidget *parent)
    : TfmForm(parent), m_context(context), m_children(children), m_project(new QComboBox(this)),
      m_subject(new QComboBox(this)), m_view(new TImageV(this))
{
    setWindowTitle(QStringLiteral("题组管理"));
    setObjectName(QStringLiteral("TFormManage"));
    // The first callback passes each received frame to ProcessFrame; the second asks the server
    // for the project list (getXmList), whose reply ProcessCommand handles.
    m_connection = new WindowConnection(
        context.connection, this, [this](TCiaBuffer *buffer) { ProcessFrame(buffer->ReceiveStr()); },
        [this] {
            m_context.connection.sendRequest({QStringLiteral("setting"), QStringLiteral("getXmList")});
        });

    m_project->setObjectName(QStringLiteral("XM_CMB"));
    m_subject->setObjectName(QStringLiteral("SUBJECT_CMB"));
    // Exam names with their grade run to twenty characters: shown whole.
    m_project->setMinimumContentsLength(20);
    m_subject->setMinimumContentsLength(6);
    m_view->setObjectName(QStringLiteral("ImageV"));
    // Auto-fit stays on until one of the zoom buttons or 实际大小 turns it off.
    m_view->setAutoFit(true);

    const auto makeButton = [this](const QString &caption) {
        auto *button = new QPushButton(caption, this);
        // The caption doubles as the object name, which is how button() finds it.
        button->setObjectName(caption);
        button->setAutoDefault(false);
        return button;
    };
    QPushButton *front = makeButton(QStringLiteral("正面"));
    QPushButton *back = makeButton(QStringLiteral("背面"));
    m_new = makeButton(QStringLiteral("新建"));
    m_subRegion = makeButton(QStringLiteral("子区域"));
    m_delete = makeButton(QStringLiteral("删除"));
    m_multi = makeButton(QStringLiteral("多选"));
    m_save = makeButton(QStringLiteral("保存"));
    QPushButton *zoomIn = makeButton(QStringLiteral("放大10%"));
    QPushButton *zoomOut = makeButton(QStringLiteral("缩小10%"));
    QPushButton *actual = makeButton(QStringLiteral("实际大小"));
    QPushButton *select = makeButton(QStringLiteral("选择"));
    QPushButton *pan = makeButton(QStringLiteral("拖动"));
    QPushButton *import = makeButton(QStringLiteral("导入客观题答案"));
    QPushButton *distribute = makeButton(QStringLiteral("单科阅卷任务分配"));
    QPushButton *repair = makeButton(QStringLiteral("选做填涂缺失处理"));
    QPushButton *quantities = makeButton(QStringLiteral("阅卷数量分配"));

    auto *firstRow = new QHBoxLayout;
    firstRow->addWidget(new QLabel(QStringLiteral("选择项目"), this));
    firstRow->addWidget(m_project);
    firstRow->addWidget(new QLabel(QStringLiteral("选择学科"), this));
    firstRow->addWidget(m_subject);
    firstRow->addWidget(front);
    firstRow->addWidget(back);
    firstRow->addSpacing(12);
    for (QPushButton *button : {m_new, m_subRegion, m_delete, m_multi, m_save})
        firstRow->addWidget(button);
    firstRow->addStretch();
    auto *secondRow = new QHBoxLayout;
    for (QPushButton *button : {zoomIn, zoomOut, actual, select, pan})
        secondRow->addWidget(button);
    secondRow->addSpacing(12);
    for (QPushButton *button : {import, distribute, repair, quantities})
        secondRow->addWidget(button);
    secondRow->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(firstRow);
    layout->addLayout(secondRow);
    layout->addWidget(m_view, 1);
    resize(1200, 680);

    // Nothing is loaded yet, so new, delete, save and sub-region start disabled; multi-choice
    // stays hidden until a single-choice block is clicked.
    setEditing(false);
    m_subRegion->setEnabled(false);
    m_multi->hide();

    // QComboBox::activated fires only on the user's own choice, so the setCurrentText calls in
    // save and projectChosen do not reach these slots.
    connect(m_project, &QComboBox::activated, this, [this] { projectChosen(); });
    connect(m_subject, &QComboBox::activated, this, &TFormManage::subjectChosen);
    connect(front, &QPushButton::clicked, this, [this] { loadPage(PageSide::Front); });
    connect(back, &QPushButton::clicked, this, [this] { loadPage(PageSide::Back); });
    connect(m_new, &QPushButton::clicked, this, &TFormManage::startGroup);
    connect(m_subRegion, &QPushButton::clicked, this, &TFormManage::startSubRegion);
    connect(m_delete, &QPushButton::clicked, this, &TFormManage::deleteSelected);
    connect(m_multi, &QPushButton::clicked, this, &TFormManage::makeMultiChoice);
    connect(m_save, &QPushButton::clicked, this, &TFormManage::save);
    // 10/9 and 9/10 are exact inverses: 100 becomes about 111.1 and then 100 again, so zooming in
    // and back out returns to the same zoom.
    connect(zoomIn, &QPushButton::clicked, this, [this] { zoomBy(10.0 / 9.0); });
    connect(zoomOut, &QPushButton::clicked, this, [this] { zoomBy(9.0 / 10.0); });
    connect(actual, &QPushButton::clicked, this, [this] {
        m_view->setAutoFit(false);
        m_view->SetZoom(100);
    });
    connect(select, &QPushButton::clicked, this,
        [this] { m_view->setMouseMode(TImageV::MouseMode::SelectObject); });
    connect(pan, &QPushButton::clicked, this, [this] { m_view->setMouseMode(TImageV::MouseMode::Pan); });
    connect(import, &QPushButton::clicked, this, &TFormManage::importAnswers);
    connect(distribute, &QPushButton::clicked, this,
        [this] { openChild(QStringLiteral("TFormSubjectTaskDis"), QStringLiteral("单科阅卷任务分配")); });
    connect(repair, &QPushButton::clicked, this,
        [this] { openChild(QStringLiteral("TFrmXuanZuoProcess"), QStringLiteral("选做填涂缺失处理")); });
    connect(quantities, &QPushButton::clicked, this,
        [this] { openChild(QStringLiteral("TfrmSjCount"), QStringLiteral("阅卷数量")); });

    connect(m_view, &TImageV::newObject, this, &TFormManage::objectDrawn);
    connect(m_view, &TImageV::objectClick, this, &TFormManage::objectClicked);
    connect(m_view, &TImageV::objectDblClick, this, &TFormManage::objectDoubleClicked);
    connect(m_view, &TImageV::selectionChanged, this, &TFormManage::selectionChanged);
    // Moving or resizing any object counts as a change that needs saving.
    connect(m_view, &TImageV::objectMoveResize, this, [this] { m_page.markModified(); });
}

QPushButton *TFormManage::button(const QString &caption) const
{
    // Returns nullptr when no button has that caption.
    return findChild<QPushButton *>(caption);
}

void TFormManage::showMessage(const QString &text)
{
    m_context.dialogs.message(this, text, workingCaption());
}

// This can only disable sub-region; it is enabled only by clicking a group on a loaded page.
void TFormManage::setEditing(bool loaded)
{
    m_new->setEnabled(loaded);
    m_delete->setEnabled(loaded);
    m_save->setEnabled(loaded);
    if (!loaded)
        m_subRegion->setEnabled(false);
}

void TFormManage::zoomBy(double factor)
{
    m_view->setAutoFit(false);
    // Each step multiplies the current zoom, so repeated clicks compound.
    m_view->SetZoom(m_view->Zoom() * factor);
}

// --- choosing and loading -------------------------------------------------

void TFormManage::projectChosen()
{
    m_subject->clear();
    // Subjects come from the cached m_projectList for the project chosen. The first subject is
    // picked, or none (-1) when the list is empty, and m_subjectIndex records it so subjectChosen
    // can tell a real change.
    m_subject->addItems(TemplatePage::subjectsOf(m_projectList, m_project->currentText()));
    m_subject->setCurrentIndex(m_subject->count() > 0 ? 0 : -1);
    m_subjectIndex = m_subject->currentIndex();
}

void TFormManage::subjectChosen(int index)
{
    // The choice changes whichever answer is given; OK only drops the changes.
    if (index != m_subjectIndex && m_page.isModified()
        && m_context.dialogs.question(this, DiscardQuestion, QStringLiteral("提示")))
        m_page.discardChanges();
    // Recorded whatever the answer, so the next activation compares against this choice.
    m_subjectIndex = index;
}

void TFormManage::loadPage(PageSide side)
{
    // Cancelling at the prompt leaves the current page and its changes as they were, and no
    // request is sent.
    if (m_page.isModified()) {
        if (!m_context.dialogs.question(this, DiscardQuestion, QStringLiteral("提示")))
            return;
        m_page.discardChanges();
    }
    // The connection is bound back to this window before the request, so the image reply reaches
    // ProcessFrame rather than a child window.
    m_connection->bind();
    m_view->RemoveAllObjects();
    m_view->Blank();
    // Editing stays off until a Page reply calls m_page.loaded.
    m_page.requested();
    setEditing(false);
    m_multi->hide();
    m_drawing = Drawing::None;
    // The request uses the choosers' current text; the reply brings its own project, subject and
    // side, and those are what m_page keeps.
    const QString command = side == PageSide::Front ? QStringLiteral("getTemplateImage_front")
                                                    : QStringLiteral("getTemplateImage_back");
    m_context.connection.sendRequest(
        {QStringLiteral("setting"), command, m_project->currentText(), m_subject->currentText()});
    m_view->setMouseMode(TImageV::MouseMode::SelectObject);
}

// --- drawing and editing ---------------------------------------------------

void TFormManage::armBox(const QString &name)
{
    // These settings are made on handle -1 just before PutText mode, so the next box drawn gets
    // the rectangle border, pen, font height and name.
    m_view->UnSelAllObjects();
    m_view->SetObjKind(-1, ObjKind::Text);
    m_view->SetObjPenColor(-1, TemplatePage::BoxPen);
    m_view->SetObjBrushStyle(-1, Qt::NoBrush);
    m_view->SetObjFontHeight(-1, TemplatePage::BoxFontHeight);
    m_view->SetObjLabelBorder(-1, LabelBorder::Rectangle);
    m_view->SetObjName(-1, name);
    m_view->setMouseMode(TImageV::MouseMode::PutText);
}

void TFormManage::startGroup()
{
    if (!m_page.isLoaded())
        return;
    // objectDrawn reads m_drawing to decide what the new box becomes.
    m_drawing = Drawing::Group;
    armBox(TemplatePage::GroupName);
}

void TFormManage::startSubRegion()
{
    // A sub-region needs a group chosen by clicking on it, since its number and text come from
    // that group's name.
    if (!m_page.isLoaded() || m_page.selectedGroup().isEmpty())
        return;
    m_drawing = Drawing::SubRegion;
    armBox(TemplatePage::SubRegionName);
    m_page.markModified();
}

void TFormManage::objectDrawn(int handle)
{
    // m_drawing is reset whatever happens, so one arming yields at most one box. A box drawn
    // without arming falls through both checks untouched.
    const Drawing drawing = std::exchange(m_drawing, Drawing::None);
    m_view->setMouseMode(TImageV::MouseMode::SelectObject);
    if (drawing == Drawing::SubRegion) {
        // The new box has no text yet, so it does not count itself.
        m_view->SetObjText(handle,
            TemplatePage::subRegionText(m_page.selectedGroup(),
                TemplatePage::nextSubRegionNumber(m_view->Objects(), m_page.selectedGroup())));
        return;
    }
    if (drawing != Drawing::Group)
        return;
    // The rectangle is adjusted by drawnGroupRect before the settings dialog opens.
    m_view->SetObjRect(handle, TemplatePage::drawnGroupRect(m_view->GetObjRect(handle)));
    // If the dialog is cancelled or the record cannot be encoded, the new box is removed, and
    // selectionChanged resets the buttons as for an empty selection.
    if (!editGroup(handle, true)) {
        m_view->RemoveObject(handle);
        selectionChanged();
    }
}

bool TFormManage::editGroup(int handle, bool fresh)
{
    TizuRecord record;
    if (!fresh) {
        // When an existing record cannot be decoded, the dialog opens with default values.
        if (const auto read = tizurecord::decode(m_view->ObjUserData(handle)))
            record = *read;
    }
    TFormNewTizu dialog(m_context, this);
    // The page shown, not what the choosers show now: the user may have
    // picked another project since loading it.
    dialog.xm_name = m_page.loadedProject();
    dialog.xm_subject = m_page.loadedSubject();
    dialog.sj_page = TemplatePage::sideWord(m_page.side());
    if (!fresh) {
        dialog.tizu_name = record.tizu_name;
        dialog.tizu_max_score = record.tizu_max_score;
        dialog.yuejuan_er = record.yuejuan_er;
        dialog.tizu_shuangping = record.tizu_shuangping;
        dialog.tizu_fencha = record.tizu_fencha;
        dialog.tizu_xuanzuo_str = record.tizu_xuanzuo_str;
        dialog.tizu_details = record.tizu_details;
        dialog.tizu_buchang = record.tizu_buchang;
        dialog.tizu_zntj = record.tizu_zntj;
    }
    // On cancel the object keeps its old record and text.
    if (m_connection->execChild(dialog) != QDialog::Accepted)
        return false;
    record.tizu_name = dialog.tizu_name;
    record.tizu_max_score = dialog.tizu_max_score;
    record.yuejuan_er.clear(); // the assignment lives on the server
    record.tizu_shuangping = dialog.tizu_shuangping;
    record.tizu_fencha = dialog.tizu_fencha;
    record.tizu_xuanzuo_str = dialog.tizu_xuanzuo_str;
    record.tizu_details = dialog.tizu_details;
    record.tizu_buchang = dialog.tizu_buchang;
    record.tizu_zntj = dialog.tizu_zntj;
    // encode gives nothing when a field is too long for its slot; the box then keeps its old
    // record, and oversizedField names the field in the message.
    const auto bytes = tizurecord::encode(record);
    if (!bytes) {
        showMessage(tizurecord::oversizedField(record) + QStringLiteral("过长,无法保存!"));
        return false;
    }
    m_view->SetObjUserData(handle, *bytes);
    // The box text is built from the group's name and maximum score, so the page shows both.
    m_view->SetObjText(handle, TemplatePage::groupText(record.tizu_name, record.tizu_max_score));
    m_page.markModified();
    return true;
}

void TFormManage::objectClicked(int handle)
{
    const QString name = m_view->ObjName(handle);
    const bool group = name == TemplatePage::GroupName;
    // Only a group click changes the selected group; clicking any other object leaves the earlier
    // group selected for sub-region numbering.
    if (group)
        m_page.setSelectedGroup(TemplatePage::groupNameOf(m_view->Obj(handle)));
    m_subRegion->setEnabled(group && m_page.isLoaded());
    // Only single-choice blocks offer conversion to multiple choice.
    m_multi->setVisible(name == TemplatePage::SingleChoiceName);
    m_multi->setEnabled(true);
    // Objective blocks cannot be deleted from here; other objects can once a page is loaded.
    m_delete->setEnabled(m_page.isLoaded() && !TemplatePage::isObjectiveBlock(m_view->Obj(handle)));
}

void TFormManage::selectionChanged()
{
    // Only an emptied selection resets the buttons. Delete stays enabled on a loaded page, and
    // deleteSelected then finds nothing to remove.
    if (m_view->SelObjectsCount() > 0)
        return;
    m_subRegion->setEnabled(false);
    m_multi->hide();
    m_delete->setEnabled(m_page.isLoaded());
}

void TFormManage::objectDoubleClicked(int handle)
{
    const QString name = m_view->ObjName(handle);
    if (name == TemplatePage::GroupName)
        editGroup(handle, false);
    else if (name == TemplatePage::SingleChoiceName || name == TemplatePage::MultiChoiceName)
        editKeys(handle);
    // The connection comes back here after any double-click.
    m_connection->bind();
}

bool TFormManage::editKeys(int handle)
{
    // The raw bytes are kept, because withKeys writes the key and the linked text into that
    // existing record.
    const QByteArray bytes = m_view->ObjUserData(handle);
    const auto record = blockrecord::decode(bytes);
    if (!record) {
        showMessage(QStringLiteral("客观题区域数据无法读取!"));
        return false;
    }
    QString key;
    // For single choice the linked description passes through unchanged; only the multiple-choice
    // dialog can change it.
    QString linked = record->xuanzuo_description;
    if (m_view->ObjName(handle) == TemplatePage::SingleChoiceName) {
        TFormXzSetting dialog(record->questions, record->options, record->tizu_start_tihao, record->tizuxuhao,
            record->xzdescription, this);
        if (m_connection->execChild(dialog) != QDialog::Accepted)
            return false;
        key = dialog.key();
    } else {
        TFormDxSet dialog(m_context, record->questions, record->options, record->tizu_start_tihao,
            record->tizuxuhao, record->xzdescription, record->xuanzuo_description, m_page.loadedProject(),
            m_page.loadedSubject(), this);
        if (m_connection->execChild(dialog) != QDialog::Accepted)
            return false;
        key = dialog.key();
        linked = dialog.linked();
    }
    // A key longer than its slot would lose its last questions: refused whole.
    const auto written = blockrecord::withKeys(bytes, key, linked);
    if (!written) {
        showMessage(QStringLiteral("答案过长,无法保存!"));
        return false;
    }
    m_view->SetObjUserData(handle, *written);
    m_page.markModified();
    return true;
}

void TFormManage::deleteSelected()
{
    // TemplatePage decides from all objects and the selection what may go; at most one handle is
    // removed per click.
    const TemplatePage::Deletion deletion
        = TemplatePage::deletion(m_view->Objects(), m_view->SelectedObjects());
    switch (deletion.kind) {
    case TemplatePage::Deletion::Kind::Nothing:
        return;
    case TemplatePage::Deletion::Kind::Refused:
        showMessage(deletion.message);
        return;
    case TemplatePage::Deletion::Kind::RemoveGroup:
    case TemplatePage::Deletion::Kind::RemoveSubRegion:
        m_view->RemoveObject(deletion.handle);
        m_view->UnSelAllObjects();
        m_subRegion->setEnabled(false);
        m_page.markModified();
        return;
    }
}

void TFormManage::makeMultiChoice()
{
    if (m_view->SelObjectsCount() == 0)
        return;
    // Only the first selected object is considered.
    const int handle = m_view->SelObjects(0);
    VectorObject object = m_view->Obj(handle);
    // The conversion works on a copy; when it returns false the view is left as it was.
    if (!TemplatePage::makeMultiChoice(object))
        return;
    m_view->SetObj(handle, object);
    m_page.markModified();
    m_multi->hide();
}

// --- saving ----------------------------------------------------------------

void TFormManage::save()
{
    if (!m_page.isLoaded())
        return;
    // The choosers are set back to the loaded page's project and subject, since the user may have
    // moved them. projectChosen refills the subject list for that project first, so the subject
    // can be found in it.
    m_project->setCurrentText(m_page.loadedProject());
    projectChosen();
    m_subject->setCurrentText(m_page.loadedSubject());
    m_subjectIndex = m_subject->currentIndex();
    m_connection->bind();
    // An empty view sends nothing and shows no wait notice.
    if (m_view->IsEmpty())
        return;
    // The notice stays until a reply clears it, through saveFailed or one of the success branches
    // in ProcessCommand.
    WaitNotice::show(QStringLiteral("正在保存..."));
    m_context.connection.sendRequest(
        {QStringLiteral("saving_tizu"), m_page.loadedProject(), m_page.loadedSubject()});
}

void TFormManage::sendPage()
{
    QBuffer stream;
    stream.open(QIODevice::WriteOnly);
    // The whole view is written into an in-memory buffer; if that fails, nothing is sent and the
    // wait notice is hidden with the view's error.
    if (!m_view->SaveToStreamAll(&stream)) {
        saveFailed(m_view->lastError());
        return;
    }
    // Marked as started only once serialisation has succeeded.
    m_page.saveStarted();
    const QString command = m_page.side() == PageSide::Front ? QStringLiteral("setting&saving_tizu_front")
                                                             : QStringLiteral("setting&saving_tizu_back");
    m_context.connection.sendBlock(command, stream.data());
}

void TFormManage::saveFailed(const QString &reason)
{
    WaitNotice::hide();
    // The reason is added after a carriage return only when there is one.
    showMessage(reason.isEmpty() ? saveFailedMessage() : saveFailedMessage() + QLatin1Char('\r') + reason);
}

void TFormManage::openChild(const QString &className, const QString &caption)
{
    const WindowRegistry none;
    // A local empty registry stands in when none was given.
    const WindowRegistry &registry = m_children ? *m_children : none;
    // The choosers as they stand (trimmed), as the child windows expect.
    const WindowArgs args{m_project->currentText().trimmed(), m_subject->currentText().trimmed(), m_view};
    // The child is owned here and destroyed once execChild returns.
    std::unique_ptr<QDialog> child(registry.create(className, caption, this, m_context, args));
    m_connection->execChild(*child);
}

void TFormManage::importAnswers()
{
    // With no objective block on the page, the import dialog is not opened at all.
    if (TemplatePage::objectiveBlockCount(m_view->Objects()) == 0) {
        showMessage(QStringLiteral("模板不需要导入客观题!"));
        return;
    }
    // The objects are copied before the dialog and compared after it; any difference marks the
    // page modified.
    const QList<VectorObject> before = m_view->Objects();
    openChild(QStringLiteral("TFormImportScore"), QStringLiteral("导入客观题答案"));
    // The import writes keys into the blocks on the view: a changed page.
    if (m_view->Objects() != before)
        m_page.markModified();
}

// --- replies ---------------------------------------------------------------

void TFormManage::ProcessFrame(const QByteArray &frame)
{
    const TemplateReply reply = TemplatePage::readTemplateReply(frame);
    switch (reply.kind) {
    case TemplateReply::Kind::NotExist:
        showMessage(QStringLiteral("模板文件不存在,可能没上传!"));
        return;
    case TemplateReply::Kind::Page:
        if (!m_view->LoadFromStreamAll(reply.stream)) {
            // A damaged page is said, not shown as an empty one to draw on.
            showMessage(QStringLiteral("模板文件无法读取!"));
            return;
        }
        // The project, subject and side come from the reply, so a later save uses what was really
        // loaded.
        m_page.loaded(reply.project, reply.subject, reply.side);
        setEditing(m_page.isLoaded());
        return;
    case TemplateReply::Kind::Other:
        // Any other frame is text, decoded from GBK.
        ProcessCommand(fromGbk(frame));
        return;
    }
}

void TFormManage::ProcessCommand(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed == QLatin1String("saving_tizu_login_success")) {
        // The page follows the login reply after a SavePauseMs (300 ms) timer, not at once.
        QTimer::singleShot(SavePauseMs, this, &TFormManage::sendPage);
        return;
    }
    // Only this exact text ends a save here; other success replies are matched through saveSummary
    // below.
    if (trimmed == QLatin1String("saving_tizu_front_ok")) {
        WaitNotice::hide();
        m_page.saveSucceeded();
        showMessage(savedMessage());
        return;
    }
    // Fields are separated by '&'; for a refusal the reason's own '&' characters are restored when
    // the fields are joined again.
    const QStringList fields = SplitFields(trimmed, QLatin1Char('&'));
    // A refused save ("saving_tizu_refused", the server's reason after it)
    // leaves the page modified and says why.
    if (fields.value(0) == QLatin1String("saving_tizu_refused")) {
        saveFailed(fields.mid(1).join(QLatin1Char('&')));
        return;
    }
    // A single field matching none of the words above is ignored.
    if (fields.size() <= 1)
        return;
    // The word is matched without regard to case and needs exactly three fields. On success the
    // list is cached in m_projectList, which projectChosen reads, and the first project is chosen.
    if (fields.size() == 3 && fields.at(0).compare(QLatin1String("getXmList"), Qt::CaseInsensitive) == 0) {
        if (fields.at(1) != QLatin1String("success")) {
            showMessage(QStringLiteral("失败!"));
            return;
        }
        m_projectList = fields.at(2);
        m_project->clear();
        m_project->addItems(TemplatePage::projectNames(m_projectList));
        m_project->setCurrentIndex(m_project->count() > 0 ? 0 : -1);
        projectChosen();
        return;
    }
    // saveSummary gives a message only when the fields form a save summary; that message is shown
    // as the success text.
    if (const auto summary = TemplatePage::saveSummary(fields)) {
        WaitNotice::hide();
        m_page.saveSucceeded();
        showMessage(*summary);
        return;
    }
    // The same in the words of the other whole-list saves.
    if (fields.at(0) == QLatin1String("saving_tizu") && fields.at(1) == QLatin1String("failure")) {
        saveFailed(fields.mid(2).join(QLatin1Char('&')));
        return;
    }
    // The marker list of 题组设定 is saved as it closes; a refusal arrives here.
    if (fields.at(0) == QLatin1String("saveTizuUserList") && fields.at(1) == QLatin1String("failure"))
        showMessage(QStringLiteral("阅卷名单保存失败!\r") + fields.mid(2).join(QLatin1Char('&')));
}
