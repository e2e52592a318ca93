// The credential operations against the memory store, and the process store's
// choice when no keyring is reachable.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "app/credential_operations.hpp"
#include "platform/secret_store.hpp"

namespace vr {
namespace {

// The same value is searched for in every error body, to prove that refusals never echo the
// secret.
constexpr const char* kSecret = "s3cr3t-token-value";

// handled is true exactly when credential_operation_reply returned a reply; no reply means the
// command name is not a credential operation.
struct Answer {
    bool handled = false;
    std::optional<Reply> reply;
};

Answer call(SecretStore& store, const std::string& name, Payload payload) {
    std::optional<Reply> reply = credential_operation_reply(store, CommandMessage{name, std::move(payload), {}});
    return Answer{reply.has_value(), std::move(reply)};
}

Reply ok_call(SecretStore& store, const std::string& name, nlohmann::json arguments) {
    Answer answer = call(store, name, std::move(arguments));
    // On failure, the message includes the reply body when one exists.
    EXPECT_TRUE(answer.handled && answer.reply && answer.reply->ok) << name << ": "
                                                                     << (answer.reply ? answer.reply->body : "");
    // value_or gives a default Reply, so the test continues after a failed expectation instead of
    // throwing.
    return answer.reply.value_or(Reply{});
}

TEST(CredentialOperations, StoreReadReplaceAndRemove) {
    auto store = memory_secret_store(true);
    // The persistent flag in the body mirrors the argument given to memory_secret_store.
    EXPECT_EQ(ok_call(*store, "credentials.status", nlohmann::json::object()).body, R"({"persistent":true})");
    // A name with no stored entry reads as the JSON empty string, not as an error.
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "terrain.accessToken"}}).body, R"("")");

    // A successful set or delete replies with JSON null.
    EXPECT_EQ(ok_call(*store, "credentials.set", {{"name", "terrain.accessToken"}, {"secret", kSecret}}).body, "null");
    // dump wraps the secret in quotes, matching the JSON string body that get returns.
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "terrain.accessToken"}}).body,
              nlohmann::json(kSecret).dump());
    // Other names are separate entries.
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "speech.minimaxApiKey"}}).body, R"("")");

    // Non-ASCII and quotes survive the round trip.
    const std::string unusual = "k\"ey\\ü→\n";
    ok_call(*store, "credentials.set", {{"name", "terrain.accessToken"}, {"secret", unusual}});
    // Parsing the body back compares the decoded text, so escaping of quotes, backslash, newline
    // and non-ASCII is tested through the whole round trip.
    EXPECT_EQ(nlohmann::json::parse(ok_call(*store, "credentials.get", {{"name", "terrain.accessToken"}}).body),
              unusual);

    EXPECT_EQ(ok_call(*store, "credentials.delete", {{"name", "terrain.accessToken"}}).body, "null");
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "terrain.accessToken"}}).body, R"("")");
    // Deleting a missing entry succeeds.
    ok_call(*store, "credentials.delete", {{"name", "terrain.accessToken"}});

    // An empty secret removes the entry.
    ok_call(*store, "credentials.set", {{"name", "a"}, {"secret", kSecret}});
    // Setting an empty secret removes the entry, so the following get reads "".
    ok_call(*store, "credentials.set", {{"name", "a"}, {"secret", ""}});
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "a"}}).body, R"("")");
}

TEST(CredentialOperations, SessionStoreSaysItDoesNotPersist) {
    auto store = memory_secret_store(false);
    EXPECT_EQ(ok_call(*store, "credentials.status", nlohmann::json::object()).body, R"({"persistent":false})");
}

