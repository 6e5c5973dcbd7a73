#pragma once
// 服务器相关参数设定: the marking server's switches and, when connected by IPv4
// address, the list of hosted marking servers.

#include "session/appcontext.h"
#include "ui/replyrouter.h"

#include <QDialog>
#include <QList>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTabWidget;
class WindowConnection;

class TFrmSvrSet : public QDialog
{
    Q_OBJECT

public:
    TFrmSvrSet(AppContext &context, QWidget *parent = nullptr);

    // Options 1 to 7 in wire order.
    QCheckBox *optionBox(int option) const { return m_options.value(option - 1); }
    QTabWidget *pages() const { return m_pages; }
    bool isServerListOffered() const;
    QTableWidget *serverGrid() const { return m_grid; }
    QLabel *countFooter() const { return m_count; }
    QLineEdit *domainEdit() const { return m_domain; }
    QLineEdit *schoolEdit() const { return m_school; }

    // The configuration requests name the host when connected by name, else "test".
    QString target() const;
    // "<op>N;yes</op>" or "<op>N;no</op>" for each option in order.
    QString optionsText() const;

    void saveOptions();
    void showServerList();
    void createServer();
    void initialiseConfig();
    void killIdleConnections();
    void ProcessCommand(const QString &reply);

private:
    void send(const QStringList &fields);
    void say(const QString &text);
    void appendServerRows(const QString &reply);
    void readOptions(const QString &reply);
    void buildReplies();

    AppContext &m_context;
    WindowConnection *m_connection;
    QTabWidget *m_pages;
    QWidget *m_listPage;
    QList<QCheckBox *> m_options;
    QTableWidget *m_grid;
    QLabel *m_count;
    QLineEdit *m_domain;
    QLineEdit *m_school;
    ReplyRouter m_replies;
};
