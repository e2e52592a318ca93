#include "app/dispatcher.hpp"

#include <array>
#include <memory>
#include <mutex>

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
    return to_reply(Body(argument.value()));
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

// The file dialogs wait for the user and then read or copy what was chosen:
// on the pool like the rest, but one at a time, as a modal dialog would be.
std::mutex g_dialog_open;

template <Reply (*Run)(const Command&, CommandMessage&)>
Reply one_dialog_at_a_time(const Command& self, CommandMessage& message) {
    std::lock_guard lock(g_dialog_open);
    return Run(self, message);
}

// Every command runs on the blocking pool: each reads or writes files, starts
// a program, waits on a web service or on a dialog, so that a slow disk, a
// pipe or a slow service never holds the thread that delivers calls (the
// window's, in the desktop program).
constexpr auto async = Mode::Blocking;
using std::string;

const std::array<Command, 35> table{{
    {"path_exists", async, "path", with_argument<string, storage::path_exists>},
    {"read_text_file", async, "path", with_path<storage::read_text_file>},
    {"pick_asset_files", async, "projectPath", one_dialog_at_a_time<with_path<storage::pick_asset_files>>},
    {"pick_export_output_path", async, "format", one_dialog_at_a_time<with_argument<string, storage::pick_export_output_path>>},
    {"enqueue_export", async, "job", with_argument<ExportJob, exporting::enqueue_export>},
    {"begin_frame_export", async, "request", with_argument<BeginFrameExportRequest, exporting::begin_frame_export>},
    {"store_imported_audio_asset", async, "request", with_argument<StoreAudioAssetRequest, storage::store_imported_audio_asset>},
    {"search_online_audio", async, "request", with_argument<OnlineAudioSearchRequest, services::search_online_audio>},
    {"store_cloud_geojson_asset", async, "request", with_argument<StoreCloudGeoJsonAssetRequest, storage::store_cloud_geojson_asset>},
    {"discard_frame_export", async, "request", with_argument<DiscardFrameExportRequest, exporting::discard_frame_export>},
    {"download_online_audio", async, "request", with_argument<DownloadOnlineAudioRequest, services::download_online_audio>},
    {"read_audio_asset_data_url", async, "request", with_argument<ReadAudioAssetRequest, storage::read_audio_asset_data_url>},
    {"default_project_save_path", async, "name", with_argument<string, storage::default_project_save_path>},
    {"store_project_vector_asset", async, "request", with_argument<StoreCloudGeoJsonAssetRequest, storage::store_project_vector_asset>},
    {"list_project_files", async, "", plain<storage::list_project_files>},
    {"pick_label_pack_file", async, "", one_dialog_at_a_time<plain<pick_label_pack_file>>},
    {"pick_project_save_path", async, "name", one_dialog_at_a_time<with_argument<string, storage::pick_project_save_path>>},
    {"store_project_binary_asset", async, "request", with_argument<StoreProjectBinaryAssetRequest, storage::store_project_binary_asset>},
    {"reveal_export_path", async, "path", with_path<storage::reveal_export_path>},
    {"cancel_frame_export", async, "", plain<exporting::cancel_frame_export>},
    {"open_project_file", async, "path", with_path<storage::open_project_file>},
    {"save_project_file_as", async, "request", with_argument<SaveProjectRequest, storage::save_project_file_as>},
    {"default_export_output_path", async, "format", with_argument<string, exporting::default_export_output_path>},
    {"save_project_file", async, "request", with_argument<SaveProjectRequest, storage::save_project_file>},
    {"pick_project_file", async, "", one_dialog_at_a_time<plain<pick_project_file>>},
    {"append_ai_process_log", async, "request", with_argument<AppendAiProcessLogRequest, services::append_ai_process_log>},
    {"fit_narration_duration", async, "request", with_argument<FitNarrationDurationRequest, exporting::fit_narration_duration>},
    {"fetch_osm_overpass", async, "request", with_argument<OverpassRequest, services::fetch_osm_overpass>},
    {"generate_ai_video_plan", async, "request", with_argument<AiVideoPlanRequest, services::generate_ai_video_plan>},
    {"run_ai_agent_turn", async, "request", with_argument<AiAgentTurnRequest, services::run_ai_agent_turn>},
    {"download_label_pack_preset", async, "presetId", with_argument<string, services::download_label_pack_preset>},
    {"write_export_frame", async, "request", with_argument<WriteFrameRequest, exporting::write_export_frame>},
    {"write_export_frame_bytes", async, "", frame_bytes},
    {"synthesize_speech", async, "request", with_argument<SynthesizeSpeechRequest, services::synthesize_speech>},
    {"finish_frame_export", async, "request", with_argument<FinishFrameExportRequest, exporting::finish_frame_export>},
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
    if (command->mode == Mode::Immediate) {
        respond(run_guarded("command " + std::string(command->name),
                            [&] { return command->run(*command, message); }));
        return true;
    }
    // Argument reading happens on the pool too, not on the calling thread.
    auto call = std::make_shared<CommandMessage>(std::move(message));
    start_blocking_task(
        command_pool(), [command, call] { return command->run(*command, *call); }, std::move(respond));
    return true;
}

} // namespace vr
