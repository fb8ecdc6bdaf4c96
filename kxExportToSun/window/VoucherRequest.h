#pragma once

#include <QDate>
#include <QString>

namespace kx {

// The period as the window shows it: yyyy-mm-dd至yyyy-mm-dd.
QString VoucherPeriodText(const QDate& begin, const QDate& end);

// The "Get_Vouchers" request: <Param Fundid="…" BeginDate="yyyymmdd" endDate="yyyymmdd"/>,
// every value as XML attribute text.
QString VoucherRequestXml(const QString& fundIds, const QDate& begin, const QDate& end);

} // namespace kx
