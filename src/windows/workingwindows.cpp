/*
 * Fills the window registry by class name. Most windows are made by a factory that passes the
 * application context and then the parent to their constructor. A few need a step after
 * construction, the registry itself, or the project, subject or page view carried in WindowArgs;
 * those are written out by hand, and the last kind is registered through addWithArgs.
 * windowsNotBuiltYet keeps the names that open as placeholders.
 */
#include "windows/workingwindows.h"

#include "accounts/tformrenwu.h"
#include "accounts/tformusermanage.h"
#include "accounts/tfrmsjcount.h"
#include "marking/tformyjselect.h"
#include "monitor/tformonline.h"
#include "monitor/tformyjprogress.h"
#include "monitor/tfrmallprogress.h"
#include "project/tformcreatenewxm.h"
#include "project/tformgrademanage.h"
#include "project/tformimportscore.h"
#include "project/tformmanage.h"
#include "project/tformsubjectmanage.h"
#include "project/tformsubjecttaskdis.h"
#include "project/tfrmxuanzuoprocess.h"
#include "rosters/tformstudentman.h"
#include "scores/tformxmscore.h"
#include "scores/tfrmjyman.h"
#include "scores/tfrmscorefile.h"
#include "session/appcontext.h"
#include "session/tformmodifypasswd.h"
#include "session/tfrmsvrset.h"
#include "ui/windowregistry.h"

namespace {

// The returned lambda calls Window's constructor with the context first and the parent second, so
// each class passed here must accept that pair.
template <typename Window> WindowRegistry::Factory made()
{
    return [](QWidget *parent, AppContext &context) { return new Window(context, parent); };
}

} // namespace

void registerWorkingWindows(WindowRegistry &windows)
{
    windows.add(QStringLiteral("TFormModifyPassWd"), made<TFormModifyPassWd>());
    // Written by hand so the progress button is already hidden when the registry hands the window
    // out.
    windows.add(QStringLiteral("TFormYjSelect"), [](QWidget *parent, AppContext &context) {
        auto *window = new TFormYjSelect(context, parent);
        window->hideProgressButton(); // the main menu opens it without 进度查询
        return window;
    });
    windows.add(QStringLiteral("TFormCreateNewXm"), made<TFormCreateNewXm>());
    windows.add(QStringLiteral("TFormGradeManage"), made<TFormGradeManage>());
    windows.add(QStringLiteral("TFormSubjectManage"), made<TFormSubjectManage>());
    // Its buttons open their windows through the same registry (or the empty
    // window of one not built yet); the registry outlives every window.
    windows.add(QStringLiteral("TFormManage"), [&windows](QWidget *parent, AppContext &context) {
        // The registry's address is passed in so this window's buttons can call create on it.
        return new TFormManage(context, &windows, parent);
    });
    // Opened by 题组管理 on the page it shows.
    windows.addWithArgs(QStringLiteral("TFormImportScore"),
        [](QWidget *parent, AppContext &context, const WindowArgs &args) -> QDialog * {
            // args.view is nullptr whenever the caller passes no WindowArgs, since create defaults
            // them to {}.
            return new TFormImportScore(context, args.view, parent);
        });
    windows.addWithArgs(QStringLiteral("TFrmXuanZuoProcess"),
        [](QWidget *parent, AppContext &context, const WindowArgs &args) -> QDialog * {
            return new TFrmXuanZuoProcess(context, args.project, args.subject, parent);
        });
    windows.add(QStringLiteral("TFormUserManage"), made<TFormUserManage>());
    windows.add(QStringLiteral("TFormRenwu"), made<TFormRenwu>());
    // Opened by 题组管理 with the project and subject chosen there.
    windows.addWithArgs(QStringLiteral("TFormSubjectTaskDis"),
        [](QWidget *parent, AppContext &context, const WindowArgs &args) -> QDialog * {
            return new TFormSubjectTaskDis(context, args.project, args.subject, parent);
        });
    // TfrmSjCount's constructor takes only the context and the parent. The project and subject are
    // therefore written into its public fields after construction, and they stay empty strings
    // when no args are given.
    windows.addWithArgs(QStringLiteral("TfrmSjCount"),
        [](QWidget *parent, AppContext &context, const WindowArgs &args) -> QDialog * {
            auto *window = new TfrmSjCount(context, parent);
            window->xm_name = args.project;
            window->xm_subject = args.subject;
            return window;
        });
    windows.add(QStringLiteral("TFrmSvrSet"), made<TFrmSvrSet>());
    windows.add(QStringLiteral("TFormStudentMan"), made<TFormStudentMan>());
    windows.add(QStringLiteral("TFormYjProgress"), made<TFormYjProgress>());
    windows.add(QStringLiteral("TFormOnline"), made<TFormOnline>());
    windows.add(QStringLiteral("TFrmAllProgress"), made<TFrmAllProgress>());
    windows.add(QStringLiteral("TFormXmScore"), made<TFormXmScore>());
    windows.add(QStringLiteral("TFrmScoreFile"), made<TFrmScoreFile>());
    windows.add(QStringLiteral("TFrmJyMan"), made<TFrmJyMan>());
}

// A function-local static, so the list is built once on the first call and the returned reference
// stays valid for the rest of the program.
const QStringList &windowsNotBuiltYet()
{
    static const QStringList names = {
        QStringLiteral("TfrmSjImageSearch"),
        QStringLiteral("TFrmSjSearch"),
    };
    return names;
}
