/*
 * Dialog that edits the proxy entries of the client settings. Each time it is shown, it loads the
 * use-proxy flag, address and port text from the settings. The save button checks the port, writes
 * the three values back and reports each outcome through the context's dialogs. The SOCKS radio
 * buttons only feed m_level, which chosenLevel exposes; that value is not passed to writeProxy.
 */
#include "session/tfrmproxy.h"

#include "session/clientsettings.h"
#include "ui/dialogs.h"
#include "ui/messages.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

TFrmProxy::TFrmProxy(AppContext &context, QWidget *parent)
    : QDialog(parent), m_context(context), m_address(new QLineEdit), m_port(new QLineEdit),
      m_socks4(new QRadioButton(QStringLiteral("Socks 4"))), m_socks5(new QRadioButton(QStringLiteral("Socks 5"))),
      m_useProxy(new QCheckBox(QStringLiteral("通过代理登录  ")))
{
    setObjectName(QStringLiteral("TFrmProxy"));
    setWindowTitle(QStringLiteral("代理设定"));
    // SOCKS 4 starts selected, matching m_level's initial value of 4, and showEvent never changes
    // the radio buttons.
    m_socks4->setChecked(true);
    auto *type = new QGroupBox(QStringLiteral("代理类型"));
    auto *typeLayout = new QHBoxLayout(type);
    typeLayout->addWidget(m_socks4);
    typeLayout->addWidget(m_socks5);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("代理地址"), m_address);
    form->addRow(QStringLiteral("代理端口"), m_port);
    auto *save = new QPushButton(QStringLiteral("保存"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(save);
    buttons->addWidget(close);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(type);
    layout->addWidget(m_useProxy);
    layout->addLayout(buttons);
    connect(save, &QPushButton::clicked, this, &TFrmProxy::save);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
}

void TFrmProxy::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // This runs on every show, so edits left unsaved when the dialog was closed are replaced by
    // the stored values when it opens again.
    const ProxySettings proxy = m_context.settings.proxy();
    m_useProxy->setChecked(proxy.useProxy);
    m_address->setText(proxy.address);
    m_port->setText(proxy.portText);
}

void TFrmProxy::save()
{
    // Set before validation, so the chosen type is recorded even when the save stops on a bad
    // port.
    m_level = m_socks5->isChecked() ? QStringLiteral("5") : QStringLiteral("4");
    bool ok = false;
    // Only checks that the trimmed port parses as an integer; empty or non-numeric text such as
    // 'abc' shows a warning and writes nothing.
    m_port->text().trimmed().toInt(&ok);
    if (!ok) {
        m_context.dialogs.message(this, QStringLiteral("代理端口不是有效的整数: %1").arg(m_port->text()),
                                  windowTitle(), Dialogs::Icon::Warning);
        return;
    }
    // A failed write shows the settings' error text and skips the success message.
    if (!m_context.settings.writeProxy(m_useProxy->isChecked(), m_address->text(), m_port->text())) {
        m_context.dialogs.message(this, QStringLiteral("无法写入设置文件: %1").arg(m_context.settings.errorText()),
                                  windowTitle(), Dialogs::Icon::Warning);
        return;
    }
    m_context.dialogs.message(this, savedMessage(), windowTitle());
}
