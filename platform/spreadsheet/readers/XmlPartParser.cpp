/*
 * Feeds a package part to Expat as its chunks arrive and turns Expat's C callbacks into the
 * virtual handlers of a derived class. parse() owns a State on its own stack and publishes it
 * through state_, so the static callbacks can store an exception there and stop the parser.
 * Control then returns through Expat to check(), which raises the stored exception, or Expat's own
 * error, with the part's name added.
 */
#include "platform/spreadsheet/readers/XmlPartParser.h"

#include "platform/core/base/Exception.h"
#include "platform/core/values/ShownValue.h"
#include "platform/core/xml/XmlErrorText.h"
#include "platform/spreadsheet/readers/ZipPackage.h"

#include <expat.h>

#include <cstring>
#include <exception>
#include <optional>

namespace kx::spreadsheet {

namespace {
// Expat joins namespace and local name with this character; XML 1.0 text cannot contain it, so it
// cannot occur inside either half.
constexpr char NamespaceSeparator = '\x01';
}

// Lives for one parse() call; the callbacks reach it through state_, which is null at other times.
struct XmlPartParser::State {
    XML_Parser parser = nullptr;
    std::exception_ptr error; // a handler's exception, rethrown once Expat has unwound
};

XmlPartParser::~XmlPartParser() = default;

std::string_view XmlPartParser::localName(const char* qualified)
{
    // The last separator ends the namespace: "urn:x\x01row" gives "row". A name without a
    // namespace has no separator and is returned whole.
    const char* sep = std::strrchr(qualified, NamespaceSeparator);
    return sep ? std::string_view(sep + 1) : std::string_view(qualified);
}

const char* XmlPartParser::attribute(Attributes attributes, std::string_view name)
{
    // Steps over name/value pairs up to the closing null; if two namespaces share a local name,
    // the first attribute listed wins.
    for (int i = 0; attributes[i]; i += 2)
        if (localName(attributes[i]) == name)
            return attributes[i + 1];
    return nullptr;
}

void XmlPartParser::fail(const QString& reason)
{
    // The bare reason is enough here, because check() adds the part's name when it catches this.
    throw Exception(reason);
}

// Handlers must not let exceptions cross Expat's C frames: keep the first and stop.
void XmlPartParser::onStart(void* self, const char* name, const char** attributes)
{
    auto* p = static_cast<XmlPartParser*>(self);
    try {
        p->startElement(localName(name), attributes);
    } catch (...) {
        p->state_->error = std::current_exception();
        XML_StopParser(p->state_->parser, XML_FALSE);
    }
}

void XmlPartParser::onEnd(void* self, const char* name)
{
    auto* p = static_cast<XmlPartParser*>(self);
    try {
        p->endElement(localName(name));
    } catch (...) {
        p->state_->error = std::current_exception();
        XML_StopParser(p->state_->parser, XML_FALSE);
    }
}

void XmlPartParser::onText(void* self, const char* text, int length)
{
    auto* p = static_cast<XmlPartParser*>(self);
    try {
        p->characters(std::string_view(text, static_cast<std::size_t>(length)));
    } catch (...) {
        p->state_->error = std::current_exception();
        XML_StopParser(p->state_->parser, XML_FALSE);
    }
}

void XmlPartParser::onSkippedEntity(void* self, const char* name, int)
{
    auto* p = static_cast<XmlPartParser*>(self);
    try {
        // This Expat handler returns nothing and so cannot refuse by status as the two lambdas in
        // parse() do; it throws into its own catch block, which stops the parser.
        p->fail(QStringLiteral("引用了未定义的实体“%1”").arg(shownValue(std::string_view(name))));
    } catch (...) {
        p->state_->error = std::current_exception();
        XML_StopParser(p->state_->parser, XML_FALSE);
    }
}

bool XmlPartParser::parse(ZipPackage& package, const QString& partName)
{
    State state;
    state.parser = XML_ParserCreateNS("UTF-8", NamespaceSeparator);
    if (!state.parser)
        package.fail(QStringLiteral("内存不足"));
    // Frees the parser on every way out, including exceptions thrown by check() or by the package
    // while reading.
    struct Freer {
        XML_Parser p;
        ~Freer() { XML_ParserFree(p); }
    } freer {state.parser};
    state_ = &state;
    struct Reset {
        State*& s;
        ~Reset() { s = nullptr; }
    } reset {state_};

    XML_SetUserData(state.parser, this);
    XML_SetElementHandler(state.parser, &XmlPartParser::onStart, &XmlPartParser::onEnd);
    XML_SetCharacterDataHandler(state.parser, &XmlPartParser::onText);
    // Workbook parts have no business with outside definitions: an entity that is not defined
    // in the part itself would silently read as empty text, so each such reference is refused.
    XML_SetNotStandaloneHandler(state.parser, [](void*) { return int(XML_STATUS_ERROR); });
    XML_SetExternalEntityRefHandler(state.parser, [](XML_Parser, const XML_Char*, const XML_Char*, const XML_Char*, const XML_Char*) {
        return int(XML_STATUS_ERROR);
    });
    XML_SetSkippedEntityHandler(state.parser, &XmlPartParser::onSkippedEntity);

    // The stored exception is looked at before the status: stopping the parser also makes
    // XML_Parse report an error, and that would hide the real reason behind a mere "aborted".
    // Exceptions of other types than Exception pass through unchanged.
    auto check = [&](XML_Status status) {
        if (state.error) {
            try {
                std::rethrow_exception(state.error);
            } catch (const Exception& e) {
                package.fail(QStringLiteral("部件“%1”：%2").arg(shownValue(partName), e.message()));
            }
        }
        if (status != XML_STATUS_OK)
            package.fail(QStringLiteral("部件“%1”第%2行XML格式错误：%3")
                             .arg(shownValue(partName))
                             .arg(XML_GetCurrentLineNumber(state.parser))
                             .arg(xmlErrorText(XML_GetErrorCode(state.parser))));
    };

    // An exception from check() leaves through package.read(), which ends the reading at the first
    // bad chunk.
    const bool found = package.read(partName, [&](std::string_view chunk) {
        check(XML_Parse(state.parser, chunk.data(), static_cast<int>(chunk.size()), XML_FALSE));
    });
    if (!found)
        return false;
    // The empty final call tells Expat that the input is over; only then does it report an
    // unclosed element or a part with no content.
    check(XML_Parse(state.parser, nullptr, 0, XML_TRUE));
    return true;
}

} // namespace kx::spreadsheet
