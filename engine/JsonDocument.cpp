/*
 * Carries JSON between files and memory: loading reads raw bytes, checks nesting, parses and hands
 * out a shared document, and saving serializes to a temporary file that then replaces the target.
 * Readers fall back to the caller's default when a member is absent or has another type. Writers
 * hold a shared document plus a path of keys and look the node up again for each call, so handles
 * stay usable while the tree grows. Text is UTF-8 inside the tree and is converted where a CString
 * enters or leaves.
 */
#include "engine/JsonDocument.h"

#include <windows.h>

#include <limits>

#include "engine/Paths.h"
#include "framework/FwFile.h"

// The first call measures and the second fills a buffer of exactly that size. Passing the length
// explicitly keeps a terminating zero out of both the count and the result.
std::string ToUtf8(const CString& text) {
    if (text.IsEmpty()) return std::string();
    const int needed = WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), nullptr, 0, nullptr, nullptr);
    if (needed <= 0) return std::string();
    std::string out(static_cast<size_t>(needed), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.GetString(), text.GetLength(), out.data(), needed, nullptr, nullptr);
    return out;
}

CString FromUtf8(const char* bytes, size_t length) {
    if (!bytes) return CString();
    size_t n = 0;
    while (n < length && bytes[n] != '\0') ++n;
    if (n == 0) return CString();
    const int needed = MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), nullptr, 0);
    if (needed <= 0) return CString();
    std::wstring out(static_cast<size_t>(needed), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, bytes, static_cast<int>(n), out.data(), needed);
    return CString(std::move(out));
}

CString FromUtf8(const std::string& bytes) { return FromUtf8(bytes.data(), bytes.size()); }

