#include "windows/workingwindows.h"

#include "accounts/tformusermanage.h"
#include "marking/tformyjselect.h"
#include "monitor/tformyjprogress.h"
#include "project/tformcreatenewxm.h"
#include "project/tformgrademanage.h"
#include "project/tformsubjectmanage.h"
#include "rosters/tformstudentman.h"
#include "session/appcontext.h"
#include "session/tformmodifypasswd.h"
#include "session/tfrmsvrset.h"
#include "ui/windowregistry.h"

namespace {

template <typename Window> WindowRegistry::Factory made()
{
    return [](QWidget *parent, AppContext &context) { return new Window(context, parent); };
}

} // namespace

void registerWorkingWindows(WindowRegistry &windows)
{
    windows.add(QStringLiteral("TFormModifyPassWd"), made<TFormModifyPassWd>());
    windows.add(QStringLiteral("TFormYjSelect"), [](QWidget *parent, AppContext &context) {
        auto *window = new TFormYjSelect(context, parent);
        window->hideProgressButton(); // the main menu opens it without 进度查询
        return window;
    });
    windows.add(QStringLiteral("TFormCreateNewXm"), made<TFormCreateNewXm>());
    windows.add(QStringLiteral("TFormGradeManage"), made<TFormGradeManage>());
    windows.add(QStringLiteral("TFormSubjectManage"), made<TFormSubjectManage>());
    windows.add(QStringLiteral("TFormUserManage"), made<TFormUserManage>());
    windows.add(QStringLiteral("TFrmSvrSet"), made<TFrmSvrSet>());
    windows.add(QStringLiteral("TFormStudentMan"), made<TFormStudentMan>());
    windows.add(QStringLiteral("TFormYjProgress"), made<TFormYjProgress>());
}

const QStringList &windowsNotBuiltYet()
{
    static const QStringList names = {
        QStringLiteral("TFrmAllProgress"),
        QStringLiteral("TFrmScoreFile"),
        QStringLiteral("TfrmSjImageSearch"),
        QStringLiteral("TFormManage"),
        QStringLiteral("TFormOnline"),
        QStringLiteral("TFormXmScore"),
        QStringLiteral("TFrmSjSearch"),
        QStringLiteral("TFormRenwu"),
        QStringLiteral("TFrmJyMan"),
    };
    return names;
}
