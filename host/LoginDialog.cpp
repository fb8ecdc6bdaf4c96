/*
 * Lays out two line edits above an OK/Cancel button box and hands back what was typed. A caller
 * gives the known user code, runs the dialog, reads userCode() and password() once it is accepted,
 * and can call setMessage() before showing it again. Nothing is checked here: accepting only
 * closes the dialog, even when the fields are empty.
 */
#include "host/LoginDialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kx::host {

LoginDialog::LoginDialog(const QString& userCode, QWidget* parent)
    : QDialog(parent), message_(new QLabel(this)), user_(new QLineEdit(userCode, this)),
      password_(new QLineEdit(this))
{
    setWindowTitle(QStringLiteral("登录"));
    setObjectName(QStringLiteral("LoginDialog"));
    user_->setObjectName(QStringLiteral("user"));
    password_->setObjectName(QStringLiteral("password"));
    password_->setEchoMode(QLineEdit::Password);
    // Hidden until setMessage() gets a non-empty text, so the label takes no room in the layout.
    message_->setVisible(false);
    message_->setStyleSheet(QStringLiteral("color: #a00000"));

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("用户"), user_);
    form->addRow(QStringLiteral("密码"), password_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("登录"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(message_);
    layout->addLayout(form);
    layout->addWidget(buttons);
    (userCode.isEmpty() ? user_ : password_)->setFocus();
}

// Outer blanks are dropped, so " ab " reads as "ab"; the password is returned exactly as typed.
QString LoginDialog::userCode() const { return user_->text().trimmed(); }
QString LoginDialog::password() const { return password_->text(); }

void LoginDialog::setMessage(const QString& text)
{
    message_->setText(text);
    message_->setVisible(!text.isEmpty());
}

} // namespace kx::host
