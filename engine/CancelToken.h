// The cancel flag shared by the one who asks for a piece of work and the code doing it: true
// means stop. Setting it never interrupts anything; the work looks at it when it chooses.
#pragma once

#include <atomic>
#include <memory>

using CancelToken = std::shared_ptr<std::atomic<bool>>;

inline bool IsCancelled(const CancelToken& token) { return token && token->load(); }
