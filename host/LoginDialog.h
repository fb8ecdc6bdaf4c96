#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace kx::host {

// Asks for a user code and a password (not echoed).
class LoginDialog : public QDialog {
    Q_OBJECT
public:
    explicit LoginDialog(const QString& userCode, QWidget* parent = nullptr);

    QString userCode() const;
    QString password() const;
    // Shown above the fields after a failed attempt.
    void setMessage(const QString& text);

    QLineEdit* userEdit() const { return user_; }
    QLineEdit* passwordEdit() const { return password_; }

private:
    QLabel* message_;
    QLineEdit* user_;
    QLineEdit* password_;
};

} // namespace kx::host