namespace {

// Another thread of the program may be reading the target at this moment (the read queue
// reads definitions for the plan cards and the start-up checks), and a replace fails while
// any handle is open on it: under Wine even with FILE_SHARE_DELETE, on Windows with virus
// scanners and indexers. Such readers let go within milliseconds, so the replace is retried
// for about a second before it counts as failed.
bool ReplaceWithRetries(const CString& from, const CString& to) {
    // Forty attempts have 39 pauses of 25 ms between them, about 975 ms of waiting; the calling
    // thread is blocked for that time.
    constexpr int kAttempts = 40;
    constexpr DWORD kPauseMs = 25;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExW(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return true;
        // Must be read before GetFileAttributesW, which can replace the thread's last error; the
        // saved code decides about a retry and is restored for the caller.
        const DWORD error = GetLastError();
        // A folder or a read-only file in the target's place never lets go.
        const DWORD target = GetFileAttributesW(to);
        const bool lasting = target != INVALID_FILE_ATTRIBUTES &&
                             (target & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
        if ((error != ERROR_ACCESS_DENIED && error != ERROR_SHARING_VIOLATION) || lasting || attempt >= kAttempts) {
            SetLastError(error);
            return false;
        }
        Sleep(kPauseMs);
    }
}

}  // namespace

// Counts open brackets only and does not check syntax: a stray closer at depth 0 is ignored and
// mismatched pairs pass, since the parser judges those. With maxDepth 2, "[[1]]" passes, while
// "[[[1]]]" fails at the third bracket.
bool IsJsonNestingWithin(const char* begin, const char* end, size_t maxDepth) {
    size_t depth = 0;
    bool inString = false;
    for (const char* p = begin; p < end; ++p) {
        const char c = *p;
        if (inString) {
            if (c == '\\') ++p;  // the escaped character cannot end the string
            else if (c == '"') inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > maxDepth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

bool ParseJsonText(const std::string& text, JsonValue& value) {
    try {
        size_t offset = 0;
        if (text.size() > 2 && static_cast<unsigned char>(text[0]) == 0xEF &&
            static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF) {
            offset = 3;
        }
        // Runs before the parse so that a too deep tree is never built; value is then left as it
        // was.
        if (!IsJsonNestingWithin(text.data() + offset, text.data() + text.size())) return false;
        // Syntax errors come back as a discarded value instead of an exception. The surrounding
        // try is still needed for others, such as exhausted memory.
        value = JsonValue::parse(text.begin() + static_cast<std::ptrdiff_t>(offset), text.end(), nullptr,
                                 /*allow_exceptions=*/false, /*ignore_comments=*/false);
        return !value.is_discarded();
    } catch (...) {
        return false;
    }
}

JsonDocumentPtr LoadJsonFile(const CString& path) {
    try {
        CFile file;
        if (!file.Open(ToExtendedLengthPath(path), CFile::modeRead | CFile::shareDenyNone | CFile::typeBinary)) {
            return nullptr;
        }
        const ULONGLONG length = file.GetLength();
        // Sizes from 2 GiB up are refused before the buffer is allocated, which also keeps the
        // remaining byte count within the UINT that Read takes.
        if (length >= 2147483648ULL) return nullptr;
        std::string buffer(static_cast<size_t>(length), '\0');
        size_t done = 0;
        while (done < buffer.size()) {
            const UINT read = file.Read(buffer.data() + done, static_cast<UINT>(buffer.size() - done));
            if (read == 0) break;
            done += read;
        }
        // If the file got shorter after its length was taken, the loop stops at a zero read; the
        // unread zero bytes are cut off here so the parser does not see them.
        buffer.resize(done);
        JsonValue value;
        if (!ParseJsonText(buffer, value)) return nullptr;
        return std::make_shared<JsonValue>(std::move(value));
    } catch (...) {
        return nullptr;
    }
}

const JsonValue* JsonView::FindMember(const char* key) const { return JsonFindMember(node, key); }

JsonView OpenJsonDocument(const CString& path) {
    JsonView view;
    view.document = LoadJsonFile(path);
    // The node points into the document that the same view shares ownership of, so it must not
    // outlive the last holder. A file containing just null still gives a valid view, though not an
    // object.
    if (view.document) view.node = view.document.get();
    return view;
}

const JsonValue* JsonFindMember(const JsonValue* object, const char* key) {
    if (!object || !object->is_object() || !key) return nullptr;
    const auto it = object->find(key);
    return it == object->end() ? nullptr : &*it;
}

// An existing empty string is returned as empty; the fallback applies only to a missing or
// non-string member.
CString JsonReadString(const JsonValue* object, const char* key, const CString& fallback) {
    const JsonValue* member = JsonFindMember(object, key);
    if (!member || !member->is_string()) return fallback;
    return FromUtf8(member->get_ref<const std::string&>());
}

bool JsonReadBool(const JsonValue* object, const char* key, bool fallback) {
    const JsonValue* member = JsonFindMember(object, key);
    if (!member || !member->is_boolean()) return fallback;
    return member->get<bool>();
}

bool JsonGetInt64(const JsonValue& value, int64_t& out) {
    // Has to come first, because the library's is_number_integer is also true for unsigned values.
    // 9223372036854775808, one above the signed maximum, becomes 9223372036854775807 here instead
    // of turning negative.
    if (value.is_number_unsigned()) {
        const uint64_t v = value.get<uint64_t>();
        out = v > static_cast<uint64_t>((std::numeric_limits<int64_t>::max)()) ? (std::numeric_limits<int64_t>::max)()
                                                                               : static_cast<int64_t>(v);
        return true;
    }
    if (value.is_number_integer()) {
        out = value.get<int64_t>();
        return true;
    }
    return false;
}

int64_t JsonReadInt64(const JsonValue* object, const char* key, int64_t fallback) {
    const JsonValue* member = JsonFindMember(object, key);
    int64_t value = 0;
    if (!member || !JsonGetInt64(*member, value)) return fallback;
    return value;
}

// One pass over the original characters means an escape just written is not escaped again: "a/b~c"
// becomes "a~1b~0c".
std::string EscapeJsonPointerToken(const std::string& key) {
    std::string out;
    for (const char c : key) {
        if (c == '~') out += "~0";
        else if (c == '/') out += "~1";
        else out += c;
    }
    return out;
}

std::string JsonNodeRef::PointerText() const {
    std::string text;
    for (const auto& token : path) text += "/" + EscapeJsonPointerToken(token);
    return text;
}

JsonValue* JsonNodeRef::Resolve() const {
    if (!document) return nullptr;
    if (path.empty()) return document.get();
    // Uses at() so that a missing member throws; looking up a path must not create nodes.
    return &document->at(JsonValue::json_pointer(PointerText()));
}

JsonNodeRef NewJsonDocument() {
    JsonNodeRef ref;
    ref.document = std::make_shared<JsonValue>(JsonValue::object());
    return ref;
}

namespace {

// Turns a path that no longer resolves into null, so the building methods do nothing or return an
// empty handle instead of throwing for it.
JsonValue* ResolveQuietly(const JsonNodeRef& ref) {
    try {
        return ref.Resolve();
    } catch (...) {
        return nullptr;
    }
}

JsonNodeRef EnsureMember(const JsonNodeRef& ref, const std::string& key, bool wantArray) {
    JsonValue* node = ResolveQuietly(ref);
    if (!node || !node->is_object()) return JsonNodeRef();
    // Indexing inserts a null member when the key is absent, and the next line turns it into the
    // wanted container. An existing container of the right kind keeps its contents; a value of
    // another type is replaced and lost.
    JsonValue& member = (*node)[key];
    if (wantArray ? !member.is_array() : !member.is_object()) member = wantArray ? JsonValue::array() : JsonValue::object();
    JsonNodeRef child;
    child.document = ref.document;
    child.path = ref.path;
    // The child is described by its path, not by the address of member, because later insertions
    // into an array may move its elements.
    child.path.push_back(key);
    return child;
}

template <typename T>
void SetMember(const JsonNodeRef& ref, const char* key, T&& value) {
    JsonValue* node = ResolveQuietly(ref);
    if (node && node->is_object() && key) (*node)[key] = std::forward<T>(value);
}

}  // namespace

JsonNodeRef JsonNodeRef::EnsureObject(const std::string& key) const { return EnsureMember(*this, key, false); }

JsonNodeRef JsonNodeRef::EnsureArray(const std::string& key) const { return EnsureMember(*this, key, true); }

JsonNodeRef JsonNodeRef::AppendObject() const {
    JsonValue* node = ResolveQuietly(*this);
    if (!node || !node->is_array()) return JsonNodeRef();
    node->push_back(JsonValue::object());
    JsonNodeRef child;
    child.document = document;
    child.path = path;
    // The index is taken after the push: appending to an array of two gives size 3 and token "2".
    // The handle names a position, so removing an earlier element would make it refer to a
    // different one.
    child.path.push_back(std::to_string(node->size() - 1));
    return child;
}

void JsonNodeRef::SetString(const char* key, const CString& value) const { SetMember(*this, key, ToUtf8(value)); }

void JsonNodeRef::SetInt64(const char* key, int64_t value) const { SetMember(*this, key, value); }

void JsonNodeRef::SetBool(const char* key, bool value) const { SetMember(*this, key, value); }

bool SerializeJson(const JsonValue& value, std::string& out) {
    try {
        // Strict handling throws on a string that is not valid UTF-8, which makes the call return
        // false instead of altering the text.
        out = value.dump(2, ' ', false, JsonValue::error_handler_t::strict);
        return true;
    } catch (...) {
        return false;
    }
}

bool WriteJsonFile(const JsonValue* value, const CString& path) {
    SetLastError(ERROR_SUCCESS);  // a failure that is no system call's leaves no error behind
    if (!value) return false;
    try {
        std::string text;
        // Serializing comes before the file is opened, because modeCreate empties an existing
        // file; a document that cannot be serialized leaves it untouched.
        if (!SerializeJson(*value, text)) return false;
        CFile file;
        if (!file.Open(ToExtendedLengthPath(path), CFile::modeCreate | CFile::modeWrite | CFile::shareExclusive |
                                                       CFile::typeBinary)) {
            return false;
        }
        static const unsigned char bom[3] = {0xEF, 0xBB, 0xBF};
        file.Write(bom, 3);
        size_t done = 0;
        while (done < text.size()) {
            // Write takes a UINT count, so the text goes out in pieces of at most 1 GiB; 2.5 GiB
            // would take three writes.
            const size_t chunk = (std::min)(text.size() - done, static_cast<size_t>(1) << 30);
            file.Write(text.data() + done, static_cast<UINT>(chunk));
            done += chunk;
        }
        file.Flush();
        file.Close();
        return true;
    } catch (const CFileException& e) {
        // By now unwinding has destroyed the file object, so its clean-up cannot overwrite the
        // code set here.
        SetLastError(e.m_lOsError);  // for the caller's message: a full disk reads as one
        return false;
    } catch (...) {
        return false;
    }
}

bool JsonNodeRef::SaveAtomic(const CString& path) const {
    if (!document) return false;
    // The temporary file sits in the target's own folder, so the final move stays a rename on one
    // volume. Until that move succeeds, the earlier target keeps its contents.
    const CString temp = path + L".tmp";
    const CString extendedTemp = ToExtendedLengthPath(temp);
    // A failed write removes its partial temporary file, so nothing half-written is left beside the
    // target; the failure's system error stays for the caller.
    auto discard = [&] {
        // Saved first because DeleteFileW sets its own error, for instance when the temporary file
        // was never created.
        const DWORD code = GetLastError();
        DeleteFileW(extendedTemp);
        SetLastError(code);
        return false;
    };
    if (!WriteJsonFile(document.get(), temp)) return discard();
    if (!ReplaceWithRetries(extendedTemp, ToExtendedLengthPath(path))) return discard();
    return true;
}