TEST(CredentialOperations, OtherNamesAreLeftToTheDispatcher) {
    auto store = memory_secret_store(true);
    // Only names under the "credentials." prefix are claimed; the bare "credentials" and the
    // singular "credential.get" are left to the dispatcher.
    for (const char* name : {"window.close", "save_project", "credentials", "credential.get"}) {
        EXPECT_FALSE(call(*store, name, nlohmann::json::object()).handled) << name;
    }
    // An unknown operation inside the prefix is still claimed, and answered with an error reply.
    Answer unknown = call(*store, "credentials.list", nlohmann::json::object());
    ASSERT_TRUE(unknown.handled && unknown.reply);
    EXPECT_FALSE(unknown.reply->ok);
    EXPECT_EQ(unknown.reply->body, "Command credentials.list not found");
}

TEST(CredentialOperations, BadArgumentsGetClearErrorsWithoutTheSecret) {
    auto store = memory_secret_store(true);
    // 201 characters is one past the 200-character limit on names.
    const std::string long_name(201, 'n');
    struct Case {
        const char* operation;
        Payload payload;
        const char* error_part;
    };
    const Case cases[] = {
        {"credentials.get", nlohmann::json::object(), "\"name\" must be a text"},
        {"credentials.get", nlohmann::json{{"name", 7}}, "\"name\" must be a text"},
        {"credentials.get", nlohmann::json{{"name", ""}}, "1 to 200 characters"},
        {"credentials.delete", nlohmann::json{{"name", long_name}}, "1 to 200 characters"},
        {"credentials.set", nlohmann::json{{"name", "has space"}, {"secret", kSecret}}, "visible ASCII"},
        {"credentials.set", nlohmann::json{{"name", "n\xc3\xbc"}, {"secret", kSecret}}, "visible ASCII"},
        {"credentials.set", nlohmann::json{{"name", "n"}}, "\"secret\" must be a text"},
        {"credentials.set", nlohmann::json{{"name", "n"}, {"secret", nlohmann::json::array({kSecret})}},
         "\"secret\" must be a text"},
        {"credentials.set", nlohmann::json{{"name", "n"}, {"secret", std::string(kSecret) + '\0' + "x"}}, "NUL"},
        {"credentials.set", nlohmann::json::array({"n", kSecret}), "must be an object"},
        {"credentials.set", RawBody{{'s', 'e', 'c'}, {}}, "must be JSON"},
    };
    // Each bad call must be claimed, must fail, must name the problem, and must not contain the
    // secret.
    for (const Case& c : cases) {
        Answer answer = call(*store, c.operation, c.payload);
        ASSERT_TRUE(answer.handled && answer.reply) << c.operation;
        EXPECT_FALSE(answer.reply->ok) << c.operation;
        EXPECT_NE(answer.reply->body.find(c.error_part), std::string::npos) << answer.reply->body;
        EXPECT_EQ(answer.reply->body.find(kSecret), std::string::npos) << answer.reply->body;
    }
    // Nothing was stored by the refused calls.
    EXPECT_EQ(ok_call(*store, "credentials.get", {{"name", "n"}}).body, R"("")");
}

TEST(SecretStoreChoice, NoSessionBusMeansSessionOnlyMemory) {
    // Without a bus address or a runtime bus socket nothing is started; the
    // keyring store is not offered.
    const char* saved_address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const char* saved_runtime = std::getenv("XDG_RUNTIME_DIR");
    // The values are copied because setenv and unsetenv can invalidate the pointers returned by
    // getenv.
    const std::string address = saved_address ? saved_address : "";
    const std::string runtime = saved_runtime ? saved_runtime : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    // Pointing the runtime folder at a path that does not exist leaves no socket where a bus could
    // be found.
    setenv("XDG_RUNTIME_DIR", "/nonexistent-vistaroam-runtime", 1);
    EXPECT_EQ(keyring_secret_store(), nullptr);
    // Restores each variable to its earlier value, or leaves it unset if it was absent before.
    if (saved_address) setenv("DBUS_SESSION_BUS_ADDRESS", address.c_str(), 1);
    if (saved_runtime) setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

} // namespace
} // namespace vr
