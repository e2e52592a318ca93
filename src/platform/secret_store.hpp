// Secrets (access tokens, API keys, client secrets) by name: the system
// keyring through the Secret Service, or memory for this session only when no
// keyring answers. Error texts never carry a secret.
#pragma once

#include <memory>
#include <string>

#include "app/outcome.hpp"

namespace vr {

class SecretStore {
public:
    virtual ~SecretStore() = default;
    // True when stored secrets outlive this process.
    virtual bool persistent() const = 0;
    // The secret stored under the name, or "" when there is none.
    virtual Outcome<std::string> get(const std::string& name) = 0;
    virtual Outcome<Unit> set(const std::string& name, const std::string& secret) = 0;
    // Removing a missing entry succeeds.
    virtual Outcome<Unit> remove(const std::string& name) = 0;
};

// A store in memory. `persistent` is what status reports: false for the
// session-only fallback, true for a test double standing in for a keyring.
std::unique_ptr<SecretStore> memory_secret_store(bool persistent);

// The Secret Service store (schema "app.vistaroam.Credential", attribute
// "name"), or nullptr when no session bus or no Secret Service answers within
// a short time. Never starts a bus of its own.
std::unique_ptr<SecretStore> keyring_secret_store();

// The process's store, chosen at first use: the keyring, else memory for the
// session. Thread-safe.
SecretStore& process_secret_store();

// Makes process_secret_store() a memory store that reports itself persistent
// (the test host's keyring double). Call before the first use.
void use_memory_keyring();

} // namespace vr
