// run_ai_agent_turn and generate_ai_video_plan: one request each to a service
// of the chat-completions protocol at the caller's address.
#include "services/chat_completions.hpp"

#include "services/commands.hpp"
#include "services/http_client.hpp"
#include "services/http_status.hpp"
#include "services/reply_text.hpp"
#include "services/video_plan_contract.hpp"
#include "storage/error_text.hpp"

namespace vr::services {

namespace {

// A call that has passed check_call: the URL already ends in "/chat/completions" and the key is
// trimmed.
struct CheckedCall {
    std::string url;
    std::string apiKey;
};

// Checks run in this order, so a bad URL is reported before a missing key, and a missing key
// before a blank model.
Outcome<CheckedCall> check_call(const std::string& providerUrl, const std::string& apiKey, const std::string& model) {
    auto url = chat_completions_url(providerUrl);
    if (!url) return fail(url.error());
    std::string key = trimmed(apiKey);
    if (key.empty()) return fail("Missing API key");
    if (is_blank(model)) return fail("Missing model name");
    return CheckedCall{url.value(), key};
}

// One timeout bounds the wait for the reply, the body and the whole exchange alike.
Outcome<Json> send_chat_completion(const CheckedCall& call, std::string body, std::chrono::seconds timeout) {
    HttpClientOptions options;
    options.replyTimeout = timeout;
    options.bodyTimeout = timeout;
    options.totalTimeout = timeout;
    // Along with the "identity" header below, this asks for an uncompressed body.
    options.acceptCompressed = false;
    // The user's own provider may be a model server on this machine or the
    // local network; the key goes over HTTPS unless to loopback, by the
    // client's policy.
    options.serviceAddresses = {call.url};
    auto client = HttpClient::build(std::move(options));
    if (!client) return fail(client.error());
    HttpRequest post;
    post.method = "POST";
    post.url = call.url;
    post.headers = {{"authorization", "Bearer " + call.apiKey},
                    {"accept", "application/json"},
                    {"accept-encoding", "identity"},
                    {"content-type", "application/json"}};
    post.body = std::move(body);
    HttpReply reply = client.value().send(post);
    // Transport and refused-redirect errors are passed on without a prefix; other failures of a
    // reply that arrived are body-read failures.
    if (reply.failure == HttpFailure::transport || reply.failure == HttpFailure::refused_hop) return fail(reply.error);
    if (!reply.ok()) return fail("AI response body read failed: " + reply.error);
    std::string text = storage::utf8_lossy(reply.body);
    // A non-success status gives its text and an excerpt of the body.
    if (!reply.success()) return fail("AI request failed: " + status_text(reply.status) + " " + reply_excerpt(text));
    auto doc = parse_reply_json(text);
    if (!doc) return fail("AI response JSON decode failed: " + doc.error() + ". Body: " + reply_excerpt(text));
    return doc.value();
}

// Returns a pointer into `reply`, valid only while `reply` lives; the message may be any JSON
// type.
const Json* first_choice_message(const Json& reply) {
    if (!reply.is_object()) return nullptr;
    auto choices = reply.find("choices");
    if (choices == reply.end() || !choices->is_array() || choices->empty()) return nullptr;
    const Json& first = choices->front();
    if (!first.is_object()) return nullptr;
    auto message = first.find("message");
    return message == first.end() ? nullptr : &*message;
}

// A top-level "output_text" string, read only when no first-choice message is found.
std::optional<std::string> ai_output_text(const Json& reply) {
    if (!reply.is_object()) return std::nullopt;
    auto text = reply.find("output_text");
    if (text == reply.end() || !text->is_string()) return std::nullopt;
    return text->get<std::string>();
}

} // namespace

Outcome<std::string> chat_completions_url(const std::string& providerUrl) {
    std::string url = trimmed(providerUrl);
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty()) return fail("Missing provider URL");
    if (url.ends_with("/chat/completions")) return url;
    return url + "/chat/completions";
}

std::string agent_turn_body(const AiAgentTurnRequest& request) {
    Json body = Json::object();
    body["model"] = request.model;
    body["messages"] = request.messages;
    body["tools"] = request.tools;
    body["tool_choice"] = "auto";
    // Low temperature for tool calls; the video plan uses 0.4.
    body["temperature"] = 0.2;
    body["stream"] = false;
    return compact_json(body);
}

std::string video_plan_body(const AiVideoPlanRequest& request) {
    // The project context is sent as compact JSON after the prompt in one user message.
    std::string user = "User request:\n" + request.prompt + "\n\nCurrent project context:\n" + compact_json(request.projectContext);
    Json body = Json::object();
    body["model"] = request.model;
    // The contract goes first and the role second, both before the user message.
    body["messages"] = Json::array({
        {{"role", "system"}, {"content", kVideoPlanSystemContract}},
        {{"role", "system"}, {"content", kVideoPlanSystemRole}},
        {{"role", "user"}, {"content", user}},
    });
    body["temperature"] = 0.4;
    body["stream"] = false;
    return compact_json(body);
}

Outcome<Json> run_ai_agent_turn(const AiAgentTurnRequest& request) {
    auto call = check_call(request.providerUrl, request.apiKey, request.model);
    if (!call) return fail(call.error());
    // Checked after check_call, so a missing key or model is reported first.
    if (request.messages.empty()) return fail("Missing agent messages");
    auto reply = send_chat_completion(call.value(), agent_turn_body(request), std::chrono::seconds(90));
    if (!reply) return fail(reply.error());
    // Falls back from the first message, to "output_text" wrapped as an assistant message, to the
    // whole reply as it came.
    if (const Json* message = first_choice_message(reply.value())) return *message;
    if (auto text = ai_output_text(reply.value())) return Json{{"content", *text}, {"role", "assistant"}};
    return reply.value();
}

Outcome<std::string> generate_ai_video_plan(const AiVideoPlanRequest& request) {
    auto call = check_call(request.providerUrl, request.apiKey, request.model);
    if (!call) return fail(call.error());
    auto reply = send_chat_completion(call.value(), video_plan_body(request), std::chrono::seconds(60));
    if (!reply) return fail(reply.error());
    // Only a string "content" on an object message counts; null content, as on a tool-call
    // message, falls through to "output_text" and then to the failure.
    if (const Json* message = first_choice_message(reply.value()))
        if (message->is_object())
            if (auto content = message->find("content"); content != message->end() && content->is_string())
                return content->get<std::string>();
    if (auto text = ai_output_text(reply.value())) return *text;
    return fail("AI response did not contain text content");
}

} // namespace vr::services
