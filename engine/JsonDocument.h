// The JSON document layer: whole-file loading with or without a byte-order mark,
// read handles, write handles that build a document node by node, and atomic saves.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "framework/FwString.h"

using JsonValue = nlohmann::json;
using JsonDocumentPtr = std::shared_ptr<JsonValue>;

std::string ToUtf8(const CString& text);
// Reads up to the first zero byte.
CString FromUtf8(const std::string& bytes);
CString FromUtf8(const char* bytes, size_t length);

// The deepest nesting of arrays and objects a whole document may have. Real documents nest a
// few levels; a hostile one nested thousands deep would exhaust the stack of the code that
// walks, copies or writes it, so it is refused like a syntax error.
constexpr size_t kMaxJsonNesting = 256;
// True when no array or object of the JSON text lies deeper than maxDepth (brackets inside
// strings do not count). Reads the text once, without recursion.
bool IsJsonNestingWithin(const char* begin, const char* end, size_t maxDepth = kMaxJsonNesting);
// Parses the whole text of a document (a leading UTF-8 byte-order mark skipped) into value; false
// when it is no JSON or nests deeper than kMaxJsonNesting. Never throws.
bool ParseJsonText(const std::string& text, JsonValue& value);

// Empty pointer on any failure (a document nested deeper than kMaxJsonNesting among them);
// never throws.
JsonDocumentPtr LoadJsonFile(const CString& path);

// Read handle.
struct JsonView {
    JsonDocumentPtr document;
    const JsonValue* node = nullptr;

    bool IsValid() const { return node != nullptr; }
    bool IsObject() const { return node && node->is_object(); }
    // Null when the node is null, not an object, or has no such member.
    const JsonValue* FindMember(const char* key) const;
};

JsonView OpenJsonDocument(const CString& path);

// Readers take a member only when it has the expected JSON type, else the default.
// A floating-point number never counts as a number.
const JsonValue* JsonFindMember(const JsonValue* object, const char* key);
CString JsonReadString(const JsonValue* object, const char* key, const CString& fallback = CString());
bool JsonReadBool(const JsonValue* object, const char* key, bool fallback);
int64_t JsonReadInt64(const JsonValue* object, const char* key, int64_t fallback);
// A JSON value as integer: signed or unsigned integers only (unsigned above the signed range clamps).
bool JsonGetInt64(const JsonValue& value, int64_t& out);

// Write handle: a JSON pointer into a shared document, resolved again on every use.
struct JsonNodeRef {
    JsonDocumentPtr document;
    std::vector<std::string> path;  // reference tokens, unescaped

    bool IsEmpty() const { return !document; }
    // Null for an empty handle; throws the JSON library's out-of-range error when the path no longer resolves.
    JsonValue* Resolve() const;
    JsonNodeRef EnsureObject(const std::string& key) const;
    JsonNodeRef EnsureArray(const std::string& key) const;
    JsonNodeRef AppendObject() const;
    // The pointer text ("/a~1b/0"), for tests and messages.
    std::string PointerText() const;

    // Members are written only when the handle resolves to an object.
    void SetString(const char* key, const CString& value) const;
    void SetInt64(const char* key, int64_t value) const;
    void SetBool(const char* key, bool value) const;

    bool SaveAtomic(const CString& path) const;
};

JsonNodeRef NewJsonDocument();
std::string EscapeJsonPointerToken(const std::string& key);

// Pretty-printed (2 spaces), UTF-8 with byte-order mark; false on any failure.
bool WriteJsonFile(const JsonValue* value, const CString& path);
// The exact bytes WriteJsonFile writes after the byte-order mark; false when the text is not valid UTF-8.
bool SerializeJson(const JsonValue& value, std::string& out);
