#include "host/Localization.h"

#include "packages/kxLib/MsgBox.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace kx::host {

bool useChineseLocale()
{
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    // Owned by the application, so that it lives as long as the widgets that use it.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (!translator->load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

// Not the application's display name: Qt would append that to every window title.
void setApplicationTitle(const QString& title) { SetDefaultMsgBoxCaption(title); }

} // namespace kx::host
