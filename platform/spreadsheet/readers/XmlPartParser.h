#pragma once

#include <QString>
#include <string>
#include <string_view>

namespace kx::spreadsheet {

class ZipPackage;

// Streams one XML part of a package through Expat, chunk by chunk as it is inflated, and
// hands its elements to the handlers with the namespace stripped from the names (the
// transitional and strict dialects of a format differ only in namespaces). Malformed XML,
// and a reference to an entity the part does not define itself (external, undefined or
// behind an outside document type definition), raises kx::Exception naming the file, the
// part, the line and the reason.
class XmlPartParser {
public:
    virtual ~XmlPartParser();

    // Returns false when the part does not exist.
    bool parse(ZipPackage& package, const QString& partName);

protected:
    // Attributes as Expat gives them: name, value, name, value, ..., null; names carry their
    // namespace before a '\x01'.
    using Attributes = const char**;
    virtual void startElement(std::string_view localName, Attributes attributes) = 0;
    virtual void endElement(std::string_view localName) = 0;
    virtual void characters(std::string_view text) {}

    // The value of the attribute with that local name (any namespace), or null.
    static const char* attribute(Attributes attributes, std::string_view localName);
    // Stops the parse with a reason that the caller sees in the exception.
    [[noreturn]] void fail(const QString& reason);

private:
    static std::string_view localName(const char* qualified);
    static void onStart(void* self, const char* name, const char** attributes);
    static void onEnd(void* self, const char* name);
    static void onText(void* self, const char* text, int length);
    static void onSkippedEntity(void* self, const char* name, int isParameterEntity);

    struct State;
    State* state_ = nullptr;
};

} // namespace kx::spreadsheet
