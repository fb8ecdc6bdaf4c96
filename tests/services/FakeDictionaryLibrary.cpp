// A stand-in for the dictionary library: fixed dictionaries, and a record of the list states
// seen during the last call, so that tests can check what the filler did around the call.
#include "platform/core/values/TStringList.h"

#include <QString>
#include <cstdint>

namespace {
int g_calls = 0;
int g_codesUpdate = -1;
int g_textsUpdate = -1;
bool g_codesGiven = false;
bool g_textsGiven = false;

struct Entry {
    const char* code;
    const char* text;
};

void fill(kx::TStringList* codes, kx::TStringList* texts, std::initializer_list<Entry> entries)
{
    for (const Entry& e : entries) {
        if (codes)
            codes->add(QString::fromUtf8(e.code));
        if (texts)
            texts->add(QString::fromUtf8(e.text));
    }
}
} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t
FillDictionaryToItems(const char* dictName, kx::TStringList* codes, kx::TStringList* texts)
{
    ++g_calls;
    g_codesGiven = codes != nullptr;
    g_textsGiven = texts != nullptr;
    g_codesUpdate = codes ? codes->updateCount() : -1;
    g_textsUpdate = texts ? texts->updateCount() : -1;
    const QString name = QString::fromUtf8(dictName);
    if (codes)
        codes->clear();
    if (texts)
        texts->clear();
    if (name == QStringLiteral("用户账套") || name == QStringLiteral("基金账套") || name == QStringLiteral("管理账套") || name == QStringLiteral("其他字典")) {
        fill(codes, texts, {{"001", "成长基金"}, {"002", "稳健基金"}, {"010", "A&B <基金>"}});
        return 3;
    }
    if (name == QStringLiteral("用户列表")) {
        fill(codes, texts, {{"u01", "张三"}, {"u02", "李四"}});
        return 2;
    }
    if (name == QStringLiteral("两项")) {
        fill(codes, texts, {{"1", "甲"}, {"2", "乙"}});
        return 2;
    }
    if (name == QStringLiteral("单项")) {
        fill(codes, texts, {{"1", "唯一"}});
        return 1;
    }
    if (name == QStringLiteral("失败"))
        return -1;
    return 0;
}

// What the last call saw: the update depth of each list (-1 for a list not given).
extern "C" __attribute__((visibility("default"))) void
FakeDictionary_lastCall(int* calls, int* codesUpdate, int* textsUpdate)
{
    *calls = g_calls;
    *codesUpdate = g_codesUpdate;
    *textsUpdate = g_textsUpdate;
}
