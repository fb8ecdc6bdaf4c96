#pragma once

#include "platform/core/values/TStringList.h"
#include "platform/core/values/Variant.h"

#include <QString>
#include <cstdint>

#include "kxexportservices_export.h"

namespace kx {

// The dictionary library's entry: fills codes and texts (either may be null) in parallel with
// the entries of the named dictionary (UTF-8 name) and returns how many it delivered.
using FillDictionaryToItemsProc = std::int32_t (*)(const char* dictName, TStringList* codes,
                                                   TStringList* texts);

// Fills Codes and Texts (either may be null) with the entries of a back-office dictionary
// through the dictionary library, looked up afresh on every call. JoinCode: a Boolean says
// whether each text becomes code + "_" + text; anything else (Null among others) decides by the
// name: the ledger-set dictionaries "用户账套", "基金账套" and "管理账套" are joined. AddAll
// puts the entry "0" / "<全部>" first when two entries or more were delivered. Both lists are
// held in one update for the whole fill. Returns the count delivered (never counting the
// all-entry), or 0 when the library or its entry is missing, leaving the lists untouched.
KXEXPORTSERVICES_EXPORT std::int32_t FillDictionary(const QString& DictName, TStringList* Codes, TStringList* Texts,
                                                 Variant JoinCode, bool AddAll);

// The short form: JoinCode Null, AddAll false.
KXEXPORTSERVICES_EXPORT std::int32_t FillDictionary(const QString& DictName, TStringList* Codes, TStringList* Texts);

// True for the three ledger-set dictionaries (exact, case-sensitive names).
KXEXPORTSERVICES_EXPORT bool IsLedgerSetDictionary(const QString& DictName);

} // namespace kx
