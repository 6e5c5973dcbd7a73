#pragma once
// 代理设定: edits the proxy section of the settings file. The login always
// goes through SOCKS 4, whatever type is chosen here.

#include "session/appcontext.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QRadioButton;

class TFrmProxy : public QDialog
{
    Q_OBJECT

public:
    TFrmProxy(AppContext &context, QWidget *parent = nullptr);

    QLineEdit *addressEdit() const { return m_address; }
    QLineEdit *portEdit() const { return m_port; }
    QCheckBox *useProxyBox() const { return m_useProxy; }
    QRadioButton *socks5Button() const { return m_socks5; }
    QString chosenLevel() const { return m_level; }

    void save();

protected:
    void showEvent(QShowEvent *event) override;

private:
    AppContext &m_context;
    QLineEdit *m_address;
    QLineEdit *m_port;
    QRadioButton *m_socks4;
    QRadioButton *m_socks5;
    QCheckBox *m_useProxy;
    QString m_level = QStringLiteral("4");
};
