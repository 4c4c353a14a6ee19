/*
 * Computes SHA-256 digests through a CNG provider that each thread opens once and reuses. A hash
 * runs through Begin, any number of Add calls and Finish, after which a new Begin is needed. The
 * handle belongs to the Sha256Hash object, but the memory CNG works in belongs to the thread's
 * context, so one hash must stay on one thread and two must not overlap there.
 * ReleaseThreadHashState may run only when no hash on that thread is still open.
 */
#include "engine/ContentHash.h"

#include <bcrypt.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// A null algorithm means the provider is not ready, even if the context already holds a read
// buffer: the two are set up independently.
struct HashContext {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    DWORD objectLength = 0;
    DWORD digestLength = 0;
    std::vector<UCHAR> hashObject;
    std::unique_ptr<unsigned char[]> buffer;
    ~HashContext() {
        if (algorithm) BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

// Only a pointer is thread-local, made on first use and freed by ReleaseThreadHashState: a
// thread-local object with a destructor is destroyed by the runtime's thread-exit hooks, which
// with MinGW's thread support can run after the thread's storage is gone (a heap fault as a
// worker thread ends).
thread_local HashContext* t_context = nullptr;

HashContext& ThreadContext() {
    if (!t_context) t_context = new HashContext();
    return *t_context;
}

// Null with the error text when the provider cannot be had; a later call tries again.
HashContext* GetHashContext(CString& error) {
    HashContext& context = ThreadContext();
    if (context.algorithm) return &context;
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    if (BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) != 0) {
        error = L"Failed to open SHA-256 provider.";
        return nullptr;
    }
    DWORD objectLength = 0, digestLength = 0, got = 0;
    if (BCryptGetProperty(algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectLength), sizeof objectLength,
                          &got, 0) != 0 ||
        BCryptGetProperty(algorithm, BCRYPT_HASH_LENGTH, reinterpret_cast<PUCHAR>(&digestLength), sizeof digestLength,
                          &got, 0) != 0) {
        BCryptCloseAlgorithmProvider(algorithm, 0);
        error = L"Failed to query SHA-256 provider properties.";
        return nullptr;
    }
    context.hashObject.assign(objectLength, 0);
    context.objectLength = objectLength;
    context.digestLength = digestLength;
    // Set last, because a non-null algorithm tells later calls that the lengths and the hash
    // memory are ready.
    context.algorithm = algorithm;
    return &context;
}

const wchar_t kHex[] = L"0123456789abcdef";

// Accepts both cases, so 'a' and 'A' give 10; -1 marks a character that is not a hex digit.
int HexValue(wchar_t ch) {
    if (ch >= L'0' && ch <= L'9') return ch - L'0';
    if (ch >= L'a' && ch <= L'f') return ch - L'a' + 10;
    if (ch >= L'A' && ch <= L'F') return ch - L'A' + 10;
    return -1;
}

}  // namespace

// Clearing the pointer lets a later hash on this thread build a fresh context. Pointers obtained
// from Buffer are invalid afterwards.
void ReleaseThreadHashState() {
    delete t_context;
    t_context = nullptr;
}

// Covers a hash that was begun but not finished, for example after a read error.
Sha256Hash::~Sha256Hash() {
    if (m_hash) BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
}

// The block is allocated on first use and shared by all users on the thread, so the next read
// overwrites its contents.
unsigned char* Sha256Hash::Buffer() {
    HashContext& context = ThreadContext();
    if (!context.buffer) context.buffer.reset(new unsigned char[kBlockSize]);
    return context.buffer.get();
}

bool Sha256Hash::Begin(CString& error) {
    // An unfinished hash still uses the thread's hash memory, so it must be destroyed before that
    // memory is cleared and handed out again.
    if (m_hash) {
        BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
        m_hash = nullptr;
    }
    HashContext* context = GetHashContext(error);
    if (!context) return false;
    std::fill(context->hashObject.begin(), context->hashObject.end(), UCHAR{0});
    BCRYPT_HASH_HANDLE hash = nullptr;
    if (BCryptCreateHash(context->algorithm, &hash, context->hashObject.data(), context->objectLength, nullptr, 0, 0) !=
        0) {
        error = L"Failed to create SHA-256 hash.";
        return false;
    }
    m_hash = hash;
    return true;
}

// Returns false when Begin has not succeeded, so a caller that checks Add also notices a missing
// start.
bool Sha256Hash::Add(const void* bytes, DWORD length) {
    return m_hash && BCryptHashData(static_cast<BCRYPT_HASH_HANDLE>(m_hash),
                                    static_cast<PUCHAR>(const_cast<void*>(bytes)), length, 0) == 0;
}

bool Sha256Hash::Finish(CString& hex) {
    HashContext& context = ThreadContext();
    // The provider's digest length must match the fixed array below. On failure hex keeps its old
    // value.
    if (!m_hash || context.digestLength != 32) return false;
    unsigned char digest[32];
    const bool ok = BCryptFinishHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash), digest, 32, 0) == 0;
    // The handle is dropped whether or not finishing worked, since a finished CNG hash cannot take
    // more data here.
    BCryptDestroyHash(static_cast<BCRYPT_HASH_HANDLE>(m_hash));
    m_hash = nullptr;
    if (!ok) return false;
    hex = DigestToHex(digest);
    return true;
}

// On a bad digit the bytes before it have already been written, so digest must be ignored after
// false. The pair "1f" gives 1 * 16 + 15 = 31.
bool HexToDigest(const CString& hex, unsigned char digest[32]) {
    if (hex.GetLength() != 64) return false;
    for (int i = 0; i < 32; ++i) {
        const int high = HexValue(hex[2 * i]);
        const int low = HexValue(hex[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        digest[i] = static_cast<unsigned char>(high * 16 + low);
    }
    return true;
}

// The high half of each byte comes first: 0xAF has halves 10 and 15 and becomes "af".
CString DigestToHex(const unsigned char digest[32]) {
    std::wstring text;
    text.reserve(64);
    for (int i = 0; i < 32; ++i) {
        text += kHex[digest[i] >> 4];
        text += kHex[digest[i] & 0x0F];
    }
    return CString(std::move(text));
}
