#pragma once
// 数据处理: switches marking of question groups on and off, shows the
// uploaded sheets per school and stream and deletes them, and deletes one
// examinee's sheets after confirmation. Rules in jymanrules.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTableWidget;
class WindowConnection;
struct AppContext;

class TFrmJyMan : public QDialog
{
    Q_OBJECT

public:
    explicit TFrmJyMan(AppContext &context, QWidget *parent = nullptr);

    QString xm_name, xm_subject, sel_tizu, sel_school, sel_kebie;

    QTabWidget *pages() const { return m_pages; }
    QComboBox *projectCombo() const { return XM_CMB; }
    QComboBox *subjectCombo() const { return SUBJECT_CMB; }
    QTableWidget *controlGrid() const { return yjinfo_sta_view; }
    QTableWidget *uploadGrid() const { return school_sta_view; }
    QLineEdit *examNumberEdit() const { return edtKaohao; }
    QPushButton *button(const QString &objectName) const;
    QLabel *valueLabel(int index) const { return m_values[index]; } // 项目, 科目, 学校, 类别
    // A double click on a cell of the upload grid.
    void uploadCellChosen(int row, int column);

    void projectReply(const QString &reply);
    void controlReply(const QString &reply);
    void uploadReply(const QString &reply);

private:
    void readCombos();
    void send(const QStringList &fields, void (TFrmJyMan::*handler)(const QString &));
    void control(const QString &operation);
    void clearSelection();
    void message(const QString &text);

    AppContext &m_context;
    WindowConnection *m_connection;
    QString ReturnStr;
    QString m_lookup;
    QTabWidget *m_pages;
    QComboBox *XM_CMB;
    QComboBox *SUBJECT_CMB;
    QTableWidget *yjinfo_sta_view;
    QTableWidget *school_sta_view;
    QLineEdit *edtKaohao;
    QList<QLabel *> m_values;
    QList<QPushButton *> m_buttons;
};
