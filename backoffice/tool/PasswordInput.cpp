/*
 * Reads a new password for a user. At a terminal it prompts twice with echo off and compares the
 * two answers; otherwise it takes one line from standard input. Both paths then meet the same
 * check for an empty password.
 */
#include "backoffice/tool/PasswordInput.h"

#include "platform/core/base/Exception.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <termios.h>
#include <unistd.h>

namespace kx::backoffice::tool {
namespace {

std::string readHidden(const QString& prompt)
{
    // The prompt goes to standard error, so standard output stays free for results.
    std::fputs(prompt.toUtf8().constData(), stderr);
    std::fflush(stderr);
    termios old {};
    tcgetattr(STDIN_FILENO, &old);
    termios silent = old;
    silent.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    // TCSAFLUSH also drops keys typed before the prompt, which would otherwise become part of the
    // password.
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &silent);
    std::string line;
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &old);
    // The Enter key was not echoed either, so the line break is written here.
    std::fputs("\n", stderr);
    return line;
}

} // namespace

QString readNewPassword(const QString& userCode)
{
    std::string password;
    if (isatty(STDIN_FILENO)) {
        password = readHidden(QStringLiteral("用户[%1]的新密码：").arg(userCode));
        const std::string again = readHidden(QStringLiteral("再输入一次："));
        if (password != again)
            throw Exception(QStringLiteral("两次输入的密码不一致"));
    } else {
        std::getline(std::cin, password);
        // A line with a Windows ending keeps its carriage return after getline: "abc\r" becomes
        // "abc".
        if (!password.empty() && password.back() == '\r')
            password.pop_back();
    }
    if (password.empty())
        throw Exception(QStringLiteral("密码不能为空"));
    return QString::fromUtf8(password.data(), static_cast<qsizetype>(password.size()));
}

} // namespace kx::backoffice::tool
