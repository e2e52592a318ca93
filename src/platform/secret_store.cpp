/*
 * Keeps credentials either in the desktop keyring through libsecret or in an in-memory map.
 * keyring_secret_store first checks for a session bus, then asks the bus daemon whether a Secret
 * Service owns or can activate its name, then opens a session; failing any step gives null, not an
 * error. process_secret_store picks a store on first use under a mutex and keeps it for the whole
 * process, falling back to a non-persistent memory store. use_memory_keyring swaps in a memory
 * store flagged persistent.
 */
#include "platform/secret_store.hpp"

#include <libsecret/secret.h>
#include <sys/stat.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace vr {

namespace {

// Secrets live in a mutex-guarded map. persistent only reports the flag given at construction;
// nothing is written anywhere.
class MemorySecretStore final : public SecretStore {
public:
    explicit MemorySecretStore(bool persistent) : persistent_(persistent) {}
    bool persistent() const override { return persistent_; }
    Outcome<std::string> get(const std::string& name) override {
        std::lock_guard lock(mutex_);
        auto found = secrets_.find(name);
        // A missing name gives an empty string, not a failure, as the keyring store does when no
        // item matches.
        return found == secrets_.end() ? std::string() : found->second;
    }
    Outcome<Unit> set(const std::string& name, const std::string& secret) override {
        std::lock_guard lock(mutex_);
        secrets_[name] = secret;
        return Unit{};
    }
    Outcome<Unit> remove(const std::string& name) override {
        std::lock_guard lock(mutex_);
        // Removing a name that is not there still succeeds.
        secrets_.erase(name);
        return Unit{};
    }

private:
    const bool persistent_;
    std::mutex mutex_;
    std::map<std::string, std::string> secrets_;
};

const SecretSchema* credential_schema() {
    // Built once, so the returned pointer stays valid. Items match on the single string attribute
    // "name"; the nullptr entry ends the attribute list.
    static const SecretSchema schema = {
        "app.vistaroam.Credential",
        SECRET_SCHEMA_NONE,
        {{"name", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
    return &schema;
}

// The keyring's own message (it never holds the secret), freed.
std::string take_message(GError* error) {
    std::string text = error && error->message ? error->message : "unknown error";
    g_clear_error(&error);
    return text;
}

class KeyringSecretStore final : public SecretStore {
public:
    bool persistent() const override { return true; }
    Outcome<std::string> get(const std::string& name) override {
        GError* error = nullptr;
        // When no item matches, the lookup returns null without an error, which becomes an empty
        // string.
        gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "name", name.c_str(), nullptr);
        if (error) return fail("The keyring could not read the credential \"" + name + "\": " + take_message(error));
        std::string value = secret ? secret : "";
        // secret_password_free is libsecret's release for a looked-up password.
        if (secret) secret_password_free(secret);
        return value;
    }
    Outcome<Unit> set(const std::string& name, const std::string& secret) override {
        GError* error = nullptr;
        const std::string label = "Vistaroam credential " + name;
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), secret.c_str(),
                                   nullptr, &error, "name", name.c_str(), nullptr);
        if (error) return fail("The keyring could not store the credential \"" + name + "\": " + take_message(error));
        return Unit{};
    }
    Outcome<Unit> remove(const std::string& name) override {
        GError* error = nullptr;
        secret_password_clear_sync(credential_schema(), nullptr, &error, "name", name.c_str(), nullptr);
        if (error) return fail("The keyring could not remove the credential \"" + name + "\": " + take_message(error));
        return Unit{};
    }
};

// A session bus is there without anything being started for it: an address
// in the environment, or the user's bus socket.
bool session_bus_present() {
    // An address in the environment is accepted as it is; no connection is tried here.
    const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (address && *address) return true;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime) return false;
    struct stat info {};
    // $XDG_RUNTIME_DIR/bus must exist and be a socket; a plain file there does not count.
    return stat((std::string(runtime) + "/bus").c_str(), &info) == 0 && S_ISSOCK(info.st_mode);
}

// Calls a method of the bus daemon itself with a 1.5 s timeout. With wanted null it reads a
// one-boolean reply; otherwise it searches a string-array reply for wanted. Any call error counts
// as false.
bool bus_call_bool(GDBusConnection* bus, const char* method, GVariant* arguments, const char* wanted) {
    constexpr int timeout_ms = 1500;
    GError* error = nullptr;
    GVariant* answer = g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                                                   "org.freedesktop.DBus", method, arguments, nullptr,
                                                   G_DBUS_CALL_FLAGS_NONE, timeout_ms, nullptr, &error);
    if (!answer) {
        g_clear_error(&error);
        return false;
    }
    bool result = false;
    if (wanted == nullptr) {
        gboolean has_owner = FALSE;
        g_variant_get(answer, "(b)", &has_owner);
        result = has_owner;
    } else {
        GVariantIter* names = nullptr;
        g_variant_get(answer, "(as)", &names);
        const gchar* name = nullptr;
        while (g_variant_iter_loop(names, "&s", &name)) {
            if (g_strcmp0(name, wanted) == 0) result = true;
        }
        g_variant_iter_free(names);
    }
    g_variant_unref(answer);
    return result;
}

// Whether a Secret Service runs on the session bus or can be started by it.
bool secret_service_reachable() {
    if (!session_bus_present()) return false;
    GError* error = nullptr;
    GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
    if (!bus) {
        g_clear_error(&error);
        return false;
    }
    constexpr const char* service = "org.freedesktop.secrets";
    // ListActivatableNames is asked only when no running process owns the name.
    bool reachable = bus_call_bool(bus, "NameHasOwner", g_variant_new("(s)", service), nullptr) ||
                     bus_call_bool(bus, "ListActivatableNames", nullptr, service);
    g_object_unref(bus);
    return reachable;
}

// Chosen lazily by process_secret_store and replaced by use_memory_keyring, both under
// process_store_mutex.
std::mutex process_store_mutex;
std::unique_ptr<SecretStore> process_store;

} // namespace

std::unique_ptr<SecretStore> memory_secret_store(bool persistent) {
    return std::make_unique<MemorySecretStore>(persistent);
}

std::unique_ptr<SecretStore> keyring_secret_store() {
    if (!secret_service_reachable()) return nullptr;
    // The service must also open a session with us (an activatable name whose
    // daemon cannot start fails here).
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return nullptr;
    }
    // The service object served only as the check and is released at once. KeyringSecretStore goes
    // through the password functions on every call.
    g_object_unref(service);
    return std::make_unique<KeyringSecretStore>();
}

SecretStore& process_secret_store() {
    std::lock_guard lock(process_store_mutex);
    // Chosen once: a keyring unreachable at first use means memory storage, not persistent, for
    // the rest of the run unless use_memory_keyring replaces it.
    if (!process_store) {
        process_store = keyring_secret_store();
        if (!process_store) process_store = memory_secret_store(false);
    }
    return *process_store;
}

void use_memory_keyring() {
    std::lock_guard lock(process_store_mutex);
    // The previous store is destroyed here, so callers must not hold a reference from
    // process_secret_store across this call.
    process_store = memory_secret_store(true);
}

} // namespace vr
