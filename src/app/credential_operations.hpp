// The keyring operations of the settings, on the command channel outside the
// command table: "credentials.status" answers {persistent}, "credentials.get"
// {name} answers the secret ("" when none), "credentials.set" {name, secret}
// and "credentials.delete" {name} answer null. No answer or error text ever
// carries a secret.
#pragma once

#include <optional>

#include "app/command_message.hpp"
#include "platform/secret_store.hpp"

namespace vr {

// The answer to a credential operation from the given store; nullopt when the
// message names something else. Blocks while the keyring works.
std::optional<Reply> credential_operation_reply(SecretStore& store, const CommandMessage& message);

// For the carriers: when the message is a credential operation, answers it
// from the process's store on the command pool (a keyring may block, or show
// an unlock prompt, for a while) and returns true; returns false for any
// other name, leaving the message to the dispatcher.
bool answer_credential_operation(const CommandMessage& message, const Responder& respond);

} // namespace vr
