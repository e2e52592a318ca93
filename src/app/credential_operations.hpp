// The keyring operations of the settings, on the command channel outside the
// command table: "credentials.status" answers {persistent}, "credentials.get"
// {name} answers the secret ("" when none), "credentials.set" {name, secret}
// and "credentials.delete" {name} answer null. No answer or error text ever
// carries a secret.
#pragma once

#include "app/command_message.hpp"
#include "platform/secret_store.hpp"

namespace vr {

// Answers the message through respond when it is a credential operation and
// returns true; returns false (leaving both untouched) for any other name.
bool answer_credential_operation(SecretStore& store, const CommandMessage& message, const Responder& respond);

} // namespace vr
