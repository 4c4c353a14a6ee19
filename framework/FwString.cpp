#include "framework/FwString.h"

#include <cstdint>
#include <cstdio>
#include <cwctype>

namespace {

// Plain arithmetic instead of towlower keeps the result independent of the C locale.
wchar_t FoldAscii(wchar_t c) { return (c >= L'A' && c <= L'Z') ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

// A null set has no members, so trimming with one changes nothing. The scan stops at the
// terminator before comparing it, so NUL is never a member.
bool InSet(wchar_t c, const wchar_t* set) {
    for (const wchar_t* p = set; p && *p; ++p) {
        if (*p == c) return true;
    }
    return false;
}

// Pads 'body' (with its sign or prefix already split off) to the field width.
void AppendField(std::wstring& out, const std::wstring& prefix, const std::wstring& body, int width, bool leftAlign,
                 bool zeroPad) {
    // The prefix counts towards the width: "-" with "42" in a width of 6 leaves a pad of 3. Text
    // longer than the width is never cut.
    const int length = static_cast<int>(prefix.size() + body.size());
    const int pad = width > length ? width - length : 0;
    // Left alignment is tested first, so it wins when both flags are set, as in C.
    if (leftAlign) {
        out += prefix;
        out += body;
        out.append(static_cast<size_t>(pad), L' ');
    } else if (zeroPad) {
        // The zeros go between prefix and digits: -42 in a width of 6 becomes -00042, not 000-42.
        out += prefix;
        out.append(static_cast<size_t>(pad), L'0');
        out += body;
    } else {
        out.append(static_cast<size_t>(pad), L' ');
        out += prefix;
        out += body;
    }
}

std::wstring Digits(uint64_t value, unsigned base, bool upper) {
    const wchar_t* digits = upper ? L"0123456789ABCDEF" : L"0123456789abcdef";
    std::wstring text;
    // The body runs once even for zero, which therefore gives "0" and not empty text. Remainders
    // come lowest digit first, so each goes in front: 26 in base 16 yields a, then 1, hence "1a".
    do {
        text.insert(text.begin(), digits[value % base]);
        value /= base;
    } while (value != 0);
    return text;
}

std::wstring Widen(const char* text) {
    if (!text) return L"(null)";
    std::wstring out;
    // With a source length of -1 the count includes the terminating NUL, which the last resize
    // drops again. A count of 0 means failure and 1 means empty text; both return an empty string.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed > 1) {
        out.resize(static_cast<size_t>(needed));
        MultiByteToWideChar(CP_ACP, 0, text, -1, out.data(), needed);
        out.resize(static_cast<size_t>(needed - 1));
    }
    return out;
}

// Argument size taken from the length modifier. It selects the type va_arg reads, so it has to
// match what the caller passed, or the later arguments are read wrongly too.
enum class Size { Default, Short, Char, Long, LongLong, SizeT, IntMax, PtrDiff };

// One conversion of a format text: its flags, width, precision and length modifier, and the
// conversion letter (0 when the format ends inside the conversion).
struct Conversion {
    bool leftAlign = false, zeroPad = false, plus = false, space = false, alt = false;
    int width = 0;
    int precision = -1;
    Size size = Size::Default;
    bool narrowText = false, wideText = false;
    wchar_t conv = 0;
};

void ParseFlags(const wchar_t*& p, Conversion& c) {
    for (;; ++p) {
        if (*p == L'-') c.leftAlign = true;
        else if (*p == L'0') c.zeroPad = true;
        else if (*p == L'+') c.plus = true;
        else if (*p == L' ') c.space = true;
        else if (*p == L'#') c.alt = true;
        else break;
    }
}

void ParseWidth(const wchar_t*& p, Conversion& c, va_list& args) {
    if (*p == L'*') {
        c.width = va_arg(args, int);
        if (c.width < 0) {
            c.leftAlign = true;
            c.width = -c.width;
        }
        ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') c.width = c.width * 10 + (*p++ - L'0');
    }
}

void ParsePrecision(const wchar_t*& p, Conversion& c, va_list& args) {
    if (*p != L'.') return;
    ++p;
    c.precision = 0;
    if (*p == L'*') {
        c.precision = va_arg(args, int);
        ++p;
    } else {
        while (*p >= L'0' && *p <= L'9') c.precision = c.precision * 10 + (*p++ - L'0');
    }
}

// The length modifiers of both conventions: I64, I32, I, ll, hh, l, h, w, z, j and t.
void ParseSize(const wchar_t*& p, Conversion& c) {
    if (p[0] == L'I' && p[1] == L'6' && p[2] == L'4') {
        c.size = Size::LongLong;
        p += 3;
    } else if (p[0] == L'I' && p[1] == L'3' && p[2] == L'2') {
        p += 3;
    } else if (*p == L'I') {
        c.size = Size::SizeT;
        ++p;
    } else if (p[0] == L'l' && p[1] == L'l') {
        c.size = Size::LongLong;
        p += 2;
    } else if (p[0] == L'h' && p[1] == L'h') {
        c.size = Size::Char;
        p += 2;
    } else if (*p == L'l') {
        c.size = Size::Long;
        c.wideText = true;
        ++p;
    } else if (*p == L'h') {
        c.size = Size::Short;
        c.narrowText = true;
        ++p;
    } else if (*p == L'w') {
        c.wideText = true;
        ++p;
    } else if (*p == L'z') {
        c.size = Size::SizeT;
        ++p;
    } else if (*p == L'j') {
        c.size = Size::IntMax;
        ++p;
    } else if (*p == L't') {
        c.size = Size::PtrDiff;
        ++p;
    }
}

// Reads the conversion that starts just after its '%', up to and including its letter.
Conversion ParseConversion(const wchar_t*& p, va_list& args) {
    Conversion c;
    ParseFlags(p, c);
    ParseWidth(p, c, args);
    ParsePrecision(p, c, args);
    ParseSize(p, c);
    c.conv = *p;
    if (c.conv) ++p;
    return c;
}

void AppendSigned(std::wstring& out, Conversion c, va_list& args) {
    int64_t v = 0;
    switch (c.size) {
    case Size::LongLong: v = va_arg(args, long long); break;
    case Size::Long: v = va_arg(args, long); break;
    case Size::SizeT:
    case Size::PtrDiff: v = static_cast<int64_t>(va_arg(args, ptrdiff_t)); break;
    case Size::IntMax: v = va_arg(args, intmax_t); break;
    case Size::Short: v = static_cast<short>(va_arg(args, int)); break;
    case Size::Char: v = static_cast<signed char>(va_arg(args, int)); break;
    default: v = va_arg(args, int); break;
    }
    const uint64_t magnitude = v < 0 ? (0 - static_cast<uint64_t>(v)) : static_cast<uint64_t>(v);
    std::wstring body = Digits(magnitude, 10, false);
    if (c.precision >= 0) {
        c.zeroPad = false;
        if (static_cast<int>(body.size()) < c.precision) body.insert(0, static_cast<size_t>(c.precision) - body.size(), L'0');
        if (c.precision == 0 && v == 0) body.clear();
    }
    std::wstring sign = v < 0 ? L"-" : (c.plus ? L"+" : (c.space ? L" " : L""));
    AppendField(out, sign, body, c.width, c.leftAlign, c.zeroPad);
}

void AppendUnsigned(std::wstring& out, Conversion c, va_list& args) {
    uint64_t v = 0;
    switch (c.size) {
    case Size::LongLong: v = va_arg(args, unsigned long long); break;
    case Size::Long: v = va_arg(args, unsigned long); break;
    case Size::SizeT:
    case Size::PtrDiff: v = va_arg(args, size_t); break;
    case Size::IntMax: v = va_arg(args, uintmax_t); break;
    case Size::Short: v = static_cast<unsigned short>(va_arg(args, unsigned int)); break;
    case Size::Char: v = static_cast<unsigned char>(va_arg(args, unsigned int)); break;
    default: v = va_arg(args, unsigned int); break;
    }
    const unsigned base = c.conv == L'o' ? 8 : (c.conv == L'u' ? 10 : 16);
    std::wstring body = Digits(v, base, c.conv == L'X');
    if (c.precision >= 0) {
        c.zeroPad = false;
        if (static_cast<int>(body.size()) < c.precision) body.insert(0, static_cast<size_t>(c.precision) - body.size(), L'0');
        if (c.precision == 0 && v == 0) body.clear();
    }
    std::wstring prefix;
    if (c.alt && v != 0) prefix = c.conv == L'o' ? L"0" : (c.conv == L'x' ? L"0x" : (c.conv == L'X' ? L"0X" : L""));
    AppendField(out, prefix, body, c.width, c.leftAlign, c.zeroPad);
}

void AppendPointer(std::wstring& out, const Conversion& c, va_list& args) {
    const uintptr_t v = reinterpret_cast<uintptr_t>(va_arg(args, void*));
    std::wstring body = Digits(v, 16, true);
    body.insert(0, sizeof(void*) * 2 - (body.size() < sizeof(void*) * 2 ? body.size() : sizeof(void*) * 2), L'0');
    AppendField(out, L"", body, c.width, c.leftAlign, false);
}

// %c is wide and %C narrow, as in the Microsoft functions; h and l/w choose explicitly.
void AppendCharacter(std::wstring& out, const Conversion& c, va_list& args) {
    const int v = va_arg(args, int);
    std::wstring body;
    const bool narrow = (c.conv == L'C' && !c.wideText) || c.narrowText;
    if (narrow) {
        const char ch[2] = {static_cast<char>(v), 0};
        body = Widen(ch);
    } else {
        body.assign(1, static_cast<wchar_t>(v));
    }
    AppendField(out, L"", body, c.width, c.leftAlign, false);
}

// %s is wide and %S narrow, as in the Microsoft functions; h and l/w choose explicitly.
void AppendText(std::wstring& out, const Conversion& c, va_list& args) {
    const bool narrow = (c.conv == L'S' && !c.wideText) || c.narrowText;
    std::wstring body;
    if (narrow) {
        body = Widen(va_arg(args, const char*));
    } else {
        const wchar_t* text = va_arg(args, const wchar_t*);
        body = text ? text : L"(null)";
    }
    if (c.precision >= 0 && static_cast<int>(body.size()) > c.precision) body.resize(static_cast<size_t>(c.precision));
    AppendField(out, L"", body, c.width, c.leftAlign, false);
}

void AppendFloat(std::wstring& out, const Conversion& c, va_list& args) {
    const double v = va_arg(args, double);
    // The narrow C formatter handles floating point the same on every runtime.
    char conversion[32];
    int n = 0;
    conversion[n++] = '%';
    if (c.leftAlign) conversion[n++] = '-';
    if (c.zeroPad) conversion[n++] = '0';
    if (c.plus) conversion[n++] = '+';
    if (c.space) conversion[n++] = ' ';
    if (c.alt) conversion[n++] = '#';
    conversion[n++] = '*';
    conversion[n++] = '.';
    conversion[n++] = '*';
    conversion[n++] = static_cast<char>(c.conv);
    conversion[n] = 0;
    char buffer[512];
    const int written = std::snprintf(buffer, sizeof buffer, conversion, c.width, c.precision < 0 ? 6 : c.precision, v);
    if (written > 0) {
        for (int i = 0; i < written && i < static_cast<int>(sizeof buffer) - 1; ++i) out += static_cast<wchar_t>(buffer[i]);
    }
}

void AppendConversion(std::wstring& out, const Conversion& c, va_list& args) {
    switch (c.conv) {
    case L'd':
    case L'i': AppendSigned(out, c, args); break;
    case L'u':
    case L'x':
    case L'X':
    case L'o': AppendUnsigned(out, c, args); break;
    case L'p': AppendPointer(out, c, args); break;
    case L'c':
    case L'C': AppendCharacter(out, c, args); break;
    case L's':
    case L'S': AppendText(out, c, args); break;
    case L'f':
    case L'F':
    case L'e':
    case L'E':
    case L'g':
    case L'G':
    case L'a':
    case L'A': AppendFloat(out, c, args); break;
    case L'n':
        (void)va_arg(args, void*);  // never written
        break;
    default:
        out += L'%';
        out += c.conv;
        break;
    }
}

void FormatInto(std::wstring& out, const wchar_t* format, va_list args) {
    if (!format) return;
    // One list that every step advances through a reference, so that each takes the next
    // argument where the one before stopped.
    va_list rest;
    va_copy(rest, args);
    const wchar_t* p = format;
    while (*p) {
        if (*p != L'%') {
            out += *p++;
            continue;
        }
        ++p;
        if (*p == L'%') {
            out += L'%';
            ++p;
            continue;
        }
        const Conversion c = ParseConversion(p, rest);
        if (!c.conv) break;
        AppendConversion(out, c, rest);
    }
    va_end(rest);
}

}  // namespace

