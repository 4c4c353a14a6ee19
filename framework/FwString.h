// CString: the program's UTF-16 text type, a thin value wrapper over std::wstring.
//
// It cannot be passed through "..." (Format and the like): pass GetString() instead.
// The compiler refuses the mistake, since the type is not trivially copyable.
#pragma once

#include <windows.h>

#include <cstdarg>
#include <string>

class CString {
public:
    CString() = default;
    CString(const wchar_t* text) : m_s(text ? text : L"") {}
    CString(const wchar_t* text, int length) : m_s(text ? text : L"", text && length > 0 ? static_cast<size_t>(length) : 0) {}
    CString(const std::wstring& text) : m_s(text) {}
    CString(std::wstring&& text) : m_s(std::move(text)) {}
    explicit CString(wchar_t ch, int repeat = 1) : m_s(repeat > 0 ? static_cast<size_t>(repeat) : 0, ch) {}

    int GetLength() const { return static_cast<int>(m_s.size()); }
    bool IsEmpty() const { return m_s.empty(); }
    void Empty() { m_s.clear(); }
    const wchar_t* GetString() const { return m_s.c_str(); }
    operator const wchar_t*() const { return m_s.c_str(); }
    const std::wstring& Str() const { return m_s; }
    std::wstring& Str() { return m_s; }

    wchar_t GetAt(int index) const { return m_s.at(static_cast<size_t>(index)); }
    wchar_t operator[](int index) const { return m_s.at(static_cast<size_t>(index)); }
    void SetAt(int index, wchar_t ch) { m_s.at(static_cast<size_t>(index)) = ch; }

    CString& operator=(const wchar_t* text) { m_s = text ? text : L""; return *this; }
    CString& operator=(const std::wstring& text) { m_s = text; return *this; }
    CString& operator=(wchar_t ch) { m_s.assign(1, ch); return *this; }
    CString& operator+=(const CString& text) { m_s += text.m_s; return *this; }
    CString& operator+=(const wchar_t* text) { if (text) m_s += text; return *this; }
    CString& operator+=(wchar_t ch) { m_s += ch; return *this; }
    void Append(const wchar_t* text, int length) { if (text && length > 0) m_s.append(text, static_cast<size_t>(length)); }
    void AppendChar(wchar_t ch) { m_s += ch; }

    friend CString operator+(const CString& a, const CString& b) { return CString(a.m_s + b.m_s); }
    friend CString operator+(const CString& a, const wchar_t* b) { CString r(a); r += b; return r; }
    friend CString operator+(const wchar_t* a, const CString& b) { CString r(a); r += b; return r; }
    friend CString operator+(const CString& a, wchar_t b) { CString r(a); r += b; return r; }
    friend CString operator+(wchar_t a, const CString& b) { CString r(a); r += b; return r; }

    friend bool operator==(const CString& a, const CString& b) { return a.m_s == b.m_s; }
    friend bool operator==(const CString& a, const wchar_t* b) { return a.m_s == (b ? b : L""); }
    friend bool operator==(const wchar_t* a, const CString& b) { return b == a; }
    friend bool operator!=(const CString& a, const CString& b) { return !(a == b); }
    friend bool operator!=(const CString& a, const wchar_t* b) { return !(a == b); }
    friend bool operator!=(const wchar_t* a, const CString& b) { return !(b == a); }
    // Ordinal order by UTF-16 code units.
    friend bool operator<(const CString& a, const CString& b) { return a.m_s < b.m_s; }
    friend bool operator>(const CString& a, const CString& b) { return b.m_s < a.m_s; }

    // Ordinal comparisons by UTF-16 code units; the NoCase form folds only A to Z.
    int Compare(const wchar_t* other) const;
    int CompareNoCase(const wchar_t* other) const;

    CString Left(int count) const;
    CString Right(int count) const;
    CString Mid(int first) const;
    CString Mid(int first, int count) const;

    // -1 when not found.
    int Find(wchar_t ch, int start = 0) const;
    int Find(const wchar_t* sub, int start = 0) const;
    int ReverseFind(wchar_t ch) const;
    int FindOneOf(const wchar_t* chars) const;

    int Replace(wchar_t oldCh, wchar_t newCh);
    int Replace(const wchar_t* oldText, const wchar_t* newText);
    int Remove(wchar_t ch);
    int Insert(int index, const wchar_t* text);
    int Insert(int index, wchar_t ch);
    int Delete(int index, int count = 1);

    // Without arguments: white space (as iswspace); otherwise the given characters.
    CString& Trim();
    CString& TrimLeft();
    CString& TrimRight();
    CString& Trim(const wchar_t* chars);
    CString& TrimLeft(const wchar_t* chars);
    CString& TrimRight(const wchar_t* chars);
    CString& Trim(wchar_t ch);
    CString& TrimLeft(wchar_t ch);
    CString& TrimRight(wchar_t ch);

    // Only A to Z and a to z change: the engine's case rules fold ASCII letters alone.
    CString& MakeLower();
    CString& MakeUpper();

    // Next token after 'start' delimited by any of 'delims'; empty tokens are skipped.
    // When no token is left, returns empty text and sets start to -1.
    CString Tokenize(const wchar_t* delims, int& start) const;

    // printf-style formatting with the Windows meaning of the conversions:
    // %s and %c take wide text in a wide format, %hs/%S narrow text; %d %i %u %x %X %o
    // with h, l, ll, I64, z and j sizes; %f %e %g; %p; %%.
    void Format(const wchar_t* format, ...);
    void FormatV(const wchar_t* format, va_list args);
    void AppendFormat(const wchar_t* format, ...);
    void AppendFormatV(const wchar_t* format, va_list args);

    // Writable buffer of at least minLength characters; ReleaseBuffer(-1) cuts at the first NUL.
    wchar_t* GetBuffer(int minLength);
    wchar_t* GetBufferSetLength(int length);
    void ReleaseBuffer(int newLength = -1);

private:
    std::wstring m_s;
};

// Free function form of Format, for expressions.
CString FormatString(const wchar_t* format, ...);

using CStringW = CString;

template <>
struct std::hash<CString> {
    size_t operator()(const CString& s) const noexcept { return std::hash<std::wstring>()(s.Str()); }
};
