#pragma once
// 阅卷数量: for every question group of one subject, its answer sheets and
// markers, the proposed quantity per marker, and the quantity each marker
// is to mark (0: no limit), saved to the server. Opened from 题组管理's
// 阅卷数量分配. The rules are in quantityrules.

#include "session/appcontext.h"

#include <QDialog>

class EditGrid;
class GridFooter;
class WindowConnection;

class TfrmSjCount : public QDialog
{
    Q_OBJECT

public:
    explicit TfrmSjCount(AppContext &context, QWidget *parent = nullptr);

    QString xm_name;
    QString xm_grade; // not used
    QString xm_subject;

    EditGrid *grid() const { return tvSjCountRenwu; }

    void save();
    void spreadEvenly();
    void ProcessCommand(const QString &reply);

private:
    void showMessage(const QString &text);
    void bindAndSend(const QStringList &fields);

    AppContext &m_context;
    WindowConnection *m_connection = nullptr;
    EditGrid *tvSjCountRenwu;
};