// Null compares as empty text. Only the sign of the result carries meaning.
int CString::Compare(const wchar_t* other) const { return m_s.compare(other ? other : L""); }

int CString::CompareNoCase(const wchar_t* other) const {
    const wchar_t* a = m_s.c_str();
    const wchar_t* b = other ? other : L"";
    for (;; ++a, ++b) {
        const wchar_t ca = FoldAscii(*a), cb = FoldAscii(*b);
        // A NUL on one side only also counts as a difference, so a shorter text sorts before a
        // longer one that starts with it, and neither pointer runs past its end.
        if (ca != cb) return ca < cb ? -1 : 1;
        if (!ca) return 0;
    }
}

// A count beyond the end is fine, since substr stops at the end of the text.
CString CString::Left(int count) const {
    if (count <= 0) return CString();
    return CString(m_s.substr(0, static_cast<size_t>(count)));
}

CString CString::Right(int count) const {
    if (count <= 0) return CString();
    // This check also protects the subtraction below, which would wrap for a count larger than the
    // size.
    if (count >= GetLength()) return *this;
    return CString(m_s.substr(m_s.size() - static_cast<size_t>(count)));
}

CString CString::Mid(int first) const {
    if (first < 0) first = 0;
    if (first >= GetLength()) return CString();
    return CString(m_s.substr(static_cast<size_t>(first)));
}

