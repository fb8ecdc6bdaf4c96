#include "kxExportToSun/ExpVouchersToSun.h"

#include "kxExportToSun/window/FrmExpVouchersToSun.h"
#include "platform/components/TApplication.h"

#include <QString>

extern "C" QObject*
ExpVouchersToSun(const char16_t* AText, std::int32_t /*AValue*/, std::int32_t* AStatus)
{
    // The module's own copy of the text, released on return; nothing reads it.
    const QString text = AText ? QString::fromUtf16(AText) : QString();
    Q_UNUSED(text);
    if (AStatus)
        *AStatus = 0;
    return new kx::TFrmExpVouchersToSun(kx::TApplication::instance());
}
