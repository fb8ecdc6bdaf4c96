#pragma once

#include <QString>

namespace kx {

// A value written as XML attribute text: & < > " and ' escaped as the XML standard requires,
// tab, line feed and carriage return as character references so that they survive attribute
// normalisation; anything else passes unchanged.
QString XmlAttributeText(const QString& value);

} // namespace kx
