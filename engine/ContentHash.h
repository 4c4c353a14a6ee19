// SHA-256 of file contents with Windows CNG, fed block by block, and the reading of a file into
// the store's temporary object from the same blocks it hashes.
#pragma once

#include <windows.h>

#include <cstdint>

#include "framework/FwString.h"

// One hashing at a time per thread: the provider and the read buffer are kept per thread, since
// opening a provider is costly on Windows and the scan's workers hash many small files each.
class Sha256Hash {
public:
    Sha256Hash() = default;
    ~Sha256Hash();
    Sha256Hash(const Sha256Hash&) = delete;
    Sha256Hash& operator=(const Sha256Hash&) = delete;

    // Errors: "Failed to open SHA-256 provider.", "Failed to query SHA-256 provider properties.",
    // "Failed to create SHA-256 hash."
    bool Begin(CString& error);
    bool Add(const void* bytes, DWORD length);
    // 64 lower-case hex digits.
    bool Finish(CString& hex);

    // The calling thread's read buffer (kBlockSize bytes).
    static unsigned char* Buffer();
    static constexpr DWORD kBlockSize = 1 << 20;

private:
    void* m_hash = nullptr;  // BCRYPT_HASH_HANDLE
};

// Frees the calling thread's provider and buffer. Threads that end (the scan's workers) call it
// before they return; a thread that never calls it keeps its state for the process's life.
void ReleaseThreadHashState();

// The bytes of hex digits: false unless exactly 64 hex digits.
bool HexToDigest(const CString& hex, unsigned char digest[32]);
CString DigestToHex(const unsigned char digest[32]);
