#include "app/dispatcher.hpp"

#include <array>
#include <memory>

#include "app/argument_decoding.hpp"
#include "app/blocking_tasks.hpp"
#include "app/dialog_commands.hpp"
#include "app/json_text.hpp"
#include "app/raw_frames.hpp"
#include "app/result_writing.hpp"
#include "export/commands.hpp"
#include "services/commands.hpp"
#include "storage/commands.hpp"

namespace vr {

namespace {

// A command that reads no argument.
template <auto Body>
Reply plain(const Command&, CommandMessage&) {
    return to_reply(Body());
}

// A command whose argument (a string or a record) is read under its key.
template <class Arg, auto Body>
Reply with_argument(const Command& self, CommandMessage& message) {
    auto argument = decode_argument<Arg>(self.name, self.key, message.payload);
    if (!argument) return reject(argument.error());
    return to_reply(Body(std::move(argument.value())));
}

// A save: its document, the one large part of the call, is moved out of the
// call into the request rather than copied.
template <auto Body>
Reply with_project(const Command& self, CommandMessage& message) {
    Json document;
    if (auto* arguments = std::get_if<Json>(&message.payload); arguments && arguments->is_object()) {
        auto request = arguments->find(self.key);
        if (request != arguments->end() && request->is_object()) {
            if (auto member = request->find("document"); member != request->end()) document.swap(*member);
        } else if (request != arguments->end() && request->is_array() && request->size() >= 3) {
            document.swap((*request)[2]);
        }
    }
    auto argument = decode_argument<SaveProjectRequest>(self.name, self.key, message.payload);
    if (!argument) return reject(argument.error());
    argument.value().document = std::move(document);
    return to_reply(Body(std::move(argument.value())));
}

// A command whose string argument becomes a path.
template <auto Body>
Reply with_path(const Command& self, CommandMessage& message) {
    auto path = decode_path_argument(self.name, self.key, message.payload);
    if (!path) return reject(path.error());
    return to_reply(Body(path.value()));
}

Reply frame_bytes(const Command&, CommandMessage& message) {
    auto frame = read_frame_call(message);
    if (!frame) return reject(frame.error());
    return to_reply(exporting::write_export_frame_bytes(std::move(frame.value())));
}

// Every command reads or writes files, starts a program, waits on a web
// service or on a dialog, so none runs on the thread that delivers calls (the
// window's, in the desktop program). The ones that keep their order (two
// saves of one project land as sent; the dialogs open one at a time) run on
// the command lane; the long ones that may overlap run on the blocking pool.
constexpr auto lane = Mode::Lane;
constexpr auto pool = Mode::Blocking;
using std::string;

const std::array<Command, 35> table{{
    {"path_exists", lane, "path", with_argument<string, storage::path_exists>},
    {"read_text_file", lane, "path", with_path<storage::read_text_file>},
    {"pick_asset_files", lane, "projectPath", with_path<storage::pick_asset_files>},
    {"pick_export_output_path", lane, "format", with_argument<string, storage::pick_export_output_path>},
    {"enqueue_export", lane, "job", with_argument<ExportJob, exporting::enqueue_export>},
    {"begin_frame_export", lane, "request", with_argument<BeginFrameExportRequest, exporting::begin_frame_export>},
    {"store_imported_audio_asset", lane, "request", with_argument<StoreAudioAssetRequest, storage::store_imported_audio_asset>},
    {"search_online_audio", lane, "request", with_argument<OnlineAudioSearchRequest, services::search_online_audio>},
    {"store_cloud_geojson_asset", lane, "request", with_argument<StoreCloudGeoJsonAssetRequest, storage::store_cloud_geojson_asset>},
    {"discard_frame_export", lane, "request", with_argument<DiscardFrameExportRequest, exporting::discard_frame_export>},
    {"download_online_audio", lane, "request", with_argument<DownloadOnlineAudioRequest, services::download_online_audio>},
    {"read_audio_asset_data_url", lane, "request", with_argument<ReadAudioAssetRequest, storage::read_audio_asset_data_url>},
    {"default_project_save_path", lane, "name", with_argument<string, storage::default_project_save_path>},
    {"store_project_vector_asset", lane, "request", with_argument<StoreCloudGeoJsonAssetRequest, storage::store_project_vector_asset>},
    {"list_project_files", lane, "", plain<storage::list_project_files>},
    {"pick_label_pack_file", lane, "", plain<pick_label_pack_file>},
    {"pick_project_save_path", lane, "name", with_argument<string, storage::pick_project_save_path>},
    {"store_project_binary_asset", lane, "request", with_argument<StoreProjectBinaryAssetRequest, storage::store_project_binary_asset>},
    {"reveal_export_path", lane, "path", with_path<storage::reveal_export_path>},
    {"cancel_frame_export", lane, "", plain<exporting::cancel_frame_export>},
    {"open_project_file", lane, "path", with_path<storage::open_project_file>},
    {"save_project_file_as", lane, "request", with_project<storage::save_project_file_as>},
    {"default_export_output_path", lane, "format", with_argument<string, exporting::default_export_output_path>},
    {"save_project_file", lane, "request", with_project<storage::save_project_file>},
    {"pick_project_file", lane, "", plain<pick_project_file>},
    {"append_ai_process_log", lane, "request", with_argument<AppendAiProcessLogRequest, services::append_ai_process_log>},
    {"fit_narration_duration", pool, "request", with_argument<FitNarrationDurationRequest, exporting::fit_narration_duration>},
    {"fetch_osm_overpass", pool, "request", with_argument<OverpassRequest, services::fetch_osm_overpass>},
    {"generate_ai_video_plan", pool, "request", with_argument<AiVideoPlanRequest, services::generate_ai_video_plan>},
    {"run_ai_agent_turn", pool, "request", with_argument<AiAgentTurnRequest, services::run_ai_agent_turn>},
    {"download_label_pack_preset", pool, "presetId", with_argument<string, services::download_label_pack_preset>},
    {"write_export_frame", pool, "request", with_argument<WriteFrameRequest, exporting::write_export_frame>},
    {"write_export_frame_bytes", pool, "", frame_bytes},
    {"synthesize_speech", pool, "request", with_argument<SynthesizeSpeechRequest, services::synthesize_speech>},
    {"finish_frame_export", pool, "request", with_argument<FinishFrameExportRequest, exporting::finish_frame_export>},
}};

} // namespace

std::span<const Command> command_table() { return table; }

const Command* find_command(std::string_view name) {
    for (const Command& command : table)
        if (command.name == name) return &command;
    return nullptr;
}

bool dispatch(CommandMessage message, Responder respond) {
    const Command* command = find_command(message.name);
    if (!command) return false;
    // The argument is read off the calling thread too, by the task.
    auto call = std::make_shared<CommandMessage>(std::move(message));
    start_blocking_task(
        command->mode == Mode::Lane ? command_lane() : command_pool(),
        [command, call] { return command->run(*command, *call); }, std::move(respond));
    return true;
}

} // namespace vr