CString CString::Mid(int first, int count) const {
    // A negative first moves to 0 without shortening count: Mid(-2, 3) returns the first three
    // characters.
    if (first < 0) first = 0;
    if (count <= 0 || first >= GetLength()) return CString();
    return CString(m_s.substr(static_cast<size_t>(first), static_cast<size_t>(count)));
}

int CString::Find(wchar_t ch, int start) const {
    if (start < 0 || start >= GetLength()) return -1;
    const size_t at = m_s.find(ch, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Find(const wchar_t* sub, int start) const {
    // Unlike the character search, start may equal the length here, so an empty sub is found at
    // the very end: 3 in "abc".
    if (!sub || start < 0 || start > GetLength()) return -1;
    const size_t at = m_s.find(sub, static_cast<size_t>(start));
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::ReverseFind(wchar_t ch) const {
    const size_t at = m_s.rfind(ch);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::FindOneOf(const wchar_t* chars) const {
    if (!chars) return -1;
    const size_t at = m_s.find_first_of(chars);
    return at == std::wstring::npos ? -1 : static_cast<int>(at);
}

int CString::Replace(wchar_t oldCh, wchar_t newCh) {
    int count = 0;
    for (auto& c : m_s) {
        if (c == oldCh) {
            c = newCh;
            ++count;
        }
    }
    return count;
}

int CString::Replace(const wchar_t* oldText, const wchar_t* newText) {
    // Empty search text would match at every position without moving forward, so the loop would
    // never end.
    if (!oldText || !*oldText) return 0;
    const std::wstring from(oldText), to(newText ? newText : L"");
    int count = 0;
    std::wstring result;
    size_t pos = 0;
    for (;;) {
        const size_t at = m_s.find(from, pos);
        if (at == std::wstring::npos) break;
        result.append(m_s, pos, at - pos);
        result += to;
        // The search resumes behind the match in the old text, so inserted text is not scanned
        // again: replacing a by aa in "aa" gives "aaaa" and a count of 2.
        pos = at + from.size();
        ++count;
    }
    // Without a match m_s stays untouched; otherwise the tail behind the last match is still to be
    // copied.
    if (count) {
        result.append(m_s, pos, std::wstring::npos);
        m_s.swap(result);
    }
    return count;
}

int CString::Remove(wchar_t ch) {
    const size_t before = m_s.size();
    std::erase(m_s, ch);
    return static_cast<int>(before - m_s.size());
}

// An index outside the text is clamped to its nearest end, and null text inserts nothing. The new
// length is returned in each case.
int CString::Insert(int index, const wchar_t* text) {
    if (index < 0) index = 0;
    if (index > GetLength()) index = GetLength();
    if (text) m_s.insert(static_cast<size_t>(index), text);
    return GetLength();
}

int CString::Insert(int index, wchar_t ch) {
    // A NUL character makes this text empty, so nothing is inserted.
    const wchar_t text[2] = {ch, 0};
    return Insert(index, text);
}

int CString::Delete(int index, int count) {
    if (index < 0) index = 0;
    // erase accepts a count that reaches past the end and removes what is there.
    if (count > 0 && index < GetLength()) m_s.erase(static_cast<size_t>(index), static_cast<size_t>(count));
    return GetLength();
}

CString& CString::TrimLeft() {
    size_t i = 0;
    while (i < m_s.size() && std::iswspace(m_s[i])) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight() {
    size_t n = m_s.size();
    while (n > 0 && std::iswspace(m_s[n - 1])) --n;
    m_s.resize(n);
    return *this;
}

// Cutting the right end first leaves fewer characters for the left trim to move.
CString& CString::Trim() { return TrimRight().TrimLeft(); }

CString& CString::TrimLeft(const wchar_t* chars) {
    size_t i = 0;
    while (i < m_s.size() && InSet(m_s[i], chars)) ++i;
    m_s.erase(0, i);
    return *this;
}

CString& CString::TrimRight(const wchar_t* chars) {
    size_t n = m_s.size();
    while (n > 0 && InSet(m_s[n - 1], chars)) --n;
    m_s.resize(n);
    return *this;
}

CString& CString::Trim(const wchar_t* chars) { return TrimRight(chars).TrimLeft(chars); }

CString& CString::Trim(wchar_t ch) {
    const wchar_t set[2] = {ch, 0};
    return Trim(set);
}

CString& CString::TrimLeft(wchar_t ch) {
    const wchar_t set[2] = {ch, 0};
    return TrimLeft(set);
}

CString& CString::TrimRight(wchar_t ch) {
    const wchar_t set[2] = {ch, 0};
    return TrimRight(set);
}

CString& CString::MakeLower() {
    for (auto& c : m_s) c = FoldAscii(c);
    return *this;
}

CString& CString::MakeUpper() {
    for (auto& c : m_s) {
        if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - L'a' + L'A');
    }
    return *this;
}

// Call it repeatedly with the same start, beginning at 0, until start is -1. For "a,,b" and "," it
// returns a with start 2, then skips the second comma and returns b with start 4, then sets -1.
CString CString::Tokenize(const wchar_t* delims, int& start) const {
    if (start < 0) return CString();
    size_t pos = static_cast<size_t>(start);
    const std::wstring set(delims ? delims : L"");
    while (pos < m_s.size() && set.find(m_s[pos]) != std::wstring::npos) ++pos;
    if (pos >= m_s.size()) {
        start = -1;
        return CString();
    }
    size_t end = pos;
    while (end < m_s.size() && set.find(m_s[end]) == std::wstring::npos) ++end;
    // Steps over the one delimiter that ended the token. At the end of the text start becomes the
    // length, and the next call reports that no token is left.
    start = static_cast<int>(end < m_s.size() ? end + 1 : end);
    return CString(m_s.substr(pos, end - pos));
}

void CString::FormatV(const wchar_t* format, va_list args) {
    // Building in a separate string lets the arguments point into this object's own text, as in
    // s.Format(L"%s!", s.GetString()).
    std::wstring out;
    FormatInto(out, format, args);
    m_s.swap(out);
}

void CString::Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    FormatV(format, args);
    va_end(args);
}

// m_s grows while the arguments are still being read, so they must not point into this object's
// own text.
void CString::AppendFormatV(const wchar_t* format, va_list args) { FormatInto(m_s, format, args); }

void CString::AppendFormat(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    AppendFormatV(format, args);
    va_end(args);
}

wchar_t* CString::GetBuffer(int minLength) {
    // Grows but never shrinks. The added characters are NUL, which is how ReleaseBuffer(-1) finds
    // the end of a shorter text. The pointer holds until the string next changes.
    if (minLength > GetLength()) m_s.resize(static_cast<size_t>(minLength));
    return m_s.data();
}

wchar_t* CString::GetBufferSetLength(int length) {
    m_s.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return m_s.data();
}

// A negative length keeps everything when no NUL is found, and a length above the current size is
// ignored, so this call never lengthens the text.
void CString::ReleaseBuffer(int newLength) {
    if (newLength < 0) {
        const size_t nul = m_s.find(L'\0');
        if (nul != std::wstring::npos) m_s.resize(nul);
    } else if (static_cast<size_t>(newLength) <= m_s.size()) {
        m_s.resize(static_cast<size_t>(newLength));
    }
}

CString FormatString(const wchar_t* format, ...) {
    CString s;
    va_list args;
    va_start(args, format);
    s.FormatV(format, args);
    va_end(args);
    return s;
}
