#pragma once

#include <QString>

namespace kx {

// A value written as XML attribute text: & < > " and ' escaped as the XML standard requires;
// anything else passes unchanged.
QString XmlAttributeText(const QString& value);

} // namespace kx
