// Pieces of the chat-completions commands that tests reach directly.
#pragma once

#include <string>

#include "app/outcome.hpp"
#include "app/records.hpp"

namespace vr::services {

// The trimmed address without trailing "/" characters, with
// "/chat/completions" appended unless it ends with it; "Missing provider URL".
Outcome<std::string> chat_completions_url(const std::string& providerUrl);

// The request bodies (compact JSON, keys sorted).
std::string agent_turn_body(const AiAgentTurnRequest& request);
std::string video_plan_body(const AiVideoPlanRequest& request);

} // namespace vr::services
