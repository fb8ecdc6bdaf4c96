#pragma once

#include <QObject>
#include <cstdint>

#include "kxExportToSun_export.h"

// The plug-in's one entry. AText (a null-terminated UTF-16 text, may be null) and AValue are
// not used. When AStatus is not null, 0 is stored through it before the window is created. The
// window is created owned by the application object (kx::TApplication::instance()) and returned
// unshown; showing and freeing it is the host's business. Failures while the window is created
// leave as kx::Exception.
extern "C" KXEXPORTTOSUN_EXPORT QObject* ExpVouchersToSun(const char16_t* AText, std::int32_t AValue,
                                                          std::int32_t* AStatus);

// The entry's type, for hosts that resolve it with dlsym.
using ExpVouchersToSunProc = QObject* (*)(const char16_t* AText, std::int32_t AValue,
                                          std::int32_t* AStatus);
