/*
 * Turns an Expat error code into a short Chinese sentence for the user. The whole mapping is one
 * switch without state, so it may be called from wherever a parse has failed. Codes that mean the
 * same to a reader share one text, and a code without a case falls through to a general
 * "malformed" text.
 */
#include "platform/core/xml/XmlErrorText.h"

#include <expat.h>

namespace kx {

QString xmlErrorText(int expatError)
{
    // The parameter is a plain int, so callers can include the header without expat.h; the cast
    // back lets the cases use Expat's own names.
    switch (static_cast<XML_Error>(expatError)) {
    // The literals hold Chinese text and are decoded with fromUtf8, so the compiler has to emit
    // them as UTF-8 bytes or the messages turn into garbage.
    case XML_ERROR_NO_MEMORY: return QString::fromUtf8("内存不足");
    case XML_ERROR_SYNTAX: return QString::fromUtf8("语法错误");
    case XML_ERROR_NO_ELEMENTS: return QString::fromUtf8("没有任何元素");
    case XML_ERROR_INVALID_TOKEN: return QString::fromUtf8("格式不正确（含有无效的字符或标记）");
    // In these three cases the input stopped inside a token, a CDATA section or a multi-byte
    // character, which to the user looks like a truncated file.
    case XML_ERROR_UNCLOSED_TOKEN:
    case XML_ERROR_UNCLOSED_CDATA_SECTION:
    case XML_ERROR_PARTIAL_CHAR: return QString::fromUtf8("内容不完整，可能已截断");
    case XML_ERROR_TAG_MISMATCH: return QString::fromUtf8("开始标记与结束标记不匹配");
    case XML_ERROR_DUPLICATE_ATTRIBUTE: return QString::fromUtf8("属性重复");
    case XML_ERROR_JUNK_AFTER_DOC_ELEMENT: return QString::fromUtf8("根元素之后还有内容");
    case XML_ERROR_PARAM_ENTITY_REF: return QString::fromUtf8("引用了参数实体");
    case XML_ERROR_UNDEFINED_ENTITY: return QString::fromUtf8("引用了未定义的实体");
    case XML_ERROR_RECURSIVE_ENTITY_REF: return QString::fromUtf8("实体递归引用");
    case XML_ERROR_ASYNC_ENTITY: return QString::fromUtf8("实体的内容不完整");
    case XML_ERROR_BAD_CHAR_REF: return QString::fromUtf8("字符引用（&#…;）指向XML不允许的字符");
    case XML_ERROR_BINARY_ENTITY_REF: return QString::fromUtf8("引用了二进制实体");
    case XML_ERROR_ATTRIBUTE_EXTERNAL_ENTITY_REF: return QString::fromUtf8("属性中引用了外部实体");
    case XML_ERROR_MISPLACED_XML_PI: return QString::fromUtf8("XML声明不在开头");
    case XML_ERROR_UNKNOWN_ENCODING:
    case XML_ERROR_INCORRECT_ENCODING: return QString::fromUtf8("编码错误");
    case XML_ERROR_EXTERNAL_ENTITY_HANDLING: return QString::fromUtf8("引用了外部实体");
    case XML_ERROR_NOT_STANDALONE: return QString::fromUtf8("引用了外部文档类型定义");
    case XML_ERROR_ENTITY_DECLARED_IN_PE:
    case XML_ERROR_INCOMPLETE_PE:
    case XML_ERROR_FEATURE_REQUIRES_XML_DTD: return QString::fromUtf8("文档类型定义有误");
    case XML_ERROR_UNBOUND_PREFIX: return QString::fromUtf8("使用了未声明的命名空间前缀");
    case XML_ERROR_UNDECLARING_PREFIX: return QString::fromUtf8("取消了命名空间前缀的声明");
    case XML_ERROR_XML_DECL:
    case XML_ERROR_TEXT_DECL: return QString::fromUtf8("XML声明写法错误");
    case XML_ERROR_PUBLICID: return QString::fromUtf8("公共标识符含有不允许的字符");
    case XML_ERROR_RESERVED_PREFIX_XML:
    case XML_ERROR_RESERVED_PREFIX_XMLNS:
    case XML_ERROR_RESERVED_NAMESPACE_URI: return QString::fromUtf8("误用了保留的命名空间");
#if XML_MAJOR_VERSION > 2 || (XML_MAJOR_VERSION == 2 && XML_MINOR_VERSION >= 4)
    // Older Expat headers lack this enumerator, so the case compiles only from 2.4 on.
    case XML_ERROR_AMPLIFICATION_LIMIT_BREACH: return QString::fromUtf8("实体展开过多，疑为实体炸弹，拒绝读取");
#endif
    // XML_ERROR_NONE lands here as well, so code 0 also reads as malformed; ask for a text only
    // after a parse has failed.
    default:
        // The parser's own states (suspended, aborted, …) never end a parse we started; should
        // one come, the user still reads words, not a number.
        return QString::fromUtf8("格式不正确");
    }
}

} // namespace kx
