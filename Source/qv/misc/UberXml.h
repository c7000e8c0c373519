#pragma once
// The engine's only XML reader: a one-pass callback tokenizer over a document
// held in memory. It builds no tree and copies no names or values; handlers get
// pointer-and-length spans into the caller's data.
//
// Dialect (kept permissive on purpose, every data file of the game relies on it):
// - the document must start with a head (up to the first ">") holding "xml";
//   "utf-8" or "UTF-8" in it switches the quote scan to whole UTF-8 sequences;
// - name characters are ASCII letters, digits and "_" only ("my-name" reads as
//   "my", the rest of the tag as attributes);
// - attribute values in single or double quotes, the "=" is optional;
// - comments "<!-- -->"; other "<!" / "<?" forms read as elements;
// - entities "&lt;" "&gt;" "&amp;" "&quot;" "&apos;" and "&#xH;" / "&#xHH;";
//   anything else after "&" stays literal;
// - the closing tag's name is not compared with the element's name;
// - text is reported only for leaves (no child element, no comment inside).
//
// Every scan stops at the end of the data; nesting deeper than
// UberXMLMaxDepth ends the call with false.
#include <cstddef>
#include <cstdint>

namespace qv {
namespace misc {

/// Bytes of the document: pointer to the first byte and a length in bytes.
/// Not zero-terminated (except a decoded text, which is followed by a zero byte).
/// Valid only during the handler call.
struct UberXMLSpan
{
    const char* ptr;
    size_t len;
};

/// One open element. The parser never touches `user`: the handlers keep their
/// own per-element state there (pointer-sized words).
struct UberXMLNode
{
    UberXMLSpan name;
    void* user[3];
    /// Character content: set after the start tag's ">", ptr cleared as soon as a
    /// child element or a comment begins, length given at the closing tag.
    UberXMLSpan text;
};

/// Depth of the node stack: a document nested this deep is read, deeper fails.
enum { UberXMLMaxDepth = 64 };

/// How a call ended (the return value alone cannot tell a cut document).
enum class UberXMLStatus
{
    Complete,  ///< read to the end, every element closed
    Truncated, ///< the data ended with elements still open, or inside a tag, value or comment
    NoHead,    ///< no ">" at all, or a head without "xml": no handler was called
    Malformed, ///< head over 255 bytes, closing tag with no open element, "/" not before ">"
    TooDeep,   ///< more than UberXMLMaxDepth open elements
};

/// `index` is the element's record in `nodes` (its number of open ancestors).
typedef void (*UberXMLElementHandler)(void* user, UberXMLNode* nodes, int index);
/// Called once per attribute in document order; the value is already decoded.
typedef void (*UberXMLAttributeHandler)(void* user, UberXMLNode* nodes, int index,
                                        const UberXMLSpan& name, const UberXMLSpan& value, bool utf8);
/// The element's text is nodes[index].text (decoded, zero-terminated when it held entities).
typedef void (*UberXMLTextHandler)(void* user, UberXMLNode* nodes, int index, bool utf8);

/// Reads the document and reports it to the handlers (any of them may be null):
/// onElementStart after the name, onAttribute per attribute, onStartTagEnd at the
/// start tag's "/" or ">", onElementEnd at "/>" or at the closing tag (after
/// onText), onText at the closing tag of a leaf.
/// Returns true when the data was read to its end (elements may still be open:
/// see `status`), false when there was no usable head or the document is
/// malformed or ends inside a construct; handlers already called stay called.
/// `status`, when given, receives the precise outcome. Reentrant.
bool UberXMLParse(const char* _data, size_t _amount, void* user,
                  UberXMLElementHandler onElementStart,
                  UberXMLAttributeHandler onAttribute,
                  UberXMLElementHandler onStartTagEnd,
                  UberXMLElementHandler onElementEnd,
                  UberXMLTextHandler onText,
                  UberXMLStatus* status = nullptr);

/// Text of a status for log lines ("complete", "truncated", ...).
const char* UberXMLStatusText(UberXMLStatus status);

} // namespace misc
} // namespace qv
