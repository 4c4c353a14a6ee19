// The object hash of a manifest entry: "sha256:" followed by the 64 hexadecimal digits that name
// the object file. Anything else must never be turned into a path inside the object store.
#pragma once

#include "framework/FwString.h"

inline bool IsHexDigitText(const CString& text) {
    for (int i = 0; i < text.GetLength(); ++i) {
        const wchar_t ch = text[i];
        if (!((ch >= L'0' && ch <= L'9') || (ch >= L'a' && ch <= L'f') || (ch >= L'A' && ch <= L'F'))) return false;
    }
    return true;
}

// True for "sha256:" + exactly 64 hex digits (either case); hex receives the digits lower-cased.
inline bool GetObjectHex(const CString& hash, CString& hex) {
    static const wchar_t kPrefix[] = L"sha256:";
    constexpr int kPrefixLength = 7;
    if (hash.GetLength() != kPrefixLength + 64 || hash.Left(kPrefixLength) != kPrefix) return false;
    CString digits = hash.Mid(kPrefixLength);
    if (!IsHexDigitText(digits)) return false;
    digits.MakeLower();
    hex = digits;
    return true;
}
